// SPDX-License-Identifier: Apache-2.0
// Simple-font encodings (ISO 32000-1, 9.6.6 and Annex D) and the Adobe Glyph List:
// the predefined code-to-glyph-name tables, a font's /Encoding read as base plus
// /Differences, and glyph names mapped to Unicode.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/object_resolution.hpp"

namespace veltra {

// The predefined simple-font encodings whose tables ISO 32000-1, Annex D gives.
// Symbol and ZapfDingbats are the built-in encodings of those two standard fonts.
enum class PredefinedEncoding : std::uint8_t { Standard, MacRoman, MacExpert, WinAnsi, Symbol, ZapfDingbats };

// "MacRomanEncoding", "MacExpertEncoding" and "WinAnsiEncoding" name a base encoding in
// a font dictionary; anything else, "StandardEncoding" included, names none (a font
// without a usable base falls back on its program's built-in encoding).
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name);

// The glyph name at `code` in `encoding`; empty when the code is unassigned.
std::string_view predefined_encoding_glyph_name(PredefinedEncoding encoding, std::uint8_t code);

// The code of `glyph_name` in `encoding` (the lowest when a name appears twice).
std::optional<std::uint8_t> predefined_encoding_code(PredefinedEncoding encoding, std::string_view glyph_name);

// Adobe Glyph List for New Fonts plus the full AGL: the UTF-8 text a glyph name stands
// for (one or more code points); none when the name is not listed.
std::optional<std::string_view> adobe_glyph_list_unicode(std::string_view glyph_name);

// A simple font's encoding as its dictionary declares it (ISO 32000-1, 9.6.6.1).
struct SimpleFontEncoding {
    std::optional<PredefinedEncoding> base;
    std::map<std::uint8_t, std::string> differences;  // code -> glyph name
};

// /Encoding a name: that base and no differences. A dictionary: the base named by
// /BaseEncoding and /Differences walked (an integer sets the current code, each name is
// stored at the current code when it is at most 255 and the code then advances).
// Anything else: no base, no differences.
SimpleFontEncoding simple_font_encoding(const Resolver& resolver, const PdfObject& font);

// The glyph name `code` selects: Differences first, then the base table; empty when
// neither assigns one.
std::string_view simple_font_glyph_name(const SimpleFontEncoding& encoding, std::uint8_t code);

}  // namespace veltra
