// ICC-based, DeviceN and device colour spaces used by the document.
#pragma once

#include "content_support.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

// The catalog's /OutputIntents and the headers of their ICC profiles.
struct OutputIntentsSummary {};

struct IccBasedSummary {};

namespace icc_based {

IccBasedSummary inspect(const RunContext& run, const ContentExecutionSummary& content);

}  // namespace icc_based

void validate_icc_based(const IccBasedSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
