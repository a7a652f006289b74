# SPDX-License-Identifier: Apache-2.0
"""The batch forms besides HTML: the CSV rows, the JUnit XML test report and the summary
line of the text form."""

import csv
import io
import json
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import veltra
from pdf_builder import pdfa_pdf, simple_pdf
from veltra import _junit
from veltra._outcome import Outcome
from veltra._writers import WRITERS, Output


def gray_drawing_pdf():
    """Declares PDF/A-2b and strokes in DeviceGray without an output intent."""
    return pdfa_pdf(content=b"0 0 m 100 100 l S")


def run(*args, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300)


# Names a spreadsheet or a CSV reader could trip on: a separator and quotes, a
# formula, a line break.
FILES = {
    "good.pdf": pdfa_pdf,
    "bad.pdf": gray_drawing_pdf,
    "undeclared.pdf": simple_pdf,
    "junk.pdf": lambda: b"this is no PDF",
    'comma, "quoted".pdf': pdfa_pdf,
    "=HYPERLINK(1).pdf": gray_drawing_pdf,
    "line\nbreak.pdf": pdfa_pdf,
}


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    root = tmp_path_factory.mktemp("batch")
    for name, make in FILES.items():
        (root / name).write_bytes(make())
    return root


def csv_rows(text):
    return list(csv.DictReader(io.StringIO(text, newline="")))


@pytest.mark.parametrize("profile, asked", [([], ""), (["--profile", "2b"], "2b"), (["--profile", "PDF/A-2b"], "2b")],
                         ids=["declared-profiles", "profile-2b", "profile-by-name"])
def test_csv_rows_equal_the_json_records(folder, profile, asked):
    as_json = run(*profile, "--format", "json", ".", cwd=folder)
    as_csv = run(*profile, "--format", "csv", ".", cwd=folder)
    assert as_csv.returncode == as_json.returncode == 2
    records, rows = json.loads(as_json.stdout), csv_rows(as_csv.stdout)
    assert len(rows) == len(records) == len(FILES)
    verdicts = set()
    for row, record in zip(rows, records):
        assert row["file"].removeprefix("'") == record["file"]
        error = record.get("error")
        verdict = "error" if error else "compliant" if record["compliant"] else "not compliant"
        verdicts.add(verdict)
        assert row["verdict"] == verdict
        # An error row names the profile asked for: its record, which has no report, names none.
        assert row["profile"] == (record["profile"] or asked)
        assert row["error_kind"] == (error["rule"] if error else "")
        assert row["error_message"] == (error["message"] if error else "")
        assert row["failed_rules"] == ("" if error else str(record["rules"]["failed"]))
        assert row["failed_checks"] == ("" if error else str(record["checks"]["failed"]))
        assert row["rule_ids"].split() == list(dict.fromkeys(f["rule"] for f in record["failures"]))
    assert verdicts == {"compliant", "not compliant", "error"}


def test_csv_neutralises_formulas_and_keeps_other_names(folder):
    rows = {row["file"]: row for row in csv_rows(run("--format", "csv", ".", cwd=folder).stdout)}
    assert "'./=HYPERLINK(1).pdf" not in rows  # a path starting with "./" is no formula
    assert rows["./=HYPERLINK(1).pdf"]["verdict"] == "not compliant"
    formula = run("--format", "csv", "=HYPERLINK(1).pdf", "--profile", "2b", cwd=folder)
    (row,) = csv_rows(formula.stdout)
    assert row["file"] == "'=HYPERLINK(1).pdf"
    assert {'./comma, "quoted".pdf', "./line\nbreak.pdf"} <= set(rows)


def test_csv_of_compliance_only_run(folder):
    result = run("--format", "csv", "--compliance-only", "--profile", "2b", "good.pdf", "bad.pdf", cwd=folder)
    assert [(r["file"], r["verdict"], r["failed_rules"], r["rule_ids"]) for r in csv_rows(result.stdout)] == [
        ("good.pdf", "compliant", "", ""), ("bad.pdf", "not compliant", "", "")]


# ---- JUnit XML -------------------------------------------------------------------------

