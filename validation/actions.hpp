// Actions, additional actions, named actions, outlines and media clips.
#pragma once

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct ActionSummary {};

namespace actions {

ActionSummary inspect(const RunContext& run, InspectionNeed need);

}  // namespace actions

void validate_actions(const ActionSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
