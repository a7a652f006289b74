// One reported failure of a rule, as it appears in a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/object_id.hpp"

namespace veltra {

enum class FailureCategory : std::uint8_t { Metadata = 0, Conformance = 1 };

std::string_view display_name(FailureCategory category);  // "Metadata", "Conformance"

struct ValidationFailure {
    std::string rule_id;                   // after re-prefixing, e.g. "PDFA2B-HEADER-001"
    std::string message;
    std::optional<PdfObjectId> object_id;  // the indirect object concerned, when there is one
    FailureCategory category = FailureCategory::Conformance;

    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

// "[Conformance] PDFA1B-HEADER-001: message (object 12 0)".
std::string display(const ValidationFailure& failure);

}  // namespace veltra
