// SPDX-License-Identifier: Apache-2.0
// The output-intent rules: the findings of the catalog's output intents reported for a
// run's profile.
#pragma once

#include <span>

#include "colour/icc_based.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDFA1B-OUTPUTINTENT-001, -IDENTITY-001 and -PROFILE-REF-001 (every PDF/A profile).
void validate_output_intents(const OutputIntentFindings& findings, ValidationProfile profile,
                             ValidationFailures& failures);

// The links behind validate_output_intents, for the checks that every rule is linked.
std::span<const RuleLink<OutputIntentFindings>> output_intent_rule_links();

}  // namespace veltra
