# SPDX-License-Identifier: Apache-2.0
"""The output of a command-line batch: one writer per format, chosen by name from
``WRITERS``, behind ``Output``, which does what every format shares (the fallback to
an error record, the verdict count, the error line on standard error).

Outcomes arrive in input order and are written as they come, except by the HTML
writer: its page needs the whole batch, so it keeps the records and writes at the end.
"""

from __future__ import annotations

import abc
import json
from collections import Counter
from importlib import metadata
from typing import Optional, TextIO

import veltra
from veltra import _csv, _html, _junit, _records
from veltra._outcome import Outcome, error_kind
from veltra._settings import LIMIT_FIELDS, limit_option, limits_fields


class Writer(abc.ABC):
    """One output format. ``record`` is the outcome's text in the format (it may raise;
    the file then gets its error record instead); ``put`` writes that text. ``profile``
    is the profile the batch was given when it was given one alone (None: several, or
    each file's declared ones)."""

    def __init__(self, stream: TextIO, limits: veltra.SafetyLimits,
                 profile: Optional[veltra.ValidationProfile] = None):
        self.stream, self.limits, self.profile = stream, limits, profile
        self.files = 0  # files written so far, each with one record per profile

    @property
    def asked_profile(self) -> Optional[str]:
        """The short name of the profile the batch was given."""
        return self.profile.value if self.profile is not None else None

    def names_profiles(self, outcome: Outcome) -> bool:
        """Whether a verdict line or record must name its profile: a batch not given one
        profile alone may have several records per file."""
        return self.profile is None and outcome.profile is not None

    def profile_note(self, outcome: Outcome) -> str:
        if not self.names_profiles(outcome):
            return ""
        return f" ({veltra.ValidationProfile(_records.profile_code(outcome.profile)).display_name})"

    def begin(self) -> None:
        pass

    @abc.abstractmethod
    def record(self, outcome: Outcome) -> str: ...

    @abc.abstractmethod
    def put(self, outcome: Outcome, text: str) -> None: ...

    def end(self, verdicts: Counter) -> None:
        pass


class TextWriter(Writer):
    """The reports' text forms; a batch ends with one line that counts its verdicts."""

    def __init__(self, stream: TextIO, limits: veltra.SafetyLimits,
                 profile: Optional[veltra.ValidationProfile] = None):
        super().__init__(stream, limits, profile)
        self.written = 0

    def record(self, outcome: Outcome) -> str:
        if outcome.report is not None:
            return f"File: {_records.printable(outcome.path)}\n{outcome.report}"
        if outcome.error is None:
            return f"{_records.printable(outcome.path)}{self.profile_note(outcome)}: {outcome.verdict}\n"
        return ""  # the error line on stderr is the whole record

    def put(self, outcome: Outcome, text: str) -> None:
        if not text:
            return
        # A blank line between reports; compliance-only verdicts are one line each.
        if self.written and outcome.report is not None:
            self.stream.write("\n")
        self.stream.write(text)
        self.written += 1

    def end(self, verdicts: Counter) -> None:
        if sum(verdicts.values()) > 1:
            self.stream.write(("\n" if self.written else "") + _summary_line(verdicts, self.files))


def _summary_line(verdicts: Counter, files: int) -> str:
    """The verdict counts are per record; a batch with several profiles per file counts
    its files and records apart."""
    records, errors = sum(verdicts.values()), verdicts[_records.ERROR]
    counted = f"{files} file{'' if files == 1 else 's'}"
    if records != files:
        counted += f", {records} records"
    return (f"{counted}: {verdicts[_records.COMPLIANT]} compliant, "
            f"{verdicts[_records.NOT_COMPLIANT]} not compliant, {errors} error{'' if errors == 1 else 's'}\n")


class _RecordWriter(Writer):
    """The formats built from each file's JSON record."""

    def record(self, outcome: Outcome) -> str:
        if outcome.report is not None:
            return outcome.report.to_json()
        if outcome.error is None:
            return _records.json_text(_records.compliance_record(outcome.path, outcome.profile, bool(outcome.compliant),
                                                                 self.names_profiles(outcome)))
        return _records.json_text(_records.error_record(outcome.path, outcome.error, profile=outcome.profile))


