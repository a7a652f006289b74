// The form rules (ISO 19005-1, 6.9; ISO 19005-2 and -3, 6.4; ISO 14289-1, 7.2, 7.15 and
// 7.18.4): which lists of the form inspector's summary feed which rule.
#include "rules/form_rules.hpp"

namespace veltra {
namespace {

using Fm = FormSummary;

constexpr RuleLink<Fm> form_links[] = {
    same_list("PDFUA1-FORM-FIELD-TU-ALT-001", &Fm::widgets_missing_tu_or_alt),
    same_list("PDFUA1-WIDGET-FORM-TAG-001", &Fm::widgets_not_nested_in_form),
    same_list("PDFA1B-ACROFORM-NEED-APPEARANCES-001", &Fm::invalid_need_appearances),
    same_list("PDFA1B-WIDGET-APPEARANCE-001", &Fm::widgets_without_appearances),
};

}  // namespace

std::span<const RuleLink<FormSummary>> form_rule_links() { return form_links; }

void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(form_links, summary, ProfileRules{failures, profile});
}

void validate_pdfua_form_field_tu_language(const FormSummary& summary, ValidationFailures& failures) {
    aggregate_failures(failures, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001", summary.tu_language_failures);
}

void validate_pdfua_dynamic_xfa(const FormSummary& summary, ValidationFailures& failures) {
    aggregate_failures(failures, "PDFUA1-DYNAMIC-XFA-001", summary.dynamic_xfa_forms);
}

}  // namespace veltra
