#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Full validation of every PDF under ../shared/realworld with the installed `veltra`
module against `qpdf --check` on the same files, in one invocation.

    python3 bench/realworld_content.py [--repeat N] [--profile 2b] [folder]

Every full run executes the content of every page, with the forms, patterns, Type 3
glyphs and annotation appearances it reaches. A run that ends with an error (a safety
limit, a parse failure) is listed: for the real-world set there must be none. The
profile of a file is the one its MANIFEST.tsv row declares (first of "A+B"), else
--profile. Per file the best of N repetitions is kept; the totals, their ratio and the
files with run errors are printed. Exit status 1 when some file ended with a run error.
"""

from __future__ import annotations

import argparse
import pathlib
import shutil
import subprocess
import sys
import time

import veltra

# The shared files live beside the repository.
REALWORLD = pathlib.Path(__file__).resolve().parent.parent.parent / "shared" / "realworld"


def declared_profiles(folder: pathlib.Path):
    """{resolved path: profile} from MANIFEST.tsv, e.g. "PDF/A-2b+PDF/UA-1" -> "2b"."""
    manifest = folder / "MANIFEST.tsv"
    profiles = {}
    if not manifest.exists():
        return profiles
    for line in manifest.read_text().splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) < 3 or fields[2] == "none":
            continue
        claim = fields[2].split("+")[0]
        profiles[str((folder / fields[0]).resolve())] = claim.replace("PDF/A-", "").replace("PDF/UA-", "ua").lower()
    return profiles


def best_of(repeat, function):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=str(REALWORLD))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--profile", default="2b")
    arguments = parser.parse_args()

    folder = pathlib.Path(arguments.folder)
    files = sorted(folder.rglob("*.pdf"))
    if not files:
        print(f"no PDF files under {folder}", file=sys.stderr)
        return 2
    profiles = declared_profiles(folder)
    qpdf = shutil.which("qpdf")

    errors = []
    total_ours = 0.0
    total_qpdf = 0.0
    print(f"{'file':60} {'veltra s':>10} {'qpdf s':>10} {'ratio':>8}")
    for path in files:
        profile = profiles.get(str(path.resolve()), arguments.profile)
        outcome = {}

        def validate():
            try:
                report = veltra.validate_pdf(str(path), profile=profile)
                outcome["result"] = "compliant" if report.is_compliant else "not compliant"
            except veltra.ValidationError as error:  # a run error: the content did not execute
                outcome["error"] = f"{type(error).__name__}: {error}"

        def check():
            subprocess.run([qpdf, "--check", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=False)

        ours = best_of(arguments.repeat, validate)
        theirs = best_of(arguments.repeat, check) if qpdf else None
        total_ours += ours
        if theirs is not None:
            total_qpdf += theirs
        if "error" in outcome:
            errors.append((path, outcome["error"]))
        label = str(path.relative_to(folder)) if path.is_relative_to(folder) else str(path)
        ratio = f"{ours / theirs:8.2f}" if theirs else "       -"
        qpdf_text = f"{theirs:10.4f}" if theirs is not None else "         -"
        print(f"{label:60} {ours:10.4f} {qpdf_text} {ratio}  {outcome.get('result', 'RUN ERROR')}")

    print()
    print(f"files: {len(files)}")
    print(f"veltra full validation total: {total_ours:.3f} s")
    if qpdf:
        print(f"qpdf --check total:           {total_qpdf:.3f} s")
        print(f"ratio veltra / qpdf:          {total_ours / total_qpdf:.2f}")
    else:
        print("qpdf is not installed: no reference time")
    print(f"files with a run error: {len(errors)}")
    for path, error in errors:
        print(f"  {path}: {error}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
