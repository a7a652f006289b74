# SPDX-License-Identifier: Apache-2.0
"""Real producers' ways of writing PDF that must not read as defects, and defects that
must not pass: each case is a small document made with the raw-byte builder."""

import json
import os
import subprocess
import sys

import pytest

import veltra
from pdf_builder import Name, PdfBuilder, Raw, Ref, xmp_packet


def build_pdfa(part, change=None, *, conformance="B", metadata=None, **build):
    """A document clean for PDF/A-`part` (level b), changed by `change(builder, doc)`."""
    b = PdfBuilder()
    doc = b.minimal_document(metadata=metadata if metadata is not None else xmp_packet(pdfa=(part, conformance)))
    if change is not None:
        change(b, doc)
    return b.build(**build)


def rules(pdf, profile):
    """The failed rules without their profile prefix ("HEADER-001")."""
    report = veltra.validate_pdf_bytes(pdf, profile=profile)
    return {failure.rule_id.split("-", 1)[1] for failure in report.failures}


def failures_of(pdf, profile, rule):
    report = veltra.validate_pdf_bytes(pdf, profile=profile)
    return [f for f in report.failures if f.rule_id.split("-", 1)[1] == rule]


@pytest.mark.parametrize("profile", ["1b", "2b"])
def test_the_clean_documents_are_clean(profile):
    assert rules(build_pdfa(int(profile[0])), profile) == set()


# ---- objects marked free --------------------------------------------------------

def odd_hex_object(b, doc):
    b.add_verbatim(b"40 0 obj\n<ABC>\nendobj", num=40)


def wrong_length_stream(b, doc):
    b.add_stream(b"some stream data", length="wrong:+3", num=40)


@pytest.mark.parametrize("make, rule", [
    (odd_hex_object, "HEX-STRING-LENGTH-001"),
    (wrong_length_stream, "STREAM-LENGTH-001"),
], ids=["odd-hex-string", "wrong-stream-length"])
@pytest.mark.parametrize("part, xref", [(1, "table"), (2, "table"), (2, "stream")])
def test_free_objects_are_not_judged(make, rule, part, xref):
    profile = f"{part}b"
    in_use = build_pdfa(part, make, xref=xref)
    free = build_pdfa(part, make, xref=xref, free_entries=(40,))
    if xref == "stream":
        # PDF/A-1 forbids cross-reference streams; PDF/A-2 allows them.
        assert "XREF-STREAM-001" not in rules(free, profile)
    assert rule in rules(in_use, profile)  # in use, even unreferenced: judged
    assert rule not in rules(free, profile)


# ---- stream data holding the endstream keyword ---------------------------------

EMBEDDED_PDF = (b"%PDF-1.4\n1 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n"
                b"2 0 obj\n<< /Length 4 >>\nstream\r\nabcd\r\nendstream\nendobj\n%%EOF\n")


@pytest.mark.parametrize("length, compliant", [
    (None, True),
    ("indirect", True),
    ("wrong:+1", False),
    ("wrong:-2", False),
], ids=["direct", "indirect", "one-too-long", "two-too-short"])
@pytest.mark.parametrize("part", [1, 2])
def test_stream_data_containing_endstream_is_measured_by_its_length(length, compliant, part):
    pdf = build_pdfa(part, lambda b, doc: b.add_stream(EMBEDDED_PDF, length=length))
    found = rules(pdf, f"{part}b")
    assert ("STREAM-LENGTH-001" not in found) == compliant
    # The embedded file's own objects are data, not objects of this document.
    assert "INDIRECT-OBJECT-SYNTAX-001" not in found


# ---- button appearances ----------------------------------------------------------

