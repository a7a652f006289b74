// Values beyond the implementation limits of PDF/A (integers, reals, strings, names, array and dictionary sizes).
#pragma once

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct ObjectLimitsSummary {};

void validate_object_limits(const ObjectLimitsSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