class JsonWriter(_RecordWriter):
    """One JSON array, a record per line."""

    def __init__(self, stream: TextIO, limits: veltra.SafetyLimits,
                 profile: Optional[veltra.ValidationProfile] = None):
        super().__init__(stream, limits, profile)
        self.written = 0

    def begin(self) -> None:
        self.stream.write("[")

    def put(self, outcome: Outcome, text: str) -> None:
        self.stream.write(("," if self.written else "") + "\n" + text)
        self.written += 1

    def end(self, verdicts: Counter) -> None:
        self.stream.write("\n]\n" if self.written else "]\n")


class JsonLinesWriter(_RecordWriter):
    def put(self, outcome: Outcome, text: str) -> None:
        self.stream.write(text + "\n")


class _ParsedRecordWriter(_RecordWriter):
    """HTML, CSV and JUnit read the same record as the JSON forms, plus the document
    facts the JSON leaves out."""

    def put(self, outcome: Outcome, text: str) -> None:
        record = json.loads(text)
        if outcome.report is not None:
            record["document"] = _records.document_facts(outcome.report)
        self.add(record)

    @abc.abstractmethod
    def add(self, record: dict) -> None: ...


class CsvRowWriter(_ParsedRecordWriter):
    csv: _csv.CsvWriter

    def begin(self) -> None:
        self.csv = _csv.CsvWriter(self.stream, self.asked_profile)

    def add(self, record: dict) -> None:
        self.csv.write(record)


class JunitWriter(_ParsedRecordWriter):
    junit: _junit.JunitWriter

    def begin(self) -> None:
        self.junit = _junit.JunitWriter(self.stream, self.asked_profile)

    def add(self, record: dict) -> None:
        self.junit.add(record)

    def end(self, verdicts: Counter) -> None:
        self.junit.end()


class HtmlWriter(_ParsedRecordWriter):
    def __init__(self, stream: TextIO, limits: veltra.SafetyLimits,
                 profile: Optional[veltra.ValidationProfile] = None):
        super().__init__(stream, limits, profile)
        self.records: list = []

    def add(self, record: dict) -> None:
        self.records.append(record)

    def end(self, verdicts: Counter) -> None:
        self.stream.write(_html.render(self.records, limits=limits_fields(self.limits), version=_tool_version()))


def _tool_version() -> Optional[str]:
    try:
        return getattr(veltra, "__version__", None) or metadata.version("veltra")
    except metadata.PackageNotFoundError:
        return None


# The --format choices, in the order the help lists them.
WRITERS: dict[str, type[Writer]] = {
    "text": TextWriter,
    "json": JsonWriter,
    "jsonl": JsonLinesWriter,
    "html": HtmlWriter,
    "csv": CsvRowWriter,
    "junit": JunitWriter,
}


def _limit_hint(error: BaseException) -> str:
    """The options that raise the limits a safety-limit error names, as a next step."""
    options = [limit_option(name) for name in _records.limit_names(error) if name in LIMIT_FIELDS]
    return f" (raise it with {' or '.join(options)})" if options else ""


class Output:
    """Writes the outcomes of a batch through one format's writer, and an error line
    on ``errors`` for each file that could not be validated."""

    def __init__(self, writer: Writer, errors: TextIO):
        self.writer, self.errors = writer, errors
        self.verdicts: Counter = Counter()
        self.last_path: Optional[str] = None
        self.last_profile: object = None

    def begin(self) -> None:
        self.writer.begin()

    def write(self, outcome: Outcome) -> None:
        """A file's records arrive one after another, so a record of another path than
        the one before starts the next file."""
        if outcome.path != self.last_path or outcome.profile is None or outcome.profile == self.last_profile:
            self.writer.files += 1
        self.last_path, self.last_profile = outcome.path, outcome.profile
        text = self._rendered(outcome)
        self.verdicts[outcome.verdict] += 1
        if outcome.error is not None:
            self.errors.write(f"veltra: {_records.printable(outcome.path)}{self.writer.profile_note(outcome)}: "
                              f"{error_kind(outcome.error)}: "
                              f"{_records.error_message(outcome.error)}{_limit_hint(outcome.error)}\n")
            self.errors.flush()
        self.writer.put(outcome, text)
        self.writer.stream.flush()

    def end(self) -> None:
        self.writer.end(self.verdicts)
        self.writer.stream.flush()

    def _rendered(self, outcome: Outcome) -> str:
        """A file whose report cannot be written becomes that file's error record, so
        one file never ends a batch."""
        try:
            return self.writer.record(outcome)
        except Exception as error:
            outcome.fail(error)
            return self.writer.record(outcome)
