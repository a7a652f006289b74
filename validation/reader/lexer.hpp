// SPDX-License-Identifier: Apache-2.0
// The lexical layer of PDF syntax (ISO 32000-1, 7.2 and 7.3): character classes, a
// token iterator over a byte span whose tokens are views into it, and the decoders of
// token bodies (numbers, names, literal and hexadecimal strings). Nothing here
// allocates per token, throws, or reads outside the span it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltra {

// ---------------------------------------------------------------------------------
// Character classes (ISO 32000-1, 7.2.2)

enum class PdfCharClass : std::uint8_t { Regular, WhiteSpace, Delimiter };

namespace lexer_detail {
constexpr std::array<PdfCharClass, 256> make_char_classes() {
    std::array<PdfCharClass, 256> classes{};
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '}) {
        classes[static_cast<unsigned char>(c)] = PdfCharClass::WhiteSpace;
    }
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
        classes[static_cast<unsigned char>(c)] = PdfCharClass::Delimiter;
    }
    return classes;
}
inline constexpr std::array<PdfCharClass, 256> char_classes = make_char_classes();
}  // namespace lexer_detail

// The classes take bytes as `unsigned char`, so that `char` text and `std::uint8_t`
// buffers use the same table.
constexpr PdfCharClass pdf_char_class(unsigned char c) { return lexer_detail::char_classes[c]; }
// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool is_pdf_whitespace(unsigned char c) { return pdf_char_class(c) == PdfCharClass::WhiteSpace; }
constexpr bool is_pdf_delimiter(unsigned char c) { return pdf_char_class(c) == PdfCharClass::Delimiter; }
constexpr bool is_pdf_regular(unsigned char c) { return pdf_char_class(c) == PdfCharClass::Regular; }
// A white-space or delimiter character ends a name, number or keyword.
constexpr bool is_pdf_token_end(unsigned char c) { return pdf_char_class(c) != PdfCharClass::Regular; }
// ISO 32000-1, 7.2.3: the end-of-line markers are CR, LF and the pair CR LF.
constexpr bool is_pdf_eol(unsigned char c) { return c == '\n' || c == '\r'; }
constexpr bool is_pdf_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
constexpr int pdf_hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool is_pdf_hex_digit(unsigned char c) { return pdf_hex_value(c) >= 0; }

// The value of a run of decimal digits (no sign), saturating at `most`: offsets, counts
// and integers wider than the reader's type keep their order rather than wrap.
template <class Integer>
constexpr Integer pdf_decimal_value(std::string_view digits, Integer most) noexcept {
    Integer value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<Integer>(c - '0');
        if (value > most / 10 || (value == most / 10 && digit > most % 10)) return most;
        value = value * 10 + digit;
    }
    return value;
}

// ---------------------------------------------------------------------------------
// Scanning primitives: positions in `bytes`, never past its end

// The length of the end-of-line marker at `pos`: 2 for CR LF, 1 for CR or LF, else 0.
constexpr std::size_t pdf_eol_length(std::string_view bytes, std::size_t pos) noexcept {
    if (pos >= bytes.size() || !is_pdf_eol(bytes[pos])) return 0;
    return bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
}
// The position of the end-of-line byte (CR or LF) that ends a comment starting at
// `pos`, or the end of the bytes.
std::size_t pdf_comment_end(std::string_view bytes, std::size_t pos) noexcept;
// The first position at or after `pos` that is neither white space nor inside a comment.
std::size_t skip_pdf_whitespace_and_comments(std::string_view bytes, std::size_t pos) noexcept;
// The end of the run of regular characters starting at `pos`.
inline std::size_t pdf_regular_run_end(std::string_view bytes, std::size_t pos) noexcept {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    while (pos < size && is_pdf_regular(data[pos])) ++pos;
    return pos < size ? pos : size;
}

// True when `keyword` is at `pos` as a whole token: followed by a white-space or
// delimiter character or the end of the bytes.
inline bool pdf_keyword_at(std::string_view bytes, std::size_t pos, std::string_view keyword) noexcept {
    if (pos > bytes.size() || keyword.size() > bytes.size() - pos) return false;
    if (bytes.substr(pos, keyword.size()) != keyword) return false;
    const std::size_t after = pos + keyword.size();
    return after == bytes.size() || is_pdf_token_end(bytes[after]);
}

