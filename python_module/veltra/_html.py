# SPDX-License-Identifier: Apache-2.0
"""The HTML report of a batch: one self-contained page built from the JSON records.

The page holds a summary (verdicts, profiles, error kinds, the run's limits and the
tool's version), a bar chart of the most frequent failing rules as inline SVG, a
sortable table of the failing rules, and one collapsible section per file, with
filters on verdict, profile and rule. Every text that comes from a document or a
file name goes through ``html.escape``; the page's security policy (see
``_html_page``) is a second wall behind that.
"""

from __future__ import annotations

import html
import re
from collections import Counter
from dataclasses import dataclass, field
from typing import Iterable, Mapping, Optional

from veltra import _records, _rules
from veltra._enums import ValidationProfile
from veltra._html_page import CONTENT_SECURITY_POLICY, PAGE, SCRIPT, STYLE
from veltra._settings import UNLIMITED
from veltra._veltra import SafetyLimits

CHART_RULES = 10  # bars in the chart
_CATEGORY_ORDER = ("metadata", "conformance")
_NOT_ITEMISED = '<p class="note">This run only answered compliant or not (--compliance-only): no rules to show.</p>'


def _e(value) -> str:
    return html.escape(str(value), quote=True)


def _slug(verdict: str) -> str:
    return verdict.replace(" ", "-")


def _profile_name(profile: Optional[str]) -> str:
    if not profile:
        return "\u2014"
    try:
        return ValidationProfile(profile).display_name
    except ValueError:
        return profile


def _plural(number: int, word: str) -> str:
    return f"{number} {word}" if number == 1 else f"{number} {word}s"


# ---- the batch in numbers ----------------------------------------------------------

@dataclass
class _Rule:
    rule: str
    category: str = ""
    files: int = 0
    failures: int = 0
    messages: set = field(default_factory=set)


@dataclass
class _Batch:
    records: list
    verdicts: Counter = field(default_factory=Counter)
    error_kinds: Counter = field(default_factory=Counter)
    profiles: dict = field(default_factory=dict)  # profile -> Counter of verdicts
    rules: dict = field(default_factory=dict)  # rule id -> _Rule

    @classmethod
    def of(cls, records: list) -> "_Batch":
        batch = cls(records)
        for record in records:
            verdict = _records.verdict(record)
            batch.verdicts[verdict] += 1
            batch.profiles.setdefault(record.get("profile") or "", Counter())[verdict] += 1
            if verdict == _records.ERROR:
                batch.error_kinds[_records.error_kind(record)] += 1
            for rule_id in _records.failed_rules(record):
                batch.rules.setdefault(rule_id, _Rule(rule_id)).files += 1
            for failure in record.get("failures") or ():
                rule = batch.rules[failure["rule"]]
                rule.failures += occurrence_count(failure)
                rule.category = failure.get("category") or rule.category
                rule.messages.add(failure.get("message") or "")
        return batch

    def ranked_rules(self) -> list:
        """Most files first, then most failures, then by id."""
        return sorted(self.rules.values(), key=lambda r: (-r.files, -r.failures, r.rule))


def occurrences(failure: dict) -> list:
    """The failed checks of a failure; a record without them (from an older version)
    counts the failure itself as its one occurrence."""
    listed = failure.get("occurrences")
    if listed:
        return list(listed)
    return [{"message": failure.get("message"), "object_id": failure.get("object_id"), "page": None,
             "location": None, "count": 1}]


def occurrence_count(failure: dict) -> int:
    """The failed checks a failure stands for: its occurrences, repeats included."""
    return sum(max(1, int(o.get("count") or 1)) for o in occurrences(failure))


_NUMBER = re.compile(r"\d+")
_QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"')


def message_pattern(messages: Iterable[str]) -> str:
    """One line for the messages of a rule across files: the message itself when they
    agree; else with object numbers and quoted texts replaced by N and "…"; else their
    common leading words and an ellipsis."""
    distinct = sorted(set(messages))
    if len(distinct) <= 1:
        return distinct[0] if distinct else ""
    shapes = sorted({_QUOTED.sub('"\u2026"', _NUMBER.sub("N", m)) for m in distinct})
    if len(shapes) == 1:
        return shapes[0]
    first, last = shapes[0].split(" "), shapes[-1].split(" ")  # sorted: their prefix is everyone's
    common = []
    for a, b in zip(first, last):
        if a != b:
            break
        common.append(a)
    return " ".join(common + ["\u2026"])


# ---- the parts of the page ---------------------------------------------------------

