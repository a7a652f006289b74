#include "forms.hpp"

namespace veltra {

namespace forms {

FormSummary inspect(const RunContext&, InspectionNeed) { return {}; }

std::optional<RuleFailure> acro_form_xfa_finding(const Resolver&, const PdfObject&) { return std::nullopt; }

}  // namespace forms

void validate_forms(const FormSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
