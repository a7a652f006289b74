// SPDX-License-Identifier: Apache-2.0
// The report of a full run: profile, verdict, counts, document facts and failures,
// with its text form and its assembly from the rule layer's failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "model/model.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"

namespace veltra {

struct ValidationCounts {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    friend bool operator==(const ValidationCounts&, const ValidationCounts&) = default;
};

struct ValidationCheckCounts {
    std::uint64_t failed = 0;
    friend bool operator==(const ValidationCheckCounts&, const ValidationCheckCounts&) = default;
};

struct ValidationReport {
    PdfDocument document;
    std::vector<ValidationFailure> failures;  // sorted by rule id
    std::optional<std::string> source;        // the path, in the platform's bytes; absent for byte input
    ValidationCounts rules;
    ValidationCheckCounts checks;
    bool is_compliant = true;
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

// Turns the rule layer's failures into a report: re-prefixes PDF/A-2 and PDF/A-3 rule
// ids, sorts stably by id and counts. The source is left absent.
ValidationReport finish_report(ValidationFailures failures, PdfDocument document, ValidationProfile profile);

// The id as reported for the profile: "PDFA1A-"/"PDFA1B-" ids take the PDF/A-2 or
// PDF/A-3 profile's prefix; others are unchanged.
std::string reprefixed_rule_id(std::string_view rule_id, ValidationProfile profile);

// Occurrences the text form lists under a failure before "… and N more".
inline constexpr std::size_t text_occurrence_limit = 5;

// The report's text form, one line per fact and per failure, each ended by "\n"; under
// a failure, its first occurrences when there are several or one names a place.
std::string to_text(const ValidationReport& report);

}  // namespace veltra
