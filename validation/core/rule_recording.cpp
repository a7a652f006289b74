// SPDX-License-Identifier: Apache-2.0
#include "core/rule_recording.hpp"

#include <limits>
#include <stdexcept>

#include "core/rule_table.hpp"

namespace veltra {

void ValidationFailures::push(ValidationFailure failure) {
    if (failure.occurrences.empty()) failure.occurrences.push_back({failure.message, failure.object_id});
    entries.push_back(std::move(failure));
    add_failed_checks(1);
}

void ValidationFailures::add_failed_checks(std::uint64_t count) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    failed_checks = count > max - failed_checks ? max : failed_checks + count;
}

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    return ValidationFailure{std::string(rule_id), std::move(message), object_id, category, {}};
}

namespace {

// The profile whose part a stored rule id names: PDFA1B-, PDFA1A- or PDFUA1-.
ValidationProfile stored_profile(std::string_view rule_id) {
    if (rule_id.starts_with("PDFUA1-")) return ValidationProfile::PdfUa1;
    return rule_id.starts_with("PDFA1A-") ? ValidationProfile::PdfA1a : ValidationProfile::PdfA1b;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

}  // namespace

std::string fixed_message(const RuleDefinition& rule, std::optional<ValidationProfile> run_profile) {
    // The placeholders stand only in the rule table's own text, never in document data.
    const ValidationProfile profile = run_profile.value_or(stored_profile(rule.id));
    std::string message(rule.message);
    replace_all(message, "{part}", part_name(profile));
    replace_all(message, "{profile}", display_name(profile));
    return message;
}

void record_rule(ValidationFailures& failures, std::string_view rule_id, std::optional<PdfObjectId> object_id) {
    const RuleDefinition& rule = rule_definition(rule_id);
    if (rule.message_kind != MessageKind::Fixed && rule.message_kind != MessageKind::FixedOrFindings) {
        throw std::logic_error("rule " + std::string(rule_id) + " has no fixed message");
    }
    failures.push(failure(rule.id, fixed_message(rule, failures.profile), object_id, rule.category));
}

void record_composed(ValidationFailures& failures, std::string_view rule_id, std::string message,
                     const FindingPlace& place) {
    ValidationFailure reported = failure(rule_id, message, place.object_id, FailureCategory::Conformance);
    reported.occurrences.push_back({std::move(message), place.object_id, place.page, place.location});
    failures.push(std::move(reported));
}

JoinedFailure joined_failure(std::span<const RuleFailure> findings) {
    // The failure states its first occurrence: the occurrences list says where else.
    const RuleFailure& first = findings.front();
    return JoinedFailure{first.description, first.object_id};
}

std::vector<FailureOccurrence> occurrences_of(std::span<const RuleFailure> findings,
                                              std::optional<std::string_view> no_id_label) {
    std::vector<FailureOccurrence> occurrences;
    occurrences.reserve(findings.size());
    for (const RuleFailure& finding : findings) {
        std::string message = no_id_label && !finding.object_id
                                  ? std::string(*no_id_label) + ": " + finding.description
                                  : finding.description;
        const std::uint64_t count = finding.repeated == std::numeric_limits<std::uint64_t>::max()
                                        ? finding.repeated
                                        : finding.repeated + 1;
        occurrences.push_back({std::move(message), finding.object_id, finding.page, finding.location, count});
    }
    return occurrences;
}

void aggregate_failures(ValidationFailures& failures, std::string_view rule_id,
                        std::span<const RuleFailure> findings) {
    aggregate_failures_with_location(failures, rule_id, std::nullopt, findings);
}

void aggregate_failures_with_location(ValidationFailures& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      std::span<const RuleFailure> findings) {
    if (findings.empty()) return;
    JoinedFailure joined = joined_failure(findings);
    if (no_id_label && !findings.front().object_id) {
        joined.message = std::string(*no_id_label) + ": " + findings.front().description;
    }
    ValidationFailure reported = failure(rule_id, std::move(joined.message), joined.object_id, FailureCategory::Conformance);
    reported.occurrences = occurrences_of(findings, no_id_label);
    failures.entries.push_back(std::move(reported));
    failures.add_failed_checks(findings.size());
}

std::string quoted_text(std::string_view text) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    const auto unicode_escape = [](std::string& out, unsigned code) {
        out += "\\u{";
        std::string digits;
        do {
            digits.insert(digits.begin(), hex_digits[code & 0xF]);
            code >>= 4;
        } while (code != 0);
        out += digits;
        out += '}';
    };

    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            unicode_escape(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls, encoded in UTF-8 as C2 80..C2 9F.
            unicode_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

std::string quoted_list(std::span<const std::string> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ", ";
        out += quoted_text(values[i]);
    }
    out += ']';
    return out;
}

void aggregate_content_findings(ValidationFailures& failures, std::string_view rule_id,
                                std::optional<std::string_view> no_id_label, const FindingList& findings) {
    if (findings.empty()) return;
    aggregate_failures_with_location(failures, rule_id, no_id_label, findings);
    failures.add_failed_checks(findings.repeated);
}

void ProfileRules::aggregate(std::string_view rule_id, std::span<const RuleFailure> findings) const {
    if (rule_applies(rule_id, profile)) aggregate_failures(failures, rule_id, findings);
}

}  // namespace veltra
