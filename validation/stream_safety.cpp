#include "stream_safety.hpp"

#include "model.hpp"

namespace veltra {

namespace stream_safety {

StreamSafetySummary inspect(const RunContext& run) {
    StreamSafetySummary summary;
    if (run.preparation.syntax) summary.syntax = *run.preparation.syntax;
    return summary;
}

}  // namespace stream_safety

void validate_stream_safety(const StreamSafetySummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    validate_raw_syntax(summary.syntax, profile, failures);
}

}  // namespace veltra
