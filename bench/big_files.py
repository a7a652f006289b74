#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Large files: a full run, a compliance run, `qpdf --check` and reading + hashing the
same file, each in a child process of its own, with the wall time and the child's peak
resident memory (resource.getrusage(RUSAGE_CHILDREN) after it ends).

    python3 bench/big_files.py                  # the three generated books
    python3 bench/big_files.py --books scan     # only the 600-page scan
    python3 bench/big_files.py --keep DIR some.pdf

The generated books are written under a temporary folder (removed at the end unless
--keep names one), never into the repository:
  scan-600     600 pages, each one 1 MiB Flate RGB image and a one-line content stream
               (about 630 MB): an archive's scanned book
  scan-2gib    the same with 2,048 pages (a little over 2 GiB), run under the default
               limits
  text-20000   20,000 pages of text in the standard Helvetica font, content Flate-
               compressed
Files given on the command line are measured as well, under --profile.

Per file it prints the medians, the ratios full / qpdf, full / hash and compliance /
qpdf, and every mode's peak RSS; `python` is the peak of a child that only imports
veltra: what the interpreter itself costs.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

MIB = 1 << 20

# What one child runs: argv[1] is the mode, argv[2] the path, argv[3] the profile.
CHILD = r"""
import hashlib, sys
mode, path, profile = sys.argv[1:4]
import veltra
if mode == "full":
    try:
        veltra.validate_pdf(path, profile=profile)
    except veltra.ValidationError as error:
        print(type(error).__name__, error, file=sys.stderr)
elif mode == "compliance":
    try:
        veltra.is_pdf_compliant(path, profile=profile)
    except veltra.ValidationError as error:
        print(type(error).__name__, error, file=sys.stderr)
elif mode == "hash":
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        while chunk := stream.read(1 << 20):
            digest.update(chunk)
"""


# -- generated books ------------------------------------------------------------------

class StreamingPdf:
    """Writes a PDF object by object straight to a file, keeping only the offsets: the
    books are far larger than what a benchmark should hold in memory."""

    def __init__(self, path: pathlib.Path):
        self.out = open(path, "wb")
        self.offsets: dict[int, int] = {}
        self.out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")

    def put(self, number: int, body: bytes, stream: bytes | None = None):
        self.offsets[number] = self.out.tell()
        self.out.write(b"%d 0 obj\n" % number)
        self.out.write(body)
        if stream is not None:
            self.out.write(b"\nstream\n")
            self.out.write(stream)
            self.out.write(b"\nendstream")
        self.out.write(b"\nendobj\n")

    def finish(self, root: int):
        start = self.out.tell()
        size = max(self.offsets) + 1
        self.out.write(b"xref\n0 %d\n0000000000 65535 f\r\n" % size)
        for number in range(1, size):
            self.out.write(b"%010d 00000 n\r\n" % self.offsets[number])
        self.out.write(b"trailer\n<< /Size %d /Root %d 0 R /ID [<00112233445566778899aabbccddeeff> "
                       b"<00112233445566778899aabbccddeeff>] >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, start))
        self.out.close()


def write_book(path: pathlib.Path, pages: int, page_objects):
    """Objects 1 (catalog) and 2 (page tree), then the page objects that
    `page_objects(pdf, first_number, index)` writes, each page first."""
    pdf = StreamingPdf(path)
    pdf.put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    per_page = page_objects(None, 0, 0)
    kids = b" ".join(b"%d 0 R" % (3 + i * per_page) for i in range(pages))
    pdf.put(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, kids))
    for i in range(pages):
        page_objects(pdf, 3 + i * per_page, i)
    pdf.finish(1)


def scan_book(path: pathlib.Path, pages: int):
    # One incompressible image reused on every page (as stored Flate blocks: about as
    # large compressed as raw), so writing 2 GiB costs one compression.
    width, height = 512, 683  # 1,049,088 bytes of RGB
    image = zlib.compress(os.urandom(width * height * 3), 1)
    content = b"q 595 0 0 842 0 0 cm /Im0 Do Q"

    def page(pdf, first, index):
        if pdf is None:
            return 3
        pdf.put(first, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (first + 1, first + 2))
        pdf.put(first + 1, b"<< /Length %d >>" % len(content), content)
        pdf.put(first + 2, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                           b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>" % (width, height, len(image)),
                image)
        return 3

    write_book(path, pages, page)


