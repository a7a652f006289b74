// SPDX-License-Identifier: Apache-2.0
// The graphics-state rules: the graphics inspector's findings reported for a run's
// profile, with the content rules on overprint, inherited resources and inline images.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "content/content_support.hpp"
#include "structure/graphics.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// The graphics rules of the PDF/A profiles, then the content rules on overprint,
// inherited resources and inline images. `output_color_space` is the colour-space
// signature of the PDF/A output intent's profile (pdfa_output_color_space), or none.
void validate_graphics(const GraphicsSummary& summary, const ContentExecutionSummary& content,
                       ValidationProfile profile, const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);

// The links behind validate_graphics, for the checks that every rule is linked.
std::span<const RuleLink<GraphicsSummary>> graphics_rule_links();

}  // namespace veltra
