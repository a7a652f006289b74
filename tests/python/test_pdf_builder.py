# SPDX-License-Identifier: Apache-2.0
"""Checks of the fixture builder, parsing its output independently."""

import base64
import binascii
import re
import zlib

import pytest

from pdf_builder import HexStr, Name, PdfBuilder, Raw, Ref, pdf_bytes, simple_pdf

ENTRY = re.compile(rb"(\d{10}) (\d{5}) ([nf])")


# -- independent readers -------------------------------------------------------
def startxref(pdf):
    return int(re.findall(rb"startxref\s+(\d+)\s+%%EOF", pdf)[-1])


def object_at(pdf, offset):
    """(num, gen) of the "N G obj" that starts exactly at offset."""
    m = re.compile(rb"(\d+) (\d+) obj\s").match(pdf, offset)
    assert m, f"no object header at {offset}: {pdf[offset:offset + 20]!r}"
    return int(m[1]), int(m[2])


def classic_section(pdf, offset, entry_len=20):
    """Entries {num: (offset_or_next, gen, kind)} and trailer text of one table."""
    assert pdf[offset:offset + 4] == b"xref"
    pos = offset + 4
    pos += len(re.compile(rb"\r\n|\r|\n").match(pdf, pos)[0])
    entries = {}
    while (m := re.compile(rb"(\d+) (\d+)(\r\n|\r|\n)").match(pdf, pos)):
        first, count = int(m[1]), int(m[2])
        pos = m.end()
        for i in range(count):
            raw = pdf[pos:pos + entry_len]
            e = ENTRY.match(raw)
            assert e and len(raw) == entry_len, raw
            entries[first + i] = (int(e[1]), int(e[2]), e[3])
            pos += entry_len
    trailer = re.compile(rb"trailer\s*(<<.*?>>)\s*startxref", re.S).match(pdf, pos)
    return entries, trailer[1]


def int_key(text, key):
    m = re.search(rb"/" + key + rb"\s+(\d+)(?!\s+\d+\s+R)", text)
    return int(m[1]) if m else None


def ints(text, key):
    return [int(v) for v in re.search(rb"/" + key + rb"\s*\[([\d\s]*)\]", text)[1].split()]


def stream_parts(pdf, offset):
    """(dict text, raw data, eol after 'stream', eol before 'endstream') of the
    stream object at offset, located without using /Length."""
    m = re.compile(rb"\d+ \d+ obj\s*(<<.*?>>)\s*stream(\r\n|\n|\r|)", re.S).match(pdf, offset)
    end = pdf.index(b"endstream", m.end())
    eol = re.search(rb"(\r\n|\n|\r)?$", pdf[m.end():end])[0]
    return m[1], pdf[m.end():end - len(eol)], m[2], eol


def decode(data, filters):
    for f in filters:
        data = {b"FlateDecode": zlib.decompress,
                b"ASCIIHexDecode": lambda d: binascii.unhexlify(d.rstrip(b">")),
                b"ASCII85Decode": lambda d: base64.a85decode(d[:-2])}[f](data)
    return data


def check_table_revision(pdf, offset, entry_len=20):
    entries, trailer = classic_section(pdf, offset, entry_len)
    for num, (off, gen, kind) in entries.items():
        if kind == b"n":
            assert object_at(pdf, off) == (num, gen)
    return entries, trailer


def sample_builder(**ctor):
    b = PdfBuilder(**ctor)
    doc = b.minimal_document(pages=2, info={"Title": "T"})
    b.add_stream(b"x" * 300, filter="FlateDecode")
    b.add({"Gap": True}, num=12)          # numbers 8..11 stay unused
    b.add(Raw(b"[1 2"))                   # malformed value, still indexed
    return b, doc


# -- classic table -------------------------------------------------------------
@pytest.mark.parametrize("ctor,opts,entry_len", [
    ({}, {}, 20),
    ({}, {"eol": b"\r\n"}, 20),
    ({}, {"eol": b"\r"}, 20),
    ({}, {"xref_entry_eol": b"\r\n"}, 20),
    ({"junk_before_header": b"garbage\n", "binary_comment": False}, {}, 20),
    ({"version": "1.4"}, {"xref_entry_eol": b"\n"}, 19),
], ids=["lf", "crlf-lines", "cr-lines", "crlf-entries", "junk-before-header",
        "entries-19-bytes"])
