// SPDX-License-Identifier: Apache-2.0
// The profiles a document declares: its XMP identification schemas (pdfaid:part and
// pdfaid:conformance, ISO 19005-1 6.7.11 and successors; pdfuaid:part, ISO 14289-1 5)
// read against the profile table.
#include "model/declared_profile.hpp"

#include <string>

#include "core/rule_recording.hpp"
#include "model/xmp_properties.hpp"

namespace veltra {
namespace {

ValidationError invalid_declaration(std::string text) {
    return ValidationError(validation_error::InvalidProfileDeclaration{std::move(text)});
}

}  // namespace

namespace {

// The PDF/A claim (pdfaid:part and pdfaid:conformance) read against the profile table.
Result<ValidationProfile> pdfa_claim(const XmpMetadata& xmp) {
    if (xmp.pdfa_parts.size() != 1) {
        return invalid_declaration("expected exactly one pdfaid:part value, found " + quoted_list(xmp.pdfa_parts));
    }
    const std::optional<std::int32_t> part = xmp_integer_value(xmp.pdfa_parts.front());
    if (!part) return invalid_declaration("pdfaid:part value " + quoted_text(xmp.pdfa_parts.front()) + " is not an integer");
    if (xmp.pdfa_conformances.size() > 1) {
        return invalid_declaration("expected at most one pdfaid:conformance value, found " +
                                   quoted_list(xmp.pdfa_conformances));
    }
    const std::optional<std::string> conformance =
        xmp.pdfa_conformances.empty() ? std::nullopt : std::optional(xmp.pdfa_conformances.front());
    if (conformance && conformance->size() == 1) {
        for (const ProfileDefinition& row : profile_table) {
            if (row.family == ProfileFamily::PdfA && row.declared_part == *part &&
                row.declared_conformance == *conformance) {
                return row.profile;
            }
        }
    }
    return invalid_declaration(
        conformance ? "pdfaid:part " + std::to_string(*part) + " and pdfaid:conformance " + quoted_text(*conformance) +
                          " do not identify a supported PDF/A profile"
                    : "pdfaid:part " + std::to_string(*part) +
                          " without pdfaid:conformance does not identify a supported PDF/A profile");
}

// The PDF/UA claim (pdfuaid:part) read against the profile table.
Result<ValidationProfile> pdfua_claim(const XmpMetadata& xmp) {
    if (xmp.pdfua_parts.size() != 1) {
        return invalid_declaration("expected exactly one pdfuaid:part value, found " + quoted_list(xmp.pdfua_parts));
    }
    const std::optional<std::int32_t> part = xmp_integer_value(xmp.pdfua_parts.front());
    if (!part) return invalid_declaration("pdfuaid:part value " + quoted_text(xmp.pdfua_parts.front()) + " is not an integer");
    for (const ProfileDefinition& row : profile_table) {
        if (row.family == ProfileFamily::PdfUa && row.declared_part == *part) return row.profile;
    }
    return invalid_declaration("pdfuaid:part " + std::to_string(*part) + " does not identify a supported PDF/UA profile");
}

}  // namespace

Result<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document) {
    if (document.xmp_parse_error) {
        return invalid_declaration("XMP metadata could not be parsed: " + *document.xmp_parse_error);
    }
    if (!document.xmp) return ValidationError(validation_error::MissingProfileDeclaration{});
    const XmpMetadata& xmp = *document.xmp;
    // PDF/A and PDF/UA are separate standards with separate identification schemas, so a
    // file may make both claims. Each is read on its own, PDF/A first; either being
    // malformed ends the run rather than silently checking only the other.
    std::vector<ValidationProfile> profiles;
    if (xmp.pdfa_identification_present) {
        Result<ValidationProfile> claim = pdfa_claim(xmp);
        if (!claim) return claim.error();
        profiles.push_back(claim.value());
    }
    if (xmp.pdfua_identification_present) {
        Result<ValidationProfile> claim = pdfua_claim(xmp);
        if (!claim) return claim.error();
        profiles.push_back(claim.value());
    }
    if (profiles.empty()) return ValidationError(validation_error::MissingProfileDeclaration{});
    return profiles;
}

}  // namespace veltra
