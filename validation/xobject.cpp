/*
 * Inspection ignores the run and content summary and returns an empty XObjectSummary; validation
 * leaves the failures unchanged.
 */
#include "xobject.hpp"

namespace veltra {

namespace xobject {

XObjectSummary inspect(const RunContext&, const ContentExecutionSummary&, InspectionNeed) { return {}; }

}  // namespace xobject

void validate_xobjects(const XObjectSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
