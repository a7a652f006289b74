# SPDX-License-Identifier: Apache-2.0
"""The HTML report (`veltra --format html`), read back in headless Chromium.

One batch is validated twice, as JSON and as HTML; the page's summary, chart, rule
table and file sections must say what the JSON records say. The batch holds a
compliant file, a failing one, two that cannot be validated (no profile, no PDF) and
two hostile ones whose report texts carry markup: the Info /Title of one, an
optional-content configuration name and the file name of the other.
"""

import html
import json
import re
import subprocess
import sys
from collections import Counter

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

import veltra
from headless_chromium import browser, open_page, requested_urls  # noqa: F401  (browser is a fixture)
from pdf_builder import Name, PdfBuilder, pdfa_pdf, simple_pdf, unembedded_font_pdf, xmp_packet
from veltra import _html

# Each payload sets window.pwned when the browser runs it; none contains a double
# quote, which the validator's quoting of texts would turn into \".
SCRIPT_PAYLOAD = "<script>window.pwned=1</script>"
ATTRIBUTE_PAYLOAD = '"><img src=x onerror=window.pwned=2>'
HOSTILE_TEXT = SCRIPT_PAYLOAD + ATTRIBUTE_PAYLOAD
HOSTILE_FILE = '"><img src=x onerror=window.pwned=3>.pdf'


def hostile_title_pdf():
    """PDF/A-1b asks the Info /Title to equal dc:title; the report quotes the Info title."""
    return pdfa_pdf(part=1, metadata=xmp_packet(pdfa=(1, "B"), title="Other"), info={"Title": HOSTILE_TEXT})


def hostile_configuration_name_pdf():
    """PDF/A-2 asks optional-content configurations for unique names; the report
    quotes the duplicated /Name."""
    b = PdfBuilder()
    doc = b.minimal_document(metadata=xmp_packet(pdfa=(2, "B")))
    group = b.add({"Type": Name("OCG"), "Name": "Layer"})
    b.get(doc.catalog)["OCProperties"] = {"OCGs": [group], "D": {"Name": HOSTILE_TEXT, "Order": [group]},
                                          "Configs": [{"Name": HOSTILE_TEXT, "Order": [group]}]}
    return b.build()


BATCH = {
    "good.pdf": pdfa_pdf,
    "unembedded-font.pdf": unembedded_font_pdf,
    "undeclared.pdf": simple_pdf,  # no profile given, none declared: a ProfileError
    "junk.pdf": lambda: b"this is no PDF",  # a ParseError
    "hostile-title.pdf": hostile_title_pdf,
    HOSTILE_FILE: hostile_configuration_name_pdf,
}


def run(*args, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300)


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """The batch folder, its JSON records and the path of its HTML report."""
    root = tmp_path_factory.mktemp("batch")
    folder = root / "pdfs"
    folder.mkdir()
    for name, make in BATCH.items():
        (folder / name).write_bytes(make())
    as_json = run("--format", "json", "pdfs", cwd=root)
    as_html = run("--format", "html", "-o", "report.html", "pdfs", cwd=root)
    assert as_json.returncode == as_html.returncode == 2, as_html.stderr
    records = json.loads(as_json.stdout)
    assert [r["file"] for r in records] == [f"pdfs/{name}" for name in sorted(BATCH)]
    return root, records, root / "report.html"


def verdict(record):
    if record.get("error"):
        return "error"
    return "compliant" if record["compliant"] else "not-compliant"


def rule_files(records):
    """rule id -> the files that fail it, in batch order."""
    files = {}
    for record in records:
        for rule in dict.fromkeys(f["rule"] for f in record.get("failures", [])):
            files.setdefault(rule, []).append(record["file"])
    return files


def visible_files(driver):
    return [section.find_element(By.CSS_SELECTOR, ".file-name").get_attribute("textContent")
            for section in driver.find_elements(By.CSS_SELECTOR, "#file-list > details.file")
            if section.is_displayed()]


TABLE_ROWS = """
return Array.from(document.querySelectorAll(arguments[0] + " tbody tr"))
  .map(function (row) { return Array.from(row.cells).map(function (c) { return c.textContent; }); });
"""


