// Fuzz target: the raw byte scanner alone (header, xref sections, object headers,
// stream extents, hex strings, the object-limit judgement of every body), which sees
// the bytes before any repair.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "error.hpp"
#include "fuzz_limits.hpp"
#include "object_limits.hpp"
#include "syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const veltra::SafetyLimits limits = veltra::fuzz::small_limits();
    veltra::SyntaxSummary summary;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        veltra::object_limits::RawBodyCollector collector;
        const veltra::RawScanIndex index = veltra::scan_raw_syntax(bytes, limits, summary, &collector);
        (void)std::move(collector).finish();
        // A body the scan read without building it parses whole on demand, to a value of
        // the same form.
        for (const auto& [offset, location] : index.objects) {
            const auto value = veltra::parse_object_body(bytes, location, limits);
            if (location.body.parsed != value.has_value()) __builtin_trap();
            if (value && location.body.integer().has_value() != (value->as_integer() != nullptr)) __builtin_trap();
            if (value && location.body.reference().has_value() != (value->as_reference() != nullptr)) __builtin_trap();
        }
    } catch (const veltra::PdfError& error) {
        // The one documented way out: more objects than max_object_count.
        if (!error.is<veltra::pdf_error::TooManyObjects>()) __builtin_trap();
    }
    return 0;
}
