# SPDX-License-Identifier: Apache-2.0
"""Every file of ../shared/realworld under the profiles it declares: the rules that fail
must be exactly the reviewed true defects of tests/realworld-findings.tsv, so a new
false alarm or a lost finding on a real producer's file fails here. Files that declare
nothing are validated as PDF/A-2b and must end in a report, never a run error.
Skipped when ../shared is not beside the repository."""

import csv
import pathlib

import pytest

import veltra

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
REALWORLD = REPOSITORY.parent / "shared" / "realworld"
FINDINGS = REPOSITORY / "tests" / "realworld-findings.tsv"

pytestmark = pytest.mark.skipif(not (REALWORLD / "MANIFEST.tsv").is_file(),
                                reason="../shared/realworld is not here")


def declared_profiles(text):
    """'PDF/A-2b+PDF/UA-1' -> ['2b', 'ua1']; 'none' -> []."""
    profiles = []
    for claim in text.split("+"):
        claim = claim.strip()
        if claim.startswith("PDF/A-"):
            profiles.append(claim[len("PDF/A-"):].lower())
        elif claim == "PDF/UA-1":
            profiles.append("ua1")
    return profiles


def cases():
    if not (REALWORLD / "MANIFEST.tsv").is_file():
        return []
    with open(REALWORLD / "MANIFEST.tsv", newline="") as manifest:
        rows = list(csv.DictReader(manifest, delimiter="\t"))
    return [(row["path"], profile, True) for row in rows for profile in declared_profiles(row["declared_profile"])] + \
           [(row["path"], "2b", False) for row in rows if not declared_profiles(row["declared_profile"])]


def reviewed_findings():
    """(path, profile) -> {rule id without its profile prefix}."""
    findings = {}
    with open(FINDINGS, newline="") as table:
        for row in csv.DictReader((line for line in table if not line.startswith("#")), delimiter="\t"):
            assert row["why"].strip(), f"{row['path']} {row['rule']}: say why the finding is true"
            findings.setdefault((row["path"], row["profile"]), set()).add(row["rule"])
    return findings


def test_every_reviewed_finding_names_a_declared_file_and_profile():
    declared = {(path, profile) for path, profile, claims in cases() if claims}
    assert set(reviewed_findings()) <= declared


@pytest.mark.parametrize("path, profile, claims", cases(), ids=lambda value: str(value))
def test_real_file_reports_its_reviewed_defects(path, profile, claims):
    report = veltra.validate_pdf(REALWORLD / path, profile=profile)  # a run error fails the test
    assert report.to_json()
    if not claims:
        return
    found = {failure.rule_id.split("-", 1)[1] for failure in report.failures}
    assert found == reviewed_findings().get((path, profile), set())
