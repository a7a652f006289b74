// Fonts used by content: dictionaries, embedding, CMaps, programs, widths and Unicode mapping.
#pragma once

#include "content_support.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

struct FontEmbeddingSummary {};

namespace font_embedding {

FontEmbeddingSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need);

}  // namespace font_embedding

void validate_font_embedding(const FontEmbeddingSummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
