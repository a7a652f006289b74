#include "metadata_rules.hpp"

namespace veltra {

namespace {

bool metadata_stream_well_formed(const CatalogMetadataStream& m) {
    return m.present && m.is_stream && m.type_is_metadata && m.subtype_is_xml;
}

}  // namespace

void validate_metadata_stream_and_packet(const PdfDocument& document, ValidationProfile profile,
                                         ValidationFailures& failures) {
    const std::optional<PdfObjectId> object = document.xmp_object;
    // ISO 19005-1, 6.7.2: the catalog's metadata is a Metadata stream of XML.
    if (!metadata_stream_well_formed(document.catalog_metadata)) {
        record_rule(failures, "PDFA1B-METADATA-STRUCTURE-001", object);
    }
    // ISO 19005-1, 6.7.2: the metadata stream must not be filtered, so it can be read
    // without PDF knowledge. ISO 19005-2 and -3 (6.6.2.1) dropped that prohibition.
    if (document.catalog_metadata.is_stream && document.catalog_metadata.has_filter &&
        rule_applies("PDFA1B-METADATA-FILTER-001", profile)) {
        record_rule(failures, "PDFA1B-METADATA-FILTER-001", object);
    }
    if (document.xmp_parse_error) {
        failures.push(failure("PDFA1B-XMP-001", "XMP metadata cannot be parsed: " + *document.xmp_parse_error, object,
                              FailureCategory::Metadata));
    }
    if (!document.xmp) return;
    // ISO 19005-1, 6.7.5: the packet header carries neither bytes nor encoding.
    if (document.xmp->packet_header_has_bytes) record_rule(failures, "PDFA1B-XMP-PACKET-BYTES-001", object);
    if (document.xmp->packet_header_has_encoding) record_rule(failures, "PDFA1B-XMP-PACKET-ENCODING-001", object);
    // ISO 19005-2, 6.6.2.1: the packet is encoded as UTF-8.
    if (!document.xmp->actual_encoding_is_utf8 && rule_applies("PDFA1B-XMP-ENCODING-001", profile)) {
        record_rule(failures, "PDFA1B-XMP-ENCODING-001", object);
    }
}

void validate_pdfua_metadata_stream(const PdfDocument& document, ValidationFailures& failures) {
    // ISO 14289-1, 7.1: the catalog's Metadata stream carries dc:title.
    if (!metadata_stream_well_formed(document.catalog_metadata)) {
        record_rule(failures, "PDFUA1-METADATA-STRUCTURE-001", document.xmp_object);
    }
}

void validate_pdfua_metadata(const PdfDocument& document, bool catalog_has_lang, ValidationFailures& failures) {
    const std::optional<PdfObjectId> object = document.xmp_object;
    validate_pdfua_metadata_stream(document, failures);
    if (!document.xmp || !document.xmp->dc_title_present) record_rule(failures, "PDFUA1-METADATA-TITLE-001", object);
    // ISO 14289-1, 7.2: the language of the metadata must be determinable.
    if (document.xmp && !catalog_has_lang && document.xmp->lang_alt_without_x_default) {
        record_rule(failures, "PDFUA1-METADATA-LANGUAGE-001", object);
    }
}

}  // namespace veltra
