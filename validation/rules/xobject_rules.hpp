// SPDX-License-Identifier: Apache-2.0
// The XObject rules: the XObject inspector's findings reported for a run's profile.
#pragma once

#include <span>

#include "rules/rule_links.hpp"
#include "structure/xobject.hpp"

namespace veltra {

// PDF/A images and form XObjects (ISO 19005-1, 6.2.4-6.2.7; ISO 19005-2 and -3,
// 6.2.8-6.2.9) and PDF/UA-1 reference XObjects (ISO 14289-1, 7.21.8 via ISO 32000-1,
// 8.10.4): each run reports those of its profile.
void validate_xobjects(const XObjectSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// The links behind validate_xobjects, for the checks that every rule is linked.
std::span<const RuleLink<XObjectSummary>> xobject_rule_links();

}  // namespace veltra
