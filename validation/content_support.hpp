// Content-stream execution over every page: what the content uses and its
// content-level findings.
#pragma once

#include <map>
#include <vector>

#include "object_resolution.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"

namespace veltra {

// A font selected by content and the text shown with it.
struct FontUse {};

// An XObject reached from content and how it was reached.
struct XObjectUse {};

// A form XObject reached from content (ISO 32000-1, 8.10).
struct FormXObjectUse {
    bool contains_mcid = false;     // marked content with an MCID ran while the form was executing
    std::uint64_t references = 0;   // times the form was reached, recursive references included
};

struct ContentExecutionSummary {
    std::map<ResourceKey, XObjectUse> xobjects;  // XObjects executed or painted, by identity
    bool has_annotations = false;                 // a page has a non-empty /Annots array
    bool has_widget_annotations = false;          // an annotation has /Subtype /Widget
    bool has_page_or_annotation_actions = false;  // a page /AA, or an annotation /A or /AA
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;  // indirect form XObjects reached, by id
    // ISO 14289-1, 7.1: /Artifact marked content opened inside tagged content.
    std::vector<RuleFailure> artifacts_inside_tagged_content;
    // ISO 14289-1, 7.1: tagged content opened inside /Artifact marked content.
    std::vector<RuleFailure> tagged_content_inside_artifacts;
    // ISO 14289-1, 7.1: content that is neither an artifact nor tagged real content.
    std::vector<RuleFailure> untagged_content;
    std::vector<FontUse> fonts;                   // fonts selected by Tf, in order of first use
    bool has_odd_hex_string = false;              // ISO 19005-1, 6.1.6: in content streams
    bool has_non_hex_character = false;           // ISO 19005-1, 6.1.6: in content streams
};

// Runs every page's content, and what it reaches, without rendering.
ContentExecutionSummary execute_content(const RunContext& run);

// Decodes and measures the content streams of every page against the content limits
// without executing them. Throws the limit's PdfError.
void check_content_limits(const RunContext& run);

}  // namespace veltra