struct PdfSpanEnd {
    std::size_t end = 0;  // the position after the construct, or the end of the bytes
    bool closed = false;  // false when the bytes ended first
};
// ISO 32000-1, 7.3.4.2: a literal string opened by the '(' at `pos`: balanced
// parentheses, a backslash escapes the byte after it.
PdfSpanEnd pdf_literal_string_end(std::string_view bytes, std::size_t pos) noexcept;
// ISO 32000-1, 7.3.4.3: a hexadecimal string opened by the '<' at `pos`, up to the first '>'.
PdfSpanEnd pdf_hex_string_end(std::string_view bytes, std::size_t pos) noexcept;

// ---------------------------------------------------------------------------------
// Tokens

enum class PdfTokenKind : std::uint8_t {
    Integer,         // ISO 32000-1, 7.3.3: sign, digits
    Real,            // sign, digits with one point; at least one digit ("1e5" is a keyword)
    Keyword,         // any other run of regular characters: operators, true, null, R
    Name,            // "/" and the regular characters after it (7.3.5)
    LiteralString,   // ( ... ) with balanced parentheses
    HexString,       // < ... >
    ArrayOpen,       // [
    ArrayClose,      // ]
    DictionaryOpen,  // <<
    DictionaryClose, // >>
    BraceOpen,       // {
    BraceClose,      // }
    StrayDelimiter,  // a ')' or a single '>': no token starts with them
    Comment,         // "%" up to, not including, the end of the line
};

// One token: a view into the scanned bytes, never a copy.
struct PdfToken {
    PdfTokenKind kind = PdfTokenKind::Keyword;
    bool unterminated = false;  // a literal or hexadecimal string the bytes ended inside
    std::size_t start = 0;      // offset of the first byte
    std::size_t end = 0;        // offset after the last byte
    std::string_view text;      // the whole token, delimiters, slash and percent sign included

    // Name: the bytes after the slash (escapes not decoded); LiteralString and
    // HexString: the bytes between the delimiters (all of the rest when unterminated);
    // Comment: after the percent sign; any other token: its text.
    std::string_view body() const noexcept;
    bool is_number() const noexcept { return kind == PdfTokenKind::Integer || kind == PdfTokenKind::Real; }
};

// Reads tokens one after the other from a position; white space between them is skipped.
class PdfLexer {
public:
    explicit PdfLexer(std::string_view bytes, std::size_t pos = 0) noexcept : bytes_(bytes), pos_(pos) {
        if (pos_ > bytes_.size()) pos_ = bytes_.size();
    }

    // The next token, comments included; false at the end of the bytes.
    bool next(PdfToken& token) noexcept;
    // The next token that is not a comment; false at the end of the bytes.
    bool next_significant(PdfToken& token) noexcept {
        while (next(token)) {
            if (token.kind != PdfTokenKind::Comment) return true;
        }
        return false;
    }

