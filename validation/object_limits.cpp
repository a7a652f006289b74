#include "object_limits.hpp"

namespace veltra {

void validate_object_limits(const ObjectLimitsSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
