# SPDX-License-Identifier: Apache-2.0
"""The rule table as Python sees it (`_veltra.rule_table`), against the reports a run
gives, and the `veltra --explain` / `veltra --list-rules` commands that print it."""

import csv
import io
import json
import pathlib
import re
import subprocess
import sys

import pytest

import veltra
from pdf_builder import Name, PdfBuilder, pdfa_pdf, simple_pdf, unembedded_font_pdf, xmp_packet
from veltra import _html, _rules, _veltra

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
KINDS = {"fixed", "findings", "composed", "fixed or findings"}
CLAUSE_ENTRY = re.compile(r"(19005-[123]|14289-1) \d+(\.\d+)*(, \d+(\.\d+)*)*")


def run(*args):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300)


def reported_id(stored, profile):
    """A PDF/A-2 or PDF/A-3 report re-prefixes PDF/A ids with its profile."""
    if profile.value[0] in "23" and stored[:7] in ("PDFA1A-", "PDFA1B-"):
        return "PDFA" + profile.value.upper() + stored[6:]
    return stored


# ---- the table -----------------------------------------------------------------------

def test_rows_are_sorted_unique_and_complete():
    rows = _veltra.rule_table()
    ids = [row[0] for row in rows]
    assert ids == sorted(ids, key=str.encode) and len(set(ids)) == len(ids)
    for rule_id, profiles, category, clauses, description, kind, message in rows:
        assert profiles and all(isinstance(p, veltra.ValidationProfile) for p in profiles), rule_id
        assert list(profiles) == [p for p in veltra.ValidationProfile if p in profiles], rule_id
        assert (profiles == (veltra.ValidationProfile.PDFUA_1,)) == rule_id.startswith("PDFUA1-"), rule_id
        assert isinstance(category, veltra.FailureCategory), rule_id
        assert all(CLAUSE_ENTRY.fullmatch(entry) for entry in clauses.split("; ")), (rule_id, clauses)
        assert description.endswith(".") and kind in KINDS and message, rule_id


def as_reported(row, profile):
    """A fixed message names the run's part and profile where the table says {part} and
    {profile}; other messages are patterns and stay as written."""
    message = row[-1]
    if row[-2] not in ("fixed", "fixed or findings"):
        return message
    return message.replace("{part}", profile.part_name).replace("{profile}", profile.display_name)


@pytest.mark.parametrize("profile", list(veltra.ValidationProfile), ids=lambda p: p.value)
def test_a_profile_lists_the_rules_it_evaluates_under_its_report_ids(profile):
    evaluated = [row for row in _veltra.rule_table() if profile in row[1]]
    listed = _veltra.rule_table(profile=profile.display_name)
    assert [row[0] for row in listed] == [reported_id(row[0], profile) for row in evaluated]
    assert [row[1:] for row in listed] == [row[1:-1] + (as_reported(row, profile),) for row in evaluated]
    assert len({row[0] for row in listed}) == len(listed)  # no two rules share a reported id


def test_the_profile_enumeration_follows_the_profile_table():
    rows = _veltra.profile_table()
    assert [row[0] for row in rows] == list(veltra.ValidationProfile)
    assert rows[4][1:] == ("PDF/A-2u", "PDF/A", 2, "u", "PDF/A-2")
    assert rows[-1][1:] == ("PDF/UA-1", "PDF/UA", 1, None, "PDF/UA-1")
    for profile, name, _family, _part, _level, part_name in rows:
        assert (profile.display_name, profile.part_name) == (name, part_name)
        assert veltra.ValidationProfile(profile.value) is profile


@pytest.mark.parametrize("profile, error", [("4z", ValueError), (3, TypeError)])
def test_an_unknown_profile_is_refused(profile, error):
    with pytest.raises(error):
        _veltra.rule_table(profile=profile)
    with pytest.raises(TypeError):
        _veltra.rule_table("2b")


# ---- the table against the reports -----------------------------------------------------

def optional_content_pdf():
    b = PdfBuilder()
    doc = b.minimal_document(metadata=xmp_packet(pdfa=(2, "B")))
    group = b.add({"Type": Name("OCG"), "Name": "Layer"})
    b.get(doc.catalog)["OCProperties"] = {"OCGs": [group], "D": {"Name": "A", "AS": []},
                                          "Configs": [{"Name": "A"}]}
    return b.build()


def info_mismatch_pdf():
    return pdfa_pdf(part=1, metadata=xmp_packet(pdfa=(1, "A"), title="Other"), info={"Title": "Title"})


