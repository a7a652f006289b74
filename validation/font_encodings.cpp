#include "font_encodings.hpp"

namespace veltra {

// Placeholder bodies: the encoding tables and the Adobe Glyph List arrive with the
// font tables.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

std::string_view predefined_encoding_glyph_name(PredefinedEncoding, std::uint8_t) { return {}; }

std::optional<std::uint8_t> predefined_encoding_code(PredefinedEncoding, std::string_view) { return std::nullopt; }

std::optional<std::string_view> adobe_glyph_list_unicode(std::string_view) { return std::nullopt; }

}  // namespace veltra
