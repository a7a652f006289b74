#include "document_features.hpp"

#include <array>
#include <cstddef>

namespace veltra {

FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) {
    // Composed from: 0x000B for the level-a profiles; 0x0011 and 0x0322 for PDF/UA-1;
    // 0x0664 for every PDF/A-2 and PDF/A-3 profile; 0x0080 for PDF/A-1; 0x0800 for
    // PDF/A-2; 0x1000 for PDF/A-3.
    constexpr std::array<std::uint16_t, 9> by_profile = {
        0x0080, 0x008B,          // 1b, 1a
        0x0E64, 0x0E6F, 0x0E64,  // 2b, 2a, 2u
        0x1664, 0x166F, 0x1664,  // 3b, 3a, 3u
        0x0333,                  // ua1
    };
    return FeatureDemand{by_profile.at(static_cast<std::size_t>(profile))};
}

namespace document_features {

DocumentFeatureSummary inspect(const RunContext&, FeatureDemand) { return {}; }

}  // namespace document_features

void validate_document_features(const DocumentFeatureSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
