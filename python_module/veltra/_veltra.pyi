# SPDX-License-Identifier: Apache-2.0
"""Type information for the extension module ``veltra._veltra``."""

import mmap
import os
from typing import ClassVar, Optional, Union, final

from typing_extensions import disjoint_base

from veltra._enums import FailureCategory, ValidationProfile

_Profile = Union[ValidationProfile, str, None]
_Path = Union[str, "os.PathLike[str]"]
# Any C-contiguous bytes-like object, read in place for the call.
_Data = Union[bytes, bytearray, memoryview, mmap.mmap]

class ValidationError(Exception):
    """Base class of the errors that end a run; never raised itself."""

class ParseError(ValidationError):
    """The input is not a PDF the reader can load."""

class SafetyLimitError(ValidationError):
    """The input exceeded one of the SafetyLimits."""

    # The SafetyLimits fields that stopped the run ("max_input_size"): raising one of
    # them gets past it. Empty for an error raised by hand.
    limit_names: tuple[str, ...]

class ProfileError(ValidationError):
    """No profile was given and the document declares none (and no fallback profile
    was given), or a malformed one."""

# A class with its own instance layout: it cannot share a subclass with another such base.
@disjoint_base
class SafetyLimits:
    DEFAULT_MAX_INPUT_SIZE: ClassVar[int]
    DEFAULT_MAX_DECODED_STREAM_SIZE: ClassVar[int]
    DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE: ClassVar[int]
    DEFAULT_MAX_FORM_INVOCATIONS: ClassVar[int]
    DEFAULT_MAX_OBJECT_COUNT: ClassVar[int]
    DEFAULT_MAX_REFERENCE_DEPTH: ClassVar[int]
    DEFAULT_MAX_XREF_REVISIONS: ClassVar[int]
    DEFAULT_MAX_TABLE_SPAN: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_ROWS: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_COLUMNS: ClassVar[int]
    DEFAULT_MAX_TABLE_GRID_CELLS: ClassVar[int]
    DEFAULT_MAX_UNICODE_CMAP_MAPPINGS: ClassVar[int]

    max_input_size: int
    max_decoded_stream_size: int
    max_total_decoded_content_size: int
    max_form_invocations: int
    max_object_count: int
    max_reference_depth: int
    max_xref_revisions: int
    max_table_span: int
    max_table_grid_rows: int
    max_table_grid_columns: int
    max_table_grid_cells: int
    max_unicode_cmap_mappings: int

    def __new__(
        cls,
        *,
        max_input_size: Optional[int] = None,
        max_decoded_stream_size: Optional[int] = None,
        max_total_decoded_content_size: Optional[int] = None,
        max_form_invocations: Optional[int] = None,
        max_object_count: Optional[int] = None,
        max_reference_depth: Optional[int] = None,
        max_xref_revisions: Optional[int] = None,
        max_table_span: Optional[int] = None,
        max_table_grid_rows: Optional[int] = None,
        max_table_grid_columns: Optional[int] = None,
        max_table_grid_cells: Optional[int] = None,
        max_unicode_cmap_mappings: Optional[int] = None,
    ) -> "SafetyLimits": ...
    @staticmethod
    def unlimited() -> "SafetyLimits":
        """Disable all configurable safety limits. Use only with trusted files."""

@final
class PdfObjectId:
    @property
    def object_number(self) -> int: ...
    @property
    def generation(self) -> int: ...
    def __eq__(self, value: object, /) -> bool: ...
    def __ne__(self, value: object, /) -> bool: ...
    def __lt__(self, value: PdfObjectId, /) -> bool: ...
    def __le__(self, value: PdfObjectId, /) -> bool: ...
    def __gt__(self, value: PdfObjectId, /) -> bool: ...
    def __ge__(self, value: PdfObjectId, /) -> bool: ...
    def __hash__(self) -> int: ...

@final
class FailureOccurrence:
    @property
    def message(self) -> str: ...
    @property
    def object_id(self) -> Optional[PdfObjectId]: ...
    @property
    def page(self) -> Optional[int]: ...
    @property
    def location(self) -> Optional[str]: ...
    @property
    def count(self) -> int: ...

