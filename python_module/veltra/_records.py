"""Reading the per-file records of a batch: the parsed JSON form of each file.

A record is what ``ValidationReport.to_json()`` gives, an error record (``"error"``:
kind, exception name, message) for a file that could not be validated, or a bare
``{"file", "compliant"}`` verdict in compliance-only runs. The HTML and CSV writers
read records through these functions only, so both agree with the JSON form.
"""

from __future__ import annotations

from typing import Optional

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"
VERDICTS = (COMPLIANT, NOT_COMPLIANT, ERROR)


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
