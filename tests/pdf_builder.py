# SPDX-License-Identifier: Apache-2.0
"""Raw-byte PDF builder for test fixtures (Python standard library only).

The builder writes exact bytes with correct cross-reference data by default,
so a fixture is malformed only where a test asks for it through a knob.

    b = PdfBuilder(version="1.4")
    doc = b.minimal_document(content=b"0 0 m 10 10 l S")
    b.get(doc.catalog)["Lang"] = "en"          # edit before the first build
    rev1 = b.build(xref="stream")
    b.replace(doc.catalog, {**b.get(doc.catalog), "Lang": "de"})
    rev2 = b.build_update()                     # appended section, /Prev -> rev1

Values are written by `pdf_bytes`:
    None -> null, bool -> true/false, int -> integer, float -> real without
    exponent (1.0, 0.25), Name("A b") -> /A#20b, bytes -> (literal string),
    HexStr(b"..") -> <hex>, str -> literal string (latin-1 bytes when every
    character fits; PDFDocEncoding agrees with latin-1 on printable ASCII
    and U+00A1..U+00FF except U+00AD, not on controls or U+0080..U+00A0;
    otherwise UTF-16BE with the FE FF byte order mark, 7.9.2.2),
    list/tuple -> array, dict (str or Name keys) -> dictionary,
    Ref -> "N G R", Raw(b"...") -> written verbatim (malformed tokens).
"""

from __future__ import annotations

import base64
import binascii
import hashlib
import re
import zlib
from dataclasses import dataclass, field
from decimal import Decimal

__all__ = ["PdfBuilder", "Ref", "Name", "HexStr", "Raw", "Doc", "pdf_bytes",
           "text_bytes", "simple_pdf", "xmp_packet", "pdfa_pdf"]

AUTO = "auto"


@dataclass(frozen=True)
class Ref:
    """An indirect reference; `bytes()` gives b"N G R"."""
    num: int
    gen: int = 0

    def bytes(self):
        return b"%d %d R" % (self.num, self.gen)

    __bytes__ = bytes


class Name:
    """A PDF name; give the text without the slash (str is UTF-8 encoded)."""
    __slots__ = ("raw",)

    def __init__(self, value):
        self.raw = value.encode("utf-8") if isinstance(value, str) else bytes(value)

    def __eq__(self, other):
        return isinstance(other, Name) and other.raw == self.raw

    def __hash__(self):
        return hash(self.raw)

    def __repr__(self):
        return f"Name({self.raw!r})"


class HexStr(bytes):
    """A string written in hexadecimal form: <48656C6C6F>."""


class Raw(bytes):
    """Bytes inserted verbatim where a value is expected (for broken tokens)."""


# ISO 32000-1, 7.2.2: these delimiters end a name; 7.3.5: a name writes
# '#', delimiters, white space and bytes outside 0x21..0x7E as #XX.
_NAME_ESCAPED = b"()<>[]{}/%#"


def _name(raw):
    out = bytearray(b"/")
    for c in raw:
        out += b"#%02X" % c if c < 0x21 or c > 0x7E or c in _NAME_ESCAPED else bytes([c])
    return bytes(out)


def _literal(data):
    # ISO 32000-1, 7.3.4.2: parentheses and backslash need a backslash; a raw
    # CR or CRLF inside a literal string is read as LF, so EOLs are escaped.
    out = bytearray(b"(")
    for c in data:
        if c in b"()\\":
            out += b"\\" + bytes([c])
        elif c == 0x0D:
            out += b"\\r"
        elif c == 0x0A:
            out += b"\\n"
        else:
            out.append(c)
    return bytes(out + b")")


def text_bytes(text):
    """Text string bytes: latin-1 if possible, else UTF-16BE with BOM (7.9.2.2)."""
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        return b"\xfe\xff" + text.encode("utf-16-be")


def _real(x):
    # ISO 32000-1, 7.3.3: reals have no exponent form.
    if x != x or x in (float("inf"), float("-inf")):
        raise ValueError("PDF has no NaN or infinity")
    s = format(Decimal(repr(x)), "f")
    return (s if "." in s else s + ".0").encode()


