// SPDX-License-Identifier: Apache-2.0
#include "reader/run_resources.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace veltra {
namespace {

TEST(RunResources, ChargesEachLimitSeparatelyUpToItsValue) {
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 10;
    limits.max_form_invocations = 2;
    RunResources resources(limits);
    constexpr RunLimit decoded = &SafetyLimits::max_total_decoded_content_size;
    constexpr RunLimit forms = &SafetyLimits::max_form_invocations;

    EXPECT_TRUE(resources.charge(decoded, 4));
    EXPECT_TRUE(resources.charge(decoded, 6));  // exactly at the limit
    EXPECT_FALSE(resources.charge(decoded, 1));
    EXPECT_EQ(resources.charged(decoded), 10u);  // a refused charge leaves the count
    EXPECT_EQ(resources.charged(forms), 0u);
    EXPECT_TRUE(resources.charge(forms, 2));
    EXPECT_FALSE(resources.charge(forms, 1));
    EXPECT_TRUE(resources.charge(decoded, 0));
}

TEST(RunResources, UnlimitedChargesNeverWrapAround) {
    const SafetyLimits limits = SafetyLimits::unlimited();
    RunResources resources(limits);
    constexpr RunLimit decoded = &SafetyLimits::max_total_decoded_content_size;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(resources.charge(decoded, max - 1));
    EXPECT_TRUE(resources.charge(decoded, 1));
    EXPECT_FALSE(resources.charge(decoded, 1));
    EXPECT_EQ(resources.charged(decoded), max);
}

}  // namespace
}  // namespace veltra
