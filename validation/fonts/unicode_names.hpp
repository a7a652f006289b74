// SPDX-License-Identifier: Apache-2.0
// Names of the document that must be valid UTF-8 (ISO 19005-2, 6.2.11.8): font
// /BaseFont names and the colourant names of Separation and DeviceN colour spaces.
#pragma once

#include <vector>

#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

struct UnicodeNameSummary {
    std::vector<RuleFailure> failures;  // sorted by object id, then description
};

namespace unicode_names {

// Walks the objects reachable from every page, each indirect object once. Throws
// ReferenceDepth when an object lies more than max_reference_depth references from
// the nearest page.
UnicodeNameSummary inspect(const RunContext& run, InspectionNeed need);

}  // namespace unicode_names

}  // namespace veltra
