// Rules on the document as a whole that no inspector owns: encryption, the trailer ID,
// the catalog, the XMP schema and identification rules.
#pragma once

#include "error.hpp"
#include "model.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "syntax.hpp"

namespace veltra {

// ISO 19005-1, 6.1.3 (and its successors): PDF/A forbids encryption.
void validate_encryption(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);

// ISO 19005-1, 6.1.3 / ISO 19005-2, 6.1.3: the applicable trailer carries /ID; for
// PDF/A-1 linearised files the first-page and last trailer IDs agree.
void validate_trailer_id(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile,
                         ValidationFailures& failures);

// ISO 32000-1, 7.7.2: the trailer's /Root must be the document catalog.
void validate_catalog(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);

// The predefined-schema and extension-schema rules of the XMP packet (ISO 19005-1,
// 6.7.8 and 6.7.9; ISO 19005-2, 6.6.2.3), in their order.
void validate_xmp_schemas(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures);
// The two predefined-schema rules alone, and the extension-schema rules alone.
void validate_predefined_xmp_schemas(const PdfDocument& document, ValidationFailures& failures);
void validate_extension_xmp_schemas(const PdfDocument& document, ValidationProfile profile,
                                    ValidationFailures& failures);

// ISO 19005-1, 6.7.11: the PDF/A identification schema, its prefixes, part and
// conformance for the profile checked.
void validate_pdfa_identification(const PdfDocument& document, ValidationProfile profile,
                                  ValidationFailures& failures);

// The declared part and conformance alone (nothing without an identification schema).
void validate_pdfa_identification_values(const PdfDocument& document, ValidationProfile profile,
                                         ValidationFailures& failures);

// The pdfuaid:part declaration alone.
void validate_pdfua_part(const PdfDocument& document, ValidationFailures& failures);

// ISO 14289-1, 5: the PDF/UA identification schema, its part and prefixes.
void validate_pdfua_identification(const PdfDocument& document, ValidationFailures& failures);

// ISO 14289-1, 7.16: an encrypted PDF/UA document must let assistive technology
// extract content, that is /P bit 10.
void validate_pdfua_encryption(const PdfDocument& document, ValidationFailures& failures);

}  // namespace veltra
