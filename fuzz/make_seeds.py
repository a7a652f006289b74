#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the fuzz seed corpus: fuzz/seeds/pdf (the full run, the compliance run and the
raw scan) and fuzz/seeds/xmp (the XMP parser). The PDFs are the committed samples and
fixtures plus a few documents from tests/pdf_builder.py that reach the structure tree,
fonts, annotations, forms, xref streams and incremental updates, and one document for
each rule that neither these nor the files of ../shared break (rule-<id>.pdf). Run again
after a change of the builder; the output is deterministic."""

import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

from pdf_builder import HexStr, Name, PdfBuilder, Ref, simple_pdf, xmp_packet  # noqa: E402

PDF_DIR = ROOT / "fuzz" / "seeds" / "pdf"
XMP_DIR = ROOT / "fuzz" / "seeds" / "xmp"

EXTENSION_SCHEMA = (
    '<pdfaExtension:schemas xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
    ' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#"'
    ' xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">'
    '<rdf:Bag><rdf:li rdf:parseType="Resource">'
    '<pdfaSchema:schema>Example</pdfaSchema:schema>'
    '<pdfaSchema:namespaceURI>http://example.org/ns/</pdfaSchema:namespaceURI>'
    '<pdfaSchema:prefix>ex</pdfaSchema:prefix>'
    '<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource">'
    '<pdfaProperty:name>Thing</pdfaProperty:name>'
    '<pdfaProperty:valueType>Text</pdfaProperty:valueType>'
    '<pdfaProperty:category>external</pdfaProperty:category>'
    '<pdfaProperty:description>a thing</pdfaProperty:description>'
    '</rdf:li></rdf:Seq></pdfaSchema:property>'
    '</rdf:li></rdf:Bag></pdfaExtension:schemas>'
    '<ex:Thing xmlns:ex="http://example.org/ns/">x</ex:Thing>')
DATES = ('<xmp:CreateDate xmlns:xmp="http://ns.adobe.com/xap/1.0/">2024-02-29T12:30:00+01:00</xmp:CreateDate>'
         '<xmp:ModifyDate xmlns:xmp="http://ns.adobe.com/xap/1.0/">2024-03-01T08:00:00</xmp:ModifyDate>')


def tagged_document():
    """PDF/UA-1 shaped: structure tree with a role map, marked content, a font,
    a link annotation, a form field, /Lang, an ICC-less output intent."""
    b = PdfBuilder("1.7")
    content = b"/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC"
    doc = b.minimal_document(content=content, metadata=xmp_packet(pdfua=1, extra=DATES),
                             info={"Title": "Seed", "CreationDate": "D:20240229123000+01'00'"})
    font = b.add({"Type": Name("Font"), "Subtype": Name("Type1"), "BaseFont": Name("Helvetica"),
                  "Encoding": Name("WinAnsiEncoding")})
    page = doc.page_list[0]
    struct_root = b.add({})
    para = b.add({"Type": Name("StructElem"), "S": Name("Para"), "P": struct_root, "Pg": page,
                  "K": 0, "Lang": "en-GB"})
    link_elem = b.add({"Type": Name("StructElem"), "S": Name("Link"), "P": struct_root})
    annot = b.add({"Type": Name("Annot"), "Subtype": Name("Link"), "Rect": [72, 690, 140, 714],
                   "Contents": "a link", "StructParent": 1, "F": 4,
                   "A": {"S": Name("URI"), "URI": b"https://example.org/"}})
    b.get(link_elem)["K"] = {"Type": Name("OBJR"), "Obj": annot, "Pg": page}
    parent_tree = b.add({"Nums": [0, [para], 1, link_elem]})
    b.replace(struct_root, {"Type": Name("StructTreeRoot"), "K": [para, link_elem],
                            "RoleMap": {"Para": Name("P")}, "ParentTree": parent_tree,
                            "ParentTreeNextKey": 2})
    field = b.add({"FT": Name("Tx"), "T": "name", "V": "value", "TU": "Your name",
                   "Rect": [72, 600, 200, 620], "Type": Name("Annot"), "Subtype": Name("Widget"),
                   "P": page, "F": 4})
    b.get(page).update({"Resources": {"Font": {"F1": font}}, "Annots": [annot, field],
                        "StructParents": 0, "Tabs": Name("S")})
    b.get(doc.catalog).update({"MarkInfo": {"Marked": True}, "StructTreeRoot": struct_root,
                               "Lang": "en", "ViewerPreferences": {"DisplayDocTitle": True},
                               "AcroForm": {"Fields": [field]}})
    return b.build()


def updated_document():
    """PDF/A-2b with an xref stream, object streams and an incremental update."""
    b = PdfBuilder("1.7")
    doc = b.minimal_document(pages=2, content=b"q 1 0 0 RG 0 0 m 50 50 l S Q",
                             content_filter="FlateDecode", metadata=xmp_packet(pdfa=(2, "B")))
    b.build(xref="stream", object_streams=True)
    b.replace(doc.catalog, {**b.get(doc.catalog), "Lang": "de"})
    return b.build_update()


def image_document():
    """PDF/A-1b declared: an image XObject, a form XObject, an ExtGState, a hex string."""
    b = PdfBuilder("1.4")
    doc = b.minimal_document(content=b"q /GS0 gs 100 0 0 100 0 0 cm /Im0 Do Q /Fm0 Do",
                             metadata=xmp_packet(pdfa=(1, "B")))
    image = b.add_stream(b"\x00\xff\x00\xff", {"Type": Name("XObject"), "Subtype": Name("Image"),
                                               "Width": 2, "Height": 2, "ColorSpace": Name("DeviceGray"),
                                               "BitsPerComponent": 8})
    form = b.add_stream(b"0 0 m 10 10 l S", {"Type": Name("XObject"), "Subtype": Name("Form"),
                                             "BBox": [0, 0, 10, 10]})
    b.get(doc.page_list[0])["Resources"] = {
        "XObject": {"Im0": image, "Fm0": form},
        "ExtGState": {"GS0": {"Type": Name("ExtGState"), "CA": 1.0, "ca": 0.5}}}
    b.get(doc.catalog)["ID"] = HexStr(b"\x01\x02")
    return b.build()


# The fuzz targets pick the profile from the input's length (fuzz_limits.hpp: size % 10
# indexes this list, the last slot runs the declared profile).
FUZZ_PROFILE_SLOTS = ("1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1")


def padded_for_profile(data, profile):
    """`data` with a trailing comment that makes the fuzz targets validate it under `profile`."""
    data += b"\n%"
    while len(data) % 10 != FUZZ_PROFILE_SLOTS.index(profile):
        data += b"x"
    return data


def declared_metadata(profile, extra="", title="Seed", packet_attributes=b""):
    if profile == "ua1":
        packet = xmp_packet(pdfua=1, title=title, extra=extra)
    else:
        packet = xmp_packet(pdfa=(int(profile[0]), profile[1].upper()), title=title, extra=extra)
    return packet.replace(b'id="W5M0MpCehiHzreSzNTczkc9d"', b'id="W5M0MpCehiHzreSzNTczkc9d"' + packet_attributes)


def xobject_document(profile, make_xobject):
    """A page that paints the XObject `make_xobject(builder)` returns."""
    b = PdfBuilder("1.7")
    xobject = make_xobject(b)
    b.minimal_document(content=b"q 10 0 0 10 0 0 cm /X0 Do Q", metadata=declared_metadata(profile),
                       page_extra={"Resources": {"XObject": {"X0": xobject}}})
    return b.build()


def referencing_form(b):
    """ISO 19005-1, 6.2.6: a reference XObject (/Ref) imports content from another file."""
    return b.add_stream(b"0 0 m 1 1 l S", {"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 1, 1],
                                           "Ref": {"F": b"other.pdf", "Page": 0}})


def image_with_deep_mask(b):
    """An explicit /Mask image with 8 bits per component where a mask has 1."""
    mask = b.add_stream(b"\xff", {"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1, "Height": 1,
                                   "ImageMask": True, "BitsPerComponent": 8})
    return b.add_stream(b"\x00\x00\x00", {"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1,
                                          "Height": 1, "ColorSpace": Name("DeviceRGB"), "BitsPerComponent": 8,
                                          "Mask": mask})


def jp2_box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def enumerated_colour(space, method=1, approximation=0):
    """A JP2 colour specification box: method, precedence, approximation, enumerated space."""
    return jp2_box(b"colr", bytes([method, 0, approximation]) + struct.pack(">I", space))


def jpx_image(*colour_boxes):
    """A 1x1, 3-channel JPEG 2000 image whose header holds `colour_boxes`."""
    header = jp2_box(b"ihdr", struct.pack(">IIHBBBB", 1, 1, 3, 7, 7, 0, 0)) + b"".join(colour_boxes)
    data = (jp2_box(b"jP  ", b"\r\n\x87\n") + jp2_box(b"jp2h", header) + jp2_box(b"jp2c", b"\xff\x4f\xff\xd9"))
    return lambda b: b.add_stream(data, {"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1,
                                         "Height": 1, "Filter": Name("JPXDecode")})


def metadata_document(profile, **metadata):
    b = PdfBuilder("1.7")
    b.minimal_document(metadata=declared_metadata(profile, **metadata))
    return b.build()


def spaced_subsection_document():
    """ISO 19005-1, 6.1.4: two spaces between the numbers of an xref subsection header."""
    data = metadata_document("1b")
    at = data.rindex(b"xref\n0 ") + len(b"xref\n0 ")
    return data[:at] + b" " + data[at:]


def expansion_text_document():
    """A structure element with /E (expansion text) and no language anywhere."""
    b = PdfBuilder("1.7")
    doc = b.minimal_document(content=b"/P <</MCID 0>> BDC EMC", metadata=declared_metadata("ua1"),
                             catalog_extra={"MarkInfo": {"Marked": True}})
    root = b.add({})
    element = b.add({"Type": Name("StructElem"), "S": Name("P"), "P": root, "E": "abbr",
                     "Pg": doc.page_list[0], "K": 0})
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": [element]})
    b.get(doc.catalog)["StructTreeRoot"] = root
    return b.build()


def span_expansion_text_document():
    """Span marked content with /E and no language anywhere."""
    b = PdfBuilder("1.7")
    b.minimal_document(content=b"/Span <</E (abbr)>> BDC EMC", metadata=declared_metadata("ua1"),
                       catalog_extra={"MarkInfo": {"Marked": True}})
    return b.build()


EXTENSION_IN_SEQ = ('<pdfaExtension:schemas xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/">'
                    '<rdf:Seq><rdf:li rdf:parseType="Resource"></rdf:li></rdf:Seq></pdfaExtension:schemas>')
TITLE_WITHOUT_X_DEFAULT = ('<dc:title><rdf:Alt><rdf:li xml:lang="en">Seed</rdf:li>'
                           '<rdf:li xml:lang="de">Saat</rdf:li></rdf:Alt></dc:title>')


def rule_documents():
    """(rule id, profile, bytes): each document breaks its rule under that profile."""
    return [
        ("PDFA1B-FORM-REFERENCE-001", "1b", xobject_document("1b", referencing_form)),
        ("PDFUA1-FORM-REFERENCE-001", "ua1", xobject_document("ua1", referencing_form)),
        ("PDFA1B-IMAGE-MASK-BPC-001", "1b", xobject_document("1b", image_with_deep_mask)),
        ("PDFA1B-XOBJECT-POSTSCRIPT-001", "1b", xobject_document("1b", lambda b: b.add_stream(
            b"0 0 moveto", {"Type": Name("XObject"), "Subtype": Name("PS")}))),
        ("PDFA1B-JPEG2000-COLOR-METHOD-001", "2b",
         xobject_document("2b", jpx_image(enumerated_colour(16, method=4, approximation=1)))),
        ("PDFA1B-JPEG2000-COLOR-SPACE-001", "2b",
         xobject_document("2b", jpx_image(enumerated_colour(19, approximation=1)))),
        ("PDFA1B-JPEG2000-COLOR-SPECS-001", "2b",
         xobject_document("2b", jpx_image(enumerated_colour(16), enumerated_colour(17)))),
        ("PDFA1B-XMP-EXTENSION-CONTAINER-001", "1b", metadata_document("1b", extra=EXTENSION_IN_SEQ)),
        ("PDFA1B-XMP-PACKET-BYTES-001", "1b", metadata_document("1b", packet_attributes=b' bytes="1000"')),
        ("PDFA1B-XMP-PACKET-ENCODING-001", "1b", metadata_document("1b", packet_attributes=b' encoding="UTF-8"')),
        ("PDFA1B-XREF-SUBSECTION-SPACING-001", "1b", spaced_subsection_document()),
        ("PDFUA1-METADATA-LANGUAGE-001", "ua1",
         metadata_document("ua1", title=None, extra=TITLE_WITHOUT_X_DEFAULT)),
        ("PDFUA1-E-TEXT-LANGUAGE-001", "ua1", expansion_text_document()),
        ("PDFUA1-SPAN-E-TEXT-LANGUAGE-001", "ua1", span_expansion_text_document()),
    ]


def main():
    for folder in (PDF_DIR, XMP_DIR):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    for source in sorted((ROOT / "samples").glob("*.pdf")) + sorted((ROOT / "tests" / "fixtures").glob("*.pdf")):
        shutil.copyfile(source, PDF_DIR / source.name)
    generated = {
        "tagged-ua1.pdf": tagged_document(),
        "updated-objstm-2b.pdf": updated_document(),
        "images-forms-1b.pdf": image_document(),
        "plain-1.4.pdf": simple_pdf(version="1.4"),
    }
    for name, data in generated.items():
        (PDF_DIR / name).write_bytes(data)
    for rule_id, profile, data in rule_documents():
        (PDF_DIR / f"rule-{rule_id}.pdf").write_bytes(padded_for_profile(data, profile))
    packets = {
        "pdfa-1b.xmp": xmp_packet(pdfa=(1, "B")),
        "pdfa-2u-dates.xmp": xmp_packet(pdfa=(2, "U"), extra=DATES),
        "pdfua-1.xmp": xmp_packet(pdfua=1),
        "extension-schema.xmp": xmp_packet(pdfa=(2, "B"), extra=EXTENSION_SCHEMA),
        "utf16le-bom.xmp": b"\xff\xfe" + xmp_packet(pdfa=(3, "A")).decode("utf-8").encode("utf-16-le"),
    }
    for name, data in packets.items():
        (XMP_DIR / name).write_bytes(data)


if __name__ == "__main__":
    main()
