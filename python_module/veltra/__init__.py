"""Veltra: PDF/A and PDF/UA conformance validation.

    import veltra

    report = veltra.validate_pdf("invoice.pdf", profile="2b")
    print(report)                  # the text form
    data = report.to_json()        # compact JSON
    ok = veltra.is_pdf_compliant("invoice.pdf", profile=veltra.ValidationProfile.PDFA_2B)

Errors of a run raise a subclass of ``ValidationError`` (``ParseError``,
``SafetyLimitError``, ``ProfileError``), or ``FileNotFoundError`` / ``OSError``
when the file cannot be read. Failures of the document are never exceptions:
they are the report's ``failures``.
"""

from veltra._enums import FailureCategory, ValidationProfile
from veltra._veltra import (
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
    is_pdf_compliant,
    is_pdf_compliant_bytes,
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
    "ValidationCounts",
    "ValidationCheckCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
    "ValidationProfile",
    "FailureCategory",
]

__version__ = "0.1.0"
