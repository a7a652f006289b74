# SPDX-License-Identifier: Apache-2.0
"""The JUnit XML form of a batch, for CI servers (GitLab, Jenkins, ...): one test case
per file and profile.

- ``testsuites`` holds one ``testsuite`` named ``veltra``; both carry the counts
  ``tests`` (test cases), ``failures`` (test cases that failed) and ``errors`` (files
  that could not be validated).
- ``testcase``: ``classname`` is the profile as people write it (``PDF/A-2b``; for a
  file whose run ended before a profile was settled, the profile asked for, else
  ``no profile``), ``name`` the file as the batch names it.
- a failed file has one ``failure`` per failed rule, in report order: ``type`` is the
  rule id, ``message`` its first message, and the text lists each occurrence the
  report gives, one a line (rule id, message, then object, page, content path or
  structure type and repeats where known). A compliance-only verdict has one
  ``failure`` of type ``not compliant``.
- a file that could not be validated has one ``error``: ``type`` is the exception's
  class name (``ParseError``, ``FileNotFoundError``, ...), ``message`` its message.
"""

from __future__ import annotations

import re
import xml.etree.ElementTree as ET
from typing import Optional, TextIO

from veltra import _records
from veltra._enums import ValidationProfile

SUITE_NAME = "veltra"
NO_PROFILE = "no profile"
NOT_COMPLIANT = "not compliant"

# What XML 1.0 cannot carry, even as a character reference: C0 controls other than
# tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF. Messages
# quote text from the file, which may hold any of them.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def _xml_text(text: str) -> str:
    return _NOT_XML.sub("\ufffd", text)


def _profile_name(short_name: Optional[str]) -> str:
    if not short_name:
        return NO_PROFILE
    try:
        return ValidationProfile(short_name).display_name
    except ValueError:  # a record from another version of the package
        return short_name


def _occurrence(rule: str, occurrence: dict) -> str:
    """One line of a failure's text: rule id, message, and where it was found."""
    where = []
    object_id = occurrence.get("object_id")
    if isinstance(object_id, dict):
        where.append(f"object {object_id.get('object_number')} {object_id.get('generation')}")
    if occurrence.get("page") is not None:
        where.append(f"page {occurrence['page']}")
    message = str(occurrence.get("message") or "")
    location = _records.shown_location(occurrence)
    if location:
        where.append(location)
    if int(occurrence.get("count") or 1) > 1:
        where.append(f"{occurrence['count']} times")
    return f"{rule}: {message}" + (f" ({', '.join(where)})" if where else "")


def _occurrences(failure: dict) -> list:
    """A failure's occurrences; a record without them (another version) is its own one."""
    return list(failure.get("occurrences") or [failure])


def case_element(record: dict, asked_profile: Optional[str] = None) -> ET.Element:
    """The test case of one record; ``asked_profile`` (a short name) names the profile
    of an error record, which names none."""
    case = ET.Element("testcase", {
        "classname": _xml_text(_profile_name(record.get("profile") or asked_profile)),
        "name": _xml_text(str(record.get("file") or "")),
    })
    error = record.get("error")
    if error is not None:
        message = _xml_text(str(error.get("message") or ""))
        node = ET.SubElement(case, "error", {"message": message, "type": _xml_text(str(error.get("rule") or ""))})
        node.text = message
        return case
    if record.get("compliant"):
        return case
    by_rule: dict[str, list] = {}
    for failure in record.get("failures") or ():
        by_rule.setdefault(str(failure.get("rule")), []).append(failure)
    if not by_rule:  # a compliance-only verdict, or a report that lists no failure
        ET.SubElement(case, "failure", {"message": NOT_COMPLIANT, "type": NOT_COMPLIANT})
    for rule, failures in by_rule.items():
        node = ET.SubElement(case, "failure", {"message": _xml_text(str(failures[0].get("message") or "")),
                                               "type": _xml_text(rule)})
        node.text = _xml_text("\n".join(_occurrence(rule, occurrence)
                                        for failure in failures for occurrence in _occurrences(failure)))
    return case


def document(cases: list) -> str:
    """The whole XML document of the test cases."""
    counts = {
        "tests": str(len(cases)),
        "failures": str(sum(case.find("failure") is not None for case in cases)),
        "errors": str(sum(case.find("error") is not None for case in cases)),
    }
    root = ET.Element("testsuites", {"name": SUITE_NAME, **counts})
    suite = ET.SubElement(root, "testsuite", {"name": SUITE_NAME, **counts, "skipped": "0"})
    suite.extend(cases)
    ET.indent(root)
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="unicode") + "\n"


class JunitWriter:
    """Collects the test cases as records come; the document needs the counts first,
    so it is written at the end."""

    def __init__(self, stream: TextIO, asked_profile: Optional[str] = None):
        self.stream, self.asked_profile = stream, asked_profile
        self.cases: list = []

    def add(self, record: dict) -> None:
        self.cases.append(case_element(record, self.asked_profile))

    def end(self) -> None:
        self.stream.write(document(self.cases))
