// SPDX-License-Identifier: Apache-2.0
// The document-level rules: encryption, the trailer ID, the catalog, the XMP schemas and
// the PDF/A and PDF/UA identification, reported for a run's profile from the
// document-level summary.
#pragma once

#include <span>

#include "document/catalog.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// ISO 19005-1, 6.1.3 (and its successors): PDF/A forbids encryption.
void validate_encryption(const DocumentLevelSummary& summary, ValidationProfile profile,
                         ValidationFailures& failures);

// ISO 19005-1, 6.1.3 / ISO 19005-2, 6.1.3: the applicable trailer carries /ID; for
// PDF/A-1 linearised files the first-page and last trailer IDs agree.
void validate_trailer_id(const DocumentLevelSummary& summary, ValidationProfile profile,
                         ValidationFailures& failures);

// ISO 32000-1, 7.7.2: the trailer's /Root must be the document catalog.
void validate_catalog(const DocumentLevelSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// The predefined-schema and extension-schema rules of the XMP packet (ISO 19005-1,
// 6.7.8 and 6.7.9; ISO 19005-2, 6.6.2.3), in their order.
void validate_xmp_schemas(const DocumentLevelSummary& summary, ValidationProfile profile,
                          ValidationFailures& failures);
// The extension-schema rules alone.
void validate_extension_xmp_schemas(const DocumentLevelSummary& summary, ValidationProfile profile,
                                    ValidationFailures& failures);

// ISO 19005-1, 6.7.11: the PDF/A identification schema, its prefixes, part and
// conformance for the profile checked.
void validate_pdfa_identification(const DocumentLevelSummary& summary, ValidationProfile profile,
                                  ValidationFailures& failures);

// ISO 14289-1, 5: the PDF/UA identification schema, its part and prefixes.
void validate_pdfua_identification(const DocumentLevelSummary& summary, ValidationFailures& failures);
// The pdfuaid:part declaration alone.
void validate_pdfua_part(const DocumentLevelSummary& summary, ValidationFailures& failures);

// ISO 14289-1, 7.16: an encrypted PDF/UA document must let assistive technology
// extract content, that is /P bit 10.
void validate_pdfua_encryption(const DocumentLevelSummary& summary, ValidationFailures& failures);

// The links behind the functions above, for the checks that every rule is linked.
std::span<const RuleLink<DocumentLevelSummary>> catalog_rule_links();

}  // namespace veltra
