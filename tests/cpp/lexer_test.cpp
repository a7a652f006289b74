// SPDX-License-Identifier: Apache-2.0
// The lexical layer: token kinds and spans, the end of the input, and the decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reader/lexer.hpp"

namespace veltra {
namespace {

using K = PdfTokenKind;

struct Lexed {
    PdfTokenKind kind;
    std::string text;
    bool unterminated = false;
    bool operator==(const Lexed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Lexed& token) {
    return out << static_cast<int>(token.kind) << ":'" << token.text << "'" << (token.unterminated ? "!" : "");
}

std::vector<Lexed> lex(std::string_view bytes) {
    std::vector<Lexed> out;
    PdfLexer lexer(bytes);
    PdfToken token;
    while (lexer.next(token)) out.push_back({token.kind, std::string(token.text), token.unterminated});
    return out;
}

struct LexCase {
    const char* name;
    std::string_view bytes;
    std::vector<Lexed> tokens;
};

class LexerTest : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTest, Tokens) { EXPECT_EQ(lex(GetParam().bytes), GetParam().tokens); }

// Every token is a view of the input at its offsets, in order, and only white space
// lies between tokens.
TEST_P(LexerTest, TokensCoverTheInputInOrder) {
    const std::string_view bytes = GetParam().bytes;
    PdfLexer lexer(bytes);
    PdfToken token;
    std::size_t covered = 0;
    while (lexer.next(token)) {
        ASSERT_GE(token.start, covered);
        for (std::size_t i = covered; i < token.start; ++i) EXPECT_TRUE(is_pdf_whitespace(bytes[i])) << i;
        EXPECT_EQ(token.text.data(), bytes.data() + token.start);
        EXPECT_EQ(token.text.size(), token.end - token.start);
        covered = token.end;
    }
    for (std::size_t i = covered; i < bytes.size(); ++i) EXPECT_TRUE(is_pdf_whitespace(bytes[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTest,
    testing::Values(
        LexCase{"integers", "123 -4 +5 0", {{K::Integer, "123"}, {K::Integer, "-4"}, {K::Integer, "+5"},
                                           {K::Integer, "0"}}},
        LexCase{"reals", "+.5 -.5 4. 0.25", {{K::Real, "+.5"}, {K::Real, "-.5"}, {K::Real, "4."}, {K::Real, "0.25"}}},
        // PDF has no exponent form, and a sign or a point alone is no number.
        LexCase{"number_lookalikes_are_keywords", "1e5 -. --5 . + 1.2.3 5-",
                {{K::Keyword, "1e5"}, {K::Keyword, "-."}, {K::Keyword, "--5"}, {K::Keyword, "."}, {K::Keyword, "+"},
                 {K::Keyword, "1.2.3"}, {K::Keyword, "5-"}}},
        LexCase{"words_that_start_like_numbers", "+a .. -x 1.5. 7a 7",
                {{K::Keyword, "+a"}, {K::Keyword, ".."}, {K::Keyword, "-x"}, {K::Keyword, "1.5."},
                 {K::Keyword, "7a"}, {K::Integer, "7"}}},
        LexCase{"numbers_end_at_delimiters", "1/N 2.5(s)-3[",
                {{K::Integer, "1"}, {K::Name, "/N"}, {K::Real, "2.5"}, {K::LiteralString, "(s)"}, {K::Integer, "-3"},
                 {K::ArrayOpen, "["}}},
        LexCase{"keywords", "q T* d0 ' \" true", {{K::Keyword, "q"}, {K::Keyword, "T*"}, {K::Keyword, "d0"},
                                                 {K::Keyword, "'"}, {K::Keyword, "\""}, {K::Keyword, "true"}}},
        LexCase{"names_end_at_delimiters", "/A#20B/C(x)/D%c",
                {{K::Name, "/A#20B"}, {K::Name, "/C"}, {K::LiteralString, "(x)"}, {K::Name, "/D"},
                 {K::Comment, "%c"}}},
        LexCase{"slash_at_end_is_an_empty_name", "x /", {{K::Keyword, "x"}, {K::Name, "/"}}},
        LexCase{"nested_and_escaped_parentheses", "(a(b)c)(d\\)e)",
                {{K::LiteralString, "(a(b)c)"}, {K::LiteralString, "(d\\)e)"}}},
        LexCase{"unterminated_string", "x (a(b)", {{K::Keyword, "x"}, {K::LiteralString, "(a(b)", true}}},
        LexCase{"backslash_at_the_end", "(a\\", {{K::LiteralString, "(a\\", true}}},
        LexCase{"hex_strings", "<41 42><>", {{K::HexString, "<41 42>"}, {K::HexString, "<>"}}},
        LexCase{"unterminated_hex_string", "<41", {{K::HexString, "<41", true}}},
        LexCase{"lone_angle_at_the_end", "x <", {{K::Keyword, "x"}, {K::HexString, "<", true}}},
        LexCase{"dictionary", "<</MCID 0>>",
                {{K::DictionaryOpen, "<<"}, {K::Name, "/MCID"}, {K::Integer, "0"}, {K::DictionaryClose, ">>"}}},
        LexCase{"three_angles", "<<<41> >>>",
                {{K::DictionaryOpen, "<<"}, {K::HexString, "<41>"}, {K::DictionaryClose, ">>"},
                 {K::StrayDelimiter, ">"}}},
        LexCase{"stray_delimiters_braces_arrays", ") > {}[]",
                {{K::StrayDelimiter, ")"}, {K::StrayDelimiter, ">"}, {K::BraceOpen, "{"}, {K::BraceClose, "}"},
                 {K::ArrayOpen, "["}, {K::ArrayClose, "]"}}},
        LexCase{"nul_is_white_space", std::string_view("a\0b\0", 4), {{K::Keyword, "a"}, {K::Keyword, "b"}}},
        LexCase{"comment_ends_at_cr_or_lf", "a%x\rb%y\nc%z",
                {{K::Keyword, "a"}, {K::Comment, "%x"}, {K::Keyword, "b"}, {K::Comment, "%y"}, {K::Keyword, "c"},
                 {K::Comment, "%z"}}},
        LexCase{"percent_in_string_is_no_comment", "(%) x", {{K::LiteralString, "(%)"}, {K::Keyword, "x"}}},
        LexCase{"only_white_space", " \t\r\n\f", {}},
        LexCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lexer, SignificantTokensSkipComments) {
    PdfLexer lexer("%a\n1 %b\n/N");
    PdfToken token;
    ASSERT_TRUE(lexer.next_significant(token));
    EXPECT_EQ(token.text, "1");
    ASSERT_TRUE(lexer.next_significant(token));
    EXPECT_EQ(token.kind, K::Name);
    EXPECT_FALSE(lexer.next_significant(token));
    EXPECT_EQ(lexer.position(), 10u);
}

TEST(Lexer, StartsAndSeeksWithinTheBytes) {
    PdfLexer lexer("abc def", 99);
    PdfToken token;
    EXPECT_FALSE(lexer.next(token));
    lexer.seek(4);
    ASSERT_TRUE(lexer.next(token));
    EXPECT_EQ(token.text, "def");
    EXPECT_EQ(token.start, 4u);
}

TEST(Lexer, BodiesLeaveOutTheDelimiters) {
    struct Case {
        std::string_view bytes;
        std::string_view body;
    };
    for (const Case& c : {Case{"/Name", "Name"}, Case{"/", ""}, Case{"(a(b))", "a(b)"}, Case{"(open", "open"},
                          Case{"()", ""}, Case{"(", ""}, Case{"<4142>", "4142"}, Case{"<41", "41"},
                          Case{"%note", "note"}, Case{"12", "12"}, Case{"<<", "<<"}}) {
        PdfLexer lexer(c.bytes);
        PdfToken token;
        ASSERT_TRUE(lexer.next(token)) << c.bytes;
        EXPECT_EQ(token.body(), c.body) << c.bytes;
    }
}

TEST(Lexer, ScanningPrimitivesStopAtTheEnd) {
    EXPECT_EQ(pdf_literal_string_end("(a\\)", 0).end, 4u);
    EXPECT_FALSE(pdf_literal_string_end("(a\\)", 0).closed);
    EXPECT_EQ(pdf_literal_string_end("x(a)y", 1).end, 4u);
    EXPECT_TRUE(pdf_literal_string_end("x(a)y", 1).closed);
    EXPECT_EQ(pdf_hex_string_end("<", 0).end, 1u);
    EXPECT_FALSE(pdf_hex_string_end("<", 0).closed);
    EXPECT_EQ(pdf_hex_string_end("<a>>", 0).end, 3u);
    EXPECT_EQ(pdf_comment_end("%ab", 0), 3u);
    EXPECT_EQ(pdf_comment_end("%a\r\nb", 0), 2u);
    EXPECT_EQ(skip_pdf_whitespace_and_comments(" %c\n\0x", 0), 4u);
    EXPECT_EQ(skip_pdf_whitespace_and_comments(std::string_view(" %c\n\0x", 6), 0), 5u);
    EXPECT_EQ(pdf_regular_run_end("abc/d", 0), 3u);
}

TEST(Lexer, CharacterClasses) {
    for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '}) EXPECT_TRUE(is_pdf_whitespace(c)) << int(c);
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) EXPECT_TRUE(is_pdf_delimiter(c)) << c;
    for (const char c : {'a', '#', '\x7f', '\x80', '\xff', '\v', '\x01'}) EXPECT_TRUE(is_pdf_regular(c)) << int(c);
    // A byte buffer reads through the same table as text: every byte, both ways.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(pdf_char_class(byte), pdf_char_class(static_cast<char>(b))) << b;
        EXPECT_EQ(is_pdf_token_end(byte), !is_pdf_regular(byte)) << b;
        EXPECT_EQ(is_pdf_eol(byte), b == '\n' || b == '\r') << b;
        EXPECT_EQ(is_pdf_hex_digit(byte), pdf_hex_value(byte) >= 0) << b;
    }
}

TEST(Lexer, EndOfLineMarkers) {
    struct Case {
        std::string_view bytes;
        std::size_t pos;
        std::size_t length;
    };
    for (const Case& c : {Case{"a\r\nb", 1, 2}, Case{"a\rb", 1, 1}, Case{"a\nb", 1, 1}, Case{"a\n\r", 1, 1},
                          Case{"a\r", 1, 1}, Case{"ab", 1, 0}, Case{"a", 1, 0}, Case{"a", 7, 0}}) {
        EXPECT_EQ(pdf_eol_length(c.bytes, c.pos), c.length) << c.bytes << " at " << c.pos;
    }
}

TEST(Lexer, KeywordsAreWholeTokens) {
    struct Case {
        std::string_view bytes;
        std::size_t pos;
        bool found;
    };
    for (const Case& c : {Case{"trailer", 0, true}, Case{"trailer<<", 0, true}, Case{"x trailer\n", 2, true},
                          Case{"trailer%c", 0, true}, Case{"trailers", 0, false}, Case{"trail", 0, false},
                          Case{"trailer", 1, false}, Case{"trailer", 9, false}}) {
        EXPECT_EQ(pdf_keyword_at(c.bytes, c.pos, "trailer"), c.found) << c.bytes << " at " << c.pos;
    }
}

TEST(Lexer, DecimalValuesSaturate) {
    constexpr std::uint64_t most = UINT64_MAX;
    EXPECT_EQ(pdf_decimal_value("0", most), 0u);
    EXPECT_EQ(pdf_decimal_value("", most), 0u);
    EXPECT_EQ(pdf_decimal_value("0012", most), 12u);
    EXPECT_EQ(pdf_decimal_value("18446744073709551615", most), most);
    EXPECT_EQ(pdf_decimal_value("18446744073709551614", most), most - 1);
    EXPECT_EQ(pdf_decimal_value("18446744073709551616", most), most);
    EXPECT_EQ(pdf_decimal_value("99999999999999999999999", most), most);
    // A bound of the caller's own: the last step that fits is kept, the next saturates.
    EXPECT_EQ(pdf_decimal_value("999", std::uint64_t{999}), 999u);
    EXPECT_EQ(pdf_decimal_value("1000", std::uint64_t{999}), 999u);
    EXPECT_EQ(pdf_decimal_value("127", std::int64_t{127}), 127);
    EXPECT_EQ(pdf_decimal_value("128", std::int64_t{127}), 127);
}

// ---------------------------------------------------------------------------
// Decoders

TEST(Decoders, Numbers) {
    struct Case {
        std::string_view text;
        std::optional<PdfNumber::Kind> kind;
        std::int64_t integer = 0;
        double real = 0;
    };
    using N = PdfNumber::Kind;
    for (const Case& c : {Case{"12", N::Integer, 12}, Case{"-0", N::Integer, 0}, Case{"+7", N::Integer, 7},
                          Case{"9223372036854775807", N::Integer, INT64_MAX},
                          Case{"-9223372036854775808", N::Integer, INT64_MIN},
                          Case{"9223372036854775808", N::BigInteger}, Case{"-9223372036854775809", N::BigInteger},
                          Case{"99999999999999999999999", N::BigInteger}, Case{"+.5", N::Real, 0, 0.5},
                          Case{"-.5", N::Real, 0, -0.5}, Case{"4.", N::Real, 0, 4.0}, Case{"1e5", std::nullopt},
                          Case{"-.", std::nullopt}, Case{"--5", std::nullopt}, Case{"", std::nullopt},
                          Case{"1.2.3", std::nullopt}, Case{"0x10", std::nullopt}}) {
        const std::optional<PdfNumber> number = parse_pdf_number(c.text);
        ASSERT_EQ(number.has_value(), c.kind.has_value()) << c.text;
        EXPECT_EQ(is_pdf_number(c.text), c.kind.has_value()) << c.text;
        if (!number) continue;
        EXPECT_EQ(number->kind, *c.kind) << c.text;
        // The lexer reads the same text as a number token of the same value.
        PdfLexer lexer(c.text);
        PdfToken token;
        ASSERT_TRUE(lexer.next(token));
        ASSERT_TRUE(token.is_number()) << c.text;
        EXPECT_EQ(token.kind == PdfTokenKind::Real, *c.kind == N::Real) << c.text;
        EXPECT_EQ(pdf_number_value(token).integer, number->integer) << c.text;
        EXPECT_EQ(pdf_number_value(token).real, number->real) << c.text;
        if (c.kind == N::Integer) {
            EXPECT_EQ(number->integer, c.integer) << c.text;
        }
        if (c.kind == N::Real) {
            EXPECT_EQ(number->real, c.real) << c.text;
        }
    }
    // Beyond the range of a double the value is infinite, not left at zero.
    const auto huge = parse_pdf_number("1" + std::string(400, '0') + ".0");
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(std::isinf(huge->real));
    const auto tiny = parse_pdf_number("0." + std::string(400, '0') + "1");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->real, 0.0);
}

TEST(Decoders, Names) {
    struct Case {
        std::string_view body;
        std::string_view decoded;            // as the object reader reads it
        std::string_view two_digits_decoded;  // only '#' and two hexadecimal digits
    };
    for (const Case& c :
         {Case{"A#20B", "A B", "A B"}, Case{"#41#42", "AB", "AB"}, Case{"A#2", "A#2", "A#2"}, Case{"A#", "A#", "A#"},
          Case{"", "", ""}, Case{"A#G1", "A#G1", "A#G1"}, Case{"A##41", "A#A", "A#A"}, Case{"#+A", "\n", "#+A"},
          Case{"x#+0y", std::string_view("x\0y", 3), "x#+0y"}, Case{"#+G", "#+G", "#+G"}, Case{"#ff", "\xff", "\xff"},
          Case{"#00x", std::string_view("\0x", 2), std::string_view("\0x", 2)}, Case{"plain", "plain", "plain"}}) {
        EXPECT_EQ(decode_pdf_name(c.body), c.decoded) << c.body;
        EXPECT_EQ(decode_pdf_name(c.body, PdfNameEscapes::RadixPair), c.decoded) << c.body;
        EXPECT_EQ(decode_pdf_name(c.body, PdfNameEscapes::TwoDigits), c.two_digits_decoded) << c.body;
        // A name without '#' decodes to itself, whichever the escapes.
        EXPECT_EQ(pdf_name_is_plain(c.body), c.body.find('#') == std::string_view::npos) << c.body;
        if (pdf_name_is_plain(c.body)) {
            EXPECT_EQ(c.decoded, c.body);
        }
    }
}

TEST(Decoders, LiteralStrings) {
    struct Case {
        std::string_view body;
        std::string_view decoded;
    };
    for (const Case& c :
         {Case{"plain", "plain"}, Case{"a\\nb\\rc\\td\\be\\ff", "a\nb\rc\td\be\ff"}, Case{"\\101\\102", "AB"},
          Case{"\\0053", "\x05" "3"}, Case{"\\777", "\xff"}, Case{"\\1", "\x01"}, Case{"a\\\nb", "ab"},
          Case{"a\\\r\nb", "ab"}, Case{"a\\\rb", "ab"}, Case{"a\rb", "a\nb"}, Case{"a\r\nb", "a\nb"},
          Case{"a\nb", "a\nb"}, Case{"\\(\\)\\\\", "()\\"}, Case{"\\q", "q"}, Case{"a\\", "a"},
          Case{"(nested)", "(nested)"}}) {
        std::string out;
        append_unescaped_literal_string(c.body, out);
        EXPECT_EQ(out, c.decoded) << c.body;
        EXPECT_EQ(literal_string_is_plain(c.body), out == c.body && c.body.find('\\') == std::string_view::npos &&
                                                       c.body.find('\r') == std::string_view::npos)
            << c.body;
    }
}

TEST(Decoders, HexStrings) {
    struct Case {
        std::string_view body;
        std::string_view decoded;
        std::size_t digits;
        bool only_digits_and_whitespace;  // ISO 19005-1, 6.1.6
    };
    for (const Case& c : {Case{"4142", "AB", 4, true}, Case{"41 4\n2", "AB", 4, true}, Case{"414", "A@", 3, true},
                          Case{"4", "@", 1, true}, Case{"", "", 0, true}, Case{"4G1", "A", 2, false},
                          Case{"aF", "\xaf", 2, true}, Case{std::string_view("4\0" "1\f\r\t", 6), "A", 2, true},
                          Case{"41\v", "A", 2, false}, Case{"zz", "", 0, false}}) {
        std::string out;
        const PdfHexDigits written = append_decoded_hex_string(c.body, out);
        EXPECT_EQ(out, c.decoded) << c.body;
        EXPECT_EQ(written.digits, c.digits) << c.body;
        EXPECT_EQ(written.only_digits_and_whitespace, c.only_digits_and_whitespace) << c.body;
    }
}

TEST(Decoders, AppendKeepsWhatIsThere) {
    std::string out = "x";
    append_decoded_hex_string("41", out);
    append_unescaped_literal_string("b", out);
    append_decoded_pdf_name("c#20", out);
    EXPECT_EQ(out, "xAbc ");
}

}  // namespace
}  // namespace veltra
