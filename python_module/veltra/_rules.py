# SPDX-License-Identifier: Apache-2.0
"""The rule table of the extension, as named rows: what each rule requires, which
profiles evaluate it, the ISO clauses it checks and how its message is made.

Ids come in two spellings: the stored id (``PDFA1B-...``, ``PDFA1A-...``,
``PDFUA1-...``) and the id a report gives it, which a PDF/A-2 or PDF/A-3 report
re-prefixes with its profile (``PDFA2B-...``, ``PDFA3U-...``).
"""

from __future__ import annotations

import functools
from typing import NamedTuple, Optional, Union

from veltra import _veltra
from veltra._enums import FailureCategory, ValidationProfile


class Rule(NamedTuple):
    id: str  # stored, or as a profile's reports give it (see rules())
    profiles: tuple[ValidationProfile, ...]
    category: FailureCategory
    clauses: str  # "19005-1 6.1.2; 19005-2 6.1.2; ...", one entry per part
    description: str
    message_kind: str  # "fixed", "findings", "composed" or "fixed or findings"
    message: str


def rules(profile: Union[ValidationProfile, str, None] = None) -> tuple[Rule, ...]:
    """Every rule under its stored id, or the rules `profile` evaluates under the ids
    its reports give them. An unknown profile raises ValueError."""
    if profile is None:
        return _stored()
    return tuple(Rule(*row) for row in _veltra.rule_table(profile=profile))


@functools.cache
def _stored() -> tuple[Rule, ...]:
    return tuple(Rule(*row) for row in _veltra.rule_table())


@functools.cache
def _reported() -> dict[str, list[tuple[Rule, str, ValidationProfile]]]:
    """Upper-cased id -> (stored rule, id as reported, profile) for every id a report
    can give. A profile's rows come in the order of the stored rows it evaluates."""
    index: dict[str, list[tuple[Rule, str, ValidationProfile]]] = {}
    for profile in ValidationProfile:
        evaluated = [rule for rule in _stored() if profile in rule.profiles]
        for stored, reported in zip(evaluated, rules(profile), strict=True):
            index.setdefault(reported.id.upper(), []).append((stored, reported.id, profile))
    return index


def _standard(profile: ValidationProfile) -> str:
    return "14289-1" if profile is ValidationProfile.PDFUA_1 else f"19005-{profile.value[0]}"


def clauses_for(rule: Rule, profile: ValidationProfile) -> str:
    """The entries of rule.clauses for the part of `profile`: "19005-2 6.1.2"."""
    return "; ".join(entry for entry in rule.clauses.split("; ") if entry.startswith(_standard(profile) + " "))


class Explained(NamedTuple):
    rule: Rule  # under its stored id
    reported: tuple[tuple[str, ValidationProfile], ...]  # the id as reports give it, per profile


def explain(rule_id: str) -> Optional[Explained]:
    """The rule behind a stored or reported id (in any letter case), or None."""
    wanted = rule_id.strip().upper()
    matches = _reported().get(wanted, [])
    if matches:
        rule = matches[0][0]
        return Explained(rule, tuple((reported, profile) for stored, reported, profile in matches
                                     if stored == rule))
    for rule in _stored():
        if rule.id.upper() == wanted:
            return Explained(rule, ())
    return None
