// SPDX-License-Identifier: Apache-2.0
// The report's JSON form: the records it is built from and the compact writer.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "report/report.hpp"

namespace veltra {

enum class JsonErrorKind : std::uint8_t { Parser = 0, Operational = 1 };

struct JsonError {
    std::string rule;
    std::string message;
    JsonErrorKind kind = JsonErrorKind::Parser;
};

struct JsonFailure {
    std::string rule;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
    std::vector<FailureOccurrence> occurrences;
};

struct JsonValidationReport {
    std::optional<ValidationCounts> rules;
    std::optional<ValidationCheckCounts> checks;
    std::vector<JsonFailure> failures;
    std::optional<std::string> file;
    std::optional<JsonError> error;
    bool compliant = false;
    std::optional<ValidationProfile> profile;
};

// The JSON records of a report: "file" is the source path as UTF-8 (invalid bytes
// replaced); counts always present; no error.
JsonValidationReport json_report(const ValidationReport& report);

// Thrown when the writer cannot encode a value (a text that is not valid UTF-8).
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON with the keys in their fixed order:
// file, profile, compliant, rules, checks, failures, error. A failure is
// {rule, message, object_id, category, occurrences}, each occurrence
// {message, object_id, page, location, count} (page 1-based; null where unknown).
std::string write_json(const JsonValidationReport& report);

}  // namespace veltra
