// SPDX-License-Identifier: Apache-2.0
// The stream and file-syntax rules: the stream-safety inspector's findings reported for a
// run's profile.
#pragma once

#include <span>

#include "rules/rule_links.hpp"
#include "structure/stream_safety.hpp"

namespace veltra {

// External stream data, LZW (PDF/A-1), the filters of PDF/A-2 and PDF/A-3, and the
// signature rules (PDF/A-2 and PDF/A-3), in that order. Nothing for PDF/UA.
void validate_stream_safety(const StreamSafetySummary& summary, ValidationProfile profile,
                            ValidationFailures& failures);

// The xref stream (PDF/A-1), hexadecimal strings, xref subsection spacing (PDF/A-1), the
// xref EOL, indirect-object syntax, stream /Length and stream EOL markers, in that order;
// the rule group evaluates the inline-image filter rule between these and the above.
void validate_stream_syntax(const StreamSafetySummary& summary, ValidationProfile profile,
                            ValidationFailures& failures);

// The links behind validate_stream_safety and validate_stream_syntax, for the checks
// that every rule is linked.
std::span<const RuleLink<StreamSafetySummary>> stream_rule_links();
std::span<const RuleLink<StreamSafetySummary>> stream_syntax_rule_links();

}  // namespace veltra