def button_widget(field_flags, normal, *, inherited=False):
    """A Btn widget whose /AP /N is `normal` ("stream" or "states"); with `inherited` the
    field type and flags sit on a parent field."""
    def change(b, doc):
        appearance = b.add_stream(b"", {"Type": Name("XObject"), "Subtype": Name("Form"), "BBox": [0, 0, 10, 10]})
        states = {"Off": appearance} if normal == "states" else appearance
        field = {"FT": Name("Btn"), "Ff": field_flags, "T": b"button"}
        widget = {"Type": Name("Annot"), "Subtype": Name("Widget"), "F": 4, "Rect": [10, 10, 20, 20],
                  "P": doc.page_list[0], "AP": {"N": states}}
        if inherited:
            parent = b.add(field)
            widget = b.add({**widget, "Parent": parent})
            b.get(parent)["Kids"] = [widget]
            top = parent
        else:
            widget = b.add({**widget, **field})
            top = widget
        b.get(doc.page_list[0])["Annots"] = [widget]
        b.get(doc.catalog)["AcroForm"] = {"Fields": [top]}
    return change


# ISO 19005-1 (with Corrigendum 2) 6.5.3 and ISO 19005-2 6.3.3: the /N of every Btn
# widget, push buttons included, is a subdictionary of appearance states.
@pytest.mark.parametrize("flags", [1 << 16, (1 << 16) | (1 << 1), 0, 1 << 15],
                         ids=["push-button", "push-button-required", "check-box", "radio-button"])
@pytest.mark.parametrize("normal, reported", [("stream", True), ("states", False)])
@pytest.mark.parametrize("inherited", [False, True], ids=["own-type", "inherited-type"])
@pytest.mark.parametrize("profile", ["1b", "2b"])
def test_every_button_appearance_is_a_subdictionary_of_states(flags, normal, reported, inherited, profile):
    pdf = build_pdfa(int(profile[0]), button_widget(flags, normal, inherited=inherited))
    assert ("WIDGET-BUTTON-APPEARANCE-001" in rules(pdf, profile)) == reported


# ---- Type 3 fonts without ToUnicode ------------------------------------------------

def type3_text(glyph_name):
    """Text in a Type 3 font without /ToUnicode whose one glyph is named `glyph_name`."""
    def change(b, doc):
        glyph = b.add_stream(b"500 0 d0 0 0 m 1 1 l f")
        font = b.add({"Type": Name("Font"), "Subtype": Name("Type3"), "FontBBox": [0, 0, 1000, 1000],
                      "FontMatrix": [0.001, 0, 0, 0.001, 0, 0], "CharProcs": {glyph_name: glyph},
                      "Encoding": {"Type": Name("Encoding"), "Differences": [97, Name(glyph_name)]},
                      "FirstChar": 97, "LastChar": 97, "Widths": [500], "Resources": {}})
        b.get(doc.page_list[0])["Resources"] = {"Font": {"F1": font}}
        b.add_stream(b"BT /F1 12 Tf (a) Tj ET", num=doc.contents[0].num)
    return change


# ISO 19005-2/3 6.2.11.7.2: levels U and A need every shown code mapped to Unicode; a
# Type 3 font without ToUnicode maps only through glyph names the Adobe Glyph List knows.
@pytest.mark.parametrize("glyph_name, reported", [("a", False), ("uni00E9", False), ("g17", True)],
                         ids=["glyph-list-name", "uni-name", "private-name"])
@pytest.mark.parametrize("profile", ["2u", "2a", "3u"])
def test_type3_font_without_to_unicode(glyph_name, reported, profile):
    pdf = build_pdfa(int(profile[0]), type3_text(glyph_name), conformance=profile[1].upper())
    assert ("UNICODE-MAPPING-001" in rules(pdf, profile)) == reported
    # Level b does not ask for Unicode; PDF/A-1a (6.3.8) asks for the map itself.
    assert "UNICODE-MAPPING-001" not in rules(pdf, f"{profile[0]}b")


def test_type3_font_without_to_unicode_fails_pdfa1a_whatever_its_names():
    assert "UNICODE-MAPPING-001" in rules(build_pdfa(1, type3_text("a"), conformance="A"), "1a")


# ---- a compressed metadata stream -------------------------------------------------

def compressed_metadata(part):
    def change(b, doc):
        packet = xmp_packet(pdfa=(part, "B"))
        b.add_stream(packet, {"Type": Name("Metadata"), "Subtype": Name("XML")}, filter="FlateDecode",
                     num=doc.metadata.num)
    return change


