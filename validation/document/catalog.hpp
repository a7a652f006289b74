// SPDX-License-Identifier: Apache-2.0
// Facts of the document as a whole that no inspector owns: the header, encryption, the
// trailer ID, the catalog, its metadata stream and XMP packet, and the output intents,
// gathered for the rule layer.
#pragma once

#include <optional>

#include "core/error.hpp"
#include "colour/icc_based.hpp"
#include "model/model.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "syntax/syntax.hpp"

namespace veltra {

// Each fact holds when the document fails the check it names. A view: `document` must
// outlive the summary.
struct DocumentLevelSummary {
    // ISO 19005-1, 6.1.2 / ISO 19005-2, 6.1.2: the header.
    bool invalid_header = false;          // not %PDF-n.m at byte 0, its line ending at byte 8
    bool invalid_header_pdfa2 = false;    // not so with %PDF-1.0 to %PDF-1.7 (also ISO 14289-1, 6.1)
    bool missing_binary_comment = false;  // no comment of four bytes above 127 on the next line
    bool post_eof_data = false;           // more than one EOL after the last %%EOF
    // ISO 19005-1, 6.1.3: encryption and the trailer ID.
    bool encrypted = false;                      // the trailer has /Encrypt
    bool missing_trailer_id = false;             // PDF/A-1: the applicable trailer has no /ID
    bool missing_trailer_id_pdfa2 = false;       // PDF/A-2 and -3: nor one of at least one byte
    bool linearized_trailer_ids_differ = false;  // first-page and last trailer IDs differ
    // ISO 14289-1, 7.16: encrypted, and /P lacks bit 10 (content extraction for
    // accessibility) or is missing.
    bool accessibility_extraction_denied = false;
    bool catalog_missing = false;  // ISO 32000-1, 7.7.2: /Root is no catalog dictionary
    // ISO 19005-1, 6.7.2 / ISO 14289-1, 7.1: /Metadata is no stream of /Type /Metadata and
    // /Subtype /XML.
    bool metadata_stream_malformed = false;
    bool metadata_stream_filtered = false;  // ISO 19005-1, 6.7.2: the metadata stream has /Filter
    bool xmp_packet_has_bytes = false;      // ISO 19005-1, 6.7.5: the xpacket header's bytes
    bool xmp_packet_has_encoding = false;   // ISO 19005-1, 6.7.5: the xpacket header's encoding
    bool xmp_not_utf8 = false;              // ISO 19005-2, 6.6.2.1: a packet not in UTF-8
    // ISO 19005-2, 6.6.2.3: a property of no predefined or declared extension schema.
    bool xmp_property_undefined = false;
    bool pdfa_identification_missing = false;   // ISO 19005-1, 6.7.11: no pdfaid schema
    bool pdfua_identification_missing = false;  // ISO 14289-1, 5: no pdfuaid schema
    bool dc_title_missing = false;              // ISO 14289-1, 7.1: no dc:title
    // ISO 14289-1, 7.2: a language alternative without x-default (the catalog's /Lang
    // would give it a language).
    bool metadata_language_undetermined = false;
    // The metadata stream, which the XMP rules name; without one, the catalog that lacks it.
    std::optional<PdfObjectId> xmp_object;
    std::optional<PdfObjectId> encryption_object;  // the trailer's /Encrypt dictionary, when indirect
    OutputIntentFindings output_intents;    // ISO 19005-1, 6.2.2; ISO 19005-2, 6.2.3
    // The document itself, for the rules whose messages quote its values (XMP, Info).
    const PdfDocument* document = nullptr;
};

namespace document_level {

// The facts of `document` and of its header.
DocumentLevelSummary inspect(const PdfDocument& document, const HeaderSummary& header);

}  // namespace document_level

}  // namespace veltra
