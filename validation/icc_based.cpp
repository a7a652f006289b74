#include "icc_based.hpp"

namespace veltra {

namespace icc_based {

IccBasedSummary inspect(const RunContext&, const ContentExecutionSummary&) { return {}; }

}  // namespace icc_based

void validate_icc_based(const IccBasedSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
