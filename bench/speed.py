#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Speed and memory of the installed `veltra` module against reference commands on the
same files, in one invocation so that the ratios compare across machines and load.

    python3 bench/speed.py                       # generated files + ../shared/realworld
    python3 bench/speed.py --repeat 7 some.pdf dir/

For every file and every repetition, in an interleaved order:
  full        veltra.validate_pdf (the full run)
  compliance  veltra.is_pdf_compliant (the compliance run, stops at the first failure)
  hash        reading the file and hashing its bytes with SHA-256 (in process)
  qpdf        `qpdf --check` (a subprocess; skipped when qpdf is not installed; its
              process start, measured with `qpdf --version`, is printed: it is part of
              every qpdf time and dominates on tiny files)
It prints per file the median times and the ratios ours / reference with min, median
and max over the repetitions, then the same over all files (sum of medians). Peak
memory per file runs each validation alone in a fresh Python process that reports its
VmHWM, minus the same process that only imports veltra; qpdf's peak comes from GNU
time (/usr/bin/time) when it is installed.

The profile of a file: the one its MANIFEST.tsv row declares (first of "A+B"), else
--profile (default 2b); a run ending with a ValidationError still counts its time.
"""

from __future__ import annotations

import argparse
import hashlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import veltra

ROOT = pathlib.Path(__file__).resolve().parent.parent
REALWORLD = ROOT.parent / "shared" / "realworld"  # the shared files live beside the repository


# -- inputs -------------------------------------------------------------------------

def generate_large_files(folder: pathlib.Path):
    """A few large documents from tests/pdf_builder.py: many pages, one long content
    stream, many objects. Written once per invocation."""
    sys.path.insert(0, str(ROOT / "tests"))
    from pdf_builder import Name, PdfBuilder, xmp_packet  # noqa: E402

    files = []

    b = PdfBuilder("1.7")
    b.minimal_document(pages=3000, content=b"q 0.5 g 10 10 200 200 re f Q 0 0 m 100 100 l S",
                       content_filter="FlateDecode", metadata=xmp_packet(pdfa=(2, "B")))
    files.append(("gen-3000-pages.pdf", b.build(xref="stream", object_streams=True)))

    ops = b"".join(b"%d %d m %d %d l S\n" % (i % 600, i % 800, (i * 7) % 600, (i * 3) % 800)
                   for i in range(250000))
    b = PdfBuilder("1.7")
    b.minimal_document(content=ops, content_filter="FlateDecode", metadata=xmp_packet(pdfa=(2, "B")))
    files.append(("gen-long-content.pdf", b.build()))

    b = PdfBuilder("1.7")
    doc = b.minimal_document(metadata=xmp_packet(pdfa=(2, "B")))
    refs = [b.add({"Type": Name("Example"), "Index": i, "Label": "item %d" % i}) for i in range(100000)]
    b.get(doc.catalog)["PieceInfo"] = {"Bench": {"Private": refs}}
    files.append(("gen-100k-objects.pdf", b.build()))

    paths = []
    for name, data in files:
        path = folder / name
        path.write_bytes(data)
        paths.append(path)
    return paths


def declared_profiles():
    """{path: profile} from realworld/MANIFEST.tsv, e.g. "PDF/A-2b+PDF/UA-1" -> "2b"."""
    manifest = REALWORLD / "MANIFEST.tsv"
    profiles = {}
    if not manifest.exists():
        return profiles
    for line in manifest.read_text().splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) < 3 or fields[2] == "none":
            continue
        claim = fields[2].split("+")[0]
        short = claim.replace("PDF/A-", "").replace("PDF/UA-", "ua").lower()
        profiles[str((REALWORLD / fields[0]).resolve())] = short
    return profiles


def expand(arguments):
    paths = []
    for argument in arguments:
        path = pathlib.Path(argument)
        paths.extend(sorted(path.rglob("*.pdf")) if path.is_dir() else [path])
    return paths


# -- measurements ---------------------------------------------------------------------

def time_call(function):
    start = time.perf_counter()
    try:
        function()
    except veltra.ValidationError:
        pass
    return time.perf_counter() - start


def run_full(path, profile):
    veltra.validate_pdf(path, profile=profile)


def run_compliance(path, profile):
    veltra.is_pdf_compliant(path, profile=profile)


def run_hash(path):
    hashlib.sha256(pathlib.Path(path).read_bytes()).digest()


def run_qpdf(qpdf, path):
    # Exit status 0 (fine) or 3 (warnings) or 2 (errors): any of them is a finished check.
    subprocess.run([qpdf, "--check", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def qpdf_start_time(qpdf, repeat):
    times = []
    for _ in range(max(repeat, 5)):
        start = time.perf_counter()
        subprocess.run([qpdf, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


CHILD = """
import sys, veltra
mode, path, profile = sys.argv[1], sys.argv[2], sys.argv[3]
try:
    if mode == "full":
        veltra.validate_pdf(path, profile=profile)
    elif mode == "compliance":
        veltra.is_pdf_compliant(path, profile=profile)
except veltra.ValidationError:
    pass
# VmHWM belongs to the process image after exec; ru_maxrss would also count the
# parent's pages that the fork copied before the exec.
for line in open("/proc/self/status"):
    if line.startswith("VmHWM:"):
        print(line.split()[1])