def test_classic_table_offsets(ctor, opts, entry_len):
    b, _ = sample_builder(**ctor)
    pdf = b.build(**opts)
    entries, trailer = check_table_revision(pdf, startxref(pdf), entry_len)
    assert sorted(entries) == list(range(int_key(trailer, b"Size")))
    assert int_key(trailer, b"Size") == 14
    # 7.5.4: object 0 heads a free list that visits every free entry once.
    assert entries[0][1:] == (65535, b"f")
    seen, nxt = [], entries[0][0]
    while nxt:
        seen.append(nxt)
        nxt = entries[nxt][0]
    assert seen == [n for n, e in entries.items() if e[2] == b"f" and n] == [9, 10, 11]
    assert re.search(rb"/ID \[<[0-9A-F]{32}> <[0-9A-F]{32}>\]", trailer)
    eol = opts.get("eol", b"\n")
    assert pdf.count(b"endobj" + eol) == sum(e[2] == b"n" for e in entries.values())
    assert pdf.endswith(b"%%EOF" + eol)


# -- cross-reference stream and object streams ---------------------------------
def xref_stream(pdf, offset):
    text, data, _, _ = stream_parts(pdf, offset)
    assert int_key(text, b"Length") == len(data)
    filters = re.findall(rb"/Filter\s*/(\w+)", text)
    raw = decode(data, filters)
    w, size = ints(text, b"W"), int_key(text, b"Size")
    index = ints(text, b"Index") if b"/Index" in text else [0, size]
    nums = [n for first, count in zip(index[::2], index[1::2])
            for n in range(first, first + count)]
    assert len(raw) == sum(w) * len(nums)
    entries, pos = {}, 0
    for n in nums:
        fields = []
        for width in w:
            fields.append(int.from_bytes(raw[pos:pos + width], "big"))
            pos += width
        entries[n] = tuple(fields)
    return text, filters, entries


@pytest.mark.parametrize("compress", [True, False], ids=["flate", "plain"])
@pytest.mark.parametrize("objstm", [False, True], ids=["no-objstm", "objstm"])
def test_xref_stream_entries(compress, objstm):
    b, _ = sample_builder()
    pdf = b.build(xref="stream", xref_compress=compress, object_streams=objstm)
    xref_at = startxref(pdf)
    text, filters, entries = xref_stream(pdf, xref_at)
    assert filters == ([b"FlateDecode"] if compress else [])
    assert re.search(rb"/Type\s*/XRef", text)
    size = int_key(text, b"Size")
    assert sorted(entries) == list(range(size))
    assert entries[object_at(pdf, xref_at)[0]] == (1, xref_at, 0)
    in_objstm = {}
    for num, (kind, f2, f3) in entries.items():
        if kind == 1:
            assert object_at(pdf, f2) == (num, f3)
        elif kind == 2:
            in_objstm.setdefault(f2, []).append((f3, num))
    assert bool(in_objstm) == objstm
    starts = {1: b"<</Type /Catalog", 7: b"<</Title (T)>>", 13: b"[1 2"}
    for stm, members in in_objstm.items():
        stext, data, _, _ = stream_parts(pdf, entries[stm][1])
        assert re.search(rb"/Type\s*/ObjStm", stext)
        body = zlib.decompress(data)
        first, n = int_key(stext, b"First"), int_key(stext, b"N")
        pairs = [int(v) for v in body[:first].split()]
        assert n == len(members) == len(pairs) // 2
        for index, num in sorted(members):
            assert pairs[2 * index] == num
            assert body[first + pairs[2 * index + 1]:].startswith(starts.get(num, b""))
    # 7.5.7: stream objects (3, 5, 8) stay outside; the rest is packed.
    packed = {num for members in in_objstm.values() for _, num in members}
    assert packed == ({1, 2, 4, 6, 7, 12, 13} if objstm else set())


# -- streams -------------------------------------------------------------------
@pytest.mark.parametrize("flt", [None, "FlateDecode", "ASCIIHexDecode", "ASCII85Decode",
                                 ["ASCII85Decode", "FlateDecode"]])
@pytest.mark.parametrize("stream_eol,endstream_eol", [
    (b"\n", b"\n"), (b"\r\n", b"\r\n"), (b"\n", b""), (b"\r", b"\n"),
], ids=["lf", "crlf", "no-eol-before-endstream", "cr-after-stream"])
def test_stream_length_and_round_trip(flt, stream_eol, endstream_eol):
    payload = bytes(range(256)) * 3 + b"endstrea"
    b = PdfBuilder()
    ref = b.add_stream(payload, {"Type": Name("Test")}, filter=flt,
                       stream_eol=stream_eol, endstream_eol=endstream_eol)
    pdf = b.build()
    entries, _ = check_table_revision(pdf, startxref(pdf))
    text, data, seen_eol, seen_end_eol = stream_parts(pdf, entries[ref.num][0])
    assert (seen_eol, seen_end_eol) == (stream_eol, endstream_eol)
    assert int_key(text, b"Length") == len(data)
    filters = re.findall(rb"/(\w+Decode)", text)
    assert filters == [f.encode() for f in ([flt] if isinstance(flt, str) else flt or [])]
    assert decode(data, filters) == payload


