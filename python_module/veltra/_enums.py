# SPDX-License-Identifier: Apache-2.0
"""The enumerations the extension module hands out and accepts.

The extension imports this module on every call that needs one of them, so it
must stay importable as ``veltra._enums``.
"""

from __future__ import annotations

import enum
import functools

__all__ = ["ValidationProfile", "FailureCategory"]


class ValidationProfile(enum.Enum):
    """A conformance profile; the value is its short name, e.g. ``"2b"``.

    ``ValidationProfile("ua1")`` looks a profile up by its short name. The
    validation functions also accept the usual spellings as plain text
    (``"PDF/A-2b"``, ``"pdfa2b"``, ``"ua1"``).
    """

    PDFA_1B = "1b"
    PDFA_1A = "1a"
    PDFA_2B = "2b"
    PDFA_2A = "2a"
    PDFA_2U = "2u"
    PDFA_3B = "3b"
    PDFA_3A = "3a"
    PDFA_3U = "3u"
    PDFUA_1 = "ua1"

    @property
    def display_name(self) -> str:
        """The profile as people write it: ``"PDF/A-2b"``, ``"PDF/UA-1"``."""
        return _profile_rows()[self][1]

    @property
    def part_name(self) -> str:
        """The part of its standard, as messages name it: ``"PDF/A-2"``, ``"PDF/UA-1"``."""
        return _profile_rows()[self][5]

    def __str__(self) -> str:
        return self.display_name


@functools.cache
def _profile_rows() -> dict:
    """The extension's profile table by profile: its names live there, in one place.
    Imported on first use, since the extension imports this module."""
    from veltra import _veltra

    return {row[0]: row for row in _veltra.profile_table()}


class FailureCategory(enum.Enum):
    """What a failed rule is about: ``METADATA`` for the XMP metadata (the
    packet, its schemas and its agreement with the Info dictionary), ``CONFORMANCE``
    for anything else. A failure's ``category``; the JSON report writes the value.
    """

    METADATA = "metadata"
    CONFORMANCE = "conformance"
