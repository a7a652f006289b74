// SPDX-License-Identifier: Apache-2.0
// The action rules (ISO 19005-1, 6.6; ISO 19005-2 and -3, 6.5; ISO 14289-1, 7.18.6.2):
// which lists of the action inspector's summary feed which rule.
#include "rules/action_rules.hpp"

namespace veltra {
namespace {

using Act = ActionSummary;

// PDF/A-2 and PDF/A-3 report a widget's /A and /AA under one rule, one failure for both.
void report_widget_actions(std::string_view rule, const Act& s, const ProfileRules& rules) {
    std::vector<RuleFailure> widgets = s.widgets_with_actions;
    if (pdfa_part(rules.profile) != 1) {
        widgets.insert(widgets.end(), s.widgets_with_additional_actions.begin(), s.widgets_with_additional_actions.end());
    }
    aggregate_failures(rules.failures, rule, widgets);
}

// In evaluation order: PDF/A, then PDF/UA-1.
constexpr RuleLink<Act> action_links[] = {
    written_out("PDFA1B-WIDGET-ACTION-001", report_widget_actions),
    same_list("PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", &Act::widgets_with_additional_actions),
    list_per_part("PDFA1B-ACTION-TYPE-001", &Act::invalid_action_types, &Act::invalid_action_types_pdfa2),
    same_list("PDFA1B-NAMED-ACTION-001", &Act::invalid_named_actions),
    same_list("PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", &Act::fields_with_additional_actions),
    same_list("PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", &Act::catalog_with_additional_actions),
    same_list("PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", &Act::pages_with_additional_actions),
    same_list("PDFUA1-MEDIA-CLIP-CT-001", &Act::media_clips_missing_ct),
    same_list("PDFUA1-MEDIA-CLIP-ALT-001", &Act::media_clips_missing_alt),
};

}  // namespace

std::span<const RuleLink<ActionSummary>> action_rule_links() { return action_links; }

void validate_actions(const ActionSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(action_links, summary, ProfileRules{failures, profile});
}

}  // namespace veltra
