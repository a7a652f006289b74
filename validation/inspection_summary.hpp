// Every inspector's summary in one bundle: what the rule layer reads. Only the
// pipeline needs it; an inspector includes its own header and the run context.
#pragma once

#include "actions.hpp"
#include "annotations.hpp"
#include "content_support.hpp"
#include "document_features.hpp"
#include "font_embedding.hpp"
#include "forms.hpp"
#include "graphics.hpp"
#include "icc_based.hpp"
#include "object_limits.hpp"
#include "stream_safety.hpp"
#include "syntax.hpp"
#include "unicode_names.hpp"
#include "xobject.hpp"

namespace veltra {

// Every inspector's summary: what the rule layer reads. A default value has empty
// lists, false flags and absent options throughout.
struct InspectionSummary {
    ContentExecutionSummary content;
    FontEmbeddingSummary font_embedding;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    AnnotationSummary annotations;
    ActionSummary actions;
    FormSummary forms;
    DocumentFeatureSummary document_features;
    ObjectLimitsSummary object_limits;
    StreamSafetySummary stream_safety;
    UnicodeNameSummary unicode_names;
    HeaderSummary header;
};

}  // namespace veltra
