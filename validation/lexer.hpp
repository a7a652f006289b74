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

constexpr PdfCharClass pdf_char_class(char c) { return lexer_detail::char_classes[static_cast<unsigned char>(c)]; }
// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool is_pdf_whitespace(char c) { return pdf_char_class(c) == PdfCharClass::WhiteSpace; }
constexpr bool is_pdf_delimiter(char c) { return pdf_char_class(c) == PdfCharClass::Delimiter; }
constexpr bool is_pdf_regular(char c) { return pdf_char_class(c) == PdfCharClass::Regular; }
// A white-space or delimiter character ends a name, number or keyword.
constexpr bool is_pdf_token_end(char c) { return pdf_char_class(c) != PdfCharClass::Regular; }

// The value of a hexadecimal digit, or -1.
constexpr int pdf_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---------------------------------------------------------------------------------
// Scanning primitives: positions in `bytes`, never past its end

// The position of the end-of-line byte (CR or LF) that ends a comment starting at
// `pos`, or the end of the bytes.
std::size_t pdf_comment_end(std::string_view bytes, std::size_t pos) noexcept;
// The first position at or after `pos` that is neither white space nor inside a comment.
std::size_t skip_pdf_whitespace_and_comments(std::string_view bytes, std::size_t pos) noexcept;
// The end of the run of regular characters starting at `pos`.
std::size_t pdf_regular_run_end(std::string_view bytes, std::size_t pos) noexcept;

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

// ISO 32000-1, 7.3.5: a name's #xx escapes decoded (`body` is the text after the
// slash). A '#' not followed by two hexadecimal digits is kept as it is, except that
// "#+h" reads as the single digit h, as a radix-16 parse of the pair would.
std::string decode_pdf_name(std::string_view body);
void append_decoded_pdf_name(std::string_view body, std::string& out);

// ISO 32000-1, 7.3.4.2: the bytes of a literal string body: escapes (\n \r \t \b \f,
// \ddd octal, any other byte stands for itself), a backslash before an end of line
// continues the line, and an unescaped end of line (CR, LF or CR LF) reads as LF.
void append_unescaped_literal_string(std::string_view body, std::string& out);
// True when the body decodes to itself (no backslash and no CR).
bool literal_string_is_plain(std::string_view body) noexcept;

// ISO 32000-1, 7.3.4.3: the bytes of a hexadecimal string body: characters other than
// hexadecimal digits are skipped, and an odd last digit reads as followed by 0.
void append_decoded_hex_string(std::string_view body, std::string& out);

}  // namespace veltra
