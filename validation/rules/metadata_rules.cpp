// SPDX-License-Identifier: Apache-2.0
// The metadata rules (ISO 19005-1, 6.7.2, 6.7.3 and 6.7.5; ISO 19005-2, 6.6.2.1; ISO
// 14289-1, 7.1 and 7.2): which facts of the document-level summary feed which rule, and
// the Info entries compared with their XMP counterparts.
#include "rules/metadata_rules.hpp"

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "model/metadata_dates.hpp"

namespace veltra {
namespace {

using D = DocumentLevelSummary;

// ISO 19005-1, 6.7.2 (ISO 19005-2, 6.6.2.1): the message quotes the parse error.
void report_parse_error(std::string_view rule, const D& s, const ProfileRules& rules) {
    const std::optional<std::string>& error = s.document->xmp_parse_error;
    if (error) {
        rules.failures.push(
            failure(rule, "XMP metadata cannot be parsed: " + *error, s.xmp_object, FailureCategory::Metadata));
    }
}

// In evaluation order: PDF/A, then PDF/UA-1.
constexpr RuleLink<D> metadata_links[] = {
    // ISO 19005-1, 6.7.2: the catalog's metadata is an unfiltered Metadata stream of XML
    // (ISO 19005-2 and -3, 6.6.2.1, dropped the filter prohibition).
    when_fact("PDFA1B-METADATA-STRUCTURE-001", &D::metadata_stream_malformed, &D::xmp_object),
    when_fact("PDFA1B-METADATA-FILTER-001", &D::metadata_stream_filtered, &D::xmp_object),
    written_out("PDFA1B-XMP-001", report_parse_error),
    // ISO 19005-1, 6.7.5: the packet header carries neither bytes nor encoding;
    // ISO 19005-2, 6.6.2.1: the packet is UTF-8.
    when_fact("PDFA1B-XMP-PACKET-BYTES-001", &D::xmp_packet_has_bytes, &D::xmp_object),
    when_fact("PDFA1B-XMP-PACKET-ENCODING-001", &D::xmp_packet_has_encoding, &D::xmp_object),
    when_fact("PDFA1B-XMP-ENCODING-001", &D::xmp_not_utf8, &D::xmp_object),
    // ISO 14289-1, 7.1: the catalog's Metadata stream carries dc:title.
    when_fact("PDFUA1-METADATA-STRUCTURE-001", &D::metadata_stream_malformed, &D::xmp_object),
    when_fact("PDFUA1-METADATA-TITLE-001", &D::dc_title_missing, &D::xmp_object),
    // ISO 14289-1, 7.2: the language of the metadata must be determinable; a catalog /Lang
    // (a document-feature fact) gives it one, so the rule runs only without it.
    when_fact("PDFUA1-METADATA-LANGUAGE-001", &D::metadata_language_undetermined, &D::xmp_object),
};

constexpr std::span<const RuleLink<D>> all_links{metadata_links};
constexpr auto pdfa_links = links_before(all_links, "PDFUA1-METADATA-STRUCTURE-001");
constexpr auto pdfua_stream_links =
    links_between(all_links, "PDFUA1-METADATA-STRUCTURE-001", "PDFUA1-METADATA-TITLE-001");
constexpr auto pdfua_title_links = links_between(all_links, "PDFUA1-METADATA-TITLE-001", "PDFUA1-METADATA-LANGUAGE-001");
constexpr auto pdfua_language_links = links_between(all_links, "PDFUA1-METADATA-LANGUAGE-001");
static_assert(pdfa_links.size() == 6 && pdfua_stream_links.size() == 1 && pdfua_title_links.size() == 1 &&
              pdfua_language_links.size() == 1);

// ISO 19005-1, 6.7.3: each Info entry and the XMP property it must equal.
enum class InfoKind : std::uint8_t { Text, Author, Date };
struct InfoEntry {
    std::string_view key;
    InfoKind kind;
    std::vector<std::string> XmpMetadata::*values;
    std::string_view label;
};
constexpr std::array<InfoEntry, 8> info_entries = {{
    {"Title", InfoKind::Text, &XmpMetadata::title_x_default, "dc:title['x-default']"},
    {"Author", InfoKind::Author, &XmpMetadata::creators, "dc:creator"},
    {"Subject", InfoKind::Text, &XmpMetadata::description_x_default, "dc:description['x-default']"},
    {"Keywords", InfoKind::Text, &XmpMetadata::keywords, "pdf:Keywords"},
    {"Creator", InfoKind::Text, &XmpMetadata::creator_tools, "xmp:CreatorTool"},
    {"Producer", InfoKind::Text, &XmpMetadata::producers, "pdf:Producer"},
    {"CreationDate", InfoKind::Date, &XmpMetadata::create_dates, "xmp:CreateDate"},
    {"ModDate", InfoKind::Date, &XmpMetadata::modify_dates, "xmp:ModifyDate"},
}};

// An Info entry that differs from its counterpart: the message quotes both values.
template <std::size_t Index>
void report_info_entry(std::string_view rule, const InfoComparison& in, const ProfileRules& rules) {
    const InfoEntry& entry = info_entries[Index];
    const PdfDocument& document = *in.summary.document;
    const auto found = document.info.values.find(std::string(entry.key));
    if (found == document.info.values.end()) return;
    const std::string& info_text = found->second;
    static const std::vector<std::string> none;
    const std::vector<std::string>& values = document.xmp ? (*document.xmp).*entry.values : none;
    bool equivalent = false;
    std::string message;
    switch (entry.kind) {
        case InfoKind::Text:
            equivalent = values.size() == 1 && values.front() == info_text;
            break;
        case InfoKind::Author:
            equivalent = document.xmp && document.xmp->creator_container_count == 1 && values.size() == 1 &&
                         values.front() == info_text;
            if (!equivalent) {
                const std::string creators = !document.xmp      ? "the document has no XMP metadata"
                                             : values.empty()     ? "XMP has no dc:creator entry"
                                                                  : "dc:creator holds " + quoted_list(values);
                message = "Info Author " + quoted_text(info_text) + " does not equal the sole dc:creator entry (" +
                          creators + ")";
            }
            break;
        case InfoKind::Date:
            if (values.size() == 1) {
                const std::optional<ParsedDate> info_date = ParsedDate::from_pdf(info_text);
                const std::optional<ParsedDate> xmp_date = ParsedDate::from_xmp(values.front());
                equivalent = info_date && xmp_date && dates_equivalent(*info_date, *xmp_date, in.local_zone);
            }
            break;
    }
    if (equivalent) return;
    if (message.empty()) {
        message = "Info " + std::string(entry.key) + " " + quoted_text(info_text) + " is not equivalent to " +
                  std::string(entry.label) + " " + quoted_list(values);
    }
    rules.failures.push(failure(rule, std::move(message), document.info_object, FailureCategory::Metadata));
}

constexpr RuleLink<InfoComparison> info_links[] = {
    written_out("PDFA1B-INFO-TITLE-001", report_info_entry<0>),
    written_out("PDFA1B-INFO-AUTHOR-001", report_info_entry<1>),
    written_out("PDFA1B-INFO-SUBJECT-001", report_info_entry<2>),
    written_out("PDFA1B-INFO-KEYWORDS-001", report_info_entry<3>),
    written_out("PDFA1B-INFO-CREATOR-001", report_info_entry<4>),
    written_out("PDFA1B-INFO-PRODUCER-001", report_info_entry<5>),
    written_out("PDFA1B-INFO-CREATIONDATE-001", report_info_entry<6>),
    written_out("PDFA1B-INFO-MODDATE-001", report_info_entry<7>),
};

}  // namespace

std::span<const RuleLink<DocumentLevelSummary>> metadata_rule_links() { return metadata_links; }
std::span<const RuleLink<InfoComparison>> info_rule_links() { return info_links; }

void validate_metadata_stream_and_packet(const DocumentLevelSummary& summary, ValidationProfile profile,
                                         ValidationFailures& failures) {
    report_links(pdfa_links, summary, ProfileRules{failures, profile});
}

void validate_pdfua_metadata_stream(const DocumentLevelSummary& summary, ValidationFailures& failures) {
    report_links(pdfua_stream_links, summary, ProfileRules{failures, ValidationProfile::PdfUa1});
}

void validate_pdfua_metadata(const DocumentLevelSummary& summary, bool catalog_has_lang,
                             ValidationFailures& failures) {
    const ProfileRules rules{failures, ValidationProfile::PdfUa1};
    report_links(pdfua_stream_links, summary, rules);
    report_links(pdfua_title_links, summary, rules);
    if (!catalog_has_lang) report_links(pdfua_language_links, summary, rules);
}

void validate_info_consistency(const DocumentLevelSummary& summary, ValidationProfile profile,
                               ValidationFailures& failures, const ZoneRules* local_zone) {
    report_links(info_links, InfoComparison{summary, local_zone}, ProfileRules{failures, profile});
}

void validate_info_consistency(const DocumentLevelSummary& summary, ValidationProfile profile,
                               ValidationFailures& failures) {
    // Only an XMP date written without an offset needs the local zone; Info dates always
    // carry one. Most documents have none, and they never read the zone database.
    const PdfDocument& document = *summary.document;
    const auto compares_local_date = [&](std::size_t index) {
        const InfoEntry& entry = info_entries[index];
        const std::vector<std::string>& dates = (*document.xmp).*entry.values;
        const bool compared = rule_applies(info_links[index].rule_id, profile) &&
                              document.info.values.contains(std::string(entry.key)) && dates.size() == 1;
        if (!compared) return false;
        const std::optional<ParsedDate> date = ParsedDate::from_xmp(dates.front());
        return date && std::holds_alternative<LocalZone>(date->zone);
    };
    const bool needs_local_zone = document.xmp && (compares_local_date(6) || compares_local_date(7));
    const std::optional<ZoneRules> local_zone =
        needs_local_zone ? find_local_zone(ZoneSearch::of_this_process()) : std::nullopt;
    validate_info_consistency(summary, profile, failures, local_zone ? &*local_zone : nullptr);
}

}  // namespace veltra
