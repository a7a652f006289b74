// The interactive form: field tree, NeedAppearances and XFA.
#pragma once

#include <optional>

#include "object_resolution.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct FormSummary {};

namespace forms {

FormSummary inspect(const RunContext& run, InspectionNeed need);

// ISO 19005-2, 6.4.2: the finding for an interactive form dictionary (/AcroForm of
// `catalog`) that carries /XFA, or none. Answers none until the XFA check exists.
std::optional<RuleFailure> acro_form_xfa_finding(const Resolver& resolver, const PdfObject& catalog);

}  // namespace forms

void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