@final
class ValidationFailure:
    @property
    def rule_id(self) -> str: ...
    @property
    def message(self) -> str: ...
    @property
    def object_id(self) -> Optional[PdfObjectId]: ...
    @property
    def category(self) -> FailureCategory: ...
    @property
    def occurrences(self) -> list[FailureOccurrence]: ...

@final
class ValidationCounts:
    @property
    def total(self) -> int: ...
    @property
    def passed(self) -> int: ...
    @property
    def failed(self) -> int: ...

@final
class ValidationCheckCounts:
    @property
    def failed(self) -> int: ...

@final
class PdfDocument:
    @property
    def version(self) -> str: ...
    @property
    def encrypted(self) -> bool: ...
    @property
    def page_count(self) -> int: ...
    @property
    def object_count(self) -> int: ...

@final
class ValidationReport:
    @property
    def source(self) -> Optional[str]: ...
    @property
    def profile(self) -> ValidationProfile: ...
    @property
    def is_compliant(self) -> bool: ...
    @property
    def rules(self) -> ValidationCounts: ...
    @property
    def checks(self) -> ValidationCheckCounts: ...
    @property
    def document(self) -> PdfDocument: ...
    @property
    def failures(self) -> list[ValidationFailure]: ...
    def to_json(self) -> str: ...

# Without ``profile``, a run takes the profiles the file declares in its XMP (pdfaid
# and pdfuaid): a file may claim PDF/A and PDF/UA both. ``fallback_profile`` is the
# profile for a file that declares none (without it, such a file raises ProfileError);
# a malformed claim raises ProfileError whatever the fallback.

def validate_pdf(
    path: _Path, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> ValidationReport:
    """The report under ``profile``; without one, under the declared profile (the PDF/A
    claim of a file that claims PDF/A and PDF/UA both: ``validate_declared`` gives a
    report per claim), else under ``fallback_profile``."""

def validate_pdf_bytes(
    data: _Data, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> ValidationReport:
    """``validate_pdf`` for a PDF in memory."""

def is_pdf_compliant(
    path: _Path, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> bool:
    """Compliant under ``profile``; without one, under every declared profile (both
    claims of a dual PDF/A and PDF/UA file), else under ``fallback_profile``."""

def is_pdf_compliant_bytes(
    data: _Data, *, profile: _Profile = None, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> bool:
    """``is_pdf_compliant`` for a PDF in memory."""

def validate_declared(
    path: _Path, *, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> list[ValidationReport]:
    """One report per declared profile, PDF/A before PDF/UA (a single one under
    ``fallback_profile`` for a file that declares none); each equals ``validate_pdf``
    under that profile. The file is read and loaded once."""

def validate_declared_bytes(
    data: _Data, *, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> list[ValidationReport]:
    """``validate_declared`` for a PDF in memory."""

def check_declared(
    path: _Path, *, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> list[tuple[ValidationProfile, bool]]:
    """(profile, compliant) per declared profile, in ``validate_declared``'s order."""

def check_declared_bytes(
    data: _Data, *, limits: Optional[SafetyLimits] = None, fallback_profile: _Profile = None
) -> list[tuple[ValidationProfile, bool]]:
    """``check_declared`` for a PDF in memory."""

# One row of the rule table: id, profiles that evaluate the rule, category, ISO clauses
# ("19005-1 6.1.2; 19005-2 6.1.2; ..."), description, message kind ("fixed", "findings",
# "composed" or "fixed or findings") and message (the fixed message, what a finding's
# message says, or the pattern).
_RuleRow = tuple[str, tuple[ValidationProfile, ...], FailureCategory, str, str, str, str]

def rule_table(*, profile: _Profile = None) -> tuple[_RuleRow, ...]:
    """Every rule, by stored id; with a profile, the rules it evaluates under the ids its
    reports give them."""

# One row of the profile table: profile, name ("PDF/A-2u"), family ("PDF/A"), part,
# level ("u"; None where there is none) and the part as messages name it ("PDF/A-2").
_ProfileRow = tuple[ValidationProfile, str, str, int, Optional[str], str]

def profile_table() -> tuple[_ProfileRow, ...]:
    """Every profile, in profile order."""

def parse_profile(profile: _Profile, /) -> Optional[ValidationProfile]:
    """The ValidationProfile a validation call takes `profile` for (None for None);
    ValueError naming the valid profiles for an unknown one."""
