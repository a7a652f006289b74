// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the full run over arbitrary bytes. Any outcome is fine (a report or a
// ValidationError); a crash, a sanitizer report or an exception escaping is not.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_limits.hpp"
#include "report/report.hpp"
#include "run/validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltra::ValidationOptions options;
    options.profile = veltra::fuzz::profile_for(size);
    options.limits = veltra::fuzz::small_limits();
    const auto result = veltra::validate_pdf_bytes(std::span<const std::uint8_t>(data, size), options);
    if (result.ok()) {
        // The text form walks every fact and failure of the report.
        const std::string text = veltra::to_text(result.value());
        if (text.empty()) __builtin_trap();
    } else {
        (void)result.error().message();
    }
    return 0;
}
