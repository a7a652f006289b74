#include "stream_safety.hpp"

namespace veltra {

namespace stream_safety {

StreamSafetySummary inspect(const RunContext&) { return {}; }

}  // namespace stream_safety

void validate_stream_safety(const StreamSafetySummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
