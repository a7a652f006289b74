# SPDX-License-Identifier: Apache-2.0
"""The profiles a file declares: a file claiming PDF/A and PDF/UA both gives a report per
claim, a file claiming nothing is validated under the fallback profile when one is
given, and the command line gives a record per file and profile."""
import json
import subprocess
import sys

import pytest

import veltra
from pdf_builder import pdfa_pdf, simple_pdf, xmp_packet

MISSING_MESSAGE = ("document does not declare a PDF/A or PDF/UA validation profile; "
                   "an explicit profile is required")


# PDF/A-2 predefines no pdfuaid schema (ISO 19005-2, 6.6.2.3): a PDF/A file that uses it
# describes it in an extension schema.
PDFUA_EXTENSION_SCHEMA = (
    '<pdfaExtension:schemas xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
    ' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">'
    '<rdf:Bag><rdf:li rdf:parseType="Resource">'
    '<pdfaSchema:schema>PDF/UA identification</pdfaSchema:schema>'
    '<pdfaSchema:namespaceURI>http://www.aiim.org/pdfua/ns/id/</pdfaSchema:namespaceURI>'
    '<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>'
    '<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource">'
    '<pdfaProperty:name>part</pdfaProperty:name><pdfaProperty:valueType>Integer</pdfaProperty:valueType>'
    '<pdfaProperty:category>internal</pdfaProperty:category>'
    '<pdfaProperty:description>PDF/UA version</pdfaProperty:description>'
    '</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>')


def dual_claim_pdf():
    """A PDF/A-2b file that also claims PDF/UA-1: compliant with 2b, not with ua1 (it is
    not tagged)."""
    return pdfa_pdf(metadata=xmp_packet(pdfa=(2, "B"), pdfua=1, extra=PDFUA_EXTENSION_SCHEMA))


def run(*args, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)


# ---- the API ----------------------------------------------------------------------

@pytest.mark.parametrize("data, fallback, expected", [
    (dual_claim_pdf(), None, ["2b", "ua1"]),
    (dual_claim_pdf(), "1b", ["2b", "ua1"]),  # the fallback never replaces a claim
    (pdfa_pdf(part=3, conformance="U"), None, ["3u"]),
    (simple_pdf(metadata=xmp_packet()), "2u", ["2u"]),  # a packet without a claim
    (simple_pdf(), veltra.ValidationProfile.PDFUA_1, ["ua1"]),  # no packet at all
], ids=["dual-claim", "dual-claim-fallback-unused", "one-claim", "no-claim-fallback", "no-packet-fallback"])
def test_each_declared_profile_reports_as_its_own_run(tmp_path, data, fallback, expected):
    path = tmp_path / "file.pdf"
    path.write_bytes(data)
    reports = veltra.validate_declared(path, fallback_profile=fallback)
    assert [report.profile.value for report in reports] == expected
    alone = [veltra.validate_pdf(path, profile=profile) for profile in expected]
    assert [r.to_json() for r in reports] == [r.to_json() for r in alone]
    assert [str(r) for r in veltra.validate_declared_bytes(data, fallback_profile=fallback)] == \
        [str(veltra.validate_pdf_bytes(data, profile=profile)) for profile in expected]
    answers = [(profile.value, compliant) for profile, compliant in
               veltra.check_declared(path, fallback_profile=fallback)]
    assert answers == [(r.profile.value, r.is_compliant) for r in alone]
    assert veltra.check_declared_bytes(data, fallback_profile=fallback) == \
        veltra.check_declared(path, fallback_profile=fallback)
    # The single functions never raise for a dual claim: the report is the first
    # claim's, and compliance needs every claim.
    assert veltra.validate_pdf(path, fallback_profile=fallback).to_json() == alone[0].to_json()
    for check in (lambda: veltra.is_pdf_compliant(path, fallback_profile=fallback),
                  lambda: veltra.is_pdf_compliant_bytes(data, fallback_profile=fallback)):
        assert check() == all(r.is_compliant for r in alone)


def test_a_dual_claim_is_not_compliant_when_one_claim_fails():
    answers = dict(veltra.check_declared_bytes(dual_claim_pdf()))
    assert answers == {veltra.ValidationProfile.PDFA_2B: True, veltra.ValidationProfile.PDFUA_1: False}
    assert veltra.is_pdf_compliant_bytes(dual_claim_pdf()) is False


@pytest.mark.parametrize("function", [veltra.validate_pdf_bytes, veltra.is_pdf_compliant_bytes,
                                      veltra.validate_declared_bytes, veltra.check_declared_bytes],
                         ids=lambda f: f.__name__)
def test_without_a_claim_or_a_fallback_the_run_ends(function):
    with pytest.raises(veltra.ProfileError) as raised:
        function(simple_pdf())
    assert str(raised.value) == MISSING_MESSAGE
    # A malformed claim is no missing one: the fallback does not cover it.
    with pytest.raises(veltra.ProfileError, match="pdfaid:part 4"):
        function(simple_pdf(metadata=xmp_packet(pdfa=(4, "B"))), fallback_profile="2b")
    with pytest.raises(ValueError, match="unknown validation profile: 9z"):
        function(simple_pdf(), fallback_profile="9z")


# ---- the command line -------------------------------------------------------------