def _table(caption: str, header: tuple, rows: list, table_id: str) -> str:
    heads = "".join(f'<th class="n">{_e(h)}</th>' if i else f"<th>{_e(h)}</th>" for i, h in enumerate(header))
    body = "".join("<tr>" + "".join(f'<td class="n">{_e(c)}</td>' if i else f"<td>{_e(c)}</td>"
                                    for i, c in enumerate(row)) + "</tr>" for row in rows)
    return (f'<table id="{table_id}"><caption>{_e(caption)}</caption>'
            f"<thead><tr>{heads}</tr></thead><tbody>{body}</tbody></table>")


def _limit_text(value: int) -> str:
    return "unlimited" if value >= UNLIMITED else f"{value:,}"


def _limits_part(limits: Mapping[str, int]) -> str:
    """The limits as a collapsed table, its summary telling whether they were the defaults."""
    changed = [name for name, value in limits.items()
               if value != getattr(SafetyLimits, "DEFAULT_" + name.upper(), value)]
    state = "the defaults" if not changed else f"{len(changed)} of {len(limits)} changed from the defaults"
    rows = [(name.replace("_", " "), _limit_text(value)) for name, value in limits.items()]
    return (f'<details id="run-limits"><summary>Safety limits of the run: {_e(state)}</summary>'
            + _table("Safety limits", ("Limit", "Value"), rows, "limits") + "</details>")


def _summary(batch: _Batch, limits: Optional[Mapping[str, int]], tool: str) -> str:
    cards = [("files", "count-files", len(batch.records), "Files"),
             ("ok", "count-compliant", batch.verdicts[_records.COMPLIANT], "Compliant"),
             ("bad", "count-not-compliant", batch.verdicts[_records.NOT_COMPLIANT], "Not compliant"),
             ("err", "count-errors", batch.verdicts[_records.ERROR], "Errors")]
    parts = ['<div class="cards">']
    parts += [f'<div class="card {kind}"><span class="num" id="{ident}">{number}</span>{label}</div>'
              for kind, ident, number, label in cards]
    parts.append(f'</div><p class="note" id="tool">Validated with {_e(tool)}.</p><div class="tables">')
    profiles = sorted(batch.profiles.items(), key=lambda item: item[0] or "~")  # no profile last
    profile_rows = [(_profile_name(p), sum(c.values()), c[_records.COMPLIANT], c[_records.NOT_COMPLIANT],
                     c[_records.ERROR]) for p, c in profiles]
    parts.append(_table("By profile", ("Profile", "Files", "Compliant", "Not compliant", "Errors"),
                        profile_rows, "by-profile"))
    if batch.error_kinds:
        parts.append(_table("Errors by kind", ("Error", "Files"),
                            sorted(batch.error_kinds.items(), key=lambda item: (-item[1], item[0])),
                            "by-error"))
    parts.append("</div>")
    if limits:
        parts.append(_limits_part(limits))
    return "\n".join(parts)


def _chart(rules: list) -> str:
    """Horizontal bars, one per rule, length by the number of files failing it."""
    if not rules:
        return '<p class="note">No rule fails.</p>'
    top = rules[:CHART_RULES]
    label_width, bar_width, row_height = 300, 380, 24
    width, height = label_width + bar_width + 60, row_height * len(top) + 8
    most = max(rule.files for rule in top) or 1
    scale = ("Every rule shown fails in one file, so the bars are of equal length."
             if most == 1 else f"Bars are scaled to the largest count, {_plural(most, 'file')}.")
    rows = []
    for i, rule in enumerate(top):
        y = 4 + i * row_height
        length = max(2, round(bar_width * rule.files / most))
        rows.append(
            f'<g><title>{_e(rule.rule)}: {_plural(rule.files, "file")}</title>'
            f'<text x="{label_width - 8}" y="{y + 16}" text-anchor="end">{_e(rule.rule)}</text>'
            f'<rect x="{label_width}" y="{y + 3}" width="{length}" height="{row_height - 6}" rx="2"/>'
            f'<text x="{label_width + length + 6}" y="{y + 16}">{rule.files}</text></g>')
    return (f'<svg class="chart" width="{width}" height="{height}" viewBox="0 0 {width} {height}" '
            f'role="img" aria-label="Number of files failing each of the {len(top)} most frequent rules">'
            + "".join(rows) + "</svg>"
            f'<p class="note" id="chart-note">Files failing each rule; the {len(top)} most frequent of '
            f"{len(rules)}. {scale}</p>")


