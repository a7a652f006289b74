// Content-stream execution over every page: what the content uses and its
// content-level findings.
#pragma once

#include <map>
#include <vector>

#include "object_resolution.hpp"
#include "run_context.hpp"

namespace veltra {

// A font selected by content and the text shown with it.
struct FontUse {};

// An XObject reached from content and how it was reached.
struct XObjectUse {};

struct ContentExecutionSummary {
    std::map<ResourceKey, XObjectUse> xobjects;  // XObjects executed or painted, by identity
    bool has_annotations = false;                 // a page has a non-empty /Annots array
    bool has_widget_annotations = false;          // an annotation has /Subtype /Widget
    bool has_page_or_annotation_actions = false;  // a page /AA, or an annotation /A or /AA
    std::vector<FontUse> fonts;                   // fonts selected by Tf, in order of first use
};

// Runs every page's content, and what it reaches, without rendering.
ContentExecutionSummary execute_content(const RunContext& run);

// Decodes and measures the content streams of every page against the content limits
// without executing them. Throws the limit's PdfError.
void check_content_limits(const RunContext& run);

}  // namespace veltra
