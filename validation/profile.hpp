// What a caller asks a run to check: the validation profile, the run's options and
// mode, and the answer of a compliance-only run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "limits.hpp"

namespace veltra {

// The numeric values index tables throughout the rule layer: keep the order.
enum class ValidationProfile : std::uint8_t {
    PdfA1b = 0,
    PdfA1a = 1,
    PdfA2b = 2,
    PdfA2a = 3,
    PdfA2u = 4,
    PdfA3b = 5,
    PdfA3a = 6,
    PdfA3u = 7,
    PdfUa1 = 8,
};

inline constexpr ValidationProfile all_profiles[] = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

// "1b", "1a", ..., "3u", "ua1": the one table behind parsing, display and JSON.
std::string_view short_code(ValidationProfile profile);
// "PDF/A-2u", "PDF/UA-1".
std::string display_name(ValidationProfile profile);

std::optional<int> pdfa_part(ValidationProfile profile);           // 1, 2, 3; none for PDF/UA
std::optional<char> pdfa_conformance(ValidationProfile profile);   // 'b', 'a', 'u'; none for PDF/UA
bool is_pdfa_2_or_3(ValidationProfile profile);
bool requires_tagged_structure(ValidationProfile profile);         // the level-a profiles
// The rule total of a report for the profile.
std::uint64_t implemented_check_count(ValidationProfile profile);

struct ParseValidationProfileError {
    std::string input;  // exactly as the caller gave it: not trimmed, not normalised
};

// Accepts the usual spellings ("PDF/A-1b", "pdfa1b", "PDF_A_1B", " 1b ", "PDF/UA-1", "ua1").
std::variant<ValidationProfile, ParseValidationProfileError> parse_validation_profile(std::string_view text);

struct ValidationOptions {
    std::optional<ValidationProfile> profile;  // absent: take the profile the document declares
    SafetyLimits limits;
};

enum class ValidationMode : std::uint8_t {
    Exhaustive = 0,  // collect every failure
    Lazy = 1,        // stop at the first rule group that fails
};

struct ComplianceResult {
    bool is_compliant = false;
    ValidationProfile profile = ValidationProfile::PdfA1b;  // the profile checked, given or declared
};

}  // namespace veltra
