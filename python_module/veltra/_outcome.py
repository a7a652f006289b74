# SPDX-License-Identifier: Apache-2.0
"""One file's outcome in a command-line batch: its report, its compliance-only verdict
or the error that ended its run, whichever runner validated it."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional, Protocol, Sequence, Union

import veltra
from veltra import _records
from veltra._batch_task import profile_runs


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
    """One record of a batch: a file under one profile. ``profile`` is that profile (a
    report also names it), None for a run that ended before it had one."""

    path: str
    report: Optional[Report] = None
    compliant: Optional[bool] = None
    error: Optional[BaseException] = None
    profile: Any = None

    @property
    def verdict(self) -> str:
        if self.error is not None:
            return _records.ERROR
        return _records.COMPLIANT if self.compliant else _records.NOT_COMPLIANT

    def fail(self, error: BaseException) -> None:
        """Makes this an error outcome: its report could not be written."""
        self.report, self.compliant, self.error = None, None, error


def outcomes_of(path: str, source: Union[str, bytes], profiles: Sequence, fallback_profile: Any,
                limits: veltra.SafetyLimits, compliance_only: bool) -> list:
    """The outcomes of one file (read from ``source``, a path or the bytes), one per
    profile: those given, else those it declares (see _batch_task.profile_runs)."""
    outcomes = []
    for profile, result in profile_runs(source, profiles, fallback_profile, limits, compliance_only):
        if isinstance(result, BaseException):  # every failure becomes one line, never a traceback
            outcomes.append(Outcome(path, error=result, profile=profile))
        elif isinstance(result, bool):
            outcomes.append(Outcome(path, compliant=result, profile=profile))
        else:
            outcomes.append(Outcome(path, report=result, compliant=result.is_compliant, profile=profile))
    return outcomes


def validate_file(path: str, profiles: Sequence, fallback_profile: Any, limits: veltra.SafetyLimits,
                  compliance_only: bool) -> list:
    return outcomes_of(path, path, profiles, fallback_profile, limits, compliance_only)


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
