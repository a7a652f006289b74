// How findings become reported failures: the finding record inspectors produce, the
// accumulator the rule layer writes into, and the helpers every rule uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "object_id.hpp"
#include "profile.hpp"

namespace veltra {

// A finding of an inspector: what is wrong and, when known, the object concerned.
// It carries no rule id; the rule that reports it decides that.
struct RuleFailure {
    std::string description;
    std::optional<PdfObjectId> object_id;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// The failures of one rule-layer evaluation and the number of individual checks that
// failed (several checks may fail under one rule).
struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    std::uint64_t failed_checks = 0;  // saturates instead of wrapping

    void push(ValidationFailure failure);
    void add_failed_checks(std::uint64_t count);
    bool empty() const { return entries.empty(); }
};

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

// Records the catalogued rule `rule_id` with its fixed message and category.
void record_rule(ValidationFailures& failures, std::string_view rule_id,
                 std::optional<PdfObjectId> object_id = std::nullopt);

// The message and object of a failure reported for a non-empty list of findings: the
// first finding's description, and its object only when every finding agrees on both.
struct JoinedFailure {
    std::string message;
    std::optional<PdfObjectId> object_id;
};
JoinedFailure joined_failure(std::span<const RuleFailure> findings);

// Reports all findings under one rule (category Conformance), counting each as a
// failed check. Nothing is recorded for an empty list.
void aggregate_failures(ValidationFailures& failures, std::string_view rule_id,
                        std::span<const RuleFailure> findings);

// As aggregate_failures; when `no_id_label` is given and the first finding has no
// object, the message reads "{label}: {description}".
void aggregate_failures_with_location(ValidationFailures& failures, std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      std::span<const RuleFailure> findings);

// An identification property must be declared exactly once with the expected value.
// Returns the Metadata failure to report under `rule_id` otherwise.
std::optional<ValidationFailure> require_single_declared_value(std::string_view rule_id,
                                                               std::span<const std::string> declared,
                                                               std::string_view label,
                                                               std::string_view expected);

// Message renderings shared by every rule: a text in double quotes with backslash
// escapes, a list of quoted texts in brackets, and an optional as Some(...) or None.
std::string quoted_text(std::string_view text);
std::string quoted_list(std::span<const std::string> values);
std::string optional_quoted(const std::optional<std::string>& value);

}  // namespace veltra
