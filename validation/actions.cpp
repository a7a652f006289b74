#include "actions.hpp"

namespace veltra {

namespace actions {

ActionSummary inspect(const RunContext&, InspectionNeed) { return {}; }

}  // namespace actions

void validate_actions(const ActionSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
