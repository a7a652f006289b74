# SPDX-License-Identifier: Apache-2.0
"""The CSV form of a batch: one row per file, for spreadsheets."""

from __future__ import annotations

import csv
from typing import Optional, TextIO

from veltra import _records

# error_message comes last so that readers of the older columns by position still work.
HEADER = ("file", "profile", "verdict", "failed_rules", "failed_checks", "error_kind", "rule_ids",
          "error_message")

# A cell that starts with one of these is a formula to a spreadsheet; a file name is
# chosen by whoever made the file, so such a name gets a leading apostrophe, which
# spreadsheets show as plain text (the usual defence against CSV injection).
_FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def _cell_text(text: str) -> str:
    return "'" + text if text.startswith(_FORMULA_STARTS) else text


def _blank_if_none(value) -> object:
    return "" if value is None else value


def row(record: dict, asked_profile: Optional[str] = None) -> tuple:
    """The row of a record; ``asked_profile`` (the short name of the profile the run was
    given) fills the profile of an error row, whose record names none."""
    return (
        _cell_text(str(record.get("file") or "")),
        record.get("profile") or asked_profile or "",
        _records.verdict(record),
        _blank_if_none(_records.count(record, "rules", "failed")),
        _blank_if_none(_records.count(record, "checks", "failed")),
        _records.error_kind(record) or "",
        " ".join(_records.failed_rules(record)),
        # A message may carry text from the file: it gets the same defence as names.
        _cell_text(_records.error_text(record) or ""),
    )


class CsvWriter:
    """Writes the header, then one row per record as it comes."""

    def __init__(self, stream: TextIO, asked_profile: Optional[str] = None):
        self._writer = csv.writer(stream, lineterminator="\n")
        self._writer.writerow(HEADER)
        self._asked_profile = asked_profile

    def write(self, record: dict) -> None:
        self._writer.writerow(row(record, self._asked_profile))
