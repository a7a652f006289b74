// SPDX-License-Identifier: Apache-2.0
// Every inspector's summary in one bundle: what the rule layer reads. Only the
// pipeline needs it; an inspector includes its own header and the run context.
#pragma once

#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "content/content_support.hpp"
#include "structure/document_features.hpp"
#include "fonts/font_embedding.hpp"
#include "structure/forms.hpp"
#include "structure/graphics.hpp"
#include "colour/icc_based.hpp"
#include "syntax/object_limits.hpp"
#include "structure/stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "fonts/unicode_names.hpp"
#include "structure/xobject.hpp"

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
