// Stream-level facts: external data, forbidden filters, raw lengths and EOL markers, xref streams, signatures.
#pragma once

#include "profile.hpp"
#include "rule_recording.hpp"
#include "run_context.hpp"
#include "syntax.hpp"

namespace veltra {

struct StreamSafetySummary {
    // The raw scan's findings on xref sections, object headers and hexadecimal strings,
    // judged in this rule group.
    SyntaxSummary syntax;
};

namespace stream_safety {

StreamSafetySummary inspect(const RunContext& run);

}  // namespace stream_safety

void validate_stream_safety(const StreamSafetySummary& summary, ValidationProfile profile, ValidationFailures& failures);

}  // namespace veltra
