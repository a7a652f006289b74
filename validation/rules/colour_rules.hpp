// SPDX-License-Identifier: Apache-2.0
// The colour-space rules: the colour-space inspector's findings reported for a run's
// profile.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "colour/icc_based.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDFA1B-ICCBASED-001, -ICCBASED-COMPONENTS-001, -DEVICEN-COMPONENTS-001,
// -DEVICEN-COLORANTS-001 and -SEPARATION-CONSISTENCY-001.
void validate_icc_based(const IccBasedSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// PDFA1B-DEVICE-RGB-001, -DEVICE-CMYK-001 and -DEVICE-GRAY-001 against the output
// colour space of pdfa_output_color_space (every PDF/A profile).
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationProfile profile,
                                  ValidationFailures& failures);

// The links behind validate_icc_based, for the checks that every rule is linked.
std::span<const RuleLink<IccBasedSummary>> colour_rule_links();

}  // namespace veltra
