// SPDX-License-Identifier: Apache-2.0
// Resource bounds of one validation run. Every input is hostile: each walk, decode
// and expansion that could grow with the input is charged against one of these.
#pragma once

#include <cstdint>
#include <limits>

namespace veltra {

struct SafetyLimits {
    // A run reads its input in place: memory does not grow with the file, so the input
    // limit is set by what files are (archived scans reach 2 GiB), not by memory.
    static constexpr std::uint64_t default_max_input_size = 4294967296;              // 4 GiB
    static constexpr std::uint64_t default_max_decoded_stream_size = 33554432;       // 32 MiB
    static constexpr std::uint64_t default_max_total_decoded_content_size = 268435456;
    static constexpr std::uint64_t default_max_form_invocations = 10000;
    static constexpr std::uint64_t default_max_object_count = 1000000;
    static constexpr std::uint64_t default_max_reference_depth = 256;
    static constexpr std::uint64_t default_max_xref_revisions = 1024;
    static constexpr std::uint64_t default_max_table_span = 1024;
    static constexpr std::uint64_t default_max_table_grid_rows = 1024;
    static constexpr std::uint64_t default_max_table_grid_columns = 1024;
    static constexpr std::uint64_t default_max_table_grid_cells = 1000000;
    static constexpr std::uint64_t default_max_unicode_cmap_mappings = 1000000;

    std::uint64_t max_input_size = default_max_input_size;                  // bytes of the input
    std::uint64_t max_decoded_stream_size = default_max_decoded_stream_size;  // bytes of one decoded stream
    std::uint64_t max_total_decoded_content_size = default_max_total_decoded_content_size;
    std::uint64_t max_form_invocations = default_max_form_invocations;
    std::uint64_t max_object_count = default_max_object_count;
    std::uint64_t max_reference_depth = default_max_reference_depth;
    std::uint64_t max_xref_revisions = default_max_xref_revisions;
    std::uint64_t max_table_span = default_max_table_span;
    std::uint64_t max_table_grid_rows = default_max_table_grid_rows;
    std::uint64_t max_table_grid_columns = default_max_table_grid_columns;
    std::uint64_t max_table_grid_cells = default_max_table_grid_cells;
    std::uint64_t max_unicode_cmap_mappings = default_max_unicode_cmap_mappings;

    // Every limit at 2^64-1. Walks must still terminate on their own (visited sets,
    // recursion ceilings): a limit is never the only thing that stops them.
    static SafetyLimits unlimited();

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

// Charges `added` against `limit` given what is `used` so far, without overflow.
// Returns false (and leaves `used` unchanged) when the charge would exceed the limit.
inline bool charge_within(std::uint64_t& used, std::uint64_t added, std::uint64_t limit) {
    if (used > limit || added > limit - used) return false;
    used += added;
    return true;
}

}  // namespace veltra
