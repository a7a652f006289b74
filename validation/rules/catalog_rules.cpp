// SPDX-License-Identifier: Apache-2.0
// The document-level rules (ISO 19005-1, 6.1.3, 6.7.8, 6.7.9 and 6.7.11; ISO 19005-2
// and -3, 6.1.3, 6.6.2.3 and 6.6.4; ISO 32000-1, 7.7.2; ISO 14289-1, 5 and 7.16): which
// facts of the document-level summary feed which rule, and the rules whose messages
// quote the XMP packet.
#include "rules/catalog_rules.hpp"

#include <cstdint>
#include <set>
#include <string>

#include "model/xmp_properties.hpp"

namespace veltra {
namespace {

using D = DocumentLevelSummary;
using TestSet = std::set<std::uint8_t> XmpMetadata::*;

// The identification prefixes and the extension schemas are judged by numbered tests,
// kept as the set of those that failed (metadata.hpp); each has a rule with a fixed
// message naming the metadata stream.
template <TestSet Tests, std::uint8_t Test>
void report_xmp_test(std::string_view rule, const D& s, const ProfileRules& rules) {
    const std::optional<XmpMetadata>& xmp = s.document->xmp;
    if (xmp && ((*xmp).*Tests).contains(Test)) record_rule(rules.failures, rule, s.xmp_object);
}

template <std::uint8_t Test>
void report_extension_test(std::string_view rule, const D& s, const ProfileRules& rules) {
    report_xmp_test<&XmpMetadata::extension_schema_failed_tests, Test>(rule, s, rules);
}

std::string joined(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

void push_metadata(const ProfileRules& rules, const D& s, std::string_view rule, std::string message) {
    rules.failures.push(failure(rule, std::move(message), s.xmp_object, FailureCategory::Metadata));
}

// The XMP schema rules whose messages list the properties found: `Properties` is the
// set, `prefix` the message before the list.
template <std::set<std::string> XmpMetadata::*Properties>
void report_xmp_properties(std::string_view rule, const D& s, const ProfileRules& rules, std::string_view prefix) {
    const std::optional<XmpMetadata>& xmp = s.document->xmp;
    if (xmp && !((*xmp).*Properties).empty()) {
        push_metadata(rules, s, rule, std::string(prefix) + joined((*xmp).*Properties));
    }
}

void report_predefined_properties(std::string_view rule, const D& s, const ProfileRules& rules) {
    report_xmp_properties<&XmpMetadata::invalid_predefined_xmp_properties>(
        rule, s, rules, "XMP uses undefined predefined-schema properties: ");
}

void report_predefined_value_types(std::string_view rule, const D& s, const ProfileRules& rules) {
    report_xmp_properties<&XmpMetadata::invalid_predefined_xmp_value_types>(
        rule, s, rules, "XMP predefined-schema properties use incompatible value shapes: ");
}

void report_extension_properties(std::string_view rule, const D& s, const ProfileRules& rules) {
    report_xmp_properties<&XmpMetadata::undefined_extension_xmp_properties>(
        rule, s, rules, "XMP extension properties are absent from the current extension schemas: ");
}

void report_extension_value_types(std::string_view rule, const D& s, const ProfileRules& rules) {
    report_xmp_properties<&XmpMetadata::invalid_extension_xmp_value_types>(
        rule, s, rules, "XMP extension properties use incompatible declared value shapes: ");
}

// Exactly one declared value, read as an XMP Integer, equal to `expected`.
bool single_integer(const std::vector<std::string>& values, std::int32_t expected) {
    return values.size() == 1 && xmp_integer_value(values.front()) == expected;
}

// ISO 19005-1, 6.7.11: the declared part is the run's; the message quotes the values.
void report_pdfa_part(std::string_view rule, const D& s, const ProfileRules& rules) {
    if (s.pdfa_identification_missing) return;
    const XmpMetadata& xmp = *s.document->xmp;
    const int part = pdfa_part(rules.profile).value_or(0);
    if (!single_integer(xmp.pdfa_parts, part)) {
        push_metadata(rules, s, rule,
                      "XMP declares PDF/A part values " + quoted_list(xmp.pdfa_parts) +
                          ", expected exactly one value " + std::to_string(part));
    }
}

// The declared conformance is the run's level; level a declares it under a rule of its
// own, so each of the two rules is evaluated by the levels its row names.
void report_pdfa_conformance(std::string_view rule, const D& s, const ProfileRules& rules) {
    if (s.pdfa_identification_missing) return;
    const XmpMetadata& xmp = *s.document->xmp;
    const char level = pdfa_conformance(rules.profile).value_or('b');
    const char expected = static_cast<char>(level - 'a' + 'A');
    // ISO 19005-1, 6.7.11: a level A document also conforms to level B, so a PDF/A-1b
    // check accepts a declared "A".
    const bool letter_ok = xmp.pdfa_conformances.size() == 1 && xmp.pdfa_conformances.front().size() == 1 &&
                           (xmp.pdfa_conformances.front()[0] == expected ||
                            (rules.profile == ValidationProfile::PdfA1b && xmp.pdfa_conformances.front() == "A"));
    if (!letter_ok) {
        push_metadata(rules, s, rule,
                      "XMP declares PDF/A conformance values " + quoted_list(xmp.pdfa_conformances) +
                          ", expected exactly one " + std::string(1, expected));
    }
}

// ISO 14289-1, 5: the message says whether there is no packet or which values it declares.
void report_pdfua_part(std::string_view rule, const D& s, const ProfileRules& rules) {
    const std::optional<XmpMetadata>& xmp = s.document->xmp;
    if (!xmp) {
        push_metadata(rules, s, rule, "XMP has no pdfuaid:part declaration");
    } else if (!single_integer(xmp->pdfua_parts, 1)) {
        push_metadata(rules, s, rule,
                      "XMP declares PDF/UA part values " + quoted_list(xmp->pdfua_parts) +
                          ", expected exactly one value 1");
    }
}

// PDF/A-1 and the later parts ask different things of the trailer ID.
void report_trailer_id(std::string_view rule, const D& s, const ProfileRules& rules) {
    if (pdfa_part(rules.profile) == 1 ? s.missing_trailer_id : s.missing_trailer_id_pdfa2) {
        record_rule(rules.failures, rule);
    }
}

constexpr TestSet pdfa_prefixes = &XmpMetadata::identification_prefix_failed_tests;
constexpr TestSet pdfua_prefixes = &XmpMetadata::pdfua_identification_prefix_failed_tests;

// In evaluation order, rule group by rule group; the spans below name each group's part.
constexpr RuleLink<D> catalog_links[] = {
    when_fact("PDFA1B-ENCRYPTION-001", &D::encrypted, &D::encryption_object),
    written_out("PDFA1B-TRAILER-ID-001", report_trailer_id),
    when_file_fact<&D::linearized_trailer_ids_differ>("PDFA1B-LINEARIZED-TRAILER-ID-001"),
    when_file_fact<&D::catalog_missing>("PDFA1B-CATALOG-001"),
    // The XMP schemas: predefined, then extension schemas (ISO 19005-1, 6.7.8 and 6.7.9).
    written_out("PDFA1B-XMP-PREDEFINED-PROPERTY-001", report_predefined_properties),
    written_out("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", report_predefined_value_types),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", report_extension_properties),
    when_fact("PDFA1B-XMP-PROPERTY-DEFINITION-001", &D::xmp_property_undefined, &D::xmp_object),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", report_extension_value_types),
    written_out("PDFA1B-XMP-EXTENSION-FIELDS-001", report_extension_test<1>),
    written_out("PDFA1B-XMP-EXTENSION-CONTAINER-001", report_extension_test<2>),
    written_out("PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", report_extension_test<3>),
    written_out("PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", report_extension_test<4>),
    written_out("PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", report_extension_test<5>),
    written_out("PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", report_extension_test<6>),
    written_out("PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", report_extension_test<7>),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", report_extension_test<8>),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", report_extension_test<9>),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", report_extension_test<10>),
    written_out("PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", report_extension_test<11>),
    written_out("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", report_extension_test<12>),
    written_out("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", report_extension_test<13>),
    written_out("PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", report_extension_test<14>),
    written_out("PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", report_extension_test<15>),
    written_out("PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", report_extension_test<16>),
    written_out("PDFA1B-XMP-EXTENSION-FIELD-NAME-001", report_extension_test<17>),
    written_out("PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", report_extension_test<18>),
    written_out("PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", report_extension_test<19>),
    // The PDF/A identification (ISO 19005-1, 6.7.11): prefixes, schema, part, conformance.
    written_out("PDFA1B-ID-PART-PREFIX-001", report_xmp_test<pdfa_prefixes, 4>),
    written_out("PDFA1B-ID-CONFORMANCE-PREFIX-001", report_xmp_test<pdfa_prefixes, 5>),
    written_out("PDFA1B-ID-AMD-PREFIX-001", report_xmp_test<pdfa_prefixes, 6>),
    written_out("PDFA1B-ID-CORR-PREFIX-001", report_xmp_test<pdfa_prefixes, 7>),
    when_fact("PDFA1B-ID-SCHEMA-001", &D::pdfa_identification_missing, &D::xmp_object),
    written_out("PDFA1B-ID-PART-001", report_pdfa_part),
    written_out("PDFA1A-ID-CONFORMANCE-001", report_pdfa_conformance),
    written_out("PDFA1B-ID-CONFORMANCE-001", report_pdfa_conformance),
    // PDF/UA-1 (ISO 14289-1, 5 and 7.16).
    when_fact("PDFUA1-ID-SCHEMA-001", &D::pdfua_identification_missing, &D::xmp_object),
    written_out("PDFUA1-ID-PART-001", report_pdfua_part),
    written_out("PDFUA1-ID-PART-PREFIX-001", report_xmp_test<pdfua_prefixes, 3>),
    written_out("PDFUA1-ID-AMD-PREFIX-001", report_xmp_test<pdfua_prefixes, 4>),
    written_out("PDFUA1-ID-CORR-PREFIX-001", report_xmp_test<pdfua_prefixes, 5>),
    when_fact("PDFUA1-ENCRYPTION-P-001", &D::accessibility_extraction_denied, &D::encryption_object),
};

constexpr std::span<const RuleLink<D>> all_links{catalog_links};
constexpr auto encryption_links = links_between(all_links, "PDFA1B-ENCRYPTION-001", "PDFA1B-TRAILER-ID-001");
constexpr auto trailer_id_links = links_between(all_links, "PDFA1B-TRAILER-ID-001", "PDFA1B-CATALOG-001");
constexpr auto catalog_object_links =
    links_between(all_links, "PDFA1B-CATALOG-001", "PDFA1B-XMP-PREDEFINED-PROPERTY-001");
constexpr auto xmp_schema_links =
    links_between(all_links, "PDFA1B-XMP-PREDEFINED-PROPERTY-001", "PDFA1B-ID-PART-PREFIX-001");
constexpr auto extension_schema_links =
    links_between(all_links, "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", "PDFA1B-ID-PART-PREFIX-001");
constexpr auto pdfa_identification_links =
    links_between(all_links, "PDFA1B-ID-PART-PREFIX-001", "PDFUA1-ID-SCHEMA-001");
constexpr auto pdfua_identification_links =
    links_between(all_links, "PDFUA1-ID-SCHEMA-001", "PDFUA1-ENCRYPTION-P-001");
constexpr auto pdfua_part_links = links_between(all_links, "PDFUA1-ID-PART-001", "PDFUA1-ID-PART-PREFIX-001");
constexpr auto pdfua_encryption_links = links_between(all_links, "PDFUA1-ENCRYPTION-P-001");
// A misspelt id would cut an empty stretch.
static_assert(encryption_links.size() == 1 && trailer_id_links.size() == 2 && catalog_object_links.size() == 1 &&
              extension_schema_links.size() == 22 && pdfa_identification_links.size() == 8 &&
              pdfua_identification_links.size() == 5 && pdfua_part_links.size() == 1 &&
              pdfua_encryption_links.size() == 1);

}  // namespace

std::span<const RuleLink<DocumentLevelSummary>> catalog_rule_links() { return catalog_links; }

void validate_encryption(const DocumentLevelSummary& summary, ValidationProfile profile,
                         ValidationFailures& failures) {
    report_links(encryption_links, summary, ProfileRules{failures, profile});
}

void validate_trailer_id(const DocumentLevelSummary& summary, ValidationProfile profile,
                         ValidationFailures& failures) {
    report_links(trailer_id_links, summary, ProfileRules{failures, profile});
}

void validate_catalog(const DocumentLevelSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(catalog_object_links, summary, ProfileRules{failures, profile});
}

void validate_xmp_schemas(const DocumentLevelSummary& summary, ValidationProfile profile,
                          ValidationFailures& failures) {
    report_links(xmp_schema_links, summary, ProfileRules{failures, profile});
}

void validate_extension_xmp_schemas(const DocumentLevelSummary& summary, ValidationProfile profile,
                                    ValidationFailures& failures) {
    report_links(extension_schema_links, summary, ProfileRules{failures, profile});
}

void validate_pdfa_identification(const DocumentLevelSummary& summary, ValidationProfile profile,
                                  ValidationFailures& failures) {
    report_links(pdfa_identification_links, summary, ProfileRules{failures, profile});
}

void validate_pdfua_identification(const DocumentLevelSummary& summary, ValidationFailures& failures) {
    report_links(pdfua_identification_links, summary, ProfileRules{failures, ValidationProfile::PdfUa1});
}

void validate_pdfua_part(const DocumentLevelSummary& summary, ValidationFailures& failures) {
    report_links(pdfua_part_links, summary, ProfileRules{failures, ValidationProfile::PdfUa1});
}

void validate_pdfua_encryption(const DocumentLevelSummary& summary, ValidationFailures& failures) {
    report_links(pdfua_encryption_links, summary, ProfileRules{failures, ValidationProfile::PdfUa1});
}

}  // namespace veltra
