// Rules on the document as a whole that no inspector owns: encryption and the catalog.
#pragma once

#include "error.hpp"
#include "model.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"

namespace veltra {

// ISO 19005-1, 6.1.3 (and its successors): PDF/A forbids encryption.
void validate_encryption(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);

// ISO 32000-1, 7.7.2: the trailer's /Root must be the document catalog.
void validate_catalog(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);

// ISO 14289-1, 7.16: an encrypted PDF/UA document must let assistive technology
// extract content, that is /P bit 10.
void validate_pdfua_encryption(const PdfDocument& document, ValidationFailures& failures);

// The profile the document declares in its XMP identification schemas, for runs
// given no profile. A missing or contradictory declaration is an error of the run.
Result<ValidationProfile> declared_profile(const PdfDocument& document);

}  // namespace veltra
