// SPDX-License-Identifier: Apache-2.0
// The action rules: the action inspector's findings reported for a run's profile.
#pragma once

#include <span>

#include "structure/actions.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// The PDF/A action rules (ISO 19005-1, 6.6; ISO 19005-2 and -3, 6.5) and the PDF/UA-1
// media-clip rules (ISO 14289-1, 7.18.6.2): each run reports those of its profile.
void validate_actions(const ActionSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// The links behind validate_actions, for the checks that every rule is linked.
std::span<const RuleLink<ActionSummary>> action_rule_links();

}  // namespace veltra
