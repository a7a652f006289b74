# SPDX-License-Identifier: Apache-2.0
"""The per-file records of a batch: the parsed JSON form of each file.

A record is what ``ValidationReport.to_json()`` gives, an error record (``"error"``:
kind, exception name, message, and the limits to raise for a safety-limit error) for
a file that could not be validated, or a bare ``{"file", "compliant"}`` verdict in
compliance-only runs. Error records are built here only, for the command line and
the Dask workers alike, and the HTML, CSV and JUnit writers read records through
these functions only, so all agree with the JSON form.
This module imports neither Dask nor the command line: workers import it.
"""

from __future__ import annotations

import json
from typing import Any, Optional

from veltra._veltra import ParseError, SafetyLimitError, parse_profile

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"
VERDICTS = (COMPLIANT, NOT_COMPLIANT, ERROR)


def shown_location(occurrence: dict) -> Optional[str]:
    """An occurrence's content path or structure type, unless its message already says
    it (content messages name their path) or it is only the page ("page 3")."""
    location = occurrence.get("location")
    if not location:
        return None
    location, message, page = str(location), str(occurrence.get("message") or ""), occurrence.get("page")
    content_path_named = location.startswith("page ") and location in message
    if message.startswith(location) or content_path_named or (page is not None and location == f"page {page}"):
        return None
    return location


def printable(name: str) -> str:
    """The name as the binding writes a path: undecodable file-name bytes become U+FFFD."""
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def json_text(value: Any) -> str:
    """Compact JSON that keeps non-ASCII text, as the binding's ``to_json()`` writes it."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def error_message(error: BaseException) -> str:
    """The text of an error in records and error lines. An OSError with a number reads
    "No such file or directory (os error 2)": its file is named beside it, and the text
    is the same whoever read the file (this process or a Dask worker, which reads it
    under another path)."""
    if isinstance(error, OSError) and error.errno is not None and error.strerror:
        return f"{error.strerror} (os error {error.errno})"
    return str(error)


def limit_names(error: BaseException) -> tuple:
    """The SafetyLimits fields whose values stopped the run (empty for other errors)."""
    names = getattr(error, "limit_names", ()) if isinstance(error, SafetyLimitError) else ()
    return tuple(names)


def profile_code(profile: Any) -> Optional[str]:
    """The short name of a profile (a member or any spelling the functions take)."""
    parsed = parse_profile(profile)
    return None if parsed is None else str(parsed.value)


def compliance_record(name: str, profile: Any, compliant: bool, name_profile: bool) -> dict:
    """The record of a compliance-only run; it names its profile when ``name_profile``
    (a batch that was not given one profile alone, whose files have a record per
    profile)."""
    record: dict[str, Any] = {"file": printable(name)}
    if name_profile and profile is not None:
        record["profile"] = profile_code(profile)
    record["compliant"] = compliant
    return record


def error_record(name: str, error: BaseException, message: Optional[str] = None, profile: Any = None) -> dict:
    """The record of a file that could not be validated: the exception's class name is
    its rule, ``message`` (default: the exception's text) its message; a safety-limit
    error also lists ``limits``, the SafetyLimits fields to raise to get past it.
    ``profile`` is the profile of the run that ended (None when the run had none yet)."""
    details: dict[str, Any] = {
        "kind": "parser" if isinstance(error, ParseError) else "operational",
        "rule": type(error).__name__,
        "message": error_message(error) if message is None else message,
    }
    if names := limit_names(error):
        details["limits"] = list(names)
    return {"file": printable(name), "profile": profile_code(profile), "compliant": False, "failures": [],
            "error": details}


def verdict(record: dict) -> str:
    if record.get("error") is not None:
        return ERROR
    return COMPLIANT if record.get("compliant") else NOT_COMPLIANT


def error_kind(record: dict) -> Optional[str]:
    """The exception that ended the run, e.g. ``ParseError``; None without an error."""
    error = record.get("error")
    return None if error is None else str(error.get("rule") or error.get("kind") or "error")


def error_text(record: dict) -> Optional[str]:
    """The message of the error that ended the run; None without an error."""
    error = record.get("error")
    return None if error is None else str(error.get("message") or "")


def failed_rules(record: dict) -> list:
    """The ids of the rules the file fails, in report order, each once."""
    return list(dict.fromkeys(failure["rule"] for failure in record.get("failures") or ()))


def count(record: dict, group: str, field: str) -> Optional[int]:
    """``record[group][field]`` (e.g. rules/failed), None when the record has no counts."""
    value = (record.get(group) or {}).get(field)
    return value if isinstance(value, int) else None


def document_facts(report) -> dict:
    """The document facts of a report, which its JSON form leaves out."""
    document = report.document
    return {"version": document.version, "pages": document.page_count,
            "objects": document.object_count, "encrypted": document.encrypted}
