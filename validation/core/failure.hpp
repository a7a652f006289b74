// SPDX-License-Identifier: Apache-2.0
// One reported failure of a rule, as it appears in a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/object_id.hpp"

namespace veltra {

enum class FailureCategory : std::uint8_t { Metadata = 0, Conformance = 1 };

std::string_view display_name(FailureCategory category);  // "Metadata", "Conformance"

// One failed check under a rule: its own message and, where known, where it was found.
struct FailureOccurrence {
    FailureOccurrence() = default;
    FailureOccurrence(std::string text, std::optional<PdfObjectId> id, std::optional<std::uint32_t> page_number = {},
                      std::string where = {}, std::uint64_t times = 1)
        : message(std::move(text)), object_id(id), page(page_number), location(std::move(where)), count(times) {}

    std::string message;
    std::optional<PdfObjectId> object_id;  // the object that holds the fault
    std::optional<std::uint32_t> page;     // 1-based page number
    std::string location;                  // content path, or the structure element's type; may be empty
    std::uint64_t count = 1;               // identical findings it stands for (repeats in nested content)

    friend bool operator==(const FailureOccurrence&, const FailureOccurrence&) = default;
};

struct ValidationFailure {
    std::string rule_id;                   // after re-prefixing, e.g. "PDFA2B-HEADER-001"
    std::string message;
    std::optional<PdfObjectId> object_id;  // the indirect object concerned, when there is one
    FailureCategory category = FailureCategory::Conformance;
    // Every failed check of the rule, in the order found; a failure recorded once for one
    // object has the one occurrence of its message and object.
    std::vector<FailureOccurrence> occurrences;

    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

// "[Conformance] PDFA1B-HEADER-001: message (object 12 0)".
std::string display(const ValidationFailure& failure);
// "message (object 12 0, page 3, Figure)", the place left out where unknown.
std::string display(const FailureOccurrence& occurrence);

}  // namespace veltra