# ISO 19005-1, 6.7.2 forbids /Filter on metadata streams; ISO 19005-2 and -3 do not.
@pytest.mark.parametrize("profile, reported", [("1b", True), ("2b", False), ("3b", False)])
def test_compressed_metadata_stream(profile, reported):
    pdf = build_pdfa(int(profile[0]), compressed_metadata(int(profile[0])))
    assert ("METADATA-FILTER-001" in rules(pdf, profile)) == reported
    assert veltra.is_pdf_compliant_bytes(pdf, profile=profile) == (not reported)


# ---- the PDF/UA file-specification rule is a document-level rule ------------------

def tagged_ua_document(file_spec):
    """A PDF/UA-1 document clean at the document level, with one embedded file whose
    specification is `file_spec` (plus its /EF)."""
    b = PdfBuilder("1.7")
    doc = b.minimal_document(content=b"/Artifact BMC 0 0 m 10 10 l S EMC", metadata=xmp_packet(pdfua=1))
    root = b.add({})
    paragraph = b.add({"Type": Name("StructElem"), "S": Name("P"), "P": root})
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": [paragraph]})
    data = b.add_stream(b"hello", {"Type": Name("EmbeddedFile")})
    spec = b.add({"Type": Name("Filespec"), **file_spec, "EF": {"F": data}})
    b.get(doc.catalog).update({"MarkInfo": {"Marked": True}, "StructTreeRoot": root, "Lang": "en",
                               "ViewerPreferences": {"DisplayDocTitle": True},
                               "Names": {"EmbeddedFiles": {"Names": [b"hello.txt", spec]}}})
    return b.build(), len(b"/Artifact BMC 0 0 m 10 10 l S EMC")


def test_pdfua_compliance_run_answers_a_file_spec_failure_before_content_errors():
    sound, content_size = tagged_ua_document({"F": b"hello.txt", "UF": b"hello.txt"})
    broken, _ = tagged_ua_document({"F": b"hello.txt"})
    assert "PDFUA1-FILE-SPEC-F-AND-UF-001" in {
        f.rule_id for f in veltra.validate_pdf_bytes(broken, profile="ua1").failures}
    # The content is one byte over the total decode limit: the content inspector raises.
    limits = veltra.SafetyLimits(max_total_decoded_content_size=content_size - 1)
    with pytest.raises(veltra.SafetyLimitError):
        veltra.is_pdf_compliant_bytes(sound, profile="ua1", limits=limits)
    # The file-specification rule belongs to the document-level group, judged before content.
    assert veltra.is_pdf_compliant_bytes(broken, profile="ua1", limits=limits) is False


# ---- objects written without a value ---------------------------------------------

@pytest.mark.parametrize("text, reported", [
    (b"40 0 obj\nendobj", False),      # Ghostscript's unused objects: null, well formed
    (b"40 0 obj\r\nendobj", False),
    (b"40 0 obj endobj", True),        # endobj not on a line of its own
    (b"40 0 obj\nnull endobj", True),
], ids=["lf", "crlf", "same-line", "value-before-endobj"])
def test_object_without_a_value(text, reported):
    pdf = build_pdfa(1, lambda b, doc: b.add_verbatim(text, num=40))
    assert ("INDIRECT-OBJECT-SYNTAX-001" in rules(pdf, "1b")) == reported


# ---- legacy unprefixed about -----------------------------------------------------

def test_unprefixed_about_on_rdf_description_is_rdf_about():
    packet = xmp_packet(pdfa=(2, "B")).replace(b'rdf:about=""', b'about=""')
    pdf = build_pdfa(2, metadata=packet)
    report = veltra.validate_pdf_bytes(pdf)  # the declared profile is read
    assert report.profile == veltra.ValidationProfile.PDFA_2B
    assert report.is_compliant, [str(f) for f in report.failures]


def test_other_unprefixed_attributes_still_fail_the_packet():
    packet = xmp_packet(pdfa=(2, "B")).replace(b'rdf:about=""', b'rdf:about="" title="x"')
    assert "XMP-001" in rules(build_pdfa(2, metadata=packet), "2b")


