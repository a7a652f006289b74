// SPDX-License-Identifier: Apache-2.0
// The Unicode-name rule: the names the Unicode-name inspector and the structure walk
// found not to be valid UTF-8, reported for a run's profile.
#pragma once

#include <span>

#include "core/rule_recording.hpp"
#include "fonts/unicode_names.hpp"

namespace veltra {

// PDF/A-2 and PDF/A-3 (ISO 19005-2, 6.2.11.8): PDFA1B-UNICODE-NAME-001 over the font and
// colourant names, then the structure types that are not valid UTF-8, as one failure.
void validate_unicode_names(const UnicodeNameSummary& summary, std::span<const RuleFailure> structure_types,
                            ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
