// SPDX-License-Identifier: Apache-2.0
// The ICC profile classes PDF/A allows, and the PDF/A rules on the output intents'
// destination profiles (ISO 19005-1, 6.2.2; ISO 19005-2, 6.2.3).
#include <array>
#include <string>
#include <string_view>

#include "colour/icc_based.hpp"
#include "model/model.hpp"

namespace veltra {
namespace {

bool is_one_of(std::string_view value, std::span<const std::string_view> allowed) {
    for (std::string_view candidate : allowed) {
        if (value == candidate) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 4> input_classes = {"prtr", "mntr", "scnr", "spac"};
constexpr std::array<std::string_view, 4> input_spaces = {"RGB ", "CMYK", "GRAY", "Lab "};
constexpr std::array<std::string_view, 2> output_classes = {"prtr", "mntr"};
constexpr std::array<std::string_view, 3> output_spaces = {"RGB ", "CMYK", "GRAY"};

bool conforms_to_input_profile(const IccHeader& header, unsigned major_limit) {
    return is_one_of(header.device_class, input_classes) && is_one_of(header.color_space, input_spaces) &&
           header.version_major < major_limit;
}

// ISO 19005-1, 6.2.2 and ISO 19005-2, 6.2.3: the destination profile of a PDF/A output
// intent is an output (prtr) or monitor (mntr) profile of a grey, RGB or CMYK space.
bool conforms_to_output_profile(const IccHeader& header, ValidationProfile profile) {
    const unsigned major_limit = pdfa_part(profile) == 1 ? 3 : 5;
    return is_one_of(header.device_class, output_classes) && is_one_of(header.color_space, output_spaces) &&
           header.version_major < major_limit;
}

}  // namespace

bool conforms_to_pdfa_1_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 3); }
bool conforms_to_pdfa_2_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 5); }

OutputIntentFindings find_output_intent_findings(const OutputIntentsSummary& intents,
                                                 std::optional<PdfObjectId> catalog) {
    OutputIntentFindings findings;
    findings.catalog = catalog;

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: the destination profile is a valid
    // output or monitor profile of the ICC versions the part allows.
    for (const OutputIntentSummary& entry : intents.entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        if (entry.dest_output_profile_decode_error) {
            const RuleFailure finding{*entry.dest_output_profile_decode_error, entry.dest_output_profile_id};
            findings.invalid_profiles.push_back(finding);
            findings.invalid_profiles_pdfa2.push_back(finding);
        } else if (!entry.dest_output_profile_header) {
            const RuleFailure finding{
                "ICC output profile is shorter than the 20-byte header prefix required by this check",
                entry.dest_output_profile_id};
            findings.invalid_profiles.push_back(finding);
            findings.invalid_profiles_pdfa2.push_back(finding);
        } else {
            const IccHeader& header = *entry.dest_output_profile_header;
            const RuleFailure finding{"ICC output profile has class " + quoted_text(header.device_class) +
                                          ", colour space " + quoted_text(header.color_space) + ", and version " +
                                          std::to_string(header.version_major) + "." +
                                          std::to_string(header.version_minor),
                                      entry.dest_output_profile_id};
            if (!conforms_to_output_profile(header, ValidationProfile::PdfA1b)) {
                findings.invalid_profiles.push_back(finding);
            }
            if (!conforms_to_output_profile(header, ValidationProfile::PdfA2b)) {
                findings.invalid_profiles_pdfa2.push_back(finding);
            }
        }
    }

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: all intents with a destination profile
    // share the same indirect profile. A direct profile has no identity to compare.
    const OutputIntentSummary* first = nullptr;
    for (const OutputIntentSummary& entry : intents.entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
        if (first == nullptr) {
            first = &entry;
            continue;
        }
        if (*entry.dest_output_profile_id != *first->dest_output_profile_id) {
            findings.different_profiles = {*first->dest_output_profile_id, *entry.dest_output_profile_id};
            break;
        }
    }

    // ISO 19005-2, 6.2.3: a PDF/X output intent must not reference an external
    // profile through /DestOutputProfileRef.
    for (const OutputIntentSummary& entry : intents.entries) {
        if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
            findings.pdfx_profile_ref = true;
            break;
        }
    }
    return findings;
}

}  // namespace veltra
