// SPDX-License-Identifier: Apache-2.0
// The implementation-limit rules: the object-limit findings of the scan and of content
// streams reported for a run's profile.
#pragma once

#include <span>

#include "syntax/object_limits.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDFA1B-INTEGER-RANGE-001, -REAL-RANGE-001, -REAL-MINIMUM-001, -STRING-LENGTH-001,
// -NAME-LENGTH-001, -ARRAY-LENGTH-001, -DICTIONARY-LENGTH-001,
// -INDIRECT-OBJECT-COUNT-001 (PDF/A profiles; nothing for PDF/UA).
void validate_object_limits(const ObjectLimitsSummary& summary, ValidationProfile profile,
                            ValidationFailures& failures);
// As above, adding the content-stream findings of each kind under the same rule.
void validate_object_limits(const ObjectLimitsSummary& summary, const ContentObjectLimitFindings& content,
                            ValidationProfile profile, ValidationFailures& failures);

// What the limit rules read: the objects' findings and those of the content streams.
struct ObjectLimitSources {
    const ObjectLimitsSummary& objects;
    const ContentObjectLimitFindings& content;
};

// The links behind validate_object_limits, for the checks that every rule is linked.
std::span<const RuleLink<ObjectLimitSources>> limit_rule_links();

}  // namespace veltra
