// SPDX-License-Identifier: Apache-2.0
// Small limits and the profile choice shared by the fuzz targets: small enough that one
// input stays fast, so the fuzzer spends its time on shapes rather than on sizes.
#pragma once

#include <cstddef>
#include <optional>

#include "core/limits.hpp"
#include "core/profile.hpp"

namespace veltra::fuzz {

inline SafetyLimits small_limits() {
    SafetyLimits limits;
    limits.max_input_size = 4u << 20;
    limits.max_decoded_stream_size = 1u << 20;
    limits.max_total_decoded_content_size = 8u << 20;
    limits.max_form_invocations = 1000;
    limits.max_object_count = 20000;
    limits.max_reference_depth = 64;
    limits.max_xref_revisions = 64;
    limits.max_table_span = 64;
    limits.max_table_grid_rows = 256;
    limits.max_table_grid_columns = 256;
    limits.max_table_grid_cells = 65536;
    limits.max_unicode_cmap_mappings = 65536;
    return limits;
}

// The profile of a run follows from the input's length, so the bytes stay a plain PDF
// (seeds replay unchanged) while mutations still reach every profile's rules.
// One slot in ten takes the profile the document declares.
inline std::optional<ValidationProfile> profile_for(std::size_t size) {
    constexpr std::size_t profile_count = std::size(all_profiles);
    const std::size_t slot = size % (profile_count + 1);
    if (slot == profile_count) return std::nullopt;
    return all_profiles[slot];
}

}  // namespace veltra::fuzz
