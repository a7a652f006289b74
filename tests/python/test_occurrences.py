# SPDX-License-Identifier: Apache-2.0
"""Every failed check of a rule as an occurrence with its place, end to end: the
binding's report types, the JSON and text forms, the HTML page and JUnit."""

import json

import pytest

import veltra
from pdf_builder import Name, PdfBuilder
from veltra import _html, _junit

FIGURE_RULE = "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"
INTEGER_RULE = "PDFA1B-INTEGER-RANGE-001"


def figures_document(figure_pages):
    """A tagged three-page document with one Figure without alternative text for each
    entry of `figure_pages` (its 1-based /Pg), each an indirect element."""
    b = PdfBuilder(version="1.7")
    doc = b.minimal_document(pages=3)
    root = b.add({})
    figures = [b.add({"S": Name("Figure"), "P": root, "Pg": doc.page_list[page - 1]}) for page in figure_pages]
    b.replace(root, {"Type": Name("StructTreeRoot"), "K": figures})
    b.get(doc.catalog)["StructTreeRoot"] = root
    b.get(doc.catalog)["MarkInfo"] = {"Marked": True}
    return b.build(), figures


def build_form_document(draws_per_page):
    """A document whose form XObject holds an integer beyond the PDF/A-1 range; page i
    draws it draws_per_page[i] times."""
    b = PdfBuilder(version="1.4")
    form = b.add_stream(b"2147483648 0 m", {"Type": Name("XObject"), "Subtype": Name("Form"),
                                            "BBox": [0, 0, 10, 10]})
    catalog = b.add({"Type": Name("Catalog")})
    pages = b.add({})
    kids = []
    for draws in draws_per_page:
        contents = b.add_stream(b"/Fm0 Do\n" * draws)
        kids.append(b.add({"Type": Name("Page"), "Parent": pages, "MediaBox": [0, 0, 612, 792],
                           "Resources": {"XObject": {"Fm0": form}}, "Contents": contents}))
    b.replace(pages, {"Type": Name("Pages"), "Kids": kids, "Count": len(kids)})
    b.get(catalog)["Pages"] = pages
    b.root = catalog
    return b.build(), form


def failure_of(report, rule):
    [failure] = [f for f in report.failures if f.rule_id == rule]
    return failure


def places(failure):
    return [(o.object_id and (o.object_id.object_number, o.object_id.generation), o.page, o.location, o.count)
            for o in failure.occurrences]


def test_figures_without_alternative_text_get_their_element_and_page():
    data, figures = figures_document([2, 1, 3])
    report = veltra.validate_pdf_bytes(data, profile="ua1")
    failure = failure_of(report, FIGURE_RULE)
    # The rule names the first element; its occurrences name each.
    assert (failure.object_id.object_number, failure.object_id.generation) == (figures[0].num, 0)
    assert places(failure) == [((ref.num, 0), page, "Figure", 1) for ref, page in zip(figures, [2, 1, 3])]
    assert all(o.message == failure.message for o in failure.occurrences)
    record = json.loads(report.to_json())
    [listed] = [f for f in record["failures"] if f["rule"] == FIGURE_RULE]
    assert [(o["object_id"]["object_number"], o["page"], o["location"], o["count"]) for o in listed["occurrences"]] \
        == [(ref.num, page, "Figure", 1) for ref, page in zip(figures, [2, 1, 3])]


@pytest.mark.parametrize("draws, expected", [
    # (page, count): a form drawn many times on one page is one occurrence with a count.
    ([1], [(1, 1)]),
    ([1000, 0, 3], [(1, 1000), (3, 3)]),
    ([2, 2], [(1, 2), (2, 2)]),
], ids=["drawn-once", "drawn-1000-times-then-on-page-3", "drawn-twice-on-two-pages"])
def test_content_findings_get_their_page_and_repeats_count(draws, expected):
    data, form = build_form_document(draws)
    report = veltra.validate_pdf_bytes(data, profile="1b")
    failure = failure_of(report, INTEGER_RULE)
    assert [(o.page, o.count) for o in failure.occurrences] == expected
    assert all(o.object_id.object_number == form.num for o in failure.occurrences)
    assert all(o.location.startswith(f"page {o.page}/") for o in failure.occurrences)
    # The counts account for every failed check of the report.
    assert sum(o.count for f in report.failures for o in f.occurrences) == report.checks.failed


def test_every_failure_has_at_least_one_occurrence_and_json_lists_them():
    data, _ = figures_document([1])
    report = veltra.validate_pdf_bytes(data, profile="ua1")
    record = json.loads(report.to_json())
    assert report.failures and all(f.occurrences for f in report.failures)
    for failure, listed in zip(report.failures, record["failures"]):
        assert set(listed) == {"rule", "message", "object_id", "category", "occurrences"}
        assert [o["message"] for o in listed["occurrences"]] == [o.message for o in failure.occurrences]
        assert all(set(o) == {"message", "object_id", "page", "location", "count"} for o in listed["occurrences"])


