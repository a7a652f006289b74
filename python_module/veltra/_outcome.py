"""One file's outcome in a command-line batch: its report, its compliance-only verdict
or the error that ended its run, whichever runner validated it."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional, Protocol

import veltra
from veltra import _records


class Report(Protocol):
    """What the writers read of a report. A cluster run has no ValidationReport on the
    client, only its record and text form, which stand in for it (see _batch)."""

    @property
    def is_compliant(self) -> bool: ...

    @property
    def document(self) -> Any: ...

    def to_json(self) -> str: ...


@dataclass
class Outcome:
    path: str
    report: Optional[Report] = None
    compliant: Optional[bool] = None
    error: Optional[BaseException] = None

    @property
    def verdict(self) -> str:
        if self.error is not None:
            return _records.ERROR
        return _records.COMPLIANT if self.compliant else _records.NOT_COMPLIANT

    def fail(self, error: BaseException) -> None:
        """Makes this an error outcome: its report could not be written."""
        self.report, self.compliant, self.error = None, None, error


def validate_file(path: str, profile: Any, limits: veltra.SafetyLimits, compliance_only: bool) -> Outcome:
    try:
        if compliance_only:
            return Outcome(path, compliant=veltra.is_pdf_compliant(path, profile=profile, limits=limits))
        report = veltra.validate_pdf(path, profile=profile, limits=limits)
        return Outcome(path, report=report, compliant=report.is_compliant)
    except Exception as error:  # every failure becomes one line, never a traceback
        return Outcome(path, error=error)


def error_kind(error: BaseException) -> str:
    """How the command line's error line names the error."""
    if isinstance(error, veltra.ParseError):
        return "parse error"
    if isinstance(error, veltra.SafetyLimitError):
        return "safety limit exceeded"
    if isinstance(error, veltra.ProfileError):
        return "profile error"
    if isinstance(error, veltra.ValidationError):
        return "validation error"
    if isinstance(error, OSError):
        return "I/O error"
    return "internal error"