"""


def child_peak_kib(python, mode, path, profile):
    """Peak resident memory (KiB) of a fresh Python process running one validation."""
    out = subprocess.run([python, "-c", CHILD, mode, str(path), profile], capture_output=True, text=True)
    return int(out.stdout.split()[-1]) if out.returncode == 0 and out.stdout.split() else -1


def qpdf_peak_kib(gnu_time, qpdf, path):
    """Peak resident memory (KiB) of `qpdf --check`, as GNU time reads it: time is small
    when it forks, so the figure is qpdf's own."""
    out = subprocess.run([gnu_time, "-f", "%M", qpdf, "--check", str(path)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = out.stderr.strip().splitlines()
    return int(lines[-1]) if lines and lines[-1].isdigit() else -1


def ratio_stats(ours, reference):
    ratios = [o / r for o, r in zip(ours, reference) if r > 0]
    if not ratios:
        return (float("nan"),) * 3
    return min(ratios), statistics.median(ratios), max(ratios)


def fmt_stats(stats):
    return "%6.2f %6.2f %6.2f" % stats


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="*", help="files or folders (default: generated files + realworld)")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--profile", default="2b", help="profile of files that declare none")
    parser.add_argument("--no-generated", action="store_true", help="skip the generated large files")
    parser.add_argument("--no-memory", action="store_true", help="skip the per-file peak memory runs")
    args = parser.parse_args(argv)

    workdir = pathlib.Path(tempfile.mkdtemp(prefix="veltra-speed-"))
    try:
        paths = [] if args.no_generated or args.inputs else generate_large_files(workdir)
        paths += expand(args.inputs or [REALWORLD])
        profiles = declared_profiles()
        qpdf = shutil.which("qpdf")
        qpdf_start = qpdf_start_time(qpdf, args.repeat) if qpdf else 0.0
        print(f"{len(paths)} files, {args.repeat} repetitions; qpdf: {qpdf or 'not found, skipped'}"
              + (f" (its process start, {qpdf_start * 1000:.1f} ms, is part of every qpdf time)" if qpdf else ""))

        names = ["full", "compliance", "hash"] + (["qpdf"] if qpdf else [])
        results = []
        for path in paths:
            profile = profiles.get(str(path.resolve()), args.profile)
            samples = {name: [] for name in names}
            for _ in range(args.repeat):
                samples["full"].append(time_call(lambda: run_full(path, profile)))
                samples["compliance"].append(time_call(lambda: run_compliance(path, profile)))
                samples["hash"].append(time_call(lambda: run_hash(path)))
                if qpdf:
                    samples["qpdf"].append(time_call(lambda: run_qpdf(qpdf, path)))
            results.append((path, profile, samples))

        def label(path):
            resolved = path.resolve()
            if resolved.is_relative_to(REALWORLD):
                return str(resolved.relative_to(REALWORLD))
            return path.name if resolved.is_relative_to(workdir) else str(path)

        print("\nmedian ms per file; ratios ours/reference as min median max over the repetitions")
        head = f"{'file':46} {'prof':>4} {'MiB':>6} {'full':>8} {'compl':>8} {'hash':>7} {'qpdf':>7}" \
               f"  {'full/hash':>20}  {'full/qpdf':>20}  {'compl/qpdf':>20}"
        print(head)
        totals = {name: [0.0] * args.repeat for name in names}
        for path, profile, samples in results:
            medians = {name: statistics.median(values) * 1000 for name, values in samples.items()}
            for name, values in samples.items():
                for i, value in enumerate(values):
                    totals[name][i] += value
            qpdf_cols = ("%7.1f" % medians["qpdf"]) if qpdf else "      -"
            line = (f"{label(path)[-46:]:46} {profile:>4} {path.stat().st_size / 2**20:6.2f} "
                    f"{medians['full']:8.1f} {medians['compliance']:8.1f} {medians['hash']:7.2f} {qpdf_cols}"
                    f"  {fmt_stats(ratio_stats(samples['full'], samples['hash'])):>20}")
            if qpdf:
                line += (f"  {fmt_stats(ratio_stats(samples['full'], samples['qpdf'])):>20}"
                         f"  {fmt_stats(ratio_stats(samples['compliance'], samples['qpdf'])):>20}")
            print(line)

        print("\nall files (sum of times per repetition), ratio min median max:")
        for ours in ("full", "compliance"):
            for reference in [n for n in names if n not in ("full", "compliance")]:
                print(f"  {ours:>10} / {reference:<5} {fmt_stats(ratio_stats(totals[ours], totals[reference]))}")
        per_file = {}
        for ours in ("full", "compliance"):
            for reference in [n for n in names if n not in ("full", "compliance")]:
                medians = [statistics.median(ratio_stats(s[ours], s[reference])) for _, _, s in results]
                per_file[(ours, reference)] = medians
        print("per-file median ratios over the files, min median max:")
        for (ours, reference), medians in per_file.items():
            print(f"  {ours:>10} / {reference:<5} {min(medians):6.2f} {statistics.median(medians):6.2f} "
                  f"{max(medians):6.2f}")

        if not args.no_memory:
            python = sys.executable
            baseline = child_peak_kib(python, "none", "-", "-")
            gnu_time = "/usr/bin/time" if pathlib.Path("/usr/bin/time").exists() else None
            print(f"\npeak memory (MiB, one child process per run; the python+veltra baseline of "
                  f"{baseline / 1024:.1f} MiB subtracted; qpdf via GNU time)")
            print(f"{'file':46} {'MiB':>6} {'full':>8} {'compl':>8} {'qpdf':>8}")
            for path, profile, _ in results:
                full = child_peak_kib(python, "full", path, profile) - baseline
                compliance = child_peak_kib(python, "compliance", path, profile) - baseline
                qpdf_peak = ("%8.1f" % (qpdf_peak_kib(gnu_time, qpdf, path) / 1024)) if qpdf and gnu_time \
                    else "       -"
                print(f"{label(path)[-46:]:46} {path.stat().st_size / 2**20:6.2f} {full / 1024:8.1f} "
                      f"{compliance / 1024:8.1f} {qpdf_peak}")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
