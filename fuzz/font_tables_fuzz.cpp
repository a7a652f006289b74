// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the font-table reader over arbitrary bytes, read both as an sfnt file
// (tables, cmap records, every cmap subtable with a few lookups) and as a bare CFF
// font set (charset, names, own encoding, advance widths through charstrings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fonts/font_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltra::font_tables;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto sfnt = SfntFont::open(bytes)) {
        if (const auto cmap = sfnt->table("cmap")) {
            if (const auto records = cmap_encoding_records(*cmap)) {
                for (const CmapEncodingRecord& record : *records) {
                    if (const auto table = CmapSubtable::read(*cmap, record.offset)) {
                        for (const std::uint32_t code : {0u, 0x20u, 0x41u, 0xFFFFu, 0x1F600u}) (void)table->glyph_id(code);
                    }
                }
            }
        }
    }
    // Whatever else the bytes are, the cmap readers take them as a 'cmap' table too.
    if (const auto records = cmap_encoding_records(bytes)) {
        for (const CmapEncodingRecord& record : *records) {
            if (const auto table = CmapSubtable::read(bytes, record.offset)) (void)table->glyph_id(0x41);
        }
    }
    if (const auto cff = CffFont::open(bytes)) {
        (void)cff->own_encoding();
        const std::size_t glyphs = cff->glyph_count() < 64 ? cff->glyph_count() : 64;
        for (std::size_t g = 0; g < glyphs; ++g) {
            const auto id = static_cast<std::uint16_t>(g);
            (void)cff->glyph_name(id);
            (void)cff_advance_width(*cff, id);
        }
    }
    return 0;
}