def junit_cases(text):
    """The test cases of a JUnit document, after checking what the common JUnit schema
    (as GitLab and Jenkins read it) requires: testsuites > testsuite > testcase, the
    counts on both, name and classname on every case, message and type on every
    failure and error."""
    root = ET.fromstring(text)
    assert root.tag == "testsuites"
    suites = list(root)
    assert suites and all(suite.tag == "testsuite" and suite.get("name") for suite in suites)
    cases = []
    for suite in suites:
        own = list(suite)
        assert all(case.tag == "testcase" and case.get("name") and case.get("classname") for case in own)
        for case in own:
            for child in case:
                assert child.tag in ("failure", "error")
                assert child.get("message") is not None and child.get("type")
        assert int(suite.get("tests")) == len(own)
        assert int(suite.get("failures")) == sum(case.find("failure") is not None for case in own)
        assert int(suite.get("errors")) == sum(case.find("error") is not None for case in own)
        cases += own
    for count in ("tests", "failures", "errors"):
        assert int(root.get(count)) == sum(int(suite.get(count)) for suite in suites)
    return cases


def occurrence_lines(failure):
    """The JUnit lines of a JSON failure: one per occurrence, with its object and page (the
    files here are small: no location worth showing, no repeats)."""
    lines = []
    for o in failure["occurrences"]:
        where = [f"object {o['object_id']['object_number']} {o['object_id']['generation']}"] if o["object_id"] else []
        where += [f"page {o['page']}"] if o["page"] is not None else []
        lines.append(f"{failure['rule']}: {o['message']}" + (f" ({', '.join(where)})" if where else ""))
    return lines


@pytest.mark.parametrize("profile", [[], ["--profile", "2b"]], ids=["declared-profiles", "profile-2b"])
def test_junit_has_one_case_per_file_with_the_json_records_failures_and_errors(folder, profile):
    as_json = run(*profile, "--format", "json", ".", cwd=folder)
    as_junit = run(*profile, "--format", "junit", ".", cwd=folder)
    assert as_junit.returncode == as_json.returncode == 2
    records, cases = json.loads(as_json.stdout), junit_cases(as_junit.stdout)
    assert [case.get("name") for case in cases] == [record["file"] for record in records]
    kinds = set()
    for case, record in zip(cases, records):
        error = record.get("error")
        profile_name = record["profile"] or (profile[1] if profile else None)
        expected_class = veltra.ValidationProfile(profile_name).display_name if profile_name else "no profile"
        assert case.get("classname") == expected_class
        if error:
            kinds.add("error")
            (node,) = case
            assert (node.tag, node.get("type"), node.get("message")) == ("error", error["rule"], error["message"])
            continue
        by_rule = {}
        for failure in record["failures"]:
            by_rule.setdefault(failure["rule"], []).append(failure)
        kinds.add("failure" if by_rule else "pass")
        assert [(node.tag, node.get("type")) for node in case] == [("failure", rule) for rule in by_rule]
        for node, failures in zip(case, by_rule.values()):
            assert node.get("message") == failures[0]["message"]
            assert node.text.splitlines() == [line for failure in failures for line in occurrence_lines(failure)]
    assert kinds == {"pass", "failure", "error"}


def test_junit_of_compliance_only_run_and_of_no_file(folder, tmp_path):
    result = run("--format", "junit", "--compliance-only", "--profile", "2b", "good.pdf", "bad.pdf", cwd=folder)
    assert result.returncode == 1
    cases = junit_cases(result.stdout)
    assert [(case.get("name"), [(n.tag, n.get("type")) for n in case]) for case in cases] == [
        ("good.pdf", []), ("bad.pdf", [("failure", "not compliant")])]
    (tmp_path / "none").mkdir()
    empty = run("--format", "junit", "--allow-empty", "none", cwd=tmp_path)
    assert empty.returncode == 0
    assert junit_cases(empty.stdout) == []


