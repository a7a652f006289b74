# SPDX-License-Identifier: Apache-2.0
"""Hostile documents end in a report or in their dedicated error, never a crash,
a hang or unbounded memory."""

import pytest

import veltra
from pdf_builder import Name, PdfBuilder, Raw, Ref, pdfa_pdf, simple_pdf


def nested_arrays(depth):
    b = PdfBuilder()
    doc = b.minimal_document()
    b.get(doc.catalog)["Deep"] = b.add(Raw(b"[" * depth + b"]" * depth))
    return b.build()


def page_tree_cycle():
    b = PdfBuilder()
    doc = b.minimal_document()
    # The page tree node lists itself among its kids.
    b.replace(doc.pages, {"Type": Name("Pages"), "Kids": [doc.page_list[0], doc.pages], "Count": 2})
    return b.build()


def bare_reference_chain(length):
    """/Pages reached through `length` objects whose bodies are bare references."""
    b = PdfBuilder()
    doc = b.minimal_document()
    target = doc.pages
    for num in range(1000, 1000 + length):
        b.add_verbatim(b"%d 0 obj\n%d %d R\nendobj\n" % (num, target.num, target.gen), num=num)
        target = Ref(num)
    b.get(doc.catalog)["Pages"] = target
    return b.build()


def prev_loop():
    b = PdfBuilder()
    b.minimal_document()
    base = b.build()
    b.continue_from(base)
    b.add({"Extra": 1})
    return b.build_update(prev_override="self")


CASES = {
    "million-nested-arrays": (lambda: nested_arrays(1_000_000), None),
    "page-tree-points-back-to-itself": (page_tree_cycle, veltra.SafetyLimitError),
    "reference-chain-over-the-depth-limit": (lambda: bare_reference_chain(300), veltra.SafetyLimitError),
    "reference-chain-within-the-depth-limit": (lambda: bare_reference_chain(200), None),
    "prev-loop": (prev_loop, None),
    "startxref-outside-the-file": (lambda: simple_pdf(startxref_offset=10**12), None),
}


@pytest.mark.parametrize("name", sorted(CASES))
@pytest.mark.parametrize("run", ["full", "compliance"])
def test_hostile_document_ends_in_report_or_its_error(name, run):
    make, expected_error = CASES[name]
    data = make()
    call = veltra.validate_pdf_bytes if run == "full" else veltra.is_pdf_compliant_bytes
    if expected_error is None:
        result = call(data, profile="1b")
        assert result is not None
    else:
        with pytest.raises(expected_error) as raised:
            call(data, profile="1b")
        assert str(raised.value) == "reference chain exceeds the configured depth of 256"


def test_page_count_and_facts_of_a_regular_document():
    report = veltra.validate_pdf_bytes(pdfa_pdf(pages=3), profile="2b")
    assert report.document.page_count == 3
    assert report.is_compliant
