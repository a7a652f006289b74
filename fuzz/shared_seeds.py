# SPDX-License-Identifier: Apache-2.0
"""Seed folders for the fuzz targets from PDFs written by other producers.

The PDF targets take the files themselves; the XMP, CMap and font-table targets take
the streams inside them. Streams are found by a raw scan for `stream`/`endstream` (no
PDF library: damaged and odd files are welcome seeds), inflated when they are Flate
data, and sorted by what their first bytes say they are. Output names are content
hashes, so a rerun adds nothing twice.

    python3 fuzz/shared_seeds.py ../shared OUT_DIR [--max-size BYTES]

writes OUT_DIR/pdf, OUT_DIR/xmp, OUT_DIR/cmap and OUT_DIR/font.
"""

from __future__ import annotations

import argparse
import hashlib
import re
import zlib
from pathlib import Path

STREAM = re.compile(rb"stream\r?\n")
# Seeds past this size slow every libFuzzer iteration that mutates them.
STREAM_SEED_LIMIT = 256 * 1024


def classify(data: bytes) -> str | None:
    head = data[:64]
    if b"<x:xmpmeta" in data[:4096] or b"<?xpacket" in head:
        return "xmp"
    if b"begincmap" in data[:4096]:
        return "cmap"
    if head[:4] in (b"\x00\x01\x00\x00", b"true", b"OTTO", b"ttcf") or head[:3] == b"\x01\x00\x04":
        return "font"
    if head.startswith((b"%!PS-AdobeFont", b"%!FontType1")):
        return "font"
    return None


def streams(pdf: bytes):
    for match in STREAM.finditer(pdf):
        start = match.end()
        end = pdf.find(b"endstream", start)
        if end < 0:
            return
        raw = pdf[start:end]
        yield raw
        try:
            inflated = zlib.decompressobj().decompress(raw, STREAM_SEED_LIMIT)
        except zlib.error:
            continue
        if inflated:
            yield inflated


def write_seed(folder: Path, data: bytes) -> bool:
    path = folder / hashlib.sha1(data).hexdigest()
    if path.exists():
        return False
    path.write_bytes(data)
    return True


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("shared", type=Path)
    parser.add_argument("out", type=Path)
    parser.add_argument("--max-size", type=int, default=600 * 1024,
                        help="PDFs larger than this are skipped as PDF seeds (their streams are still read)")
    args = parser.parse_args()
    folders = {kind: args.out / kind for kind in ("pdf", "xmp", "cmap", "font")}
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    counts = dict.fromkeys(folders, 0)
    for path in sorted(args.shared.rglob("*.pdf")):
        pdf = path.read_bytes()
        if len(pdf) <= args.max_size:
            counts["pdf"] += write_seed(folders["pdf"], pdf)
        for data in streams(pdf):
            kind = classify(data)
            if kind and len(data) <= STREAM_SEED_LIMIT:
                counts[kind] += write_seed(folders[kind], data)
    print(", ".join(f"{kind}: {count} new" for kind, count in counts.items()))


if __name__ == "__main__":
    main()
