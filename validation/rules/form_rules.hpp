// SPDX-License-Identifier: Apache-2.0
// The form rules: the form inspector's findings reported for a run's profile.
#pragma once

#include <span>

#include "structure/forms.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDF/A: NeedAppearances and widget appearances; PDF/UA-1: widget descriptions and
// Form tagging (ISO 14289-1, 7.18.4).
void validate_forms(const FormSummary& summary, ValidationProfile profile, ValidationFailures& failures);

// PDF/UA-1: field descriptions without a language (ISO 14289-1, 7.2) and dynamic XFA
// forms (ISO 14289-1, 7.15); with the language rules, before the annotation rules.
void validate_pdfua_field_language_and_xfa(const FormSummary& summary, ValidationProfile profile,
                                           ValidationFailures& failures);

// The links behind validate_forms and validate_pdfua_field_language_and_xfa, for the
// checks that every rule is linked.
std::span<const RuleLink<FormSummary>> form_rule_links();

}  // namespace veltra
