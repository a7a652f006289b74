# SPDX-License-Identifier: Apache-2.0
"""The profile a document declares in its XMP identification schemas, the identification
rules, and the document-level trailer-ID and PDF/UA permission rules, through the module."""
import csv
import json
import subprocess
import sys
from pathlib import Path

import pytest

import veltra
from pdf_builder import pdfa_pdf, simple_pdf, xmp_packet

REALWORLD = Path(__file__).resolve().parents[3] / "shared" / "realworld"
MISSING_MESSAGE = ("document does not declare a PDF/A or PDF/UA validation profile; "
                   "an explicit profile is required")


def declared(metadata):
    return veltra.validate_pdf_bytes(simple_pdf(metadata=metadata)).profile


@pytest.mark.parametrize("pdfa, pdfua, profile", [
    ((1, "B"), None, "1b"), ((1, "A"), None, "1a"), ((2, "B"), None, "2b"), ((2, "U"), None, "2u"),
    ((3, "A"), None, "3a"), (None, 1, "ua1"), (("\u0663", "B"), None, "3b"),
    ((2, "B"), 1, "2b"),  # a dual claim: the single report is the PDF/A claim's
])
def test_run_without_profile_takes_the_declared_one(pdfa, pdfua, profile):
    assert declared(xmp_packet(pdfa=pdfa, pdfua=pdfua)).value == profile


@pytest.mark.parametrize("pdfa, pdfua, message", [
    # Beside a valid claim, a malformed one still ends the run.
    ((2, "B"), 2, "pdfuaid:part 2 does not identify a supported PDF/UA profile"),
    ((4, "B"), 1, 'pdfaid:part 4 and pdfaid:conformance "B" do not identify a supported PDF/A profile'),
    ((2, "b"), None, 'pdfaid:part 2 and pdfaid:conformance "b" do not identify a supported PDF/A profile'),
    ((4, "B"), None, 'pdfaid:part 4 and pdfaid:conformance "B" do not identify a supported PDF/A profile'),
    ((4, None), None, "pdfaid:part 4 without pdfaid:conformance does not identify a supported PDF/A profile"),
    (("x", "B"), None, 'pdfaid:part value "x" is not an integer'),
    (None, 2, "pdfuaid:part 2 does not identify a supported PDF/UA profile"),
    (None, "1.0", 'pdfuaid:part value "1.0" is not an integer'),
])
def test_invalid_declarations_name_the_fault(pdfa, pdfua, message):
    with pytest.raises(veltra.ProfileError) as raised:
        declared(xmp_packet(pdfa=pdfa, pdfua=pdfua))
    assert str(raised.value) == "document has an invalid validation profile declaration: " + message


def test_no_declaration_is_missing_and_an_explicit_profile_still_runs():
    pdf = simple_pdf(metadata=xmp_packet())
    with pytest.raises(veltra.ProfileError) as raised:
        veltra.validate_pdf_bytes(pdf)
    assert str(raised.value) == MISSING_MESSAGE
    report = veltra.validate_pdf_bytes(pdf, profile="2b")
    assert "PDFA2B-ID-SCHEMA-001" in {f.rule_id for f in report.failures}


def rule_ids(pdf, profile):
    return [f.rule_id for f in veltra.validate_pdf_bytes(pdf, profile=profile).failures]


@pytest.mark.parametrize("part, conformance, profile, expected", [
    (2, "A", "2b", ["PDFA2B-ID-CONFORMANCE-001"]),
    (1, "A", "1b", []),
    (1, "B", "1a", ["PDFA1A-ID-CONFORMANCE-001"]),
    (2, "B", "3b", ["PDFA3B-ID-PART-001"]),
])
def test_conformance_and_part_against_the_profile(part, conformance, profile, expected):
    pdf = pdfa_pdf(part, conformance)
    assert [i for i in rule_ids(pdf, profile) if "-ID-" in i] == expected
    if expected:  # the compliance run's preflight reaches the same verdict
        assert not veltra.is_pdf_compliant_bytes(pdf, profile=profile)