def test_raw_data_is_written_unencoded():
    b = PdfBuilder()
    ref = b.add_stream(b"not zlib", filter="FlateDecode", raw_data=True)
    pdf = b.build()
    text, data, _, _ = stream_parts(pdf, check_table_revision(pdf, startxref(pdf))[0][ref.num][0])
    assert data == b"not zlib" and b"/Filter /FlateDecode" in text


# -- deliberate defects ----------------------------------------------------------
def lengths(pdf, num):
    entries, _ = classic_section(pdf, startxref(pdf))
    text, data, _, _ = stream_parts(pdf, entries[num][0])
    return text, len(data), entries


def check_wrong_length(pdf):
    text, real, _ = lengths(pdf, 3)
    assert int_key(text, b"Length") == real + 3


def check_negative_length(pdf):
    text, real, _ = lengths(pdf, 3)
    assert int_key(text, b"Length") == real - 2


def check_indirect_length(pdf):
    text, real, entries = lengths(pdf, 3)
    num = int(re.search(rb"/Length (\d+) 0 R", text)[1])
    assert re.compile(rb"%d 0 obj\s+(\d+)\s+endobj" % num).match(pdf, entries[num][0])[1] \
        == b"%d" % real


def check_no_length(pdf):
    assert b"/Length" not in lengths(pdf, 3)[0]


def check_broken_offset(pdf):
    entries, _ = classic_section(pdf, startxref(pdf))
    real = pdf.index(b"\n4 0 obj") + 1
    assert entries[4][0] == real + 5
    assert object_at(pdf, entries[1][0]) == (1, 0)


def check_forced_free(pdf):
    entries, _ = classic_section(pdf, startxref(pdf))
    assert entries[3][2] == b"f" and b"\n3 0 obj" in pdf


def check_omitted_xref(pdf):
    assert b"\nxref" not in pdf and pdf[startxref(pdf):].startswith(b"trailer")


DEFECTS = [
    ("stream-length-plus-3", {}, {"length": "wrong:+3"}, {}, check_wrong_length),
    ("stream-length-minus-2", {}, {"length": "wrong:-2"}, {}, check_negative_length),
    ("stream-length-indirect", {}, {"length": "indirect"}, {}, check_indirect_length),
    ("stream-length-missing", {}, {"length": "omit"}, {}, check_no_length),
    ("xref-offset-off-by-5", {}, {}, {"break_offsets": {4: 5}}, check_broken_offset),
    ("xref-entry-forced-free", {}, {}, {"free_entries": [3]}, check_forced_free),
    ("xref-omitted", {}, {}, {"omit_xref": True}, check_omitted_xref),
    ("startxref-wrong", {}, {}, {"startxref_offset": 7},
     lambda pdf: startxref(pdf) == 7 and pdf[7:11] != b"xref"),
    ("tail-after-eof", {}, {}, {"tail": b"junk"},
     lambda pdf: pdf.endswith(b"\n%%EOF\njunk")),
    ("eof-without-eol", {}, {}, {"eof_eol": b""}, lambda pdf: pdf.endswith(b"\n%%EOF")),
    ("header-junk-before-pdf", {"junk_before_header": b"\x00junk"}, {}, {},
     lambda pdf: pdf.startswith(b"\x00junk%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")),
    ("header-custom-line", {"header": b"%PDF-X.Y", "binary_comment": False}, {}, {},
     lambda pdf: pdf.startswith(b"%PDF-X.Y\n1 0 obj")),
    ("trailer-no-id", {}, {}, {"id": None}, lambda pdf: b"/ID" not in pdf),
    ("trailer-root-dropped", {}, {}, {"trailer_extra": {"Root": None, "X": Name("Y")}},
     lambda pdf: b"/Root" not in pdf and b"/X /Y>>" in pdf),
]


@pytest.mark.parametrize("ctor,stream_opts,build_opts,check",
                         [d[1:] for d in DEFECTS], ids=[d[0] for d in DEFECTS])
def test_defect_knobs(ctor, stream_opts, build_opts, check):
    b = PdfBuilder(**ctor)
    b.add({"Type": Name("Catalog"), "Pages": Ref(2)})
    b.add({"Type": Name("Pages"), "Kids": [], "Count": 0})
    b.add_stream(b"0 0 m 1 1 l S", **stream_opts)
    b.add({"Other": 1})
    b.root = Ref(1)
    pdf = b.build(**build_opts)
    assert check(pdf) is not False
    if not build_opts and not ctor.get("header"):
        check_table_revision(pdf, startxref(pdf))   # the rest stays correct