# ---- without a browser -------------------------------------------------------------

def test_document_texts_are_escaped_in_the_markup(batch):
    _, records, report = batch
    page = report.read_text(encoding="utf-8")
    for text in (SCRIPT_PAYLOAD, ATTRIBUTE_PAYLOAD, HOSTILE_FILE):
        assert text not in page
        assert html.escape(text) in page
    assert page.count("<script") == 1
    assert "<img" not in page


def test_standard_output_is_the_output_file(batch):
    root, _, report = batch
    result = run("--format", "html", "pdfs", cwd=root)
    assert result.stdout == report.read_text(encoding="utf-8")


def test_unwritable_output_file_is_an_error(batch):
    root, _, _ = batch
    result = run("--format", "html", "-o", "absent-folder/report.html", "pdfs/good.pdf", cwd=root)
    assert result.returncode == 2
    assert result.stderr.startswith("veltra: absent-folder/report.html: I/O error: ")


def test_compliance_only_page_lists_verdicts_and_no_rules(batch):
    root, records, _ = batch
    page = run("--format", "html", "--compliance-only", "pdfs/good.pdf", "pdfs/unembedded-font.pdf", cwd=root).stdout
    assert re.findall(r'data-verdict="([a-z-]+)"', page) == ["compliant", "not-compliant"]
    assert page.count("no rules to show") == 2  # neither the chart nor the rule table claims "no rule fails"
    assert "No rule fails" not in page


@pytest.mark.parametrize("messages, pattern", [
    (["font object 1 0 is bad"], "font object 1 0 is bad"),
    (["font object 1 0 is bad", "font object 12 0 is bad"], "font object N N is bad"),
    (['Info Title "a" differs', 'Info Title "b\\"c" differs'], 'Info Title "\u2026" differs'),
    (["page 1 has no /Lang", "page 2 text is untagged"], "page N \u2026"),
    (["one thing", "another thing"], "\u2026"),
], ids=["one-message", "object-numbers", "quoted-texts", "common-words", "nothing-common"])
def test_message_pattern(messages, pattern):
    assert _html.message_pattern(messages) == pattern


# ---- in the browser ----------------------------------------------------------------

@pytest.fixture
def page(browser, batch):  # noqa: F811
    _, records, report = batch
    open_page(browser, report)
    return browser, records


def test_summary_matches_the_records(page):
    driver, records = page
    verdicts = Counter(verdict(r) for r in records)
    numbers = {ident: driver.find_element(By.ID, ident).text
               for ident in ("count-files", "count-compliant", "count-not-compliant", "count-errors")}
    assert numbers == {"count-files": str(len(records)), "count-compliant": str(verdicts["compliant"]),
                       "count-not-compliant": str(verdicts["not-compliant"]),
                       "count-errors": str(verdicts["error"])}
    profiles = Counter((r["profile"], verdict(r)) for r in records)
    expected = sorted([str(veltra.ValidationProfile(p)) if p else "\u2014",
                       str(sum(n for (q, _), n in profiles.items() if q == p)),
                       str(profiles[p, "compliant"]), str(profiles[p, "not-compliant"]), str(profiles[p, "error"])]
                      for p in {r["profile"] for r in records})
    assert sorted(driver.execute_script(TABLE_ROWS, "#by-profile")) == expected
    kinds = Counter(r["error"]["rule"] for r in records if r.get("error"))
    assert sorted(driver.execute_script(TABLE_ROWS, "#by-error")) == sorted([k, str(n)] for k, n in kinds.items())
    assert {"ParseError", "ProfileError"} <= set(kinds)
    assert driver.find_element(By.ID, "tool").text == f"Validated with veltra {veltra.__version__}."
    limits = dict(driver.execute_script(TABLE_ROWS, "#limits"))
    assert limits["max input size"] == f"{veltra.SafetyLimits.DEFAULT_MAX_INPUT_SIZE:,}"


