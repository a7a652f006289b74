// SPDX-License-Identifier: Apache-2.0
#include "core/text.hpp"

namespace veltra {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

Utf8Sequence decode_utf8(std::string_view text, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length;
    unsigned char lower = 0x80, upper = 0xBF;  // allowed range of the second byte
    char32_t code_point;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {0xFFFD, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) return {0xFFFD, i, false};
        const unsigned char byte = at(pos + i);
        const unsigned char lo = i == 1 ? lower : 0x80;
        const unsigned char hi = i == 1 ? upper : 0xBF;
        if (byte < lo || byte > hi) return {0xFFFD, i, false};
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {code_point, length, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence sequence = decode_utf8(text, pos);
        if (!sequence.valid) return false;
        pos += sequence.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const Utf8Sequence sequence = decode_utf8(bytes, pos);
        if (sequence.valid) {
            out.append(bytes.substr(pos, sequence.length));
        } else {
            out.append(replacement_character);
        }
        pos += sequence.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decode_info_pdf_string(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) {
        std::string out;
        const std::size_t units = (bytes.size() - 2) / 2;
        const auto unit = [&](std::size_t i) -> char32_t {
            return (static_cast<unsigned char>(bytes[2 + 2 * i]) << 8) | static_cast<unsigned char>(bytes[3 + 2 * i]);
        };
        for (std::size_t i = 0; i < units; ++i) {
            const char32_t u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
                ++i;
            } else {
                append_utf8(out, u);  // a lone surrogate becomes U+FFFD
            }
        }
        if ((bytes.size() - 2) % 2 != 0) append_utf8(out, 0xFFFD);
        return out;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_lossy(bytes.substr(3));
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) append_utf8(out, pdfdoc_to_unicode(static_cast<std::uint8_t>(byte)));
    return out;
}

}  // namespace veltra