def pdf_bytes(value):
    """Serialise a Python value as PDF object syntax (see the module docstring)."""
    if value is None:
        return b"null"
    if isinstance(value, bool):
        return b"true" if value else b"false"
    if isinstance(value, int):
        return b"%d" % value
    if isinstance(value, float):
        return _real(value)
    if isinstance(value, Raw):
        return bytes(value)
    if isinstance(value, HexStr):
        return b"<" + binascii.hexlify(value).upper() + b">"
    if isinstance(value, (bytes, bytearray)):
        return _literal(bytes(value))
    if isinstance(value, str):
        return _literal(text_bytes(value))
    if isinstance(value, Name):
        return _name(value.raw)
    if isinstance(value, Ref):
        return value.bytes()
    if isinstance(value, (list, tuple)):
        return b"[" + b" ".join(pdf_bytes(v) for v in value) + b"]"
    if isinstance(value, dict):
        items = [pdf_bytes(k if isinstance(k, Name) else Name(k)) + b" " + pdf_bytes(v)
                 for k, v in value.items()]
        return b"<<" + b" ".join(items) + b">>"
    raise TypeError(f"cannot write {type(value).__name__} as PDF")


_ENCODERS = {
    "FlateDecode": zlib.compress,
    "ASCIIHexDecode": lambda d: binascii.hexlify(d).upper() + b">",
    "ASCII85Decode": lambda d: base64.a85encode(d) + b"~>",
}


@dataclass
class _Stream:
    dict: dict
    data: bytes                # the bytes between the stream EOL and endstream
    length: object = None      # see PdfBuilder.add_stream
    length_ref: Ref | None = None
    stream_eol: bytes = b"\n"
    endstream_eol: bytes = b"\n"


@dataclass
class _Verbatim:
    text: bytes


@dataclass
class Doc:
    """References made by `PdfBuilder.minimal_document`."""
    catalog: Ref
    pages: Ref
    page_list: list = field(default_factory=list)
    contents: list = field(default_factory=list)
    metadata: Ref | None = None
    info: Ref | None = None
    encrypt: Ref | None = None


def _runs(nums):
    """Split sorted object numbers into (first, [nums]) contiguous runs."""
    runs = []
    for n in nums:
        if runs and n == runs[-1][1][-1] + 1:
            runs[-1][1].append(n)
        else:
            runs.append((n, [n]))
    return runs


def _delta(text, prefix):
    """'wrong:+3' -> 3, 'indirect' -> 0."""
    rest = text[len(prefix):].lstrip(":")
    return int(rest) if rest else 0