# ---- outlines: siblings are breadth, nesting is depth ----------------------------

def outline(levels, siblings):
    """An outline `levels` deep whose every level is a chain of `siblings` items."""
    def change(b, doc):
        root = b.add({"Type": Name("Outlines")})
        parent, first_ref = root, None
        for level in range(levels):
            items = [b.add({"Title": b"t"}) for _ in range(siblings)]
            for item, following in zip(items, items[1:]):
                b.get(item)["Next"] = following
            for item in items:
                b.get(item)["Parent"] = parent
            b.get(parent)["First"] = items[0]
            b.get(parent)["Last"] = items[-1]
            parent = items[0]
        b.get(doc.catalog)["Outlines"] = root
    return change


@pytest.mark.parametrize("levels, siblings", [(47, 30), (3, 409), (1, 100_000)],
                         ids=["47-levels", "409-siblings", "100000-siblings"])
def test_long_outlines_report_under_default_limits(levels, siblings):
    pdf = build_pdfa(2, outline(levels, siblings))
    report = veltra.validate_pdf_bytes(pdf, profile="2b")
    assert report.is_compliant, [str(f) for f in report.failures]


def test_outline_nested_past_the_depth_limit_is_an_error():
    limits = veltra.SafetyLimits(max_reference_depth=20)
    with pytest.raises(veltra.SafetyLimitError, match="depth of 20"):
        veltra.validate_pdf_bytes(build_pdfa(2, outline(30, 2)), profile="2b", limits=limits)


# ---- reports that quote bytes that are not UTF-8 ---------------------------------

NON_UTF8_OPERATOR = b"0 0 m 10 10 l n \xff\xfeop\n"


def test_messages_quoting_non_utf8_bytes_are_valid_utf8_in_every_form():
    b = PdfBuilder()
    b.minimal_document(content=NON_UTF8_OPERATOR, metadata=xmp_packet(pdfa=(1, "B")))
    report = veltra.validate_pdf_bytes(b.build(), profile="1b")
    quoting = [f for f in report.failures if "\ufffd" in f.message]
    assert quoting, [f.message for f in report.failures]
    record = json.loads(report.to_json())
    assert [f["message"] for f in record["failures"]] == [f.message for f in report.failures]


def run_cli(*args, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *args], cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


@pytest.mark.parametrize("form", ["json", "jsonl"])
def test_json_batch_with_non_utf8_names_and_messages(tmp_path, form):
    b = PdfBuilder()
    b.minimal_document(content=NON_UTF8_OPERATOR, metadata=xmp_packet(pdfa=(1, "B")))
    quoting = b.build()
    names = [b"caf\xe9.pdf", b"quoting.pdf", b"z-good.pdf"]
    contents = [quoting, quoting, build_pdfa(1)]
    for name, data in zip(names, contents):
        with open(os.path.join(os.fsencode(tmp_path), name), "wb") as out:
            out.write(data)
    result = run_cli(".", "--profile", "1b", "--format", form, cwd=tmp_path)
    assert b"Traceback" not in result.stderr
    assert result.returncode == 1
    text = result.stdout.decode("utf-8")  # strict: the output is valid UTF-8
    records = json.loads(text) if form == "json" else [json.loads(line) for line in text.splitlines()]
    assert [r["compliant"] for r in records] == [False, False, True]
    assert records[0]["file"] == "./caf\ufffd.pdf"
    assert records[0]["failures"] == records[1]["failures"]


@pytest.mark.parametrize("form, stdout", [("text", b""), ("json", b"[]\n"), ("jsonl", b"")])
def test_empty_folder_is_reported_not_a_traceback(tmp_path, form, stdout):
    (tmp_path / "empty").mkdir()
    result = run_cli("empty", "--format", form, cwd=tmp_path)
    assert result.stderr == b"veltra: empty: no PDF files found (--allow-empty accepts a folder without any)\n"
    assert result.stdout == stdout
    assert result.returncode == 2
    allowed = run_cli("empty", "--format", form, "--allow-empty", cwd=tmp_path)
    assert allowed.stderr == b"veltra: empty: no PDF files found\n"
    assert allowed.stdout == stdout
    assert allowed.returncode == 0


