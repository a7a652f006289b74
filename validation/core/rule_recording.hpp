// SPDX-License-Identifier: Apache-2.0
// How findings become reported failures: the finding record inspectors produce, the
// accumulator the rule layer writes into, and the helpers every rule uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "core/rule_table.hpp"

namespace veltra {

// Where something a rule judges was met: the object that holds it, its page and its
// content path, as a finding records them.
struct FindingPlace {
    std::optional<PdfObjectId> object_id;
    std::optional<std::uint32_t> page;  // 1-based
    std::string location;               // content path; empty when none

    friend bool operator==(const FindingPlace&, const FindingPlace&) = default;
};

// A finding of an inspector: what is wrong and, when known, the object concerned and
// where it sits. It carries no rule id; the rule that reports it decides that.
struct RuleFailure {
    RuleFailure() = default;
    // Most findings name what is wrong, the object and, where known, its page;
    // content findings set the location afterwards.
    RuleFailure(std::string text, std::optional<PdfObjectId> id = std::nullopt,
                std::optional<std::uint32_t> page_number = std::nullopt)
        : description(std::move(text)), object_id(id), page(page_number) {}
    // A finding at a place content reached: its object, page and location.
    static RuleFailure at(std::string text, const FindingPlace& place) {
        RuleFailure finding{std::move(text), place.object_id, place.page};
        finding.location = place.location;
        return finding;
    }

    std::string description;
    std::optional<PdfObjectId> object_id;
    std::optional<std::uint32_t> page;  // 1-based page number, where the inspector knows it
    std::string location;               // content path or structure type; empty when none
    std::uint64_t repeated = 0;         // identical findings in nested content not stored again

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// The failures of one rule-layer evaluation and the number of individual checks that
// failed (several checks may fail under one rule).
struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    std::uint64_t failed_checks = 0;  // saturates instead of wrapping
    // The profile of the run: fixed messages name its part. Without one they name the
    // part of the rule's stored id (PDF/A-1, PDF/UA-1).
    std::optional<ValidationProfile> profile;

    void push(ValidationFailure failure);
    void add_failed_checks(std::uint64_t count);
    bool empty() const { return entries.empty(); }
};

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

// Records the rule `rule_id` with the fixed message and category of its row in the rule
// table (rule_table.hpp), "{part}" and "{profile}" in it replaced by the run's part
// ("PDF/A-2") and profile ("PDF/A-2u"); a rule without a fixed message throws
// std::logic_error.
void record_rule(ValidationFailures& failures, std::string_view rule_id,
                 std::optional<PdfObjectId> object_id = std::nullopt);
// The fixed message of `rule` as a run under `run_profile` reports it (see record_rule).
std::string fixed_message(const RuleDefinition& rule, std::optional<ValidationProfile> run_profile);

// Records `rule_id` (category Conformance) with a message the rule composed from facts,
// at one place: the failure and its one occurrence name the place's object, the
// occurrence its page and location too.
void record_composed(ValidationFailures& failures, std::string_view rule_id, std::string message,
                     const FindingPlace& place);

// The message and object of a failure reported for a non-empty list of findings: those of
// the first finding (the failure's occurrences list every finding with its place).
struct JoinedFailure {
    std::string message;
    std::optional<PdfObjectId> object_id;
};
JoinedFailure joined_failure(std::span<const RuleFailure> findings);

// One occurrence per finding, in order, each with its place and its count of repeats;
// `no_id_label` as for aggregate_failures_with_location, per finding.
std::vector<FailureOccurrence> occurrences_of(std::span<const RuleFailure> findings,
                                              std::optional<std::string_view> no_id_label = std::nullopt);

// Reports all findings under one rule (category Conformance), counting each as a
// failed check. Nothing is recorded for an empty list.
void aggregate_failures(ValidationFailures& failures, std::string_view rule_id,
                        std::span<const RuleFailure> findings);

// As aggregate_failures; when `no_id_label` is given and the first finding has no
// object, the message reads "{label}: {description}".
void aggregate_failures_with_location(ValidationFailures& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      std::span<const RuleFailure> findings);

// The rule functions' common step: a list of findings aggregated under a rule when a run
// under `profile` evaluates it (the rule table decides).
struct ProfileRules {
    ValidationFailures& failures;
    ValidationProfile profile;

    void aggregate(std::string_view rule_id, std::span<const RuleFailure> findings) const;
};

// Findings of content. A finding made inside nested content that repeats an earlier
// nested finding exactly (same description, object and page) is not stored again but
// counted in `repeated`, here and on the finding it repeats, so that a form executed many
// times keeps memory bounded while the reported message, object agreement and number of
// failed checks stay the same.
struct FindingList : std::vector<RuleFailure> {
    std::uint64_t repeated = 0;
    std::uint64_t count() const { return size() + repeated; }
};

// aggregate_failures_with_location for a FindingList: also counts its repeated findings.
void aggregate_content_findings(ValidationFailures& failures, std::string_view rule_id,
                                std::optional<std::string_view> no_id_label, const FindingList& findings);


// Message renderings shared by every rule: a text in double quotes with backslash
// escapes, and a list of quoted texts in brackets.
std::string quoted_text(std::string_view text);
std::string quoted_list(std::span<const std::string> values);

}  // namespace veltra
