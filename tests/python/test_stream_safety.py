# SPDX-License-Identifier: Apache-2.0
"""Stream rules end to end: raw /Length and EOL markers, filters per profile,
external stream data and cross-reference streams (ISO 19005-1, 6.1.4, 6.1.7,
6.1.10; ISO 19005-2, 6.1.7)."""

import pytest

import veltra
from pdf_builder import Name, PdfBuilder

STREAM_RULES = ("STREAM-", "XREF-STREAM-")


def stream_failures(data, profile):
    report = veltra.validate_pdf_bytes(data, profile=profile)
    return [(f.rule_id, f.message, f.object_id) for f in report.failures
            if any(part in f.rule_id for part in STREAM_RULES)]


def document_with_stream(data=b"abcd", **stream_options):
    """A small document whose catalog refers to one extra stream; returns the
    bytes and the stream's object id."""
    b = PdfBuilder(version="1.4")
    doc = b.minimal_document()
    ref = b.add_stream(data, **stream_options)
    b.get(doc.catalog)["Extra"] = ref
    return b.build(), (ref.num, ref.gen)


LENGTH = ("PDFA2B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length")
EOL = ("PDFA2B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data")


@pytest.mark.parametrize("options, expected", [
    ({}, []),
    ({"length": "wrong:-1"}, [LENGTH]),
    ({"length": "wrong:+1"}, [LENGTH]),
    ({"length": "indirect"}, []),
    ({"length": "indirect:+1"}, [LENGTH]),
    ({"stream_eol": b"\r\n"}, []),
    ({"endstream_eol": b"\r\n"}, []),
    # A lone CR before endstream is an EOL marker (ISO 32000-1, 7.2.2).
    ({"endstream_eol": b"\r"}, []),
    # After the stream keyword only CR LF or LF may come (ISO 32000-1, 7.3.8.1).
    ({"stream_eol": b"\r"}, [EOL]),
    ({"stream_eol": b" \n"}, [EOL]),
    ({"endstream_eol": b""}, [EOL, LENGTH]),  # the report sorts by rule id
], ids=["correct", "length-one-short", "length-one-long", "indirect-length", "indirect-length-one-long",
        "crlf-after-stream", "crlf-before-endstream", "cr-before-endstream", "cr-after-stream",
        "blank-after-stream", "no-eol-before-endstream"])
def test_raw_length_and_eol_markers(options, expected):
    data, number_generation = document_with_stream(**options)
    failures = stream_failures(data, "2b")
    assert [(rule, message) for rule, message, _ in failures] == expected
    for _, _, found in failures:
        assert (found.object_number, found.generation) == number_generation


@pytest.mark.parametrize("filters, decode_parms, pdfa1, pdfa2", [
    (["FlateDecode"], None, [], []),
    (["LZWDecode"], None, ["PDFA1B-STREAM-LZW-001"], ["PDFA2B-STREAM-FILTER-001"]),
    (["FlateDecode", "LZWDecode"], None, ["PDFA1B-STREAM-LZW-001"], ["PDFA2B-STREAM-FILTER-001"]),
    (["Crypt"], {"Name": Name("Identity")}, [], []),
    (["Crypt"], None, [], ["PDFA2B-STREAM-FILTER-001"]),
    (["JPXDecode"], None, [], []),
    (["MadeUpDecode"], None, [], ["PDFA2B-STREAM-FILTER-001"]),
])
def test_filters_per_profile(filters, decode_parms, pdfa1, pdfa2):
    data, _ = document_with_stream(filter=filters, raw_data=True, decode_parms=decode_parms)
    assert [rule for rule, _, _ in stream_failures(data, "1b")] == pdfa1
    assert [rule for rule, _, _ in stream_failures(data, "2b")] == pdfa2


def test_external_stream_data_names_the_keys():
    data, (number, generation) = document_with_stream(
        dict={"F": "file.bin", "FFilter": Name("FlateDecode")})
    failures = stream_failures(data, "3b")
    assert [(rule, message) for rule, message, _ in failures] == [
        ("PDFA3B-STREAM-EXTERNAL-DATA-001", f"stream object {number} {generation} contains F, FFilter")]


def test_cross_reference_stream_is_a_pdfa1_failure_only():
    b = PdfBuilder(version="1.5")
    b.minimal_document()
    data = b.build(xref="stream")
    pdfa1 = stream_failures(data, "1b")
    assert [(rule, message) for rule, message, _ in pdfa1] == [
        ("PDFA1B-XREF-STREAM-001", "the document contains an xref stream")]
    assert stream_failures(data, "2b") == []
