#include "graphics.hpp"

namespace veltra {

namespace graphics {

GraphicsSummary inspect(const RunContext&, const ContentExecutionSummary&) { return {}; }

}  // namespace graphics

void validate_graphics(const GraphicsSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