@pytest.mark.parametrize("record, children", [
    ({"file": "a\x00b\x1b.pdf", "profile": "1b", "compliant": False,
      "failures": [{"rule": "R-1", "message": "bad \x0c\ud800 byte", "object_id": None}]},
     [("failure", "R-1", "bad \ufffd\ufffd byte", "R-1: bad \ufffd\ufffd byte")]),
    ({"file": "p.pdf", "profile": "ua1", "compliant": False,
      "failures": [{"rule": "R-2", "message": "first", "object_id": {"object_number": 12, "generation": 0},
                    "page": 3},
                   {"rule": "R-2", "message": "second", "object_id": None, "page": 4}]},
     [("failure", "R-2", "first", "R-2: first (object 12 0, page 3)\nR-2: second (page 4)")]),
    ({"file": "e.pdf", "profile": None, "compliant": False, "failures": [],
      "error": {"kind": "parser", "rule": "ParseError", "message": "tab\there & <there>"}},
     [("error", "ParseError", "tab\there & <there>", "tab\there & <there>")]),
], ids=["characters-xml-cannot-carry", "occurrences-with-objects-and-pages", "error-text-escaped"])
def test_junit_case_text_survives_the_xml(record, children):
    (case,) = junit_cases(_junit.document([_junit.case_element(record)]))
    assert case.get("name") == record["file"].replace("\x00", "\ufffd").replace("\x1b", "\ufffd")
    assert [(node.tag, node.get("type"), node.get("message"), node.text) for node in case] == children


@pytest.mark.parametrize("args, last_line", [
    (["good.pdf", "bad.pdf", "junk.pdf", "--profile", "2b"], "3 files: 1 compliant, 1 not compliant, 1 error"),
    (["good.pdf", "junk.pdf", "undeclared.pdf"], "3 files: 1 compliant, 0 not compliant, 2 errors"),
    (["junk.pdf", "undeclared.pdf"], "2 files: 0 compliant, 0 not compliant, 2 errors"),
    (["good.pdf", "bad.pdf", "--profile", "2b", "--compliance-only"],
     "2 files: 1 compliant, 1 not compliant, 0 errors"),
], ids=["every-verdict", "declared-profiles", "only-errors", "compliance-only"])
def test_text_batch_ends_with_a_summary_line(folder, args, last_line):
    lines = run(*args, cwd=folder).stdout.splitlines()
    assert lines[-1] == last_line
    assert lines.count(last_line) == 1


@pytest.mark.parametrize("form", ["text", "json", "jsonl", "csv"])
def test_one_file_or_another_form_has_no_summary_line(folder, form):
    single = run("good.pdf", "--profile", "2b", "--format", form, cwd=folder).stdout
    several = run("good.pdf", "bad.pdf", "--profile", "2b", "--format", form, cwd=folder).stdout
    assert " files: " not in single
    assert (" files: " in several) == (form == "text")


class UnwritableReport:
    """A report whose JSON and text forms both fail, as a message the writer cannot
    encode would make them."""

    is_compliant = True
    document = None

    def to_json(self):
        raise ValueError("cannot encode a message")

    def __str__(self):
        raise ValueError("cannot encode a message")


# What each format shows of a batch of an unwritable report and a compliant verdict.
UNWRITABLE_BATCH = {
    "text": lambda out: out == "good.pdf: compliant\n\n2 files: 1 compliant, 0 not compliant, 1 error\n",
    "json": lambda out: [r.get("error", {}).get("rule") for r in json.loads(out)] == ["ValueError", None],
    "jsonl": lambda out: [json.loads(line).get("error", {}).get("rule") for line in out.splitlines()]
    == ["ValueError", None],
    "csv": lambda out: [(r["file"], r["verdict"]) for r in csv_rows(out)] == [("bad.pdf", "error"),
                                                                             ("good.pdf", "compliant")],
    "html": lambda out: out.count('data-verdict="error"') == 1 and out.count('data-verdict="compliant"') == 1,
    "junit": lambda out: [(case.get("name"), [child.tag for child in case])
                          for case in ET.fromstring(out).iter("testcase")] == [("bad.pdf", ["error"]),
                                                                                ("good.pdf", [])],
}


@pytest.mark.parametrize("form", WRITERS)
def test_a_report_that_cannot_be_written_becomes_the_files_error(form):
    stream, errors = io.StringIO(), io.StringIO()
    output = Output(WRITERS[form](stream, veltra.SafetyLimits()), errors)
    output.begin()
    output.write(Outcome("bad.pdf", report=UnwritableReport(), compliant=True))
    output.write(Outcome("good.pdf", compliant=True))
    output.end()
    assert errors.getvalue() == "veltra: bad.pdf: internal error: cannot encode a message\n"
    assert dict(output.verdicts) == {"error": 1, "compliant": 1}
    assert UNWRITABLE_BATCH[form](stream.getvalue()), stream.getvalue()[:2000]
