// SPDX-License-Identifier: Apache-2.0
#include "report/report.hpp"

#include <algorithm>
#include <iterator>

#include "core/rule_table.hpp"
#include "core/text.hpp"

namespace veltra {

std::string reprefixed_rule_id(std::string_view rule_id, ValidationProfile profile) {
    const std::string_view prefix = profile_definition(profile).report_id_prefix;
    if (prefix.empty() || !(rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) {
        return std::string(rule_id);
    }
    return std::string(prefix) + std::string(rule_id.substr(6));
}

ValidationReport finish_report(ValidationFailures failures, PdfDocument document, ValidationProfile profile) {
    ValidationReport report;
    report.profile = profile;
    report.document = std::move(document);
    report.failures = std::move(failures.entries);

    for (ValidationFailure& failure : report.failures) {
        failure.rule_id = reprefixed_rule_id(failure.rule_id, profile);
        // Messages quote the document's own bytes (names, operators, strings): made
        // valid UTF-8 here, so that the text and JSON forms say the same and the JSON
        // writer never meets bytes it cannot write.
        failure.message = utf8_lossy(failure.message);
        if (failure.occurrences.empty()) failure.occurrences.push_back({failure.message, failure.object_id});
        for (FailureOccurrence& occurrence : failure.occurrences) {
            occurrence.message = utf8_lossy(occurrence.message);
            occurrence.location = utf8_lossy(occurrence.location);
        }
    }
    // Byte-wise comparison of the ids; stable so a rule's failures keep their order.
    std::stable_sort(report.failures.begin(), report.failures.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) { return a.rule_id < b.rule_id; });
    // One failure per rule: a rule reported more than once (by the tables of two
    // inspectors, such as image XObjects and inline images, or once per object) keeps
    // the first report's message and object, and every occurrence in order.
    std::vector<ValidationFailure> merged;
    merged.reserve(report.failures.size());
    for (ValidationFailure& failure : report.failures) {
        if (!merged.empty() && merged.back().rule_id == failure.rule_id) {
            std::vector<FailureOccurrence>& into = merged.back().occurrences;
            into.insert(into.end(), std::make_move_iterator(failure.occurrences.begin()),
                        std::make_move_iterator(failure.occurrences.end()));
        } else {
            merged.push_back(std::move(failure));
        }
    }
    report.failures = std::move(merged);

    const std::uint64_t distinct_rules = report.failures.size();
    report.rules.total = evaluated_rule_count(profile);
    report.rules.failed = distinct_rules;
    report.rules.passed = distinct_rules > report.rules.total ? 0 : report.rules.total - distinct_rules;
    report.checks.failed = failures.failed_checks;
    report.is_compliant = report.failures.empty();
    return report;
}

std::string to_text(const ValidationReport& report) {
    std::string text;
    const auto line = [&text](const std::string& content) {
        text += content;
        text += '\n';
    };
    line(std::string(profile_definition(report.profile).family_name) + " validation");
    line("Profile: " + std::string(display_name(report.profile)));
    line(std::string("Result: ") + (report.is_compliant ? "no failures in implemented checks" : "failed"));
    line("Rules: " + std::to_string(report.rules.passed) + " passed, " + std::to_string(report.rules.failed) +
         " failed, " + std::to_string(report.rules.total) + " total");
    line("Checks: " + std::to_string(report.checks.failed) + " failed");
    line("Document: PDF " + report.document.version + ", " + std::to_string(report.document.page_count) +
         " page(s), " + std::to_string(report.document.object_count) + " object(s)");
    for (const ValidationFailure& failure : report.failures) {
        line(display(failure));
        // A failure's one occurrence is its own line again unless it adds a place.
        const std::vector<FailureOccurrence>& occurrences = failure.occurrences;
        const bool adds_place = occurrences.size() > 1 ||
                                (occurrences.size() == 1 &&
                                 occurrences.front() != FailureOccurrence{failure.message, failure.object_id});
        if (!adds_place) continue;
        const std::size_t shown = std::min<std::size_t>(occurrences.size(), text_occurrence_limit);
        for (std::size_t i = 0; i < shown; ++i) line("  - " + display(occurrences[i]));
        if (occurrences.size() > shown) line("  \u2026 and " + std::to_string(occurrences.size() - shown) + " more");
    }
    return text;
}

}  // namespace veltra
