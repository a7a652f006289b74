#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whether a full run grows linearly: documents of size n and 10 n, built here, along
three axes (pages, objects, content operators), each validated in-process the best of
--repeat times. The ratio time(10 n) / time(n) should stay at or below 11.

    python3 bench/scaling.py [--repeat 5] [--base-pages 300] [--base-objects 10000]
                             [--base-operators 25000]
"""

from __future__ import annotations

import argparse
import pathlib
import sys
import tempfile
import time

import veltra

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from pdf_builder import Name, PdfBuilder, xmp_packet  # noqa: E402

METADATA = xmp_packet(pdfa=(2, "B"))


def pages_document(n: int) -> bytes:
    b = PdfBuilder("1.7")
    b.minimal_document(pages=n, content=b"q 0.5 g 10 10 200 200 re f Q 0 0 m 100 100 l S",
                       content_filter="FlateDecode", metadata=METADATA)
    return b.build()


def objects_document(n: int) -> bytes:
    b = PdfBuilder("1.7")
    doc = b.minimal_document(metadata=METADATA)
    refs = [b.add({"Type": Name("Example"), "Index": i, "Label": "item %d" % i}) for i in range(n)]
    b.get(doc.catalog)["PieceInfo"] = {"Bench": {"Private": refs}}
    return b.build()


def content_document(n: int) -> bytes:
    ops = b"".join(b"%d %d m %d %d l S\n" % (i % 600, i % 800, (i * 7) % 600, (i * 3) % 800)
                   for i in range(n))
    b = PdfBuilder("1.7")
    b.minimal_document(content=ops, content_filter="FlateDecode", metadata=METADATA)
    return b.build()


def best_time(path: pathlib.Path, repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        veltra.validate_pdf(str(path), profile="2b")
        best = min(best, time.perf_counter() - start)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--base-pages", type=int, default=300)
    parser.add_argument("--base-objects", type=int, default=10000)
    parser.add_argument("--base-operators", type=int, default=25000)
    args = parser.parse_args()
    axes = [("pages", pages_document, args.base_pages),
            ("objects", objects_document, args.base_objects),
            ("content operators", content_document, args.base_operators)]
    print(f"{'axis':<18} {'n':>8} {'ms(n)':>9} {'ms(10n)':>9} {'ratio':>7}  (at most 11 is linear)")
    with tempfile.TemporaryDirectory() as folder:
        for name, build, n in axes:
            times = []
            for size in (n, 10 * n):
                path = pathlib.Path(folder) / f"{name.replace(' ', '-')}-{size}.pdf"
                path.write_bytes(build(size))
                times.append(best_time(path, args.repeat))
            print(f"{name:<18} {n:>8} {times[0] * 1000:>9.1f} {times[1] * 1000:>9.1f} {times[1] / times[0]:>7.2f}")


if __name__ == "__main__":
    main()
