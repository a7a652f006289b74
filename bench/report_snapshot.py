#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the JSON report of every file of a corpus tree and of the real-world files
under their profiles, one line per (file, profile), so that two commits can be compared
byte for byte: a refactoring must leave every report as it was.

    python3 bench/report_snapshot.py ../shared > before.jsonl
    ... change the code, rebuild, reinstall ...
    python3 bench/report_snapshot.py ../shared > after.jsonl
    python3 bench/report_snapshot.py --compare before.jsonl after.jsonl
    python3 bench/report_snapshot.py --compare before.jsonl after.jsonl --drop-key occurrences

With --drop-key, the key is removed from every failure of both reports before they are
compared: a change that only adds that key then shows no difference in the others.

Corpus files (../shared/corpus) run under the profile of their top folder; real-world
files (../shared/realworld) under each profile they declare, and as PDF/A-2b when they
declare none. Each line is {"key": "...", "report": <the report's JSON text or the
error>}; the lazy compliance answer is recorded as well, so a change in where a
compliance run stops shows up too.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import csv
import json
import pathlib
import sys

import veltra

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from corpus import collect  # noqa: E402  (the corpus layout is read in one place)


def realworld_cases(root: pathlib.Path):
    manifest = root / "MANIFEST.tsv"
    if not manifest.is_file():
        return []
    cases = []
    with open(manifest, newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            claims = [c.strip() for c in row["declared_profile"].split("+")]
            profiles = [c[len("PDF/A-"):].lower() for c in claims if c.startswith("PDF/A-")]
            profiles += ["ua1" for c in claims if c == "PDF/UA-1"]
            for profile in profiles or ["2b"]:
                cases.append((root / row["path"], profile))
    return cases


def snapshot_one(case, base: pathlib.Path):
    path, profile = case
    key = f"{path.relative_to(base)} {profile}"
    try:
        report = veltra.validate_pdf(path, profile=profile).to_json()
    except veltra.ValidationError as error:
        report = f"{type(error).__name__}: {error}"
    try:
        compliant = veltra.is_pdf_compliant(path, profile=profile)
    except veltra.ValidationError as error:
        compliant = f"{type(error).__name__}: {error}"
    return json.dumps({"key": key, "report": report, "compliant": compliant}, ensure_ascii=False)


def write_snapshot(shared: pathlib.Path, out) -> int:
    cases = [(path, profile) for path, profile, _group, _expected in collect(shared / "corpus")]
    cases += realworld_cases(shared / "realworld")
    # Folders of profiles this build does not know yet (PDF/UA-2) are left out.
    known = {profile.value for profile in veltra.ValidationProfile}
    cases = [case for case in cases if case[1] in known]
    with concurrent.futures.ThreadPoolExecutor() as pool:
        for line in pool.map(lambda case: snapshot_one(case, shared), cases):
            out.write(line + "\n")
    return len(cases)


def without_keys(record: dict, keys: list) -> dict:
    """The snapshot line with `keys` taken out of each failure of its report (a report
    that is an error text stays as it is)."""
    if not keys or not record["report"].startswith("{"):
        return record
    report = json.loads(record["report"])
    for failure in report.get("failures") or ():
        for key in keys:
            failure.pop(key, None)
    return {**record, "report": json.dumps(report, ensure_ascii=False, separators=(",", ":"))}


def compare(before: pathlib.Path, after: pathlib.Path, drop_keys: list = ()) -> int:
    old = [without_keys(json.loads(line), drop_keys) for line in before.read_text().splitlines()]
    new = [without_keys(json.loads(line), drop_keys) for line in after.read_text().splitlines()]
    old_by_key = {record["key"]: record for record in old}
    new_by_key = {record["key"]: record for record in new}
    differing = sorted(key for key in old_by_key.keys() & new_by_key.keys() if old_by_key[key] != new_by_key[key])
    missing = sorted(old_by_key.keys() ^ new_by_key.keys())
    for key in differing:
        print(f"differs: {key}")
    for key in missing:
        print(f"only in one snapshot: {key}")
    print(f"{len(old_by_key)} reports before, {len(new_by_key)} after, {len(differing)} differ, "
          f"{len(missing)} unmatched")
    return 1 if differing or missing else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("shared", nargs="?", type=pathlib.Path, default=pathlib.Path("../shared"),
                        help="the folder holding corpus/ and realworld/ (default ../shared)")
    parser.add_argument("--compare", nargs=2, type=pathlib.Path, metavar=("BEFORE", "AFTER"),
                        help="compare two snapshots; exit 1 when any report differs")
    parser.add_argument("--drop-key", action="append", default=[], metavar="KEY",
                        help="with --compare: leave this key of every failure out (repeatable)")
    options = parser.parse_args()
    if options.compare:
        return compare(*options.compare, options.drop_key)
    count = write_snapshot(options.shared.resolve(), sys.stdout)
    print(f"{count} reports", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
