#include "catalog.hpp"

#include <algorithm>
#include <string>

#include "xmp_properties.hpp"

namespace veltra {

void validate_encryption(const PdfDocument& document, ValidationProfile, ValidationFailures& failures) {
    if (document.encrypted) record_rule(failures, "PDFA1B-ENCRYPTION-001");
}

void validate_trailer_id(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile,
                         ValidationFailures& failures) {
    const auto non_empty = [](const std::optional<RawBytes>& id) { return id && !id->empty(); };
    bool has_id = false;
    if (!is_pdfa_2_or_3(profile)) {
        // PDF/A-1: a linearised file needs the ID in its first-page trailer; otherwise
        // the last trailer (or the trailer the reader settled on) must have one.
        has_id = header.is_linearized ? header.has_first_linearized_trailer_id
                                      : header.last_trailer_id.has_value() || document.trailer_id.has_value();
    } else {
        // PDF/A-2 and PDF/A-3 also require the ID to hold at least one byte.
        has_id = header.is_linearized ? header.has_first_linearized_trailer_id &&
                                            non_empty(header.first_linearized_trailer_id)
                                      : non_empty(header.last_trailer_id);
    }
    if (!has_id) record_rule(failures, "PDFA1B-TRAILER-ID-001");
    const bool ids_differ = header.last_trailer_id && header.first_linearized_trailer_id != header.last_trailer_id;
    if (header.is_linearized && ids_differ && rule_applies("PDFA1B-LINEARIZED-TRAILER-ID-001", profile)) {
        record_rule(failures, "PDFA1B-LINEARIZED-TRAILER-ID-001");
    }
}

void validate_catalog(const PdfDocument& document, ValidationProfile, ValidationFailures& failures) {
    if (!document.catalog_present) record_rule(failures, "PDFA1B-CATALOG-001");
}

namespace {

std::string joined(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

void push_metadata(ValidationFailures& failures, const PdfDocument& document, std::string_view rule,
                   std::string message) {
    failures.push(failure(rule, std::move(message), document.xmp_object, FailureCategory::Metadata));
}

// Exactly one declared value, read as an XMP Integer, equal to `expected`.
bool single_integer(const std::vector<std::string>& values, std::int32_t expected) {
    return values.size() == 1 && xmp_integer_value(values.front()) == expected;
}

}  // namespace

void validate_predefined_xmp_schemas(const PdfDocument& document, ValidationFailures& failures) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    if (!xmp.invalid_predefined_xmp_properties.empty()) {
        push_metadata(failures, document, "PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                      "XMP uses undefined predefined-schema properties: " + joined(xmp.invalid_predefined_xmp_properties));
    }
    if (!xmp.invalid_predefined_xmp_value_types.empty()) {
        push_metadata(failures, document, "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                      "XMP predefined-schema properties use incompatible value shapes: " +
                          joined(xmp.invalid_predefined_xmp_value_types));
    }
}

void validate_extension_xmp_schemas(const PdfDocument& document, ValidationProfile profile,
                                    ValidationFailures& failures) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    const std::optional<PdfObjectId> object = document.xmp_object;
    if (!xmp.undefined_extension_xmp_properties.empty()) {
        push_metadata(failures, document, "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                      "XMP extension properties are absent from the current extension schemas: " +
                          joined(xmp.undefined_extension_xmp_properties));
    }
    if ((!xmp.undefined_extension_xmp_properties.empty() || !xmp.invalid_predefined_xmp_properties.empty()) &&
        rule_applies("PDFA1B-XMP-PROPERTY-DEFINITION-001", profile)) {
        record_rule(failures, "PDFA1B-XMP-PROPERTY-DEFINITION-001", object);
    }
    if (!xmp.invalid_extension_xmp_value_types.empty()) {
        push_metadata(failures, document, "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                      "XMP extension properties use incompatible declared value shapes: " +
                          joined(xmp.invalid_extension_xmp_value_types));
    }
    static constexpr std::string_view test_rules[] = {
        "PDFA1B-XMP-EXTENSION-FIELDS-001",
        "PDFA1B-XMP-EXTENSION-CONTAINER-001",
        "PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
        "PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
        "PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
        "PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
        "PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
        "PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
        "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
        "PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
        "PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
        "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
        "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
        "PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
        "PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
        "PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
        "PDFA1B-XMP-EXTENSION-FIELD-NAME-001",
        "PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
        "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
    };
    for (std::uint8_t test : xmp.extension_schema_failed_tests) {
        if (test >= 1 && test <= std::size(test_rules)) record_rule(failures, test_rules[test - 1], object);
    }
}

void validate_xmp_schemas(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures) {
    validate_predefined_xmp_schemas(document, failures);
    validate_extension_xmp_schemas(document, profile, failures);
}

void validate_pdfa_identification(const PdfDocument& document, ValidationProfile profile,
                                  ValidationFailures& failures) {
    const std::optional<PdfObjectId> object = document.xmp_object;
    if (document.xmp) {
        static constexpr std::pair<std::uint8_t, std::string_view> prefix_rules[] = {
            {4, "PDFA1B-ID-PART-PREFIX-001"},
            {5, "PDFA1B-ID-CONFORMANCE-PREFIX-001"},
            {6, "PDFA1B-ID-AMD-PREFIX-001"},
            {7, "PDFA1B-ID-CORR-PREFIX-001"},
        };
        for (const auto& [test, rule] : prefix_rules) {
            if (document.xmp->identification_prefix_failed_tests.contains(test)) record_rule(failures, rule, object);
        }
    }
    if (!document.xmp || !document.xmp->pdfa_identification_present) {
        record_rule(failures, "PDFA1B-ID-SCHEMA-001", object);
    }
    validate_pdfa_identification_values(document, profile, failures);
}

void validate_pdfa_identification_values(const PdfDocument& document, ValidationProfile profile,
                                         ValidationFailures& failures) {
    if (!document.xmp || !document.xmp->pdfa_identification_present) return;
    const XmpMetadata& xmp = *document.xmp;
    const int part = pdfa_part(profile).value_or(0);
    if (!single_integer(xmp.pdfa_parts, part)) {
        push_metadata(failures, document, "PDFA1B-ID-PART-001",
                      "XMP declares PDF/A part values " + quoted_list(xmp.pdfa_parts) + ", expected exactly one value " +
                          std::to_string(part));
    }
    const char level = pdfa_conformance(profile).value_or('b');
    const char expected = static_cast<char>(level - 'a' + 'A');
    // ISO 19005-1, 6.7.11: a level A document also conforms to level B, so a PDF/A-1b
    // check accepts a declared "A".
    const bool letter_ok = xmp.pdfa_conformances.size() == 1 && xmp.pdfa_conformances.front().size() == 1 &&
                           (xmp.pdfa_conformances.front()[0] == expected ||
                            (profile == ValidationProfile::PdfA1b && xmp.pdfa_conformances.front() == "A"));
    if (!letter_ok) {
        // Level a declares its conformance under a rule of its own.
        const std::string_view rule = rule_applies("PDFA1A-ID-CONFORMANCE-001", profile) ? "PDFA1A-ID-CONFORMANCE-001"
                                                                                          : "PDFA1B-ID-CONFORMANCE-001";
        push_metadata(failures, document, rule,
                      "XMP declares PDF/A conformance values " + quoted_list(xmp.pdfa_conformances) +
                          ", expected exactly one " + std::string(1, expected));
    }
}

void validate_pdfua_part(const PdfDocument& document, ValidationFailures& failures) {
    if (!document.xmp) {
        push_metadata(failures, document, "PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration");
        return;
    }
    if (!single_integer(document.xmp->pdfua_parts, 1)) {
        push_metadata(failures, document, "PDFUA1-ID-PART-001",
                      "XMP declares PDF/UA part values " + quoted_list(document.xmp->pdfua_parts) +
                          ", expected exactly one value 1");
    }
}

void validate_pdfua_identification(const PdfDocument& document, ValidationFailures& failures) {
    const std::optional<PdfObjectId> object = document.xmp_object;
    if (!document.xmp || !document.xmp->pdfua_identification_present) {
        record_rule(failures, "PDFUA1-ID-SCHEMA-001", object);
    }
    validate_pdfua_part(document, failures);
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    static constexpr std::pair<std::uint8_t, std::string_view> prefix_rules[] = {
        {3, "PDFUA1-ID-PART-PREFIX-001"},
        {4, "PDFUA1-ID-AMD-PREFIX-001"},
        {5, "PDFUA1-ID-CORR-PREFIX-001"},
    };
    for (const auto& [test, rule] : prefix_rules) {
        if (xmp.pdfua_identification_prefix_failed_tests.contains(test)) record_rule(failures, rule, object);
    }
}

void validate_pdfua_encryption(const PdfDocument& document, ValidationFailures& failures) {
    constexpr std::uint64_t extract_for_accessibility = 1u << 9;  // bit 10, counted from 1
    if (!document.encrypted) return;
    if (!document.encryption_permissions || (*document.encryption_permissions & extract_for_accessibility) == 0) {
        record_rule(failures, "PDFUA1-ENCRYPTION-P-001");
    }
}

}  // namespace veltra
