#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Conformance harness: runs the installed `veltra` module over a tree of test files
laid out like ../shared/corpus/ and reports how its verdicts agree with the names.

    python3 bench/corpus.py ../shared/corpus --json corpus.json
    python3 bench/corpus.py ../shared/corpus --compare old.json

Layout: the top folder names the profile (PDF_A-1b -> "1b", PDF_A-2u -> "2u",
PDF_UA-1 -> "ua1"); the next folder is the clause group; a file name containing
"-pass-" should be judged compliant, "-fail-" non-compliant. Files named neither way
are skipped.

Per profile and per second-level folder it prints: pass-files judged compliant,
false alarms (pass-files judged non-compliant, with the rule ids that fired),
fail-files detected, misses (fail-files judged compliant) and errors (a
ValidationError or any other exception), then the slowest ten files. The full run
(validate_pdf) gives the verdict and the rule ids. The files run on a thread pool:
the binding releases the GIL while it validates.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import re
import statistics
import sys
import time

import veltra

OUTCOMES = ("passed", "false_alarm", "detected", "missed", "error")


def profile_of(folder: str) -> str | None:
    """PDF_A-1b -> "1b", PDF_A-2u -> "2u", PDF_UA-1 -> "ua1"; None for other names."""
    match = re.fullmatch(r"PDF_A-([1-4])([abu])", folder, re.IGNORECASE)
    if match:
        return match.group(1) + match.group(2).lower()
    match = re.fullmatch(r"PDF_UA-([12])", folder, re.IGNORECASE)
    if match:
        return "ua" + match.group(1)
    return None


def expected_of(name: str) -> bool | None:
    """True for a -pass- file, False for a -fail- file, None otherwise."""
    if "-pass-" in name:
        return True
    if "-fail-" in name:
        return False
    return None


def collect(root: pathlib.Path):
    """(path, profile, group, expected) for every classifiable PDF under root."""
    cases = []
    for top in sorted(p for p in root.iterdir() if p.is_dir()):
        profile = profile_of(top.name)
        if profile is None:
            continue
        for path in sorted(top.rglob("*.pdf")):
            expected = expected_of(path.name)
            if expected is None:
                continue
            relative = path.relative_to(top)
            group = relative.parts[0] if len(relative.parts) > 1 else "."
            cases.append((path, profile, group, expected))
    return cases


def run_one(case):
    path, profile, group, expected = case
    start = time.perf_counter()
    record = {"file": str(path), "profile": profile, "group": group, "expected_compliant": expected}
    try:
        report = veltra.validate_pdf(path, profile=profile)
        record["compliant"] = report.is_compliant
        record["rules"] = sorted({failure.rule_id for failure in report.failures})
        if report.is_compliant == expected:
            record["outcome"] = "passed" if expected else "detected"
        else:
            record["outcome"] = "false_alarm" if expected else "missed"
    except Exception as error:  # noqa: BLE001 - every exception is a result here
        record["outcome"] = "error"
        record["error"] = f"{type(error).__name__}: {error}"
    record["seconds"] = time.perf_counter() - start
    return record


def tally(records):
    """{profile: {group: Counter(outcome)}} plus a per-profile total under "*"."""
    table = collections.defaultdict(lambda: collections.defaultdict(collections.Counter))
    for record in records:
        table[record["profile"]][record["group"]][record["outcome"]] += 1
        table[record["profile"]]["*"][record["outcome"]] += 1
    return table


def print_report(records, root, out=sys.stdout):
    table = tally(records)
    header = f"{'':50} {'pass ok':>8} {'false al':>8} {'detected':>8} {'missed':>8} {'errors':>8}"
    for profile in sorted(table):
        print(f"\n== {profile} ==", file=out)
        print(header, file=out)
        groups = table[profile]
        for group in sorted(g for g in groups if g != "*") + ["*"]:
            counts = groups[group]
            label = "total" if group == "*" else group
            print(f"{label[:50]:50} " + " ".join(f"{counts[o]:>8}" for o in OUTCOMES), file=out)
        alarms = [r for r in records if r["profile"] == profile and r["outcome"] == "false_alarm"]
        for record in alarms:
            print(f"  false alarm: {os.path.relpath(record['file'], root)}: {' '.join(record['rules'])}", file=out)
        errors = [r for r in records if r["profile"] == profile and r["outcome"] == "error"]
        for record in errors:
            print(f"  error: {os.path.relpath(record['file'], root)}: {record['error']}", file=out)
    totals = collections.Counter(r["outcome"] for r in records)
    print("\n== all profiles ==", file=out)
    print(" ".join(f"{o}={totals[o]}" for o in OUTCOMES) + f" files={len(records)}", file=out)
    print("\nslowest ten files:", file=out)
    for record in sorted(records, key=lambda r: r["seconds"], reverse=True)[:10]:
        print(f"  {record['seconds'] * 1000:9.1f} ms  {os.path.relpath(record['file'], root)}", file=out)


def summary_json(records, root, wall_seconds):
    table = tally(records)
    return {
        "root": str(root),
        "files": len(records),
        "wall_seconds": round(wall_seconds, 3),
        "totals": dict(collections.Counter(r["outcome"] for r in records)),
        "profiles": {p: {g: dict(c) for g, c in groups.items()} for p, groups in table.items()},
        "results": {
            os.path.relpath(r["file"], root): {
                "outcome": r["outcome"],
                "rules": r.get("rules", []),
                "error": r.get("error"),
                "ms": round(r["seconds"] * 1000, 2),
            }
            for r in records
        },
    }


def print_comparison(old, new, out=sys.stdout):
    """Files whose outcome or fired rules changed since an earlier --json summary."""
    changed = 0
    for name in sorted(set(old["results"]) | set(new["results"])):
        before, after = old["results"].get(name), new["results"].get(name)
        if before is None or after is None:
            print(f"  {'added' if before is None else 'removed'}: {name}", file=out)
            changed += 1
        elif before["outcome"] != after["outcome"] or before["rules"] != after["rules"]:
            print(f"  {name}: {before['outcome']} {' '.join(before['rules'])} -> "
                  f"{after['outcome']} {' '.join(after['rules'])}", file=out)
            changed += 1
    print(f"{changed} files changed", file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "corpus",
                        type=pathlib.Path)
    parser.add_argument("--json", type=pathlib.Path, help="write the summary here")
    parser.add_argument("--compare", type=pathlib.Path, help="an earlier --json summary to diff against")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--profile", action="append", help="only these profiles (e.g. 1b, ua1)")
    args = parser.parse_args(argv)

    root = args.root.resolve()
    cases = collect(root)
    if args.profile:
        cases = [c for c in cases if c[1] in set(args.profile)]
    if not cases:
        parser.error(f"no -pass-/-fail- files under {root}")
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        records = list(pool.map(run_one, cases))
    wall = time.perf_counter() - start

    print_report(records, root)
    print(f"\n{len(records)} files in {wall:.1f} s on {args.jobs} threads")
    # With --jobs 1 this is the per-file figure of a full run (threads share the cores).
    print(f"median full run per file: {statistics.median(r['seconds'] for r in records) * 1000:.3f} ms "
          f"on {args.jobs} thread{'s' if args.jobs != 1 else ''}")
    summary = summary_json(records, root, wall)
    if args.json:
        args.json.write_text(json.dumps(summary, indent=1, sort_keys=True) + "\n")
    if args.compare:
        print(f"\nchanges against {args.compare}:")
        print_comparison(json.loads(args.compare.read_text()), summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
