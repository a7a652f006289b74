// The interactive form: field tree, NeedAppearances and XFA.
#pragma once

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct FormSummary {};

namespace forms {

FormSummary inspect(const RunContext& run, InspectionNeed need);

}  // namespace forms

void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
