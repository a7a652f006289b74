// SPDX-License-Identifier: Apache-2.0
// The content rules: the content executor's findings reported for a run's profile.
// Content is judged in several rule groups; each function below reports the rules of
// one of them.
#pragma once

#include <span>

#include "content/content_support.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDF/A (ISO 19005-1, 6.2.10): operators not defined by PDF 1.4, with the output intents.
void validate_pdfa_content_operators(const ContentExecutionSummary& content, ValidationProfile profile,
                                     ValidationFailures& failures);

// PDF/A, among the graphics-state rules: ICC CMYK overprint and inherited resources (ISO
// 19005-2, 6.2.4.2 and 6.2.2), then LZW and interpolation of inline images (ISO 19005-1,
// 6.1.10 and 6.2.4).
void validate_pdfa_graphics_content(const ContentExecutionSummary& content, ValidationProfile profile,
                                    ValidationFailures& failures);

// PDF/A-2 and PDF/A-3 (ISO 19005-2, 6.1.10): the filters of inline images, with the
// stream filters.
void validate_pdfa_inline_image_filters(const ContentExecutionSummary& content, ValidationProfile profile,
                                        ValidationFailures& failures);

// PDF/UA-1 (ISO 14289-1, 7.1): form XObjects with marked content reached more than once,
// artifacts nested in tagged content and the reverse, and content that is neither.
void validate_pdfua_content_tagging(const ContentExecutionSummary& content, ValidationProfile profile,
                                    ValidationFailures& failures);

// PDF/UA-1 (ISO 14289-1, 7.2): text and Span alternative texts without a language, when
// the catalog has no /Lang (`catalog_contains_lang`).
void validate_pdfua_content_language(const ContentExecutionSummary& content, bool catalog_contains_lang,
                                     ValidationProfile profile, ValidationFailures& failures);

// The links behind these functions, in evaluation order, for the checks that every rule
// is linked.
std::span<const RuleLink<ContentExecutionSummary>> content_rule_links();

}  // namespace veltra