def text_book(path: pathlib.Path, pages: int):
    def page(pdf, first, index):
        if pdf is None:
            return 3
        lines = b"".join(b"(Page %d, line %d: the quick brown fox jumps over the lazy dog.) Tj T*\n" % (index, n)
                         for n in range(40))
        content = zlib.compress(b"BT /F1 11 Tf 13 TL 56 790 Td\n" + lines + b"ET")
        pdf.put(first, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (first + 1, first + 2))
        pdf.put(first + 1, b"<< /Filter /FlateDecode /Length %d >>" % len(content), content)
        # One font object per page, as some writers do: the objects grow with the pages.
        pdf.put(first + 2, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        return 3

    write_book(path, pages, page)


BOOKS = {
    "scan": ("scan-600.pdf", lambda p: scan_book(p, 600)),
    "scan-2gib": ("scan-2gib.pdf", lambda p: scan_book(p, 2048)),
    "text": ("text-20000.pdf", lambda p: text_book(p, 20000)),
}


# -- measuring ------------------------------------------------------------------------

def run_child(command: list[str]) -> tuple[float, int, str]:
    """Wall seconds, peak RSS in KiB and the error output of one child. Each child is
    started from a fresh helper process, so RUSAGE_CHILDREN holds that child alone."""
    helper = ("import resource, subprocess, sys, time\n"
              "start = time.perf_counter()\n"
              "done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)\n"
              "seconds = time.perf_counter() - start\n"
              "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
              "print(seconds, peak)\n"
              "print(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else '')\n")
    out = subprocess.run([sys.executable, "-c", helper, *command], capture_output=True, text=True, check=True)
    first, _, note = out.stdout.partition("\n")
    seconds, peak = first.split()
    return float(seconds), int(peak), note.strip()


def commands(path: pathlib.Path, profile: str, qpdf: str | None) -> dict[str, list[str]]:
    python = [sys.executable, "-c", CHILD]
    modes = {
        "python": [*python, "import-only", str(path), profile],
        "full": [*python, "full", str(path), profile],
        "compliance": [*python, "compliance", str(path), profile],
        "hash": [*python, "hash", str(path), profile],
    }
    if qpdf:
        modes["qpdf"] = [qpdf, "--check", str(path)]
    return modes


def measure(path: pathlib.Path, profile: str, repeat: int, qpdf: str | None):
    modes = commands(path, profile, qpdf)
    times: dict[str, list[float]] = {mode: [] for mode in modes}
    peaks: dict[str, int] = {mode: 0 for mode in modes}
    notes: dict[str, str] = {}
    for _ in range(repeat):
        for mode, command in modes.items():  # interleaved: load drifts hit every mode alike
            seconds, peak, note = run_child(command)
            times[mode].append(seconds)
            peaks[mode] = max(peaks[mode], peak)
            if note:
                notes[mode] = note
    median = {mode: statistics.median(values) for mode, values in times.items()}
    size = path.stat().st_size
    print(f"\n{path.name}: {size / MIB:.1f} MiB, profile {profile}, {repeat} run(s) per mode")
    for mode in modes:
        print(f"  {mode:<11} {median[mode]:8.2f} s   peak RSS {peaks[mode] / 1024:8.1f} MiB"
              + (f"   ({notes[mode]})" if mode in notes else ""))

    def ratio(a, b):
        return f"{median[a] / median[b]:.2f}" if b in median and median[b] > 0 else "-"

    print(f"  ratios: full/qpdf {ratio('full', 'qpdf')}  full/hash {ratio('full', 'hash')}  "
          f"compliance/qpdf {ratio('compliance', 'qpdf')}")
    above = (peaks["full"] - peaks["python"]) / 1024
    line = f"  full run peak above the interpreter: {above:.1f} MiB"
    if "qpdf" in peaks:
        line += f"; full run peak minus qpdf's: {(peaks['full'] - peaks['qpdf']) / 1024:.1f} MiB"
    print(line)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*", type=pathlib.Path, help="more files to measure")
    parser.add_argument("--books", default="scan,scan-2gib,text",
                        help="generated books, comma-separated from: " + ", ".join(BOOKS) + " (empty: none)")
    parser.add_argument("--repeat", type=int, default=1, help="runs per mode and file (the median is shown)")
    parser.add_argument("--profile", default="2b", help="profile of every run (default 2b)")
    parser.add_argument("--keep", type=pathlib.Path, help="write the books here and keep them")
    args = parser.parse_args(argv)

    qpdf = shutil.which("qpdf")
    if not qpdf:
        print("qpdf not found: its column is left out")
    folder = args.keep or pathlib.Path(tempfile.mkdtemp(prefix="veltra-big-files-"))
    folder.mkdir(parents=True, exist_ok=True)
    try:
        paths = []
        for book in filter(None, args.books.split(",")):
            name, write = BOOKS[book]
            path = folder / name
            if not path.exists():
                start = time.perf_counter()
                write(path)
                print(f"wrote {path.name} ({path.stat().st_size / MIB:.0f} MiB) in "
                      f"{time.perf_counter() - start:.1f} s")
            paths.append(path)
        for path in [*paths, *args.files]:
            measure(path, args.profile, args.repeat, qpdf)
    finally:
        if args.keep is None:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
