/*
 * Inspection returns an empty UnicodeNameSummary whatever the run, and validating that summary
 * leaves the failures unchanged.
 */
#include "unicode_names.hpp"

namespace veltra {

namespace unicode_names {

UnicodeNameSummary inspect(const RunContext&, InspectionNeed) { return {}; }

}  // namespace unicode_names

void validate_unicode_names(const UnicodeNameSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
