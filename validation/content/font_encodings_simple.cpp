// SPDX-License-Identifier: Apache-2.0
// A simple font's /Encoding entry read as a base encoding plus /Differences.
#include "content/font_encodings.hpp"
#include "core/text.hpp"

namespace veltra {

namespace {

std::optional<PredefinedEncoding> named_base(const std::optional<PdfObject>& object) {
    if (!object) return std::nullopt;
    const std::optional<std::string> name = object->as_name();
    return name ? predefined_encoding_from_pdf_name(*name) : std::nullopt;
}

}  // namespace

SimpleFontEncoding simple_font_encoding(const Resolver& resolver, const PdfObject& font) {
    SimpleFontEncoding encoding;
    if (!font.is_dictionary() && !font.is_stream()) return encoding;
    const std::optional<PdfObject> entry = resolve_optional(resolver, font.get("Encoding"));
    if (!entry) return encoding;
    if (entry->as_name()) {
        encoding.base = named_base(entry);
        return encoding;
    }
    if (!entry->is_dictionary()) return encoding;
    encoding.base = named_base(resolve_optional(resolver, entry->get("BaseEncoding")));

    // ISO 32000-1, 9.6.6.1, Table 114: [code name name ... code name ...].
    const std::optional<PdfObject> differences = resolve_optional(resolver, entry->get("Differences"));
    if (!differences || !differences->is_array()) return encoding;
    std::optional<std::int64_t> code;
    for (std::size_t i = 0; i < differences->array_size(); ++i) {
        const std::optional<PdfObject> item = resolve_optional(resolver, differences->array_item(i));
        if (!item) continue;
        if (const std::optional<std::int64_t> number = item->as_integer()) {
            code = *number;
        } else if (const std::optional<std::string> name = item->as_name()) {
            if (!code) continue;
            if (*code >= 0 && *code <= 255) encoding.differences[std::uint8_t(*code)] = utf8_lossy(*name);
            if (*code < std::int64_t(1) << 62) ++*code;
        }
    }
    return encoding;
}

std::string_view simple_font_glyph_name(const SimpleFontEncoding& encoding, std::uint8_t code) {
    if (const auto found = encoding.differences.find(code); found != encoding.differences.end()) return found->second;
    if (encoding.base) return predefined_encoding_glyph_name(*encoding.base, code);
    return {};
}

}  // namespace veltra