@pytest.mark.parametrize("trailer_id, profile, fails", [
    ((b"", b""), "2b", True),
    ((b"", b""), "1b", False),
    ((b"\x01", b"\x01"), "2b", False),
    (None, "1b", True),
])
def test_trailer_id(trailer_id, profile, fails):
    pdf = pdfa_pdf(int(profile[0]), "B", id=trailer_id)
    tag = "PDFA%sB-TRAILER-ID-001" % profile[0]
    assert (tag in rule_ids(pdf, profile)) == fails
    assert veltra.is_pdf_compliant_bytes(pdf, profile=profile) == (not fails)


def test_predefined_and_extension_rules_through_the_module():
    extra = ('<xmp:Rating xmlns:xmp="http://ns.adobe.com/xap/1.0/">3</xmp:Rating>')
    failures = veltra.validate_pdf_bytes(simple_pdf(metadata=xmp_packet(pdfa=(1, "B"), extra=extra))).failures
    messages = {f.rule_id: f.message for f in failures}
    assert messages["PDFA1B-XMP-PREDEFINED-PROPERTY-001"] == (
        "XMP uses undefined predefined-schema properties: {http://ns.adobe.com/xap/1.0/}Rating")
    assert messages["PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001"] == (
        "XMP predefined-schema properties use incompatible value shapes: {http://ns.adobe.com/xap/1.0/}Rating (undefined)")
    assert "PDFA2B-XMP-PREDEFINED-PROPERTY-001" not in {
        f.rule_id for f in veltra.validate_pdf_bytes(simple_pdf(metadata=xmp_packet(pdfa=(2, "B"), extra=extra))).failures}

    undeclared = '<q:x xmlns:q="http://example.com/q/">1</q:x>'
    ids = rule_ids(simple_pdf(metadata=xmp_packet(pdfa=(2, "B"), extra=undeclared)), "2b")
    assert {"PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001", "PDFA2B-XMP-PROPERTY-DEFINITION-001",
            "PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"} <= set(ids)


def manifest():
    path = REALWORLD / "MANIFEST.tsv"
    if not path.exists():
        return []
    with open(path, newline="") as f:
        return [(row["path"], row["declared_profile"]) for row in csv.DictReader(f, delimiter="\t")]


@pytest.mark.parametrize("path, claim", manifest(), ids=[p for p, _ in manifest()])
def test_realworld_files_take_their_declared_profile(path, claim):
    if claim == "none":
        with pytest.raises(veltra.ProfileError) as raised:
            veltra.is_pdf_compliant(str(REALWORLD / path))
        assert str(raised.value) == MISSING_MESSAGE
    elif "+" in claim:
        # A dual export: a report per claim, PDF/A first; compliant only under both.
        reports = veltra.validate_declared(str(REALWORLD / path))
        assert [report.profile.display_name for report in reports] == claim.split("+")
        assert veltra.is_pdf_compliant(str(REALWORLD / path)) == all(r.is_compliant for r in reports)
    else:
        report = veltra.validate_pdf(str(REALWORLD / path))
        assert str(report.profile) == claim
        # The producers' packets are sound: no identification or XMP schema rule fires.
        assert not [f.rule_id for f in report.failures if "-XMP-" in f.rule_id or "-ID-" in f.rule_id
                    and "NOTE-ID" not in f.rule_id]


def dual_claim_files():
    folder = REALWORLD / "libreoffice-pdfa2b-ua1"
    return sorted(folder.glob("*.pdf")) if folder.is_dir() else []


@pytest.mark.parametrize("target", dual_claim_files(), ids=lambda p: p.name)
def test_cli_reports_both_claims_each_as_its_own_run(target):
    done = subprocess.run([sys.executable, "-m", "veltra", str(target), "--format", "jsonl"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    records = [json.loads(line) for line in done.stdout.splitlines()]
    assert [record["profile"] for record in records] == ["2b", "ua1"], done.stderr
    alone = [veltra.validate_pdf(str(target), profile=profile) for profile in ("2b", "ua1")]
    assert records == [json.loads(report.to_json()) for report in alone]
    assert [report.to_json() for report in veltra.validate_declared(str(target))] == \
        [report.to_json() for report in alone]
    assert [str(report) for report in veltra.validate_declared_bytes(target.read_bytes())] == \
        [str(report) for report in alone]
    # The exit status is the worst record's.
    assert done.returncode == (0 if all(report.is_compliant for report in alone) else 1)
