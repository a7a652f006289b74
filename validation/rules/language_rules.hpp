// SPDX-License-Identifier: Apache-2.0
// The language rules: the language tags of the document and of content, and the texts
// that need a language, reported for a run's profile.
#pragma once

#include <span>

#include "structure/actions.hpp"
#include "model/language.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// ISO 19005-1, 6.8.4 and ISO 19005-2, 6.7.4 (level-a profiles): PDFA1A-LANG-001 once
// for the document's tags failing the part's grammar and once for content's.
void validate_pdfa_language(const LanguageTagFindings& document, const LanguageTagFindings& content,
                            ValidationProfile profile, ValidationFailures& failures);

// ISO 14289-1, 7.2: PDFUA1-LANGUAGE-TAG-001 over the document's and content's tags, as
// one failure.
void validate_pdfua_language_tags(const LanguageTagFindings& document, const LanguageTagFindings& content,
                                  ValidationProfile profile, ValidationFailures& failures);

// ISO 14289-1, 7.2, when the catalog has no /Lang: outline items, then structure
// elements' /ActualText, /Alt and /E without a language.
void validate_pdfua_alternative_text_language(const ActionSummary& actions,
                                              const StructureLanguageFindings& structure, ValidationProfile profile,
                                              ValidationFailures& failures);

// The links behind these functions, for the checks that every rule is linked.
std::span<const RuleLink<LanguageTagFindings>> language_tag_rule_links();
std::span<const RuleLink<ActionSummary>> outline_language_rule_links();
std::span<const RuleLink<StructureLanguageFindings>> alternative_text_language_rule_links();

}  // namespace veltra
