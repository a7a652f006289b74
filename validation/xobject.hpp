// Image and form XObjects reached from content.
#pragma once

#include "content_support.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct XObjectSummary {};

namespace xobject {

XObjectSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need);

}  // namespace xobject

void validate_xobjects(const XObjectSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
