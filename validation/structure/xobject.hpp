// SPDX-License-Identifier: Apache-2.0
// Image and form XObjects reached from content (ISO 19005-1, 6.2.4-6.2.6; ISO 19005-2,
// 6.2.8-6.2.9; ISO 14289-1, 7.21.8): OPI, alternates, interpolation, bit depths,
// PostScript, reference XObjects and JPEG 2000 headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "content/content_support.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

// Indexes of XObjectSummary::jpeg2000_failures.
enum Jpeg2000Failure : std::size_t { Jpeg2000Channels, Jpeg2000ColorSpecs, Jpeg2000ColorMethod, Jpeg2000ColorSpace,
                                     Jpeg2000BitDepth };

struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    std::vector<RuleFailure> image_bits_per_component;        // not 1, 2, 4 or 8
    std::vector<RuleFailure> image_bits_per_component_pdfa2;  // not 1, 2, 4, 8 or 16
    std::array<std::vector<RuleFailure>, 5> jpeg2000_failures;
    std::vector<RuleFailure> mask_bits_per_component;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_reference;
    std::vector<RuleFailure> postscript_xobject;
};

// What the header boxes (or the SIZ segment) of JPEG 2000 data declare.
struct Jpeg2000Facts {
    std::optional<std::uint16_t> channels;
    std::vector<std::uint8_t> bit_depths;
    std::vector<std::uint8_t> color_methods;  // one per colour specification box
    std::uint64_t approximate_specifications = 0;  // colour specifications with APPROX 1
    std::optional<std::uint32_t> enumerated_color_space;
};

namespace xobject {

// ISO 15444-1, Annex I: the JP2 boxes of `bytes`, descending into jp2h and jp2c.
void parse_jp2_boxes(std::string_view bytes, Jpeg2000Facts& facts);
// ISO 15444-1, A.5.1: the SIZ marker segment of a raw codestream: Csiz and the depths.
std::optional<Jpeg2000Facts> parse_j2k_siz(std::string_view bytes);
// The facts of JPEG 2000 data, a JP2 file or a raw codestream.
Jpeg2000Facts jpeg2000_facts(std::string_view bytes);

// Every XObject the content reached, once. Throws ReferenceDepth, ContentDecodeLimit,
// or Parse for a JPEG 2000 image behind a filter that fails to decode.
XObjectSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need);

}  // namespace xobject

}  // namespace veltra
