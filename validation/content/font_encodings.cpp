// SPDX-License-Identifier: Apache-2.0
// The predefined simple-font encodings (ISO 32000-1, Annex D) and the Adobe Glyph
// List, looked up in the generated tables of data/font_encoding_tables.cpp and
// data/adobe_glyph_list.cpp.
#include "content/font_encodings.hpp"

#include <algorithm>

#include "data/font_encoding_tables.hpp"

namespace veltra {

namespace tables = font_encoding_tables;

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
    // ISO 32000-1, 9.6.6.1: the base encodings a font dictionary may name. The Standard
    // encoding is a font program's built-in one and is not named here.
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

std::string_view predefined_encoding_glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
    return tables::glyph_names[static_cast<std::size_t>(encoding)][code];
}

std::optional<std::uint8_t> predefined_encoding_code(PredefinedEncoding encoding, std::string_view glyph_name) {
    const auto codes = tables::codes_by_name[static_cast<std::size_t>(encoding)];
    const auto it = std::ranges::lower_bound(codes, glyph_name, {}, &tables::NameCode::name);
    if (it == codes.end() || it->name != glyph_name || glyph_name.empty()) return std::nullopt;
    return it->code;
}

std::optional<std::string_view> adobe_glyph_list_unicode(std::string_view glyph_name) {
    const auto list = tables::adobe_glyph_list;
    const auto it = std::ranges::lower_bound(list, glyph_name, {}, &tables::GlyphText::name);
    if (it == list.end() || it->name != glyph_name) return std::nullopt;
    return it->utf8;
}

}  // namespace veltra
