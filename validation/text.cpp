#include "text.hpp"

namespace veltra {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is invalid. On failure,
// `consumed` is the length of the maximal invalid subpart (at least 1), following the
// Unicode recommendation for U+FFFD substitution.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, std::size_t& consumed) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = at(pos);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char lower = 0x80, upper = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= s.size()) return 0;
        const unsigned char byte = at(pos + i);
        const unsigned char lo = i == 1 ? lower : 0x80;
        const unsigned char hi = i == 1 ? upper : 0xBF;
        if (byte < lo || byte > hi) return 0;
        consumed = i + 1;
    }
    return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = valid_sequence_length(bytes, pos, consumed);
        if (length != 0) {
            out.append(bytes.substr(pos, length));
            pos += length;
        } else {
            out.append(replacement_character);
            pos += consumed;
        }
    }
    return out;
}

}  // namespace veltra
