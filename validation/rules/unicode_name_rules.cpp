// SPDX-License-Identifier: Apache-2.0
// The Unicode-name rule (ISO 19005-2 and -3, 6.2.11.8). Its findings come from two
// inspectors (the names reachable from the pages, the structure types of the structure
// walk) and are reported as one failure, so the rule is written out.
#include "rules/unicode_name_rules.hpp"

namespace veltra {

void validate_unicode_names(const UnicodeNameSummary& summary, std::span<const RuleFailure> structure_types,
                            ValidationProfile profile, ValidationFailures& failures) {
    constexpr std::string_view rule = "PDFA1B-UNICODE-NAME-001";
    if (!rule_applies(rule, profile)) return;
    std::vector<RuleFailure> all = summary.failures;
    all.insert(all.end(), structure_types.begin(), structure_types.end());
    aggregate_failures(failures, rule, all);
}

}  // namespace veltra
