// SPDX-License-Identifier: Apache-2.0
#include "core/profile.hpp"

#include <array>
#include <cstddef>

#include "core/text.hpp"

namespace veltra {
namespace {

// The Unicode White_Space property, as a fixed table of code points.
constexpr bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point at `pos` and its length. A byte that is not valid UTF-8 stands for
// itself with length 1: it is never white space, so it is kept.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
    const Utf8Sequence sequence = decode_utf8(text, pos);
    if (!sequence.valid) return {static_cast<unsigned char>(text[pos]), 1};
    return {sequence.code_point, sequence.length};
}

// The last code point ending at `end` (exclusive), found by walking back over
// continuation bytes.
std::pair<char32_t, std::size_t> code_point_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    auto [cp, length] = code_point_at(text, start);
    if (start + length != end) return {static_cast<unsigned char>(text[end - 1]), 1};
    return {cp, length};
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        auto [cp, length] = code_point_at(text, begin);
        if (!is_unicode_white_space(cp)) break;
        begin += length;
    }
    while (end > begin) {
        auto [cp, length] = code_point_before(text, end);
        if (!is_unicode_white_space(cp)) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += code_point_at(text, pos).second;
    return count;
}

}  // namespace

std::optional<int> pdfa_part(ValidationProfile profile) {
    const ProfileDefinition& row = profile_definition(profile);
    if (row.family != ProfileFamily::PdfA) return std::nullopt;
    return row.part;
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
    const ProfileDefinition& row = profile_definition(profile);
    if (row.family != ProfileFamily::PdfA || row.level == 0) return std::nullopt;
    return row.level;
}

bool is_pdfa_2_or_3(ValidationProfile profile) {
    const auto part = pdfa_part(profile);
    return part == 2 || part == 3;
}

bool requires_tagged_structure(ValidationProfile profile) { return pdfa_conformance(profile) == 'a'; }

std::variant<ValidationProfile, ParseValidationProfileError> parse_validation_profile(std::string_view text) {
    const auto fail = [&] { return ParseValidationProfileError{std::string(text)}; };

    std::string normalized;
    for (char c : trim_unicode_white_space(text)) {
        if (c == '-' || c == '/' || c == '_') continue;
        normalized.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }

    std::string_view rest = normalized;
    const std::size_t length = code_point_count(normalized);
    if (length > 4 && rest.starts_with("pdfua")) {
        normalized.replace(0, 5, "ua");
        rest = normalized;
    } else if (length >= 4) {
        if (!rest.starts_with("pdfa")) return fail();
        rest.remove_prefix(4);
    }

    for (ValidationProfile profile : all_profiles) {
        if (rest == short_code(profile)) return profile;
    }
    return fail();
}

}  // namespace veltra
