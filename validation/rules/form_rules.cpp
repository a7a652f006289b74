// SPDX-License-Identifier: Apache-2.0
// The form rules (ISO 19005-1, 6.9; ISO 19005-2 and -3, 6.4; ISO 14289-1, 7.2, 7.15 and
// 7.18.4): which lists of the form inspector's summary feed which rule.
#include "rules/form_rules.hpp"

namespace veltra {
namespace {

using Fm = FormSummary;

// In evaluation order. PDF/UA-1 reports the first two with the language rules, before the
// annotation rules, and the rest after them.
constexpr RuleLink<Fm> form_links[] = {
    // ISO 14289-1, 7.2: field descriptions without a language (the inspector records
    // them only when the catalog has no /Lang either).
    same_list("PDFUA1-FORM-FIELD-TU-LANGUAGE-001", &Fm::tu_language_failures),
    // ISO 14289-1, 7.15: no dynamic XFA forms.
    same_list("PDFUA1-DYNAMIC-XFA-001", &Fm::dynamic_xfa_forms),
    same_list("PDFUA1-FORM-FIELD-TU-ALT-001", &Fm::widgets_missing_tu_or_alt),
    same_list("PDFUA1-WIDGET-FORM-TAG-001", &Fm::widgets_not_nested_in_form),
    same_list("PDFA1B-ACROFORM-NEED-APPEARANCES-001", &Fm::invalid_need_appearances),
    same_list("PDFA1B-WIDGET-APPEARANCE-001", &Fm::widgets_without_appearances),
};

// The first link validate_forms reports.
constexpr std::string_view after_annotations = "PDFUA1-FORM-FIELD-TU-ALT-001";

}  // namespace

std::span<const RuleLink<FormSummary>> form_rule_links() { return form_links; }

void validate_pdfua_field_language_and_xfa(const FormSummary& summary, ValidationProfile profile,
                                           ValidationFailures& failures) {
    report_links(links_before(form_rule_links(), after_annotations), summary, ProfileRules{failures, profile});
}

void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(links_from(form_rule_links(), after_annotations), summary, ProfileRules{failures, profile});
}

}  // namespace veltra
