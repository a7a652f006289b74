#include "font_embedding.hpp"

namespace veltra {

namespace font_embedding {

FontEmbeddingSummary inspect(const RunContext&, const ContentExecutionSummary&, InspectionNeed) { return {}; }

}  // namespace font_embedding

void validate_font_embedding(const FontEmbeddingSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