# -- incremental updates ---------------------------------------------------------
@pytest.mark.parametrize("xref", ["table", "stream"])
def test_incremental_chain(xref):
    b = PdfBuilder()
    doc = b.minimal_document(info={"Title": "one"})
    revisions = [b.build(xref=xref)]
    b.replace(doc.info, {"Title": "two"})
    new = b.add({"Added": True})
    revisions.append(b.build_update(xref=xref))
    b.delete(new)
    revisions.append(b.build_update(xref=xref))
    # Each update lists only what it changed: the info object and the new
    # one, then the deleted object with the free-list head (7.5.6).
    changed = [None, {doc.info.num, new.num}, {0, new.num}]
    prev = None
    for before, pdf, expected in zip([b""] + revisions, revisions, changed):
        assert pdf.startswith(before)
        at = startxref(pdf)
        assert at >= len(before)
        if xref == "table":
            entries, trailer = check_table_revision(pdf, at)
            entries = {n: (1 if k == b"n" else 0, o, g) for n, (o, g, k) in entries.items()}
        else:
            trailer, _, entries = xref_stream(pdf, at)
            own = object_at(pdf, at)[0]
            assert entries.pop(own) == (1, at, 0)
            for num, (kind, off, gen) in entries.items():
                if kind == 1:
                    assert object_at(pdf, off) == (num, gen)
        assert int_key(trailer, b"Prev") == prev
        assert re.search(rb"/Root 1 0 R", trailer)
        if expected is not None:
            assert set(entries) == expected
        prev = at
    update1 = revisions[1][len(revisions[0]):]
    assert b"(two)" in update1 and b"(one)" not in update1
    # 7.5.4: a deleted object is free with its generation plus one, linked from 0.
    assert entries[new.num] == (0, 0, 1) and entries[0] == (0, new.num, 65535)


def test_update_prev_self_loop_and_foreign_base():
    b = PdfBuilder()
    b.minimal_document()
    base = b.build()
    b.add({"X": 1})
    looped = b.build_update(prev_override="self")
    assert int_key(looped[len(base):], b"Prev") == startxref(looped)
    # A file made elsewhere: numbering, /Prev, /Root and /ID continue from it.
    other = PdfBuilder().continue_from(base)
    added = other.add({"Late": True})
    update = other.build_update()[len(base):]
    assert int_key(update, b"Prev") == startxref(base)
    assert added.num == 5 and int_key(update, b"Size") == 6
    assert update.startswith(b"5 0 obj") and b"/Root 1 0 R" in update
    first_id = re.search(rb"/ID \[(<\w+>)", base)[1]
    assert re.search(rb"/ID \[" + first_id + rb" <", update)
    pointed = PdfBuilder().continue_from(base).build_update(prev_override=5)
    assert int_key(pointed[len(base):], b"Prev") == 5


# -- values ---------------------------------------------------------------------
@pytest.mark.parametrize("value,expected", [
    (None, b"null"), (True, b"true"), (False, b"false"), (-17, b"-17"),
    (1.0, b"1.0"), (0.25, b"0.25"), (1e20, b"100000000000000000000.0"),
    (1e-5, b"0.00001"), (Name("Type"), b"/Type"), (Name("A b#(/)"), b"/A#20b#23#28#2F#29"),
    (Name(b"\xe9"), b"/#E9"), (b"a(b)\\c\r\n", b"(a\\(b\\)\\\\c\\r\\n)"),
    (HexStr(b"\x01\xab"), b"<01AB>"), ("caf\xe9", b"(caf\xe9)"),
    ("\u2603", b"(\xfe\xff\x26\x03)"), (Ref(4, 2), b"4 2 R"), (Raw(b"1 0 obj"), b"1 0 obj"),
    ([1, [Name("a")], {}], b"[1 [/a] <<>>]"),
    ({"Type": Name("X"), Name("K"): [Ref(1)]}, b"<</Type /X /K [1 0 R]>>"),
])
def test_value_serialisation(value, expected):
    assert pdf_bytes(value) == expected


def test_simple_pdf_options():
    xmp = b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta/>'
    pdf = simple_pdf(pages=2, metadata=xmp, info={"Producer": "p"},
                     encrypt={"Filter": Name("Standard")}, id=(b"a" * 16, b"b" * 16))
    entries, trailer = check_table_revision(pdf, startxref(pdf))
    root = int(re.search(rb"/Root (\d+) 0 R", trailer)[1])
    catalog = pdf[entries[root][0]:pdf.index(b"endobj", entries[root][0])]
    meta = int(re.search(rb"/Metadata (\d+) 0 R", catalog)[1])
    text, data, _, _ = stream_parts(pdf, entries[meta][0])
    assert data == xmp and b"/Subtype /XML" in text
    assert re.search(rb"/Encrypt \d+ 0 R", trailer) and re.search(rb"/Info \d+ 0 R", trailer)
    assert b"/ID [<" + b"61" * 16 + b"> <" + b"62" * 16 + b">]" in trailer
    assert pdf.count(b"/Type /Page ") == 2
