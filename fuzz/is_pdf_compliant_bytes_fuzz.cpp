// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the compliance run (lazy, stops at the first failing rule group) over
// arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_limits.hpp"
#include "run/validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltra::ValidationOptions options;
    options.profile = veltra::fuzz::profile_for(size);
    options.limits = veltra::fuzz::small_limits();
    const auto result = veltra::is_pdf_compliant_bytes(std::span<const std::uint8_t>(data, size), options);
    if (!result.ok()) (void)result.error().message();
    return 0;
}