    std::size_t position() const noexcept { return pos_; }
    void seek(std::size_t pos) noexcept { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }
    std::string_view bytes() const noexcept { return bytes_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

namespace lexer_detail {

// The end and kind of the run of regular characters at `pos`, in one pass: while the
// bytes have the form of a number (ISO 32000-1, 7.3.3: a sign, digits with at most one
// period, at least one digit) the run may be one; any other regular byte makes it a
// keyword.
struct PdfWord {
    std::size_t end = 0;
    PdfTokenKind kind = PdfTokenKind::Keyword;
};
inline PdfWord read_pdf_word(std::string_view bytes, std::size_t pos) noexcept {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = pos;
    if (data[at] == '+' || data[at] == '-') ++at;
    bool digits = false;
    bool period = false;
    for (; at < size; ++at) {
        const char c = data[at];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !period) {
            period = true;
        } else {
            break;
        }
    }
    if (at == size || !is_pdf_regular(data[at])) {
        if (digits) return {at, period ? PdfTokenKind::Real : PdfTokenKind::Integer};
        if (at > pos) return {at, PdfTokenKind::Keyword};
    }
    return {pdf_regular_run_end(bytes, at), PdfTokenKind::Keyword};
}

}  // namespace lexer_detail

// The token step is inline: the readers built on it run it once per token of every
// object body and content stream, so their loops compile with it as one.
inline bool PdfLexer::next(PdfToken& token) noexcept {
    const char* data = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t pos = pos_;
    while (pos < size && is_pdf_whitespace(data[pos])) ++pos;
    if (pos >= size) {
        pos_ = size;
        return false;
    }
    const std::size_t start = pos;
    // Words (numbers, keywords) are most tokens: tested first, the delimiters after.
    if (is_pdf_regular(data[pos])) {
        const lexer_detail::PdfWord word = lexer_detail::read_pdf_word(bytes_, pos);
        token.kind = word.kind;
        token.unterminated = false;
        token.start = start;
        token.end = word.end;
        token.text = std::string_view(data + start, word.end - start);
        pos_ = word.end;
        return true;
    }
    PdfTokenKind kind = PdfTokenKind::StrayDelimiter;
    PdfSpanEnd span{pos + 1, true};  // not closed: a string the bytes ended inside
    switch (data[pos]) {
        case '%':
            kind = PdfTokenKind::Comment;
            span.end = pdf_comment_end(bytes_, pos);
            break;
        case '/':
            kind = PdfTokenKind::Name;
            span.end = pdf_regular_run_end(bytes_, pos + 1);
            break;
        case '(':
            kind = PdfTokenKind::LiteralString;
            span = pdf_literal_string_end(bytes_, pos);
            break;
        case '<':
            if (pos + 1 < size && data[pos + 1] == '<') {
                kind = PdfTokenKind::DictionaryOpen;
                span.end = pos + 2;
            } else {
                kind = PdfTokenKind::HexString;
                span = pdf_hex_string_end(bytes_, pos);
            }
            break;
        case '>':
            if (pos + 1 < size && data[pos + 1] == '>') {
                kind = PdfTokenKind::DictionaryClose;
                span.end = pos + 2;
            }
            break;
        case ')': break;
        case '[': kind = PdfTokenKind::ArrayOpen; break;
        case ']': kind = PdfTokenKind::ArrayClose; break;
        case '{': kind = PdfTokenKind::BraceOpen; break;
        default: kind = PdfTokenKind::BraceClose; break;  // '}'
    }
    token.kind = kind;
    token.unterminated = !span.closed;
    token.start = start;
    token.end = span.end;
    token.text = std::string_view(data + start, span.end - start);
    pos_ = span.end;
    return true;
}

// ---------------------------------------------------------------------------------
// Decoders

// ISO 32000-1, 7.3.3: whether `text` is a number: an optional sign, then digits with at
// most one period, and at least one digit. PDF has no exponent form.
bool is_pdf_number(std::string_view text) noexcept;

struct PdfNumber {
    enum class Kind : std::uint8_t {
        Integer,     // `integer` holds the value
        BigInteger,  // an integer outside the 64-bit range: only its text says which
        Real,        // `real` holds the value (infinite when out of range of a double)
    };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    double real = 0;
};
// The value of a number token's text; none when `text` is not a number.
std::optional<PdfNumber> parse_pdf_number(std::string_view text);
// The value of a token the lexer read as Integer or Real, without checking its form again.
PdfNumber pdf_number_value(const PdfToken& token);
// The value of `text`, which is_pdf_number accepts; `real` when it has a period.
PdfNumber pdf_number_value(std::string_view text, bool real);

// ISO 32000-1, 7.3.5: how a name's '#' escapes are read.
enum class PdfNameEscapes : std::uint8_t {
    // '#' and two hexadecimal digits stand for one byte; any other '#' is kept as it is.
    TwoDigits,
    // As TwoDigits, and "#+h" reads as the single digit h, as a radix-16 parse of the
    // pair reads it: the object reader decodes names this way, and the checks that must
    // see the names it sees follow it.
    RadixPair,
};
// True when the name decodes to itself (no '#').
bool pdf_name_is_plain(std::string_view body) noexcept;
// A name's escapes decoded (`body` is the text after the slash).
std::string decode_pdf_name(std::string_view body, PdfNameEscapes escapes = PdfNameEscapes::RadixPair);
void append_decoded_pdf_name(std::string_view body, std::string& out,
                             PdfNameEscapes escapes = PdfNameEscapes::RadixPair);

// ISO 32000-1, 7.3.4.2: the bytes of a literal string body: escapes (\n \r \t \b \f,
// \ddd octal, any other byte stands for itself), a backslash before an end of line
// continues the line, and an unescaped end of line (CR, LF or CR LF) reads as LF.
void append_unescaped_literal_string(std::string_view body, std::string& out);
// True when the body decodes to itself (no backslash and no CR).
bool literal_string_is_plain(std::string_view body) noexcept;

// How a hexadecimal string body is written (ISO 19005-1, 6.1.6 judges both).
struct PdfHexDigits {
    std::size_t digits = 0;  // hexadecimal digits
    bool only_digits_and_whitespace = true;  // no byte but digits and white space (NUL included)
};
// ISO 32000-1, 7.3.4.3: the bytes of a hexadecimal string body: characters other than
// hexadecimal digits are skipped, and an odd last digit reads as followed by 0. Returns
// how the body is written.
PdfHexDigits append_decoded_hex_string(std::string_view body, std::string& out);

}  // namespace veltra
