// SPDX-License-Identifier: Apache-2.0
// The language rules (ISO 19005-1, 6.8.4; ISO 19005-2 and -3, 6.7.4; ISO 14289-1, 7.2):
// which lists of language findings feed which rule. The findings come from three
// inspectors (the document features, content and actions), one table for each kind.
#include "rules/language_rules.hpp"

namespace veltra {
namespace {

using L = LanguageTagFindings;
using SL = StructureLanguageFindings;

// /Lang values failing the grammar of the run's part.
constexpr RuleLink<L> language_tag_links[] = {
    list_per_part("PDFA1A-LANG-001", &L::language_failures, &L::language_failures_pdfa23),
    same_list("PDFUA1-LANGUAGE-TAG-001", &L::language_failures_pdfua1),
};

// Outline items cannot carry a /Lang: each needs the catalog's.
constexpr RuleLink<ActionSummary> outline_language_links[] = {
    same_list("PDFUA1-OUTLINE-LANGUAGE-001", &ActionSummary::outline_entries),
};

constexpr RuleLink<SL> alternative_text_language_links[] = {
    same_list("PDFUA1-ACTUAL-TEXT-LANGUAGE-001", &SL::actual_text_language_failures),
    same_list("PDFUA1-ALT-TEXT-LANGUAGE-001", &SL::alt_text_language_failures),
    same_list("PDFUA1-E-TEXT-LANGUAGE-001", &SL::expansion_text_language_failures),
};

// The findings of one list followed by those of another, as one list.
std::vector<RuleFailure> joined(const std::vector<RuleFailure>& first, const std::vector<RuleFailure>& second) {
    std::vector<RuleFailure> all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

}  // namespace

std::span<const RuleLink<LanguageTagFindings>> language_tag_rule_links() { return language_tag_links; }
std::span<const RuleLink<ActionSummary>> outline_language_rule_links() { return outline_language_links; }
std::span<const RuleLink<StructureLanguageFindings>> alternative_text_language_rule_links() {
    return alternative_text_language_links;
}

void validate_pdfa_language(const LanguageTagFindings& document, const LanguageTagFindings& content,
                            ValidationProfile profile, ValidationFailures& failures) {
    const ProfileRules rules{failures, profile};
    report_links(language_tag_links, document, rules);
    report_links(language_tag_links, content, rules);
}

void validate_pdfua_language_tags(const LanguageTagFindings& document, const LanguageTagFindings& content,
                                  ValidationProfile profile, ValidationFailures& failures) {
    // PDF/UA-1 reports the tags of the document and of content as one failure.
    LanguageTagFindings all;
    all.language_failures_pdfua1 = joined(document.language_failures_pdfua1, content.language_failures_pdfua1);
    report_links(language_tag_links, all, ProfileRules{failures, profile});
}

void validate_pdfua_alternative_text_language(const ActionSummary& actions,
                                              const StructureLanguageFindings& structure, ValidationProfile profile,
                                              ValidationFailures& failures) {
    const ProfileRules rules{failures, profile};
    report_links(outline_language_links, actions, rules);
    report_links(alternative_text_language_links, structure, rules);
}

}  // namespace veltra
