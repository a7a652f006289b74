"""The per-file records of a batch: the parsed JSON form of each file.

A record is what ``ValidationReport.to_json()`` gives, an error record (``"error"``:
kind, exception name, message) for a file that could not be validated, or a bare
``{"file", "compliant"}`` verdict in compliance-only runs. Error records are built
here only, for the command line and the Dask workers alike, and the HTML and CSV
writers read records through these functions only, so all agree with the JSON form.
This module imports neither Dask nor the command line: workers import it.
"""

from __future__ import annotations

import json
from typing import Any, Optional

from veltra._veltra import ParseError

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"
VERDICTS = (COMPLIANT, NOT_COMPLIANT, ERROR)


def printable(name: str) -> str:
    """The name as the binding writes a path: undecodable file-name bytes become U+FFFD."""
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def json_text(value: Any) -> str:
    """Compact JSON that keeps non-ASCII text, as the binding's ``to_json()`` writes it."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def error_record(name: str, error: BaseException, message: Optional[str] = None) -> dict:
    """The record of a file that could not be validated: the exception's class name is
    its rule, ``message`` (default: the exception's text) its message."""
    return {
        "file": printable(name),
        "profile": None,
        "compliant": False,
        "failures": [],
        "error": {
            "kind": "parser" if isinstance(error, ParseError) else "operational",
            "rule": type(error).__name__,
            "message": str(error) if message is None else message,
        },
    }


def verdict(record: dict) -> str:
    if record.get("error") is not None:
        return ERROR
    return COMPLIANT if record.get("compliant") else NOT_COMPLIANT


def error_kind(record: dict) -> Optional[str]:
    """The exception that ended the run, e.g. ``ParseError``; None without an error."""
    error = record.get("error")
    return None if error is None else str(error.get("rule") or error.get("kind") or "error")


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