def test_rule_table_and_chart_match_the_records(page):
    driver, records = page
    files = rule_files(records)
    categories = {f["rule"]: f["category"] for r in records for f in r.get("failures", [])}
    rows = driver.execute_script(TABLE_ROWS, "#rule-table")
    occurrences = Counter()
    for record in records:
        for failure in record.get("failures", []):
            occurrences[failure["rule"]] += sum(o["count"] for o in failure["occurrences"])
    assert {row[0]: (row[1], int(row[3]), int(row[4])) for row in rows} == {
        rule: (categories[rule], len(names), occurrences[rule]) for rule, names in files.items()}
    assert [int(row[3]) for row in rows] == sorted((int(row[3]) for row in rows), reverse=True)
    bars = driver.execute_script("""
        return Array.from(document.querySelectorAll("#chart svg g")).map(function (g) {
          var texts = g.querySelectorAll("text");
          return [texts[0].textContent, Number(texts[1].textContent)]; });""")
    assert bars and len(bars) == min(len(files), _html.CHART_RULES)
    assert all(len(files[rule]) == count for rule, count in bars)


FILE_SECTIONS = """
return Array.from(document.querySelectorAll("#file-list > details.file")).map(function (f) {
  var facts = {};
  f.querySelectorAll("dl.facts dt").forEach(function (dt) {
    facts[dt.textContent] = dt.nextElementSibling.textContent; });
  var bodies = Array.from(f.querySelectorAll("table.failures tbody"));
  var error = f.querySelector(".error-message");
  return {
    file: f.querySelector(".file-name").textContent, verdict: f.dataset.verdict, profile: f.dataset.profile,
    categories: bodies.map(function (b) { return b.dataset.category; }),
    failures: [].concat.apply([], bodies.map(function (b) {
      return Array.from(b.rows).filter(function (r) { return r.cells[0].tagName === "TD"; }).map(function (r) {
        return [b.dataset.category].concat(Array.from(r.cells).map(function (c) { return c.textContent; })); });
    })),
    facts: facts, error: error ? error.textContent : null,
    kind: error ? f.querySelector(".error-kind").textContent : null };
});
"""


def test_file_sections_match_the_records(page, batch):
    driver, records = page
    root = batch[0]
    sections = driver.execute_script(FILE_SECTIONS)
    assert [s["file"] for s in sections] == [r["file"] for r in records]
    for section, record in zip(sections, records):
        assert section["verdict"] == verdict(record)
        assert section["profile"] == (record["profile"] or "")
        if record.get("error"):
            assert (section["kind"], section["error"]) == (record["error"]["rule"], record["error"]["message"])
            continue
        expected = sorted([f["category"], f["rule"], f["message"],
                           "{object_number} {generation}".format(**f["object_id"]) if f["object_id"] else ""]
                          for f in record["failures"])
        assert sorted(section["failures"]) == expected
        assert len(section["categories"]) == len(set(section["categories"]))  # one group per category
        document = veltra.validate_pdf(root / record["file"]).document
        assert section["facts"]["PDF version"] == document.version
        assert section["facts"]["Pages"] == str(document.page_count)
        assert section["facts"]["Objects"] == str(document.object_count)
        assert section["facts"]["Failed checks"] == str(record["checks"]["failed"])
    assert any(row[3] for s in sections for row in s["failures"])  # some failure names its object


@pytest.mark.parametrize("choice", ["compliant", "not-compliant", "error"])
def test_verdict_filter_narrows_the_files(page, choice):
    driver, records = page
    assert visible_files(driver) == [r["file"] for r in records]
    Select(driver.find_element(By.ID, "filter-verdict")).select_by_value(choice)
    expected = [r["file"] for r in records if verdict(r) == choice]
    assert 0 < len(expected) < len(records)
    assert visible_files(driver) == expected
    assert driver.find_element(By.ID, "shown").text == f"Showing {len(expected)} of {len(records)} files"
    driver.find_element(By.CSS_SELECTOR, "#filters button[type=reset]").click()
    WebDriverWait(driver, 10).until(lambda d: len(visible_files(d)) == len(records))