def _requirement(rule_id: str) -> str:
    """What the rule requires and the ISO clause it checks for the part of the reports
    that name it; empty for an id the rule table does not know."""
    explained = _rules.explain(rule_id)
    if explained is None:
        return ""
    rule = explained.rule
    clauses = _rules.clauses_for(rule, explained.reported[0][1]) if explained.reported else rule.clauses
    clause_text = "; ".join("ISO " + entry for entry in clauses.split("; ") if entry)
    return f'{_e(rule.description)}<br><span class="clause">{_e(clause_text)}</span>'


def _rule_table(rules: list) -> str:
    if not rules:
        return '<p class="note">No rule fails in these files.</p>'
    head = ('<thead><tr><th><button type="button">Rule</button></th>'
            '<th><button type="button">Category</button></th>'
            '<th><button type="button">Message</button></th>'
            '<th class="n" aria-sort="descending"><button type="button">Files</button></th>'
            '<th class="n"><button type="button">Failures</button></th>'
            '<th>Requirement</th></tr></thead>')
    rows = [f'<tr data-rule="{_e(r.rule)}"><td><a class="rule-link rule-id" href="#files" '
            f'data-rule="{_e(r.rule)}">{_e(r.rule)}</a></td><td>{_e(r.category)}</td>'
            f'<td>{_e(message_pattern(r.messages))}</td><td class="n">{r.files}</td>'
            f'<td class="n">{r.failures}</td><td class="requirement">{_requirement(r.rule)}</td></tr>'
            for r in rules]
    return (f'<table id="rule-table">{head}<tbody>' + "".join(rows) + "</tbody></table>"
            '<p class="note">Select a rule to list the files that fail it. Failures count the '
            "rule's occurrences in the reports: every failed check, in every file.</p>")


def _select(ident: str, label: str, options: list) -> str:
    items = "".join(f'<option value="{_e(value)}">{_e(text)}</option>' for value, text in options)
    return f'<label>{_e(label)} <select id="{ident}"><option value="">all</option>{items}</select></label>'


def _filters(batch: _Batch, rules: list) -> str:
    verdicts = [(_slug(v), v) for v in _records.VERDICTS if batch.verdicts[v]]
    profiles = [(p, _profile_name(p)) for p in sorted(batch.profiles) if p]
    return "\n".join([
        _select("filter-verdict", "Verdict", verdicts),
        _select("filter-profile", "Profile", profiles),
        _select("filter-rule", "Rule", [(r.rule, f"{r.rule} ({r.files})") for r in rules]),
        '<label>Order <select id="file-order"><option value="">as validated</option>'
        '<option value="failed">most failed rules first</option>'
        '<option value="name">by name</option></select></label>',
    ])


def _object_text(object_id) -> str:
    if not object_id:
        return ""
    return f'{object_id.get("object_number")} {object_id.get("generation")}'


def _failure_table(failures: list) -> str:
    """One table per file, one body per category: a heading row, then its failures.
    Few bytes per row, since a batch may hold thousands of files."""
    groups: dict = {}
    for failure in failures:
        groups.setdefault(failure.get("category") or "other", []).append(failure)
    order = [c for c in _CATEGORY_ORDER if c in groups] + sorted(set(groups) - set(_CATEGORY_ORDER))
    bodies = []
    for category in order:
        rows = "".join(f'<tr><td>{_e(f["rule"])}</td><td>{_e(f.get("message") or "")}</td>'
                       f'<td>{_e(_object_text(f.get("object_id")))}</td></tr>' for f in groups[category])
        bodies.append(f'<tbody data-category="{_e(category)}"><tr><th colspan="3">{_e(category.capitalize())}'
                      f"</th></tr>{rows}</tbody>")
    if not bodies:
        return ""
    return ('<table class="failures"><thead><tr><th>Rule</th><th>Message</th><th>Object</th></tr></thead>'
            + "".join(bodies) + "</table>")


def _place_text(occurrence: dict) -> str:
    """The object, content path or structure type, and repeats of an occurrence."""
    parts = []
    if occurrence.get("object_id"):
        parts.append("object " + _object_text(occurrence["object_id"]))
    location = _records.shown_location(occurrence)
    if location:
        parts.append(location)
    repeats = int(occurrence.get("count") or 1)
    if repeats > 1:
        parts.append(f"{repeats} times")
    return ", ".join(parts)


