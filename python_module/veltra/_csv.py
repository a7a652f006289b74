"""The CSV form of a batch: one row per file, for spreadsheets."""

from __future__ import annotations

import csv
from typing import TextIO

from veltra import _records

HEADER = ("file", "profile", "verdict", "failed_rules", "failed_checks", "error_kind", "rule_ids")

# A cell that starts with one of these is a formula to a spreadsheet; a file name is
# chosen by whoever made the file, so such a name gets a leading apostrophe, which
# spreadsheets show as plain text (the usual defence against CSV injection).
_FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def _cell_text(text: str) -> str:
    return "'" + text if text.startswith(_FORMULA_STARTS) else text


def _blank_if_none(value) -> object:
    return "" if value is None else value


def row(record: dict) -> tuple:
    return (
        _cell_text(str(record.get("file") or "")),
        record.get("profile") or "",
        _records.verdict(record),
        _blank_if_none(_records.count(record, "rules", "failed")),
        _blank_if_none(_records.count(record, "checks", "failed")),
        _records.error_kind(record) or "",
        " ".join(_records.failed_rules(record)),
    )


class CsvWriter:
    """Writes the header, then one row per record as it comes."""

    def __init__(self, stream: TextIO):
        self._writer = csv.writer(stream, lineterminator="\n")
        self._writer.writerow(HEADER)

    def write(self, record: dict) -> None:
        self._writer.writerow(row(record))
