// SPDX-License-Identifier: Apache-2.0
// What one run builds up while it inspects and later steps reuse: decoded streams by
// object and the counts charged against the run-wide limits. A run owns one; its
// stages reach it through RunContext. Nothing in it is shared between runs, so a run
// needs no locking.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.hpp"
#include "reader/pdf_reader.hpp"

namespace veltra {

// A limit of SafetyLimits that a run's stages charge together, e.g.
// &SafetyLimits::max_total_decoded_content_size.
using RunLimit = std::uint64_t SafetyLimits::*;

// What equivalence comparisons of one run keep: decoded stream data by object id
// (each stream decoded at most once, its bytes or its failure kept) and the outcome of
// every pair of indirect objects compared at top level.
class EquivalenceCache {
public:
    // The decoded data of `stream` under `max_bytes`, or null when it cannot be decoded
    // (the cap counts as failure). A stream without an object id is decoded uncached.
    std::shared_ptr<const std::string> data(const PdfObject& stream, std::uint64_t max_bytes);
    std::uint64_t decode_count() const { return decode_count_; }  // decodes actually run

    std::map<std::pair<PdfObjectId, PdfObjectId>, bool> outcomes;

private:
    std::map<PdfObjectId, std::shared_ptr<const std::string>> by_id_;
    std::uint64_t decode_count_ = 0;
};

using DecodedStreams = std::map<PdfObjectId, std::shared_ptr<const std::string>>;

class RunResources {
public:
    explicit RunResources(const SafetyLimits& limits) : limits_(&limits) {}

    const SafetyLimits& limits() const { return *limits_; }

    // Adds `n` to what the run has charged against `limit`. Returns false, and charges
    // nothing, when the run's total would pass the limit's value.
    bool charge(RunLimit limit, std::uint64_t n);
    std::uint64_t charged(RunLimit limit) const;

    // Decoded page, form, pattern and glyph content by stream object, each decoded once.
    // Released once content has been executed: later stages read the summary instead.
    DecodedStreams content_streams;
    // Decoded font programs, CMaps and glyph procedures read by the font checks.
    DecodedStreams font_streams;
    // Whether a /FontFile, /FontFile2 or /FontFile3 stream holds a program the reader
    // accepts, by stream object.
    std::map<PdfObjectId, bool> valid_font_programs;
    // Colour-space comparisons; released after the colour-space checks.
    EquivalenceCache equivalence;

private:
    const SafetyLimits* limits_;
    std::vector<std::pair<RunLimit, std::uint64_t>> charged_;  // a handful of limits: a list is enough
};

}  // namespace veltra
