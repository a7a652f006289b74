// Fuzz target: the raw byte scanner alone (header, xref sections, object headers,
// stream extents, hex strings), which sees the bytes before any repair.
#include <cstddef>
#include <cstdint>
#include <span>

#include "error.hpp"
#include "fuzz_limits.hpp"
#include "syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const veltra::SafetyLimits limits = veltra::fuzz::small_limits();
    veltra::SyntaxSummary summary;
    try {
        const veltra::RawScanIndex index =
            veltra::scan_raw_syntax(std::span<const std::uint8_t>(data, size), limits, summary);
        (void)index;
    } catch (const veltra::PdfError& error) {
        // The one documented way out: more objects than max_object_count.
        if (!error.is<veltra::pdf_error::TooManyObjects>()) __builtin_trap();
    }
    return 0;
}