class PdfBuilder:
    """Collects objects and writes them as a PDF file.

    version / header: the header line is b"%PDF-" + version, or exactly
        `header` (no EOL; give junk to break the header check).
    junk_before_header: bytes written before the header, so it is not at byte 0.
    binary_comment: True writes the comment line %\\xE2\\xE3\\xCF\\xD3 after the
        header (bytes > 127 mark the file as binary); False omits it; bytes
        give the full comment line (without EOL).
    root / info / encrypt: Refs written into the trailer when set.
    """

    def __init__(self, version="1.7", header=None, binary_comment=True,
                 junk_before_header=b""):
        self.header = header if header is not None else b"%PDF-" + version.encode()
        self.binary_comment = binary_comment
        self.junk_before_header = junk_before_header
        self.root = self.info = self.encrypt = None
        self._objects = {}          # num -> (gen, value | _Stream | _Verbatim)
        self._next = 1
        self._dirty = set()         # changed since the last build, for updates
        self._deleted = {}          # num -> generation of the free entry
        self._last = self._last_xref = self._id = None

    # -- objects -------------------------------------------------------------
    def _put(self, value, num, gen):
        if num is None:
            num = self._next
        self._next = max(self._next, num + 1)
        self._objects[num] = (gen, value)
        self._dirty.add(num)
        self._deleted.pop(num, None)
        return Ref(num, gen)

    def add(self, obj, num=None, gen=0):
        """Add (or, with an existing `num`, redefine) an indirect object."""
        return self._put(obj, num, gen)

    def add_verbatim(self, text, num=None, gen=0):
        """Add an object written exactly as `text` (which should begin with
        b"N G obj"); its xref entry points at the first byte of `text`."""
        return self._put(_Verbatim(text), num, gen)

    def add_stream(self, data, dict=None, *, filter=None, decode_parms=None,
                   length=None, raw_data=False, stream_eol=b"\n",
                   endstream_eol=b"\n", num=None, gen=0):
        """Add a stream object and return its Ref.

        filter: None, a name ("FlateDecode", "ASCIIHexDecode", "ASCII85Decode")
            or a list of names; `data` is encoded so that decoding the list in
            order gives `data` back. With raw_data=True, `data` is written as
            is under the given /Filter (any filter name; bombs, bad data).
        length: None -> the correct /Length (ISO 32000-1, 7.3.8.2: bytes from
            after the EOL that follows `stream` up to the EOL before
            `endstream`); an int, Raw or Ref -> written as given;
            "wrong:+N" / "wrong:-N" -> correct length plus N;
            "indirect" (or "indirect:+N") -> /Length is a reference to a
            separate integer object holding the (shifted) length;
            "omit" -> no /Length key.
        stream_eol: the EOL after the `stream` keyword; 7.3.8.1 allows only
            CRLF or LF, so b"\\r" or b"" or b" \\n" makes that defect.
        endstream_eol: the EOL before `endstream` (not counted in /Length);
            b"" puts `endstream` right after the data.
        """
        entries = {} if dict is None else dict.copy()
        filters = [filter] if isinstance(filter, str) else list(filter or [])
        if filters:
            entries["Filter"] = Name(filters[0]) if len(filters) == 1 else [Name(f) for f in filters]
            if not raw_data:
                for f in reversed(filters):
                    data = _ENCODERS[f](data)
        if decode_parms is not None:
            entries["DecodeParms"] = decode_parms
        stream = _Stream(entries, bytes(data), length, None, stream_eol, endstream_eol)
        ref = self._put(stream, num, gen)
        if isinstance(length, str) and length.startswith("indirect"):
            stream.length_ref = self.add(len(stream.data) + _delta(length, "indirect"))
        return ref

    def get(self, ref):
        """The stored value (a stream's dictionary for streams), for editing
        before a full build. Use replace() for objects changed in an update."""
        value = self._objects[ref.num if isinstance(ref, Ref) else ref][1]
        return value.dict if isinstance(value, _Stream) else value

    def replace(self, ref, obj):
        """Redefine an object keeping its generation; written by the next update."""
        num = ref.num if isinstance(ref, Ref) else ref
        return self._put(obj, num, self._objects[num][0] if num in self._objects else 0)

    def delete(self, ref):
        """Remove an object; the next update writes a free entry, gen + 1 (7.5.4)."""
        num = ref.num if isinstance(ref, Ref) else ref
        gen, _ = self._objects.pop(num)
        self._dirty.discard(num)
        self._deleted[num] = gen + 1

    def minimal_document(self, pages=1, content=b"0 0 m 100 100 l n", *,
                         content_filter=None, metadata=None, info=None,
                         encrypt=None, catalog_extra=None, page_extra=None,
                         media_box=(0, 0, 612, 792)):
        """Catalog, page tree, `pages` pages sharing no resources, one content
        stream each. metadata: an XMP packet (bytes) written uncompressed as
        the catalog /Metadata stream. info: dict for the /Info dictionary.
        encrypt: a dict (added as an object) or a Ref, set as trailer /Encrypt."""
        catalog = self.add({"Type": Name("Catalog")})
        pages_ref = self.get(catalog)["Pages"] = self.add({})
        doc = Doc(catalog, pages_ref)
        for _ in range(pages):
            contents = self.add_stream(content, filter=content_filter)
            page = {"Type": Name("Page"), "Parent": pages_ref, "MediaBox": list(media_box),
                    "Resources": {}, "Contents": contents}
            doc.page_list.append(self.add({**page, **(page_extra or {})}))
            doc.contents.append(contents)
        self.replace(pages_ref, {"Type": Name("Pages"), "Kids": doc.page_list,
                                 "Count": pages})
        if metadata is not None:
            doc.metadata = self.add_stream(metadata, {"Type": Name("Metadata"),
                                                      "Subtype": Name("XML")})
            self.get(catalog)["Metadata"] = doc.metadata
        self.get(catalog).update(catalog_extra or {})
        if info is not None:
            self.info = doc.info = self.add(info)
        if encrypt is not None:
            self.encrypt = doc.encrypt = encrypt if isinstance(encrypt, Ref) else self.add(encrypt)
        self.root = catalog
        return doc

    # -- writing -------------------------------------------------------------
    def _object_bytes(self, num, gen, value, eol):
        if isinstance(value, _Verbatim):
            return value.text
        head = b"%d %d obj" % (num, gen) + eol
        if not isinstance(value, _Stream):
            return head + pdf_bytes(value) + eol + b"endobj"
        entries = dict(value.dict)
        length = value.length
        if length is None:
            entries["Length"] = len(value.data)
        elif isinstance(length, str) and length.startswith("indirect"):
            entries["Length"] = value.length_ref
        elif isinstance(length, str) and length.startswith("wrong"):
            entries["Length"] = len(value.data) + _delta(length, "wrong")
        elif length != "omit":
            entries["Length"] = length
        return (head + pdf_bytes(entries) + eol + b"stream" + value.stream_eol + value.data
                + value.endstream_eol + b"endstream" + eol + b"endobj")

    def _object_stream(self, stm_num, nums, entries, eol):
        # ISO 32000-1, 7.5.7: N pairs "num offset" (offsets relative to /First),
        # then the objects themselves, without "obj"/"endobj".
        pairs, body = [], bytearray()
        for index, n in enumerate(nums):
            pairs.append(b"%d %d" % (n, len(body)))
            body += pdf_bytes(self._objects[n][1]) + b"\n"
            entries[n] = [2, stm_num, index]
        head = b" ".join(pairs) + b"\n"
        stream = _Stream({"Type": Name("ObjStm"), "N": len(nums), "First": len(head),
                          "Filter": Name("FlateDecode")}, zlib.compress(head + bytes(body)))
        return self._object_bytes(stm_num, 0, stream, eol)

    def _packable(self, num):
        gen, value = self._objects[num]
        # 7.5.7: streams, objects with gen != 0 and the encryption dictionary
        # may not live in an object stream.
        return gen == 0 and not isinstance(value, (_Stream, _Verbatim)) and Ref(num) != self.encrypt

    def _alloc(self):
        self._next += 1
        return self._next - 1

    def build(self, **opts):
        """Write the whole document as one revision and return the bytes.

        xref: "table" (classic) or "stream" (a /Type /XRef stream, 7.5.8).
        object_streams: put every packable object into one /ObjStm (stream only).
        xref_compress: Flate-encode the xref stream (default True).
        trailer_extra: dict merged into the trailer (or xref stream dictionary);
            a value of None removes the key (use Raw(b"null") to write null).
        id: "auto" (two 16-byte strings from an MD5 of the body, equal in the
            first revision), None (no /ID), (bytes, bytes), or any value to write.
        eol: the EOL used for every line the builder writes outside streams.
        xref_entry_eol: 7.5.4 requires 20-byte entries ending in a 2-byte EOL;
            default b" \\n"; b"\\r\\n" is also valid, b"\\n" gives 19-byte entries.
        break_offsets: {num: delta} adds delta to the offset of those entries.
        free_entries: object numbers listed as free although they may be written.
        omit_xref: write no xref table/stream (the table's trailer is still
            written unless omit_trailer); startxref points where it would be.
        startxref_offset: the number written after `startxref` (default: the
            real offset of the xref section).
        tail / eof_eol: bytes written after %%EOF: eof_eol (default `eol`),
            then tail.
        """
        self._next = max(self._objects, default=0) + 1
        out = bytearray(self.junk_before_header) + self.header
        eol = opts.get("eol", b"\n")
        out += eol
        if self.binary_comment:
            out += (b"%\xe2\xe3\xcf\xd3" if self.binary_comment is True else self.binary_comment) + eol
        return self._emit(out, sorted(self._objects), {}, None, full=True, **opts)

    def continue_from(self, base):
        """Adopt a file made elsewhere (e.g. by simple_pdf) as the last build:
        later objects are numbered from its /Size, build_update() appends to
        it with /Prev at its last startxref, and unset root / info / encrypt
        and the first /ID string are taken from its trailer (7.5.6: an update's
        trailer repeats the previous one's entries). Call before add()."""
        self._last, self._last_xref = base, int(re.findall(rb"startxref\s+(\d+)", base)[-1])
        self._next = max([self._next] + [int(s) for s in re.findall(rb"/Size\s+(\d+)", base)])
        for key in ("Root", "Info", "Encrypt"):
            found = re.findall(rb"/%s\s+(\d+)\s+(\d+)\s+R" % key.encode(), base)
            if getattr(self, key.lower()) is None and found:
                setattr(self, key.lower(), Ref(int(found[-1][0]), int(found[-1][1])))
        ids = re.findall(rb"/ID\s*\[\s*<([0-9A-Fa-f]*)>", base)
        if self._id is None and ids:
            self._id = (binascii.unhexlify(ids[-1]),) * 2
        return self

    def build_update(self, base=None, *, prev_override=None, **opts):
        """Append an incremental update (7.5.6) holding the objects added,
        replaced or deleted since the last build, and return all the bytes.

        base: the bytes to extend (default: the last build's output, or the
            file given to continue_from); with explicit bytes (e.g. an edited
            copy of the last build) /Prev is read from their last startxref.
        prev_override: the /Prev value to write instead: an offset (e.g. of
            an earlier section or of an unrelated byte) or "self", the offset
            of this very section's xref, to make a revision loop.
        Other knobs as in build(). Call again to chain revisions.
        """
        if base is None:
            if self._last is None:
                raise ValueError("build() or continue_from() before build_update()")
            base, prev = self._last, self._last_xref
        else:
            prev = int(re.findall(rb"startxref\s+(\d+)", base)[-1])
        out = bytearray(base)
        if not out.endswith((b"\n", b"\r")):
            out += opts.get("eol", b"\n")
        return self._emit(out, sorted(self._dirty), dict(self._deleted),
                          prev if prev_override is None else prev_override, full=False, **opts)

    def _emit(self, out, nums, deleted, prev, *, full, xref="table", object_streams=False,
              xref_compress=True, trailer_extra=None, id=AUTO, eol=b"\n",
              xref_entry_eol=b" \n", break_offsets=None, free_entries=(),
              omit_xref=False, omit_trailer=False, startxref_offset=None,
              tail=b"", eof_eol=None):
        if xref not in ("table", "stream"):
            raise ValueError("xref must be 'table' or 'stream'")
        if object_streams and xref != "stream":
            raise ValueError("object streams need xref='stream' (7.5.7)")
        start = len(out)
        entries = {}                          # num -> [type, field2, field3]
        packed = [n for n in nums if self._packable(n)] if object_streams else []
        for n in nums:
            if n not in packed:
                gen, value = self._objects[n]
                entries[n] = [1, len(out), gen]
                out += self._object_bytes(n, gen, value, eol) + eol
        if packed:
            stm = self._alloc()
            entries[stm] = [1, len(out), 0]
            out += self._object_stream(stm, packed, entries, eol) + eol
        for n, gen in deleted.items():
            entries[n] = [0, 0, gen]
        for n in free_entries:
            entries[n] = [0, 0, self._objects[n][0] if n in self._objects else 0]
        xref_pos = len(out)
        if xref == "stream":
            xref_num = self._alloc()
            entries[xref_num] = [1, xref_pos, 0]
        self._next = size = max([self._next] + [n + 1 for n in entries])
        prev = xref_pos if prev == "self" else prev
        if full or any(e[0] == 0 for e in entries.values()):
            # 7.5.4: entry 0 heads the linked list of free entries, gen 65535.
            for n in range(0, size if full else 1):
                entries.setdefault(n, [0, 0, 0])
            entries[0][2] = 65535
        frees = sorted(n for n, e in entries.items() if e[0] == 0)
        for n, nxt in zip(frees, frees[1:] + [0]):
            entries[n][1] = nxt
        for n, delta in (break_offsets or {}).items():
            entries[n][1] += delta

        digest = hashlib.md5(bytes(out[start:])).digest()
        if id == AUTO:
            id = (self._id[0] if self._id and not full else digest, digest)
        self._id = id if isinstance(id, tuple) else None
        trailer = {"Size": size}
        if prev is not None:
            trailer["Prev"] = prev
        for key, ref in (("Root", self.root), ("Info", self.info), ("Encrypt", self.encrypt)):
            if ref is not None:
                trailer[key] = ref
        if id is not None:
            trailer["ID"] = [HexStr(id[0]), HexStr(id[1])] if isinstance(id, tuple) else id

        def merged(d):
            for k, v in (trailer_extra or {}).items():
                if v is None:
                    d.pop(k, None)
                else:
                    d[k] = v
            return d

        order = sorted(entries)
        if xref == "table":
            if not omit_xref:
                out += b"xref" + eol
                for first, run in _runs(order):
                    out += b"%d %d" % (first, len(run)) + eol
                    for n in run:
                        kind, f2, f3 = entries[n]
                        out += b"%010d %05d " % (f2, f3) + (b"n" if kind == 1 else b"f") + xref_entry_eol
            if not omit_trailer:
                out += b"trailer" + eol + pdf_bytes(merged(trailer)) + eol
        else:
            # 7.5.8.2: /W gives the byte width of the three fields of each entry;
            # /Index lists (first, count) pairs of the subsections present.
            w2 = max(1, (max(e[1] for e in entries.values()).bit_length() + 7) // 8)
            w3 = max(1, (max(e[2] for e in entries.values()).bit_length() + 7) // 8)
            data = b"".join(bytes([entries[n][0]]) + entries[n][1].to_bytes(w2, "big")
                            + entries[n][2].to_bytes(w3, "big") for n in order)
            index = [v for first, run in _runs(order) for v in (first, len(run))]
            d = {"Type": Name("XRef"), **trailer, "W": [1, w2, w3], "Index": index}
            if xref_compress:
                data, d["Filter"] = zlib.compress(data), Name("FlateDecode")
            d["Length"] = len(data)
            if not omit_xref:
                stream = _Stream(merged(d), data, length="omit")
                out += self._object_bytes(xref_num, 0, stream, eol) + eol
        out += b"startxref" + eol
        out += b"%d" % (xref_pos if startxref_offset is None else startxref_offset) + eol
        out += b"%%EOF" + (eol if eof_eol is None else eof_eol) + tail
        self._last, self._last_xref = bytes(out), xref_pos
        self._dirty.clear()
        self._deleted.clear()
        return self._last


def simple_pdf(pages=1, content=b"0 0 m 100 100 l n", *, version="1.7", header=None,
               binary_comment=True, junk_before_header=b"", metadata=None, info=None,
               encrypt=None, catalog_extra=None, page_extra=None, content_filter=None,
               **build_opts):
    """Bytes of a complete small document; `build_opts` go to PdfBuilder.build."""
    b = PdfBuilder(version, header, binary_comment, junk_before_header)
    b.minimal_document(pages, content, content_filter=content_filter, metadata=metadata,
                       info=info, encrypt=encrypt, catalog_extra=catalog_extra,
                       page_extra=page_extra)
    return b.build(**build_opts)


def xmp_packet(pdfa=None, pdfua=None, title="Test", extra=""):
    """An XMP packet (UTF-8, with the xpacket wrapper) for a catalog /Metadata stream.

    pdfa: (part, conformance) for pdfaid:part and pdfaid:conformance, e.g. (2, "B");
    pdfua: the pdfuaid:part value; title: dc:title's x-default text (None: no title);
    extra: raw XML inserted into the rdf:Description."""
    props = []
    if pdfa is not None:
        part, conformance = pdfa
        props.append("<pdfaid:part>%s</pdfaid:part>" % part)
        if conformance is not None:
            props.append("<pdfaid:conformance>%s</pdfaid:conformance>" % conformance)
    if pdfua is not None:
        props.append("<pdfuaid:part>%s</pdfuaid:part>" % pdfua)
    if title is not None:
        props.append('<dc:title><rdf:Alt><rdf:li xml:lang="x-default">%s</rdf:li></rdf:Alt></dc:title>' % title)
    body = (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
        '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"'
        ' xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/">'
        + "".join(props) + extra +
        '</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')
    return body.encode("utf-8")


def pdfa_pdf(part=2, conformance="B", **opts):
    """A small document declaring PDF/A-`part``conformance` in its XMP, clean of every
    defect the validator knows for the basic levels; `opts` go to simple_pdf."""
    opts.setdefault("metadata", xmp_packet(pdfa=(part, conformance)))
    return simple_pdf(**opts)


def unembedded_font_pdf():
    """Declares PDF/A-2b and shows text in Helvetica without embedding it."""
    b = PdfBuilder()
    font = b.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica")})
    b.minimal_document(content=b"BT /F1 12 Tf 72 720 Td (Hi) Tj ET", metadata=xmp_packet(pdfa=(2, "B")),
                       page_extra={"Resources": {"Font": {"F1": font}}})
    return b.build()
