// SPDX-License-Identifier: Apache-2.0
#include "document/catalog.hpp"

#include <string>

#include "model/xmp_properties.hpp"

namespace veltra {

namespace document_level {

DocumentLevelSummary inspect(const PdfDocument& document, const HeaderSummary& header) {
    DocumentLevelSummary s;
    s.document = &document;
    s.xmp_object = document.xmp_object ? document.xmp_object : document.catalog_reference;
    s.encryption_object = document.encryption_dictionary_object;

    s.invalid_header = !header.has_valid_header;
    s.invalid_header_pdfa2 = !header.has_valid_pdfa23_header;
    s.missing_binary_comment = !header.has_binary_comment;
    s.post_eof_data = header.has_post_eof_data;

    s.encrypted = document.encrypted;
    // PDF/A-1: a linearised file needs the ID in its first-page trailer; otherwise the
    // last trailer (or the trailer the reader settled on) must have one. PDF/A-2 and
    // PDF/A-3 also require the ID to hold at least one byte.
    const auto non_empty = [](const std::optional<RawBytes>& id) { return id && !id->empty(); };
    s.missing_trailer_id = header.is_linearized
                               ? !header.has_first_linearized_trailer_id
                               : !header.last_trailer_id.has_value() && !document.trailer_id.has_value();
    s.missing_trailer_id_pdfa2 = header.is_linearized ? !header.has_first_linearized_trailer_id ||
                                                            !non_empty(header.first_linearized_trailer_id)
                                                      : !non_empty(header.last_trailer_id);
    s.linearized_trailer_ids_differ = header.is_linearized && header.last_trailer_id &&
                                      header.first_linearized_trailer_id != header.last_trailer_id;
    constexpr std::uint64_t extract_for_accessibility = 1u << 9;  // bit 10, counted from 1
    s.accessibility_extraction_denied =
        document.encrypted &&
        (!document.encryption_permissions || (*document.encryption_permissions & extract_for_accessibility) == 0);
    s.catalog_missing = !document.catalog_present;

    const CatalogMetadataStream& m = document.catalog_metadata;
    s.metadata_stream_malformed = !(m.present && m.is_stream && m.type_is_metadata && m.subtype_is_xml);
    s.metadata_stream_filtered = m.is_stream && m.has_filter;
    const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
    s.xmp_packet_has_bytes = xmp && xmp->packet_header_has_bytes;
    s.xmp_packet_has_encoding = xmp && xmp->packet_header_has_encoding;
    s.xmp_not_utf8 = xmp && !xmp->actual_encoding_is_utf8;
    s.xmp_property_undefined =
        xmp && (!xmp->undefined_extension_xmp_properties.empty() || !xmp->invalid_predefined_xmp_properties.empty());
    s.pdfa_identification_missing = !xmp || !xmp->pdfa_identification_present;
    s.pdfua_identification_missing = !xmp || !xmp->pdfua_identification_present;
    s.dc_title_missing = !xmp || !xmp->dc_title_present;
    s.metadata_language_undetermined = xmp && xmp->lang_alt_without_x_default;

    s.output_intents = find_output_intent_findings(document.output_intents_summary, document.catalog_reference);
    return s;
}

}  // namespace document_level

}  // namespace veltra