@pytest.fixture
def files(tmp_path):
    (tmp_path / "good.pdf").write_bytes(pdfa_pdf())  # 2b, compliant
    (tmp_path / "dual.pdf").write_bytes(dual_claim_pdf())  # 2b compliant, ua1 not
    (tmp_path / "undeclared.pdf").write_bytes(simple_pdf())
    (tmp_path / "junk.pdf").write_bytes(b"this is no PDF")
    return tmp_path


def test_several_profiles_give_a_record_per_file_and_profile(files):
    spellings = [("-p", "2b,ua1"), ("-p", "2b", "-p", "ua1"), ("--profile", "PDF/A-2b", "-p", "ua1,2b")]
    outputs = {run("good.pdf", "dual.pdf", *spelling, "--format", "jsonl", cwd=files).stdout
               for spelling in spellings}
    assert len(outputs) == 1
    records = [json.loads(line) for line in outputs.pop().splitlines()]
    assert [(r["file"], r["profile"]) for r in records] == [
        ("good.pdf", "2b"), ("good.pdf", "ua1"), ("dual.pdf", "2b"), ("dual.pdf", "ua1")]
    for record in records:
        alone = veltra.validate_pdf(files / record["file"], profile=record["profile"])
        assert {**record, "file": str(files / record["file"])} == json.loads(alone.to_json())


@pytest.mark.parametrize("args, expected", [
    # Without -p, each claim of the file.
    (["dual.pdf"], [("dual.pdf", "2b", True), ("dual.pdf", "ua1", False)]),
    (["good.pdf", "undeclared.pdf", "--fallback-profile", "1b"],
     [("good.pdf", "2b", True), ("undeclared.pdf", "1b", False)]),
    # -p wins over the claims and the fallback.
    (["dual.pdf", "undeclared.pdf", "-p", "2u", "--fallback-profile", "1b"],
     [("dual.pdf", "2u", False), ("undeclared.pdf", "2u", False)]),
], ids=["dual-claim", "fallback", "profile-over-fallback"])
@pytest.mark.parametrize("compliance_only", [False, True], ids=["full", "compliance-only"])
def test_records_follow_the_claims_and_the_fallback(files, args, expected, compliance_only):
    extra = ["--compliance-only"] if compliance_only else []
    result = run(*args, *extra, "--format", "jsonl", cwd=files)
    records = [json.loads(line) for line in result.stdout.splitlines()]
    assert [(r["file"], r.get("profile", args[args.index("-p") + 1] if "-p" in args else None), r["compliant"])
            for r in records] == expected, result.stderr
    if compliance_only and "-p" not in args:
        assert all(list(r) == ["file", "profile", "compliant"] for r in records)


def test_text_verdicts_name_their_profile_when_there_are_several(files):
    result = run("dual.pdf", "--compliance-only", cwd=files)
    assert result.stdout == ("dual.pdf (PDF/A-2b): compliant\ndual.pdf (PDF/UA-1): not compliant\n"
                             "\n1 file, 2 records: 1 compliant, 1 not compliant, 0 errors\n")


@pytest.mark.parametrize("args, status", [
    (["good.pdf", "-p", "2b"], 0),
    (["good.pdf", "-p", "2b,ua1"], 1),  # compliant under one profile, not the other
    (["dual.pdf"], 1),
    (["dual.pdf", "undeclared.pdf"], 2),  # a profile error outweighs a failure
    (["dual.pdf", "undeclared.pdf", "--fallback-profile", "2b"], 1),
    (["good.pdf", "junk.pdf", "-p", "2b,ua1"], 2),
], ids=["one-compliant", "one-of-two", "dual-claim", "missing-claim", "fallback", "parse-error"])
def test_exit_status_is_the_worst_record(files, args, status):
    assert run(*args, cwd=files).returncode == status


def test_an_error_record_names_the_profile_of_its_run(files):
    result = run("junk.pdf", "-p", "2b,ua1", "--format", "jsonl", cwd=files)
    records = [json.loads(line) for line in result.stdout.splitlines()]
    assert [(r["profile"], r["error"]["rule"]) for r in records] == [("2b", "ParseError"), ("ua1", "ParseError")]
    assert result.stderr.splitlines() == [
        f"veltra: junk.pdf ({name}): parse error: not a PDF file: no %PDF- header in the first 1024 bytes"
        for name in ("PDF/A-2b", "PDF/UA-1")]
    declared = run("undeclared.pdf", "--format", "jsonl", cwd=files)
    assert [json.loads(line)["profile"] for line in declared.stdout.splitlines()] == [None]


@pytest.mark.parametrize("form, count", [
    ("csv", lambda out: len(out.splitlines()) - 1),
    ("junit", lambda out: out.count("<testcase ")),
    ("html", lambda out: out.count('data-profile="')),
])
def test_every_format_has_a_record_per_file_and_profile(files, form, count):
    result = run("good.pdf", "dual.pdf", "-p", "2b,ua1,1b", "--format", form, cwd=files)
    assert result.returncode == 1, result.stderr
    assert count(result.stdout) == 6


def test_list_rules_takes_one_profile(files):
    result = run("--list-rules", "-p", "2b,ua1", cwd=files)
    assert result.returncode == 64
    assert "--list-rules takes at most one --profile" in result.stderr
