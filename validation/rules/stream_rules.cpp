// SPDX-License-Identifier: Apache-2.0
// The stream and file-syntax rules (ISO 19005-1, 6.1.4 and 6.1.6 to 6.1.8; ISO 19005-2
// and -3, 6.1.4 to 6.1.10 and 6.4.3): which lists and facts of the stream-safety summary
// feed which rule.
#include "rules/stream_rules.hpp"

#include <algorithm>
#include <string>

namespace veltra {
namespace {

using S = StreamSafetySummary;

// ISO 19005-1, 6.1.7: the message names each stream with external data and the keys it
// carries.
void report_external_data(std::string_view rule, const S& s, const ProfileRules& rules) {
    if (s.external_stream_entries.empty()) return;
    std::string message;
    std::vector<FailureOccurrence> occurrences;
    for (const StreamFailure& entry : s.external_stream_entries) {
        std::string one = "stream object " + std::to_string(entry.object_id.object_number) + " " +
                          std::to_string(entry.object_id.generation) + " contains ";
        for (std::size_t i = 0; i < entry.keys.size(); ++i) {
            if (i != 0) one += ", ";
            one += entry.keys[i];
        }
        if (!message.empty()) message += "; ";
        message += one;
        occurrences.push_back({std::move(one), entry.object_id});
    }
    ValidationFailure reported =
        failure(rule, std::move(message), s.external_stream_entries.front().object_id, FailureCategory::Conformance);
    reported.occurrences = std::move(occurrences);
    rules.failures.entries.push_back(std::move(reported));
    rules.failures.add_failed_checks(s.external_stream_entries.size());
}

// ISO 19005-1, 6.1.4: a cross-reference stream found only by the scan has no object to
// name, but still counts one check.
void report_xref_stream(std::string_view rule, const S& s, const ProfileRules& rules) {
    if (!s.has_xref_stream && s.xref_streams.empty()) return;
    const std::optional<PdfObjectId> object =
        s.xref_streams.empty() ? std::nullopt : std::optional(s.xref_streams.front());
    record_rule(rules.failures, rule, object);
    rules.failures.add_failed_checks(std::max<std::uint64_t>(s.xref_streams.size(), 1) - 1);
    if (s.xref_streams.size() > 1) {
        ValidationFailure& recorded = rules.failures.entries.back();
        recorded.occurrences.clear();
        for (const PdfObjectId& id : s.xref_streams) recorded.occurrences.push_back({recorded.message, id});
    }
}

// In evaluation order.
constexpr RuleLink<S> stream_links[] = {
    written_out("PDFA1B-STREAM-EXTERNAL-DATA-001", report_external_data),
    fixed_for_objects<&S::lzw_filters>("PDFA1B-STREAM-LZW-001"),
    fixed_for_objects<&S::invalid_filters_pdfa2>("PDFA1B-STREAM-FILTER-001"),
    fixed_for_objects<&S::invalid_signature_byte_ranges>("PDFA1B-SIGNATURE-BYTERANGE-001"),
    fixed_for_objects<&S::invalid_signature_certificates>("PDFA1B-SIGNATURE-CERTIFICATE-001"),
    fixed_for_objects<&S::invalid_signature_signer_counts>("PDFA1B-SIGNATURE-SIGNER-COUNT-001"),
};

constexpr RuleLink<S> stream_syntax_links[] = {
    written_out("PDFA1B-XREF-STREAM-001", report_xref_stream),
    when_file_fact<&S::has_odd_hex_string>("PDFA1B-HEX-STRING-LENGTH-001"),
    when_file_fact<&S::has_non_hex_character>("PDFA1B-HEX-STRING-CHARACTERS-001"),
    when_file_fact<&S::has_invalid_xref_subsection_spacing>("PDFA1B-XREF-SUBSECTION-SPACING-001"),
    when_file_fact<&S::has_invalid_xref_eol>("PDFA1B-XREF-EOL-001"),
    when_file_fact<&S::has_invalid_indirect_object_syntax>("PDFA1B-INDIRECT-OBJECT-SYNTAX-001"),
    fixed_for_objects<&S::invalid_lengths>("PDFA1B-STREAM-LENGTH-001"),
    fixed_for_objects<&S::invalid_eol_markers>("PDFA1B-STREAM-EOL-001"),
};

}  // namespace

std::span<const RuleLink<StreamSafetySummary>> stream_rule_links() { return stream_links; }
std::span<const RuleLink<StreamSafetySummary>> stream_syntax_rule_links() { return stream_syntax_links; }

void validate_stream_safety(const StreamSafetySummary& summary, ValidationProfile profile,
                            ValidationFailures& failures) {
    report_links(stream_links, summary, ProfileRules{failures, profile});
}

void validate_stream_syntax(const StreamSafetySummary& summary, ValidationProfile profile,
                            ValidationFailures& failures) {
    report_links(stream_syntax_links, summary, ProfileRules{failures, profile});
}

}  // namespace veltra
