// SPDX-License-Identifier: Apache-2.0
// The output-intent rules (ISO 19005-1, 6.2.2; ISO 19005-2 and -3, 6.2.3): which findings
// of the catalog's output intents feed which rule.
#include "rules/output_intent_rules.hpp"

#include <string>

namespace veltra {
namespace {

using O = OutputIntentFindings;

std::string id_text(PdfObjectId id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

// Every invalid destination profile of the run's part in one message, each named by its
// object ("direct profile" without one); the failure names the first finding's object.
void report_invalid_profiles(std::string_view rule, const O& s, const ProfileRules& rules) {
    const std::vector<RuleFailure>& findings =
        pdfa_part(rules.profile) == 1 ? s.invalid_profiles : s.invalid_profiles_pdfa2;
    if (findings.empty()) return;
    std::string message;
    for (const RuleFailure& finding : findings) {
        if (!message.empty()) message += "; ";
        message += finding.object_id ? id_text(*finding.object_id) + ": " + finding.description
                                     : "direct profile: " + finding.description;
    }
    rules.failures.push(failure(rule, std::move(message), findings.front().object_id, FailureCategory::Conformance));
}

// The message names the two profiles that differ.
void report_different_profiles(std::string_view rule, const O& s, const ProfileRules& rules) {
    if (!s.different_profiles) return;
    rules.failures.push(failure(rule,
                                "output intents reference different indirect destination profiles: " +
                                    id_text(s.different_profiles->first) + " and " +
                                    id_text(s.different_profiles->second),
                                s.catalog, FailureCategory::Conformance));
}

// In evaluation order.
constexpr RuleLink<O> output_intent_links[] = {
    written_out("PDFA1B-OUTPUTINTENT-001", report_invalid_profiles),
    written_out("PDFA1B-OUTPUTINTENT-IDENTITY-001", report_different_profiles),
    when_fact("PDFA1B-OUTPUTINTENT-PROFILE-REF-001", &O::pdfx_profile_ref, &O::catalog),
};

}  // namespace

std::span<const RuleLink<OutputIntentFindings>> output_intent_rule_links() { return output_intent_links; }

void validate_output_intents(const OutputIntentFindings& findings, ValidationProfile profile,
                             ValidationFailures& failures) {
    report_links(output_intent_links, findings, ProfileRules{failures, profile});
}

}  // namespace veltra
