# SPDX-License-Identifier: Apache-2.0
"""What ``--list-rules`` and ``--explain`` print: rows of the rule table, no file read.

``--format json`` and ``jsonl`` give records, ``csv`` the same records as a table
with a header row; every other format the text form.
"""

from __future__ import annotations

import csv
import io
import json
from typing import Any, Optional, Sequence

from veltra import _records, _rules

# The CSV columns: the record's fields, lists joined by spaces; reported_as is blank
# for a listed rule.
CSV_HEADER = ("id", "category", "profiles", "clauses", "description", "message_kind", "message", "reported_as")


def _csv_text(records: list) -> str:
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(CSV_HEADER)
    for record in records:
        writer.writerow([" ".join(value) if isinstance(value, list) else value
                         for value in (record.get(column, "") for column in CSV_HEADER)])
    return out.getvalue()


_RECORD_FORMS = {
    "json": lambda records: json.dumps(records, ensure_ascii=False, indent=1) + "\n",
    "jsonl": lambda records: "".join(_records.json_text(record) + "\n" for record in records),
    "csv": _csv_text,
}


def describe(profile: Optional[str], list_rules: bool, rule_ids: Sequence[str], form: str) -> tuple[str, list]:
    """The text to print and the ids no rule has. An unknown profile raises ValueError."""
    listed = _rules.rules(profile) if list_rules else ()
    unknown: list[str] = []
    explained: list[_rules.Explained] = []
    for rule_id in rule_ids:
        found = _rules.explain(rule_id)
        if found is None:
            unknown.append(rule_id)
        else:
            explained.append(found)
    if form in _RECORD_FORMS:
        records = [_rule_record(rule) for rule in listed] + [
            {**_rule_record(e.rule), "reported_as": sorted({r for r, _ in e.reported})} for e in explained]
        return _RECORD_FORMS[form](records), unknown
    lines = [f"{rule.id}\t{rule.category.value}\t{','.join(p.value for p in rule.profiles)}\t"
             f"{rule.clauses}\t{rule.description}\n" for rule in listed]
    return "".join(lines) + "\n".join(_explanation(e) for e in explained), unknown


def _rule_record(rule: _rules.Rule) -> dict[str, Any]:
    return {"id": rule.id, "category": rule.category.value, "profiles": [p.value for p in rule.profiles],
            "clauses": rule.clauses, "description": rule.description, "message_kind": rule.message_kind,
            "message": rule.message}


def _clause_text(clauses: str) -> str:
    return "; ".join("ISO " + entry for entry in clauses.split("; "))


def _explanation(explained: _rules.Explained) -> str:
    rule = explained.rule
    names = sorted({reported for reported, _ in explained.reported} - {rule.id})
    heading = f"Rule: {rule.id}" + (f" (reported as {', '.join(names)})" if names else "")
    lines = [
        heading,
        f"Category: {rule.category.value.capitalize()}",
        f"Profiles: {', '.join(profile.display_name for profile in rule.profiles)}",
        f"Clauses: {_clause_text(rule.clauses)}",
        f"Description: {rule.description}",
        f"Message ({rule.message_kind}): {rule.message}",
    ]
    return "\n".join(lines) + "\n"