def test_profile_filter_narrows_the_files(page):
    driver, records = page
    Select(driver.find_element(By.ID, "filter-profile")).select_by_value("1b")
    expected = [r["file"] for r in records if r["profile"] == "1b"]
    assert visible_files(driver) == expected == ["pdfs/hostile-title.pdf"]


def test_rule_link_lists_the_files_failing_the_rule(page):
    driver, records = page
    for rule, names in rule_files(records).items():
        driver.find_element(By.CSS_SELECTOR, f'#rule-table a.rule-link[data-rule="{rule}"]').click()
        assert visible_files(driver) == names
        chosen = Select(driver.find_element(By.ID, "filter-rule")).first_selected_option
        assert chosen.get_attribute("value") == rule


def test_rule_table_sorts_by_a_column(page):
    driver, _ = page

    def column(index):
        return [row[index] for row in driver.execute_script(TABLE_ROWS, "#rule-table")]

    headers = driver.find_elements(By.CSS_SELECTOR, "#rule-table th button")
    headers[3].click()  # Files, shown in descending order: now ascending
    assert [int(n) for n in column(3)] == sorted(int(n) for n in column(3))
    headers[0].click()
    assert column(0) == sorted(column(0))
    headers[0].click()
    assert column(0) == sorted(column(0), reverse=True)


def test_files_sort_by_failed_rules(page):
    driver, records = page
    Select(driver.find_element(By.ID, "file-order")).select_by_value("failed")
    counts = [len({f["rule"] for f in r.get("failures", [])}) for r in records]
    order = sorted(range(len(records)), key=lambda i: (-counts[i], i))
    assert visible_files(driver) == [records[i]["file"] for i in order]


# ---- hostile texts -----------------------------------------------------------------

def injected(driver):
    """What an escaping fault would leave: the flag a payload sets, and the elements
    a payload adds to the page."""
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return document.readyState") == "complete")
    return driver.execute_script("""
        return {pwned: window.pwned === undefined ? null : window.pwned,
                images: document.images.length, scripts: document.scripts.length};""")


def unescaped(page, records):
    """The page as a renderer that forgot to escape document texts would write it."""
    texts = {r["file"] for r in records} | {f["message"] for r in records for f in r.get("failures", [])}
    for text in sorted(texts, key=len, reverse=True):
        page = page.replace(html.escape(text), text)
    return page


def test_hostile_texts_run_nothing_and_show_as_text(page, batch):
    driver, records = page
    assert injected(driver) == {"pwned": None, "images": 0, "scripts": 1}
    shown = driver.execute_script("return document.getElementById('file-list').textContent")
    assert HOSTILE_TEXT in shown.replace('\\"', '"')
    assert HOSTILE_FILE in shown

    # The controls: the same page with the texts unescaped adds elements, and without
    # the page's security policy the payloads also run.
    root, records, report = batch
    broken = unescaped(report.read_text(encoding="utf-8"), records)
    control = root / "control-with-policy.html"
    control.write_text(broken, encoding="utf-8")
    open_page(driver, control)
    found = injected(driver)
    assert found["images"] > 0 and found["scripts"] > 1 and found["pwned"] is None
    control = root / "control-without-policy.html"
    control.write_text(re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", broken), encoding="utf-8")
    open_page(driver, control)
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return window.pwned !== undefined"))


def test_page_makes_no_network_request(page, batch):
    driver, _ = page
    root, _, report = batch
    url = open_page(driver, report)
    assert injected(driver)["pwned"] is None
    assert requested_urls(driver) == [url]
    assert driver.execute_script("return document.querySelectorAll('[src]').length") == 0
    hrefs = driver.execute_script("return Array.from(document.querySelectorAll('[href]'))"
                                  ".map(function (e) { return e.getAttribute('href'); })")
    assert hrefs and all(href.startswith("#") for href in hrefs)
    # The control: a page that loads an image does show in the log.
    control = root / "control-request.html"
    control.write_text('<img src="http://127.0.0.1:9/x.png">', encoding="utf-8")
    control_url = open_page(driver, control)
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return document.readyState") == "complete")
    assert requested_urls(driver) == [control_url, "http://127.0.0.1:9/x.png"]
