// SPDX-License-Identifier: Apache-2.0
// What a caller asks a run to check: the validation profile, the run's options and
// mode, and the answer of a compliance-only run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/limits.hpp"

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

// The standard a profile belongs to: ISO 19005 (PDF/A) or ISO 14289 (PDF/UA).
enum class ProfileFamily : std::uint8_t { PdfA, PdfUa };

// Everything that tells one profile from another apart from its rules (which the rule
// table assigns). Adding a profile is a row here plus its rules.
struct ProfileDefinition {
    ValidationProfile profile;
    std::string_view short_code;   // "2u", "ua1": parsing, JSON and the command line
    std::string_view name;         // "PDF/A-2u", "PDF/UA-1": text reports and messages
    ProfileFamily family;
    std::string_view family_name;  // "PDF/A", "PDF/UA"
    std::uint8_t part;             // the part of its standard: ISO 19005-2 is 2
    char level;                    // the conformance level 'b', 'a' or 'u'; 0 for none
    std::string_view part_name;    // "PDF/A-2": how a message names the part of the run
    // Reports give rule ids stored as PDFA1B-/PDFA1A- this prefix ("PDFA2U-..."); empty
    // where reports keep the stored ids.
    std::string_view report_id_prefix;
    // How a document declares the profile in its XMP identification schema: the
    // pdfaid:part / pdfuaid:part value and the pdfaid:conformance value ("" for none).
    std::int32_t declared_part;
    std::string_view declared_conformance;
};

inline constexpr ProfileDefinition profile_table[] = {
    {ValidationProfile::PdfA1b, "1b", "PDF/A-1b", ProfileFamily::PdfA, "PDF/A", 1, 'b', "PDF/A-1", "", 1, "B"},
    {ValidationProfile::PdfA1a, "1a", "PDF/A-1a", ProfileFamily::PdfA, "PDF/A", 1, 'a', "PDF/A-1", "", 1, "A"},
    {ValidationProfile::PdfA2b, "2b", "PDF/A-2b", ProfileFamily::PdfA, "PDF/A", 2, 'b', "PDF/A-2", "PDFA2B", 2, "B"},
    {ValidationProfile::PdfA2a, "2a", "PDF/A-2a", ProfileFamily::PdfA, "PDF/A", 2, 'a', "PDF/A-2", "PDFA2A", 2, "A"},
    {ValidationProfile::PdfA2u, "2u", "PDF/A-2u", ProfileFamily::PdfA, "PDF/A", 2, 'u', "PDF/A-2", "PDFA2U", 2, "U"},
    {ValidationProfile::PdfA3b, "3b", "PDF/A-3b", ProfileFamily::PdfA, "PDF/A", 3, 'b', "PDF/A-3", "PDFA3B", 3, "B"},
    {ValidationProfile::PdfA3a, "3a", "PDF/A-3a", ProfileFamily::PdfA, "PDF/A", 3, 'a', "PDF/A-3", "PDFA3A", 3, "A"},
    {ValidationProfile::PdfA3u, "3u", "PDF/A-3u", ProfileFamily::PdfA, "PDF/A", 3, 'u', "PDF/A-3", "PDFA3U", 3, "U"},
    {ValidationProfile::PdfUa1, "ua1", "PDF/UA-1", ProfileFamily::PdfUa, "PDF/UA", 1, 0, "PDF/UA-1", "", 1, ""},
};

// The table is indexed by the enumeration's value.
constexpr bool profile_table_in_enum_order() {
    for (std::size_t i = 0; i < std::size(profile_table); ++i) {
        if (static_cast<std::size_t>(profile_table[i].profile) != i) return false;
    }
    return true;
}
static_assert(profile_table_in_enum_order(), "profile_table rows follow the ValidationProfile values");

inline constexpr std::array<ValidationProfile, std::size(profile_table)> all_profiles = [] {
    std::array<ValidationProfile, std::size(profile_table)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = profile_table[i].profile;
    return out;
}();

constexpr const ProfileDefinition& profile_definition(ValidationProfile profile) {
    return profile_table[static_cast<std::size_t>(profile)];
}

constexpr std::string_view short_code(ValidationProfile profile) { return profile_definition(profile).short_code; }
constexpr std::string_view display_name(ValidationProfile profile) { return profile_definition(profile).name; }
constexpr std::string_view part_name(ValidationProfile profile) { return profile_definition(profile).part_name; }
constexpr bool is_pdfua(ValidationProfile profile) {
    return profile_definition(profile).family == ProfileFamily::PdfUa;
}

std::optional<int> pdfa_part(ValidationProfile profile);           // 1, 2, 3; none for PDF/UA
std::optional<char> pdfa_conformance(ValidationProfile profile);   // 'b', 'a', 'u'; none for PDF/UA
bool is_pdfa_2_or_3(ValidationProfile profile);
bool requires_tagged_structure(ValidationProfile profile);         // the level-a profiles

struct ParseValidationProfileError {
    std::string input;  // exactly as the caller gave it: not trimmed, not normalised
};

// Accepts the usual spellings ("PDF/A-1b", "pdfa1b", "PDF_A_1B", " 1b ", "PDF/UA-1", "ua1").
std::variant<ValidationProfile, ParseValidationProfileError> parse_validation_profile(std::string_view text);

struct ValidationOptions {
    std::optional<ValidationProfile> profile;  // absent: take the profiles the document declares
    SafetyLimits limits;
    // Without `profile`, the profile for a document that declares none; absent, such a
    // document is a MissingProfileDeclaration error.
    std::optional<ValidationProfile> fallback_profile = std::nullopt;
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
