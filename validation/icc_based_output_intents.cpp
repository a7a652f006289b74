// The ICC profile classes PDF/A allows, and the PDF/A rules on the output intents'
// destination profiles (ISO 19005-1, 6.2.2; ISO 19005-2, 6.2.3).
#include <array>
#include <string>
#include <string_view>

#include "icc_based.hpp"
#include "model.hpp"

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

std::string id_text(PdfObjectId id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

}  // namespace

bool conforms_to_pdfa_1_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 3); }
bool conforms_to_pdfa_2_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 5); }

void validate_output_intents(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures) {
    const std::vector<OutputIntentSummary>& entries = document.output_intents_summary.entries;

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: the destination profile is a valid
    // output or monitor profile of the ICC versions the part allows.
    std::vector<RuleFailure> findings;
    for (const OutputIntentSummary& entry : entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        if (entry.dest_output_profile_decode_error) {
            findings.push_back({*entry.dest_output_profile_decode_error, entry.dest_output_profile_id});
        } else if (!entry.dest_output_profile_header) {
            findings.push_back({"ICC output profile is shorter than the 20-byte header prefix required by this check",
                                entry.dest_output_profile_id});
        } else if (const IccHeader& header = *entry.dest_output_profile_header;
                   !conforms_to_output_profile(header, profile)) {
            findings.push_back({"ICC output profile has class " + quoted_text(header.device_class) +
                                    ", colour space " + quoted_text(header.color_space) + ", and version " +
                                    std::to_string(header.version_major) + "." +
                                    std::to_string(header.version_minor),
                                entry.dest_output_profile_id});
        }
    }
    if (!findings.empty() && rule_applies("PDFA1B-OUTPUTINTENT-001", profile)) {
        std::string message;
        for (const RuleFailure& finding : findings) {
            if (!message.empty()) message += "; ";
            message += finding.object_id ? id_text(*finding.object_id) + ": " + finding.description
                                         : "direct profile: " + finding.description;
        }
        const std::optional<PdfObjectId> object = findings.size() == 1 ? findings.front().object_id : std::nullopt;
        failures.push(failure("PDFA1B-OUTPUTINTENT-001", std::move(message), object, FailureCategory::Conformance));
    }

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: all intents with a destination profile
    // share the same indirect profile. A direct profile has no identity to compare.
    const OutputIntentSummary* first = nullptr;
    for (const OutputIntentSummary& entry : entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
        if (first == nullptr) {
            first = &entry;
            continue;
        }
        if (*entry.dest_output_profile_id != *first->dest_output_profile_id &&
            rule_applies("PDFA1B-OUTPUTINTENT-IDENTITY-001", profile)) {
            failures.push(failure("PDFA1B-OUTPUTINTENT-IDENTITY-001",
                                  "output intents reference different indirect destination profiles: " +
                                      id_text(*first->dest_output_profile_id) + " and " +
                                      id_text(*entry.dest_output_profile_id),
                                  document.catalog_reference, FailureCategory::Conformance));
            break;
        }
    }

    // ISO 19005-2, 6.2.3: a PDF/X output intent must not reference an external
    // profile through /DestOutputProfileRef.
    if (rule_applies("PDFA1B-OUTPUTINTENT-PROFILE-REF-001", profile)) {
        for (const OutputIntentSummary& entry : entries) {
            if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
                record_rule(failures, "PDFA1B-OUTPUTINTENT-PROFILE-REF-001", document.catalog_reference);
                break;
            }
        }
    }
}

}  // namespace veltra
