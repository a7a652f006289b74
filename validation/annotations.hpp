// Annotations of every page: subtypes, flags, appearances and colours.
#pragma once

#include "content_support.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct AnnotationSummary {};

namespace annotations {

AnnotationSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need);

}  // namespace annotations

void validate_annotations(const AnnotationSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
