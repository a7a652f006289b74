// Document-level features of tagged PDF and the logical structure: catalog entries,
// viewer preferences, optional content, the structure tree and its role map.
#pragma once

#include <cstdint>

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

// Which document-feature checks the structure inspector must gather: a 16-bit set.
struct FeatureDemand {
    std::uint16_t bits = 0;

    static FeatureDemand for_profile(ValidationProfile profile);
    bool contains(std::uint16_t flag) const { return (bits & flag) == flag; }
    friend bool operator==(FeatureDemand, FeatureDemand) = default;
};

struct DocumentFeatureSummary {
    bool catalog_has_acro_form = false;          // the catalog has /AcroForm
    bool catalog_has_action_candidates = false;  // the catalog has /AA, /OpenAction, /Outlines or /AcroForm
};

namespace document_features {

DocumentFeatureSummary inspect(const RunContext& run, FeatureDemand demand);

}  // namespace document_features

void validate_document_features(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures);

}  // namespace veltra
