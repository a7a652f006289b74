// SPDX-License-Identifier: Apache-2.0
// The font rules: the font inspector's findings reported for a run's profile.
#pragma once

#include <span>

#include "fonts/font_embedding.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// The font rules of the run's profile, in their evaluation order (PDF/A, then PDF/UA-1).
void validate_font_embedding(const FontEmbeddingSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// The links behind validate_font_embedding, for the checks that every rule is linked.
std::span<const RuleLink<FontEmbeddingSummary>> font_rule_links();

}  // namespace veltra