DOCUMENTS = {
    "no-metadata": simple_pdf,
    "pdfa-1a": lambda: pdfa_pdf(part=1, conformance="A"),
    "pdfa-3u": lambda: pdfa_pdf(part=3, conformance="U"),
    "unembedded-font": unembedded_font_pdf,
    "optional-content": optional_content_pdf,
    "info-mismatch": info_mismatch_pdf,
    **{path.name: path.read_bytes for path in sorted((REPOSITORY / "samples").glob("*.pdf"))},
    **{path.name: path.read_bytes for path in sorted((REPOSITORY / "tests" / "fixtures").glob("*.pdf"))},
}


def test_every_reported_failure_is_a_row_its_profile_evaluates():
    """Under every profile, each failure's id is one of the profile's rows, with the
    row's category, and a rule with a fixed message reports exactly that message."""
    seen = set()
    for profile in veltra.ValidationProfile:
        rows = {row[0]: row for row in _veltra.rule_table(profile=profile)}
        for name, make in DOCUMENTS.items():
            report = veltra.validate_pdf_bytes(make(), profile=profile)
            for failure in report.failures:
                assert failure.rule_id in rows, (name, profile, failure.rule_id)
                _, _, category, _, _, kind, message = rows[failure.rule_id]
                assert failure.category is category, (name, profile, failure.rule_id)
                if kind == "fixed":
                    assert failure.message == message, (name, profile, failure.rule_id)
                seen.add(failure.rule_id)
    assert len(seen) > 40  # the documents reach rules of every kind, not a handful


# ---- veltra --explain ------------------------------------------------------------------

def explanation(rule_id):
    result = run("--explain", rule_id)
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


@pytest.mark.parametrize("asked, stored, reported_as", [
    ("PDFA1B-HEADER-001", "PDFA1B-HEADER-001", ""),
    ("PDFA2B-HEADER-001", "PDFA1B-HEADER-001", " (reported as PDFA2B-HEADER-001)"),
    ("pdfa3u-header-001", "PDFA1B-HEADER-001", " (reported as PDFA3U-HEADER-001)"),
    ("PDFA3A-LANG-001", "PDFA1A-LANG-001", " (reported as PDFA3A-LANG-001)"),
    ("PDFA2A-ID-CONFORMANCE-001", "PDFA1A-ID-CONFORMANCE-001", " (reported as PDFA2A-ID-CONFORMANCE-001)"),
    ("PDFA2U-ID-CONFORMANCE-001", "PDFA1B-ID-CONFORMANCE-001", " (reported as PDFA2U-ID-CONFORMANCE-001)"),
    ("PDFA1B-XMP-ENCODING-001", "PDFA1B-XMP-ENCODING-001", ""),
    ("PDFA2B-ICCBASED-CMYK-OVERPRINT-001", "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
     " (reported as PDFA2B-ICCBased-CMYK-OVERPRINT-001)"),
    ("PDFUA1-PAGE-TABS-001", "PDFUA1-PAGE-TABS-001", ""),
])
def test_explain_prints_the_row_behind_a_stored_or_reported_id(asked, stored, reported_as):
    (rule_id, profiles, category, clauses, description, kind, message), = (
        row for row in _veltra.rule_table() if row[0] == stored)
    assert explanation(asked) == [
        f"Rule: {stored}{reported_as}",
        f"Category: {category.value.capitalize()}",
        "Profiles: " + ", ".join(p.display_name for p in profiles),
        "Clauses: " + "; ".join("ISO " + entry for entry in clauses.split("; ")),
        f"Description: {description}",
        f"Message ({kind}): {message}",
    ]


def test_explain_shows_the_fixed_message_and_clauses_of_the_header_rule():
    lines = explanation("PDFA2B-HEADER-001")
    assert "Clauses: ISO 19005-1 6.1.2; ISO 19005-2 6.1.2; ISO 19005-3 6.1.2" in lines
    assert "Message (fixed): the file must start with a PDF header in the form %PDF-n.m" in lines
    assert "Profiles: PDF/A-1b, PDF/A-1a, PDF/A-2b, PDF/A-2a, PDF/A-2u, PDF/A-3b, PDF/A-3a, PDF/A-3u" in lines


def test_no_rule_shows_people_a_name_of_the_code():
    """Rules whose message is a finding's description say so in words; no row shows the
    summary lists (C++ names) behind it."""
    rows = _veltra.rule_table()
    assert not [row[0] for row in rows if "::" in row[-1] or "Summary" in row[-1]]
    assert "Message (findings): what the first finding says is wrong and where" in explanation(
        "PDFA2B-FONT-TYPE-001")[-1]