# ---- reals in content under PDF/A-2 and 3 -----------------------------------------

@pytest.mark.parametrize("number, reported", [
    (b"340390000000000000000000000000000000000.0", True),
    (b"-340390000000000000000000000000000000000.0", True),
    (b"340000000000000000000000000000000000000.0", False),
], ids=["over", "negative-over", "inside"])
@pytest.mark.parametrize("part", [2, 3])
def test_content_reals_outside_the_pdfa2_range(number, reported, part):
    b = PdfBuilder()
    b.minimal_document(content=number + b" 0 m 10 10 l n", metadata=xmp_packet(pdfa=(part, "B")))
    found = failures_of(b.build(), f"{part}b", "REAL-RANGE-001")
    assert bool(found) == reported
    if reported:
        assert "content stream" in found[0].message or "page" in found[0].message
        assert number.lstrip(b"-").decode() in found[0].message


# ---- pop-up annotation flags ----------------------------------------------------

@pytest.mark.parametrize("flags, reported", [
    (None, False),   # a Popup may omit /F
    (4, False),
    (260, True),     # Print + ToggleNoView
    (6, True),       # Print + Hidden
], ids=["no-flags", "print", "toggle-no-view", "hidden"])
def test_popup_flags_when_present(flags, reported):
    def change(b, doc):
        popup = {"Type": Name("Annot"), "Subtype": Name("Popup"), "Rect": [0, 0, 10, 10]}
        if flags is not None:
            popup["F"] = flags
        b.get(doc.page_list[0])["Annots"] = [b.add(popup)]
    found = rules(build_pdfa(2, change), "2b")
    assert ("ANNOTATION-FLAGS-001" in found) == reported
    assert "ANNOTATION-FLAGS-PRESENT-001" not in found


# ---- font subtype and real minimum -----------------------------------------------

@pytest.mark.parametrize("subtype, reported", [("Foo", True), (None, True), ("Type1", False)])
@pytest.mark.parametrize("profile", ["1b", "2b"])
def test_font_subtype_of_a_font_used_for_text(subtype, reported, profile):
    font = {"Type": Name("Font"), "BaseFont": Name("Helvetica")}
    if subtype is not None:
        font["Subtype"] = Name(subtype)
    b = PdfBuilder()
    doc = b.minimal_document(content=b"BT /F1 12 Tf (a) Tj ET",
                             metadata=xmp_packet(pdfa=(int(profile[0]), "B")))
    font_ref = b.add(font)
    b.get(doc.page_list[0])["Resources"] = {"Font": {"F1": font_ref}}
    found = failures_of(b.build(), profile, "FONT-SUBTYPE-001")
    assert bool(found) == reported
    if reported:
        assert found[0].object_id.object_number == font_ref.num


def test_real_minimum_is_one_failure_for_objects_and_content():
    b = PdfBuilder()
    doc = b.minimal_document(content=b"0.000000000000000000000000000000000000000001 0 m 10 10 l n",
                             metadata=xmp_packet(pdfa=(2, "B")))
    tiny = b.add([Raw(b"0.000000000000000000000000000000000000000002")])
    b.get(doc.page_list[0])["Tiny"] = tiny
    report = veltra.validate_pdf_bytes(b.build(), profile="2b")
    found = [f for f in report.failures if f.rule_id == "PDFA2B-REAL-MINIMUM-001"]
    assert [(f.message, f.object_id.object_number) for f in found] == [
        ("a real number is nonzero but closer to zero than the PDF/A-2 minimum", tiny.num)]
    assert report.checks.failed == 2


# ---- metadata that does not resolve ------------------------------------------------

def test_dangling_metadata_reference_is_unparseable_metadata():
    b = PdfBuilder()
    doc = b.minimal_document()
    b.get(doc.catalog)["Metadata"] = Ref(99, 0)
    found = failures_of(b.build(), "1b", "XMP-001")
    assert [f.message for f in found] == [
        "XMP metadata cannot be parsed: required object has an unexpected type: "
        "Metadata reference does not resolve to an object"]
