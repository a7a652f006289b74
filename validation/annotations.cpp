#include "annotations.hpp"

namespace veltra {

namespace annotations {

AnnotationSummary inspect(const RunContext&, const ContentExecutionSummary&, InspectionNeed) { return {}; }

}  // namespace annotations

void validate_annotations(const AnnotationSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
