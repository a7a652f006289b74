// SPDX-License-Identifier: Apache-2.0
// The lexical layer of PDF syntax: scanning primitives, the token iterator and the
// decoders of token bodies.
#include "reader/lexer.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace veltra {

std::size_t pdf_comment_end(std::string_view bytes, std::size_t pos) noexcept {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    while (pos < size && data[pos] != '\n' && data[pos] != '\r') ++pos;
    return pos < size ? pos : size;
}

std::size_t skip_pdf_whitespace_and_comments(std::string_view bytes, std::size_t pos) noexcept {
    const std::size_t size = bytes.size();
    while (pos < size) {
        if (is_pdf_whitespace(bytes[pos])) {
            ++pos;
        } else if (bytes[pos] == '%') {
            pos = pdf_comment_end(bytes, pos);
        } else {
            break;
        }
    }
    return pos < size ? pos : size;
}

PdfSpanEnd pdf_literal_string_end(std::string_view bytes, std::size_t pos) noexcept {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t depth = 1;
    ++pos;
    while (pos < size) {
        const char c = data[pos];
        if (c == '\\') {
            pos += 2;  // may step past the end: the string is then unterminated
            continue;
        }
        ++pos;
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return {pos, true};
        }
    }
    return {size, false};
}

PdfSpanEnd pdf_hex_string_end(std::string_view bytes, std::size_t pos) noexcept {
    if (pos + 1 >= bytes.size()) return {bytes.size(), false};
    const void* close = std::memchr(bytes.data() + pos + 1, '>', bytes.size() - pos - 1);
    if (close == nullptr) return {bytes.size(), false};
    return {static_cast<std::size_t>(static_cast<const char*>(close) - bytes.data()) + 1, true};
}

std::string_view PdfToken::body() const noexcept {
    switch (kind) {
        case PdfTokenKind::Name:
        case PdfTokenKind::Comment: return text.substr(1);
        case PdfTokenKind::LiteralString:
        case PdfTokenKind::HexString: return text.substr(1, text.size() - (unterminated ? 1 : 2));
        default: return text;
    }
}

bool is_pdf_number(std::string_view text) noexcept {
    if (text.empty()) return false;
    // A number when the whole text is one word of a number's form.
    const lexer_detail::PdfWord word = lexer_detail::read_pdf_word(text, 0);
    return word.end == text.size() && word.kind != PdfTokenKind::Keyword;
}

std::optional<PdfNumber> parse_pdf_number(std::string_view text) {
    if (!is_pdf_number(text)) return std::nullopt;
    return pdf_number_value(text, text.find('.') != std::string_view::npos);
}

PdfNumber pdf_number_value(const PdfToken& token) { return pdf_number_value(token.text, token.kind == PdfTokenKind::Real); }

PdfNumber pdf_number_value(std::string_view text, bool real) {
    const bool negative = text[0] == '-';
    const std::string_view unsigned_text = text[0] == '+' || text[0] == '-' ? text.substr(1) : text;
    PdfNumber number;
    if (!real) {
        // Saturated at 2^64-1, which lies beyond either bound.
        const std::uint64_t magnitude = pdf_decimal_value(unsigned_text, std::numeric_limits<std::uint64_t>::max());
        const std::uint64_t bound = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        if (magnitude > bound) {
            number.kind = PdfNumber::Kind::BigInteger;
        } else {
            number.kind = PdfNumber::Kind::Integer;
            number.integer =
                negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        }
        return number;
    }
    // from_chars takes a '-' but not a '+'.
    const std::string_view body = text[0] == '+' ? text.substr(1) : text;
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unchanged when it is out of range: strtod gives the
        // infinity or the underflowed value.
        value = std::strtod(std::string(body).c_str(), nullptr);
    }
    number.kind = PdfNumber::Kind::Real;
    number.real = value;
    return number;
}

void append_decoded_pdf_name(std::string_view name, std::string& out, PdfNameEscapes escapes) {
    std::size_t i = 0;
    while (i < name.size()) {
        // Bytes up to the next '#' stand for themselves: copied as one run. Names are
        // short, so a plain loop finds the '#' sooner than a library search would.
        std::size_t hash = i;
        while (hash < name.size() && name[hash] != '#') ++hash;
        out.append(name.data() + i, hash - i);
        if (hash == name.size()) return;
        i = hash;
        int value = -1;
        if (name.size() - i >= 3) {
            const char first = name[i + 1];
            const char second = name[i + 2];
            if (first == '+') {
                if (escapes == PdfNameEscapes::RadixPair) value = pdf_hex_value(second);
            } else if (is_pdf_hex_digit(first) && is_pdf_hex_digit(second)) {
                value = pdf_hex_value(first) * 16 + pdf_hex_value(second);
            }
        }
        if (value >= 0) {
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back('#');
            ++i;
        }
    }
}

bool pdf_name_is_plain(std::string_view body) noexcept {
    for (const char c : body) {
        if (c == '#') return false;
    }
    return true;
}

std::string decode_pdf_name(std::string_view body, PdfNameEscapes escapes) {
    std::string out;
    out.reserve(body.size());
    append_decoded_pdf_name(body, out, escapes);
    return out;
}

bool literal_string_is_plain(std::string_view body) noexcept {
    for (const char c : body) {
        if (c == '\\' || c == '\r') return false;
    }
    return true;
}

void append_unescaped_literal_string(std::string_view body, std::string& out) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Bytes up to the next backslash or CR stand for themselves: copied as one run.
        std::size_t plain = i;
        while (plain < body.size() && body[plain] != '\\' && body[plain] != '\r') ++plain;
        out.append(body.data() + i, plain - i);
        if (plain == body.size()) return;
        i = plain;
        const char c = body[i];
        if (c == '\r') {  // an end of line in a string reads as LF
            out.push_back('\n');
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
            continue;
        }
        if (i + 1 >= body.size()) return;  // a backslash at the very end stands for nothing
        const char e = body[++i];
        switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r':  // line continuation
                if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
                break;
            case '\n': break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k) {
                        value = value * 8 + (body[++i] - '0');
                    }
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    out.push_back(e);
                }
        }
    }
}

PdfHexDigits append_decoded_hex_string(std::string_view body, std::string& out) {
    PdfHexDigits form;
    int high = -1;
    for (const char c : body) {
        const int value = pdf_hex_value(c);
        if (value < 0) {
            if (!is_pdf_whitespace(c)) form.only_digits_and_whitespace = false;
            continue;
        }
        ++form.digits;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return form;
}

}  // namespace veltra
