# SPDX-License-Identifier: Apache-2.0
"""The fuzz seeds written for rules that no other seed and no outside file breaks
(fuzz/make_seeds.py) do break them, under the profile the fuzz targets pick from an
input's length, so the fuzzers start next to those rules."""

import pathlib
import sys

import veltra

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "fuzz"))
from make_seeds import FUZZ_PROFILE_SLOTS, PDF_DIR as SEEDS  # noqa: E402


def without_profile_prefix(rule_id):
    # A report names a shared rule after the profile it ran (PDFA2B-...), the seed after its table id.
    return rule_id.split("-", 1)[1]


def test_each_rule_seed_breaks_its_rule_under_the_profile_its_length_picks():
    seeds = sorted(SEEDS.glob("rule-*.pdf"))
    assert seeds
    missed = {}
    for path in seeds:
        data = path.read_bytes()
        slot = len(data) % 10
        assert slot < len(FUZZ_PROFILE_SLOTS), path.name
        report = veltra.validate_pdf_bytes(data, profile=veltra.ValidationProfile(FUZZ_PROFILE_SLOTS[slot]))
        broken = {without_profile_prefix(failure.rule_id) for failure in report.failures}
        if without_profile_prefix(path.stem.removeprefix("rule-")) not in broken:
            missed[path.name] = sorted(broken)
    assert not missed
