#include "content_support.hpp"

namespace veltra {

ContentExecutionSummary execute_content(const RunContext&) { return {}; }

void check_content_limits(const RunContext&) {}

}  // namespace veltra
