// Names of the document that are not valid UTF-8.
#pragma once

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct UnicodeNameSummary {};

namespace unicode_names {

UnicodeNameSummary inspect(const RunContext& run, InspectionNeed need);

}  // namespace unicode_names

void validate_unicode_names(const UnicodeNameSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