def test_text_form_lists_the_first_five_occurrences():
    data, figures = figures_document([1, 2, 3, 1, 2, 3, 1])
    text = str(veltra.validate_pdf_bytes(data, profile="ua1"))
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if FIGURE_RULE in line)
    listed = lines[start + 1:start + 7]
    message, first_object = lines[start].split(": ", 1)[1].rsplit(" (", 1)
    assert first_object == f"object {figures[0].num} 0)"  # the rule line names the first element
    assert listed[:5] == [f"  - {message} (object {ref.num} 0, page {page}, Figure)"
                          for ref, page in zip(figures[:5], [1, 2, 3, 1, 2])]
    assert listed[5] == "  \u2026 and 2 more"


def records_of(*documents):
    return [dict(json.loads(veltra.validate_pdf_bytes(data, profile=profile).to_json()), file=name)
            for name, data, profile in documents]


def test_html_page_lists_occurrences_by_page_and_counts_them():
    figures_data, figures = figures_document([2, 1, 2])
    form_data, _ = build_form_document([5, 0, 1])
    records = records_of(("figures.pdf", figures_data, "ua1"), ("form.pdf", form_data, "1b"))
    page = _html.render(records)
    section = page[page.index('id="file-0"'):page.index('id="file-1"')]
    groups = section[section.index('class="occurrences"'):]
    # Pages in order, each with its figures.
    assert groups.index('data-page="1"') < groups.index('data-page="2"')
    page_2 = groups[groups.index('data-page="2"'):]
    page_2 = page_2[:page_2.index("</tbody>")]
    assert page_2.count(FIGURE_RULE) == 2 and f"object {figures[0].num} 0" in page_2
    # The failures column counts occurrences, repeats included: 5 + 1 for the form.
    rule_row = page[page.index(f'<tr data-rule="{INTEGER_RULE}"'):]
    cells = rule_row[:rule_row.index("</tr>")].split('<td class="n">')
    assert [cell.split("<")[0] for cell in cells[1:3]] == ["1", "6"]
    assert "Every rule shown fails in one file" in page


def test_html_chart_names_its_scale_when_counts_differ():
    data, _ = figures_document([1])
    records = records_of(("a.pdf", data, "ua1"), ("b.pdf", data, "ua1"))
    page = _html.render(records)
    assert "Bars are scaled to the largest count, 2 files." in page


def test_junit_lists_each_occurrence_with_its_object_and_page():
    data, figures = figures_document([3, 1])
    [record] = records_of(("figures.pdf", data, "ua1"))
    case = _junit.case_element(record)
    [node] = [f for f in case.findall("failure") if f.get("type") == FIGURE_RULE]
    lines = node.text.splitlines()
    assert [line.split("(")[-1] for line in lines] == [f"object {figures[0].num} 0, page 3, Figure)",
                                                       f"object {figures[1].num} 0, page 1, Figure)"]


def interpolating_images_document():
    """One page that draws an image XObject and an inline image, both with /Interpolate
    true, through a content stream that also selects DeviceRGB and an undefined operator."""
    b = PdfBuilder(version="1.4")
    image = b.add_stream(b"\x00\x00\x00", {"Type": Name("XObject"), "Subtype": Name("Image"), "Width": 1,
                                             "Height": 1, "ColorSpace": Name("DeviceRGB"), "BitsPerComponent": 8,
                                             "Interpolate": True})
    doc = b.minimal_document(pages=1, content=b"q /Im0 Do Q BI /W 1 /H 1 /CS /G /BPC 8 /I true ID \x00 EI "
                                                b"1 0 0 rg bogus")
    b.get(doc.page_list[0])["Resources"] = {"XObject": {"Im0": image}}
    return b.build(), image, doc.contents[0]


def test_a_rule_fed_by_two_inspectors_is_one_failure_with_both_occurrences():
    data, image, contents = interpolating_images_document()
    report = veltra.validate_pdf_bytes(data, profile="1b")
    failure = failure_of(report, "PDFA1B-IMAGE-INTERPOLATE-001")
    assert len(failure.occurrences) == 2
    assert {o.object_id.object_number for o in failure.occurrences} == {image.num, contents.num}
    assert all(o.page == 1 for o in failure.occurrences)
    assert failure.object_id is not None


@pytest.mark.parametrize("rule", ["PDFA1B-DEVICE-RGB-001", "PDFA1B-CONTENT-OPERATOR-001"])
def test_rules_composed_from_content_facts_name_their_stream_and_page(rule):
    data, _image, contents = interpolating_images_document()
    failure = failure_of(veltra.validate_pdf_bytes(data, profile="1b"), rule)
    assert failure.object_id.object_number == contents.num
    assert [(o.object_id.object_number, o.page) for o in failure.occurrences] == [(contents.num, 1)]
