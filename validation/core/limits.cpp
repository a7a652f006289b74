// SPDX-License-Identifier: Apache-2.0
#include "core/limits.hpp"

namespace veltra {

SafetyLimits SafetyLimits::unlimited() {
    constexpr auto all = std::numeric_limits<std::uint64_t>::max();
    return SafetyLimits{all, all, all, all, all, all, all, all, all, all, all, all};
}

}  // namespace veltra
