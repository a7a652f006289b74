# SPDX-License-Identifier: Apache-2.0
"""Content streams end to end: the decode limits, the compliance preflight and the
content rules reported from the executor's findings."""
import pytest

import veltra
from pdf_builder import simple_pdf

CONTENT = b"q 0 g 0 0 m 10 10 l S Q"


@pytest.mark.parametrize("limit, fails", [(len(CONTENT), False), (len(CONTENT) - 1, True)],
                         ids=["content-at-decode-limit", "content-one-byte-over-decode-limit"])
def test_content_decode_limit(limit, fails):
    data = simple_pdf(content=CONTENT)
    limits = veltra.SafetyLimits(max_decoded_stream_size=limit)
    if fails:
        with pytest.raises(veltra.SafetyLimitError):
            veltra.validate_pdf_bytes(data, profile="1b", limits=limits)
    else:
        veltra.validate_pdf_bytes(data, profile="1b", limits=limits)


@pytest.mark.parametrize("pages, limit, fails", [(2, 2 * len(CONTENT), False), (2, 2 * len(CONTENT) - 1, True)],
                         ids=["total-content-at-limit", "total-content-one-byte-over"])
def test_total_content_decode_limit(pages, limit, fails):
    data = simple_pdf(pages=pages, content=CONTENT)
    limits = veltra.SafetyLimits(max_total_decoded_content_size=limit)
    if fails:
        with pytest.raises(veltra.SafetyLimitError):
            veltra.validate_pdf_bytes(data, profile="1b", limits=limits)
    else:
        veltra.validate_pdf_bytes(data, profile="1b", limits=limits)


def test_compliance_preflight_reports_the_content_limit_over_a_header_failure():
    data = simple_pdf(content=CONTENT, junk_before_header=b"junk")
    assert veltra.is_pdf_compliant_bytes(data, profile="1b") is False
    with pytest.raises(veltra.SafetyLimitError):
        veltra.is_pdf_compliant_bytes(data, profile="1b",
                                      limits=veltra.SafetyLimits(max_decoded_stream_size=len(CONTENT) - 1))


@pytest.mark.parametrize("content, rule", [
    (b"BT (x) Tj ET", "PDFUA1-TEXT-LANGUAGE-001"),
    (b"0 0 m 1 1 l S", "PDFUA1-CONTENT-TAGGING-001"),
    (b"/Span <</ActualText (x)>> BDC EMC", "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"),
    (b"/Artifact BMC /P <</MCID 0>> BDC EMC EMC", "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"),
], ids=["text-without-language", "untagged-path", "span-actual-text-without-language", "tagged-inside-artifact"])
def test_pdfua_content_rules(content, rule):
    report = veltra.validate_pdf_bytes(simple_pdf(content=content), profile="ua1")
    assert rule in [failure.rule_id for failure in report.failures]


def test_artifact_content_is_not_untagged():
    report = veltra.validate_pdf_bytes(simple_pdf(content=b"/Artifact BMC 0 0 m 1 1 l S EMC"), profile="ua1")
    assert "PDFUA1-CONTENT-TAGGING-001" not in [failure.rule_id for failure in report.failures]
