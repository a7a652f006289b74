// SPDX-License-Identifier: Apache-2.0
// The annotation rules: the annotation inspector's findings reported for a run's profile.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "structure/annotations.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDF/A (ISO 19005-1, 6.5; ISO 19005-2 and -3, 6.3) and PDF/UA-1 annotation tagging,
// TrapNet, PrinterMark and tab-order rules (ISO 14289-1, 7.18.1-7.18.3, 7.18.5).
// `output_color_space` is the PDF/A output intent's colour space signature (e.g. "RGB "),
// none when there is none.
void validate_annotations(const AnnotationSummary& summary, ValidationProfile profile, ValidationFailures& failures,
                          std::optional<std::string_view> output_color_space = std::nullopt);

// PDF/UA-1: /Contents without a language (ISO 14289-1, 7.2). Belongs to the language
// rules, which run only when the catalog has no /Lang.
void validate_pdfua_annotation_contents_language(const AnnotationSummary& summary, ValidationFailures& failures);

// The links behind validate_annotations, for the checks that every rule is linked.
std::span<const RuleLink<AnnotationSummary>> annotation_rule_links();

}  // namespace veltra
