# SPDX-License-Identifier: Apache-2.0
"""Veltra: PDF/A and PDF/UA conformance validation.

    import veltra

    report = veltra.validate_pdf("invoice.pdf", profile="2b")
    print(report)                  # the text form
    data = report.to_json()        # compact JSON
    ok = veltra.is_pdf_compliant("invoice.pdf", profile=veltra.ValidationProfile.PDFA_2B)
    for report in veltra.validate_declared("letter.pdf", fallback_profile="2b"):
        ...                        # one report per profile the file declares

Without ``profile`` the file's declared profiles are used: a file may claim PDF/A and
PDF/UA both. ``validate_pdf`` then reports under the PDF/A claim, ``validate_declared``
under each claim, and ``is_pdf_compliant`` is true only when every claim is met. A
file that declares nothing raises ``ProfileError`` unless ``fallback_profile`` names
the profile to use for it.

Errors of a run raise a subclass of ``ValidationError`` (``ParseError``,
``SafetyLimitError``, ``ProfileError``), or the ``OSError`` that ``open()`` would
raise (``FileNotFoundError``, ...; with ``filename``) when the file cannot be read. Failures of the document are never exceptions:
they are the report's ``failures``.
"""

from typing import TYPE_CHECKING

from veltra._enums import FailureCategory, ValidationProfile
from veltra._veltra import (
    FailureOccurrence,
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationReport,
    check_declared,
    check_declared_bytes,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_declared,
    validate_declared_bytes,
    validate_pdf,
    validate_pdf_bytes,
)

__all__ = [
    "ValidationError",
    "ParseError",
    "SafetyLimitError",
    "ProfileError",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "FailureOccurrence",
    "ValidationCounts",
    "ValidationCheckCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
    "validate_declared",
    "validate_declared_bytes",
    "check_declared",
    "check_declared_bytes",
    "ValidationProfile",
    "FailureCategory",
]

# The version is pyproject.toml's, read from the installed package's metadata on first
# use (importlib.metadata takes longer to import than the rest of this package).
__version__: str

if not TYPE_CHECKING:  # a module __getattr__ would make every attribute typed as str

    def __getattr__(name: str) -> str:
        if name == "__version__":
            from importlib.metadata import version

            globals()["__version__"] = value = version("veltra")
            return value
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
