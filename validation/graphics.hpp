// Graphics-state parameters, halftones, transfer functions and transparency.
#pragma once

#include "content_support.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct GraphicsSummary {};

namespace graphics {

GraphicsSummary inspect(const RunContext& run, const ContentExecutionSummary& content);

}  // namespace graphics

void validate_graphics(const GraphicsSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