@pytest.mark.parametrize("asked", ["PDFA1B-NO-SUCH-RULE-001", "PDFA2B-LANG-001", "PDFA4B-HEADER-001", ""])
def test_explain_refuses_an_id_no_report_gives(asked):
    """PDFA2B-LANG-001: the language rule is level A only, so no PDF/A-2b report has it."""
    result = run("--explain", asked)
    assert result.returncode == 64
    assert result.stdout == ""
    assert result.stderr == f"veltra: error: no rule has the id {asked!r}\n"


def test_explain_takes_several_ids_in_order():
    result = run("--explain", "PDFUA1-HEADER-001", "--explain", "PDFA1B-CATALOG-001")
    assert result.returncode == 0
    blocks = result.stdout.split("\n\n")
    assert [block.splitlines()[0] for block in blocks] == ["Rule: PDFUA1-HEADER-001", "Rule: PDFA1B-CATALOG-001"]


# ---- veltra --list-rules ---------------------------------------------------------------

def test_list_rules_prints_every_row():
    result = run("--list-rules")
    assert result.returncode == 0 and result.stderr == ""
    rows = _veltra.rule_table()
    lines = result.stdout.splitlines()
    assert [line.split("\t") for line in lines] == [
        [row[0], row[2].value, ",".join(p.value for p in row[1]), row[3], row[4]] for row in rows]


@pytest.mark.parametrize("given, profile", [("2u", veltra.ValidationProfile.PDFA_2U),
                                            ("PDF/A-1a", veltra.ValidationProfile.PDFA_1A),
                                            ("pdfua1", veltra.ValidationProfile.PDFUA_1)])
def test_list_rules_of_a_profile_uses_its_report_ids(given, profile):
    result = run("--list-rules", "--profile", given, "--format", "jsonl")
    assert result.returncode == 0
    records = [json.loads(line) for line in result.stdout.splitlines()]
    expected = [reported_id(row[0], profile) for row in _veltra.rule_table() if profile in row[1]]
    assert [record["id"] for record in records] == expected
    assert all(profile.value in record["profiles"] for record in records)


def test_list_rules_as_json_is_one_array_of_records():
    result = run("--list-rules", "--format", "json")
    records = json.loads(result.stdout)
    assert [r["id"] for r in records] == [row[0] for row in _veltra.rule_table()]
    assert set(records[0]) == {"id", "category", "profiles", "clauses", "description", "message_kind", "message"}


@pytest.mark.parametrize("args", [["--list-rules", "--profile", "2b"], ["--explain", "PDFA2B-HEADER-001"]],
                         ids=["list", "explain"])
def test_rules_as_csv_are_the_json_records_as_a_table(args):
    as_csv = run(*args, "--format", "csv")
    as_json = run(*args, "--format", "json")
    assert as_csv.returncode == as_json.returncode == 0 and as_csv.stderr == ""
    # Read back strictly: one header, every row as wide as it, quoting kept intact.
    table = list(csv.reader(io.StringIO(as_csv.stdout, newline=""), strict=True))
    assert table[0] == ["id", "category", "profiles", "clauses", "description", "message_kind", "message",
                        "reported_as"]
    assert all(len(row) == len(table[0]) for row in table)
    rows = [dict(zip(table[0], row)) for row in table[1:]]
    records = json.loads(as_json.stdout)
    assert len(rows) == len(records)
    for row, record in zip(rows, records):
        assert row == {**{key: " ".join(value) if isinstance(value, list) else value
                          for key, value in record.items()}, "reported_as": " ".join(record.get("reported_as", []))}
    # Clauses hold "; " and messages commas: only real CSV keeps such a cell whole.
    assert any("," in row["message"] or "; " in row["clauses"] for row in rows)


@pytest.mark.parametrize("args, error", [
    (["--list-rules", "--profile", "9z"], "unknown validation profile: 9z"),
    (["--list-rules", "file.pdf"], "--explain and --list-rules take no FILE_OR_DIR"),
    ([], "the following arguments are required: FILE_OR_DIR"),
])
def test_rule_options_refuse_misuse(args, error):
    result = run(*args)
    assert result.returncode == 64
    assert error in result.stderr


# ---- the HTML report ---------------------------------------------------------------------

def test_html_rule_table_names_the_requirement_and_the_clause_of_the_reports_part():
    cell = _html._requirement("PDFA2B-HEADER-001")
    header = _rules.explain("PDFA1B-HEADER-001").rule
    assert cell == f'{_html._e(header.description)}<br><span class="clause">ISO 19005-2 6.1.2</span>'
    assert "ISO 14289-1 7.18.3" in _html._requirement("PDFUA1-PAGE-TABS-001")
    assert _html._requirement("PDFA2B-NO-SUCH-RULE-001") == ""
