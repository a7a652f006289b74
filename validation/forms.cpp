#include "forms.hpp"

namespace veltra {

namespace forms {

FormSummary inspect(const RunContext&, InspectionNeed) { return {}; }

}  // namespace forms

void validate_forms(const FormSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