def _occurrence_list(failures: list) -> str:
    """Every occurrence of the file's failures, grouped by page (pages in order, then
    those without one), inside a collapsed block: a batch may hold thousands."""
    pages: dict = {}
    total = 0
    for failure in failures:
        for occurrence in occurrences(failure):
            page = occurrence.get("page")
            pages.setdefault(page if isinstance(page, int) else None, []).append((failure["rule"], occurrence))
            total += 1
    if not total:
        return ""
    order = sorted(p for p in pages if p is not None) + ([None] if None in pages else [])
    groups = []
    for page in order:
        heading = f"Page {page}" if page is not None else "No page"
        rows = "".join(f'<tr><td>{_e(rule)}</td><td>{_e(o.get("message") or "")}</td>'
                       f"<td>{_e(_place_text(o))}</td></tr>" for rule, o in pages[page])
        groups.append(f'<tbody data-page="{page if page is not None else ""}"><tr><th colspan="3">'
                      f"{_e(heading)}</th></tr>{rows}</tbody>")
    on_pages = len(order) - (1 if None in pages else 0)
    summary = f"Where: {_plural(total, 'occurrence')}" + (f" on {_plural(on_pages, 'page')}" if on_pages else "")
    return (f'<details class="places"><summary>{_e(summary)}</summary><table class="occurrences"><thead><tr>'
            "<th>Rule</th><th>Message</th><th>Place</th></tr></thead>" + "".join(groups) + "</table></details>")


def _facts(record: dict) -> str:
    facts = [("Profile", _profile_name(record.get("profile")))]
    document = record.get("document")
    if document:
        facts += [("PDF version", document.get("version")), ("Pages", document.get("pages")),
                  ("Objects", document.get("objects"))]
        if document.get("encrypted"):
            facts.append(("Encrypted", "yes"))
    rules, checks = record.get("rules"), record.get("checks")
    if rules:
        facts.append(("Rules", f'{rules.get("passed")} passed, {rules.get("failed")} failed, '
                               f'{rules.get("total")} total'))
    if checks:
        facts.append(("Failed checks", checks.get("failed")))
    items = "".join(f'<dt>{_e(name)}</dt><dd>{_e(value)}</dd>' for name, value in facts)
    return f'<dl class="facts">{items}</dl>'


def _file_section(index: int, record: dict) -> str:
    verdict = _records.verdict(record)
    rules = _records.failed_rules(record)
    failed = len(rules)
    if verdict == _records.ERROR:
        error = record["error"]
        detail = (f'<p class="error-text"><span class="error-kind">{_e(_records.error_kind(record))}</span> '
                  f'({_e(error.get("kind"))}): <span class="error-message">{_e(error.get("message"))}</span></p>')
        note = _records.error_kind(record)
    else:
        failures = record.get("failures") or []
        detail = _facts(record) + _failure_table(failures) + _occurrence_list(failures)
        note = f'{_plural(failed, "rule")} failed' if "failures" in record else ""
    profile = record.get("profile") or ""
    return (f'<details class="file" id="file-{index}" data-index="{index}" data-verdict="{_slug(verdict)}" '
            f'data-profile="{_e(profile)}" data-rules=" {_e(" ".join(rules))} " data-failed="{failed}">'
            f'<summary><span class="badge {_slug(verdict)}">{verdict}</span> '
            f'<span class="file-name">{_e(record.get("file") or "")}</span> '
            f'<span class="profile">{_e(_profile_name(profile) if profile else "")}</span> '
            f'<span class="failed">{_e(note)}</span></summary><div>{detail}</div></details>')


def render(records: Iterable[dict], *, limits: Optional[Mapping[str, int]] = None,
           version: Optional[str] = None) -> str:
    """The page for the records, in their order. ``limits`` maps each SafetyLimits field
    to its value in the run."""
    records = list(records)
    batch = _Batch.of(records)
    rules = batch.ranked_rules()
    itemised = not records or any("failures" in record for record in records)
    counts = (f"{batch.verdicts[_records.COMPLIANT]} compliant, "
              f"{batch.verdicts[_records.NOT_COMPLIANT]} not compliant, "
              f"{_plural(batch.verdicts[_records.ERROR], 'error')}")
    tool = f"veltra {version}" if version else "veltra"
    return PAGE.substitute(
        policy=_e(CONTENT_SECURITY_POLICY),
        title="Veltra validation report",
        style=STYLE,
        script=SCRIPT,
        meta=_e(f"{_plural(len(records), 'file')}: {counts}."),
        summary=_summary(batch, limits, tool),
        chart=_chart(rules) if itemised else _NOT_ITEMISED,
        rules=_rule_table(rules) if itemised else _NOT_ITEMISED,
        filters=_filters(batch, rules),
        files="\n".join(_file_section(i, record) for i, record in enumerate(records)),
    )
