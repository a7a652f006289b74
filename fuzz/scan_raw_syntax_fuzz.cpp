// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the raw byte scanner alone (header, xref sections, object headers,
// stream extents, hex strings, the object-limit judgement of every body), which sees
// the bytes before any repair, and the repaired copy made from its index.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "fuzz_limits.hpp"
#include "syntax/model_repair.hpp"
#include "syntax/object_limits.hpp"
#include "syntax/syntax.hpp"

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
        // Both readings of every table in the chain: rows in order inside the bytes, the
        // first two words digits.
        for (const veltra::Revision& revision : index.revisions) {
            const std::uint64_t at = veltra::xref_section_start(bytes, revision.offset);
            for (const auto layout : {veltra::XrefTableReader::Layout::OnePerLine,
                                      veltra::XrefTableReader::Layout::AnyLayout}) {
                veltra::XrefTableReader rows(bytes, at, layout);
                veltra::XrefTableRow row;
                std::uint64_t last = rows.after_eol_markers();
                while (rows.next(row)) {
                    if (row.words[0].first < last || row.end > size || row.end <= row.words[1].first) __builtin_trap();
                    for (std::uint64_t i = row.words[0].first; i < row.words[1].second; ++i) {
                        if (i >= row.words[0].second && i < row.words[1].first) continue;
                        if (data[i] < '0' || data[i] > '9') __builtin_trap();
                    }
                    last = row.end;
                }
                if (rows.trailer() && (*rows.trailer() < last || *rows.trailer() + 7 > size)) __builtin_trap();
            }
        }
        // The repaired copy starts at the header when there is one.
        const std::vector<std::uint8_t> repaired = veltra::repair_for_loading(bytes, index, summary.header);
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const std::string_view copy(reinterpret_cast<const char*>(repaired.data()), repaired.size());
        if (!copy.empty() && text.substr(summary.header.offset, 5) == "%PDF-" && copy.substr(0, 5) != "%PDF-") {
            __builtin_trap();
        }
    } catch (const veltra::PdfError& error) {
        // The one documented way out: more objects than max_object_count.
        if (!error.is<veltra::pdf_error::TooManyObjects>()) __builtin_trap();
    }
    return 0;
}
