#!/usr/bin/env python3
"""Writes the fuzz seed corpus: fuzz/seeds/pdf (the full run, the compliance run and the
raw scan) and fuzz/seeds/xmp (the XMP parser). The PDFs are the committed samples and
fixtures plus a few documents from tests/pdf_builder.py that reach the structure tree,
fonts, annotations, forms, xref streams and incremental updates. Run again after a
change of the builder; the output is deterministic."""

import pathlib
import shutil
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
