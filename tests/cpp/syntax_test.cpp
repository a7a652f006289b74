// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/rule_recording.hpp"
#include "rules/stream_rules.hpp"
#include "rules/syntax_rules.hpp"
#include "structure/stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::TestPdf;

const std::string binary_line = "%\xE2\xE3\xCF\xD3\n";

std::string text_of(const RawBytes& bytes) { return {bytes.begin(), bytes.end()}; }
RawBytes raw(std::string_view text) { return {text.begin(), text.end()}; }

SyntaxSummary scan(const std::string& file, const SafetyLimits& limits = {}) {
    SyntaxSummary summary;
    scan_raw_syntax(bytes_of(file), limits, summary);
    return summary;
}

std::optional<RawValue> parse_one(const std::string& text, std::uint64_t depth = 256, std::uint64_t nodes = 1000) {
    RawParser parser(bytes_of(text), depth, nodes);
    return parser.parse_value();
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const auto& entry : failures.entries) ids.push_back(entry.rule_id);
    return ids;
}

// The stream-safety rules fed by the raw scan's findings alone (the xref stream as
// the scan sees it, no stream of a loaded document).
void validate_scan_rules(const SyntaxSummary& syntax, ValidationProfile profile, ValidationFailures& failures) {
    StreamSafetySummary summary;
    stream_safety::copy_raw_scan_flags(syntax, summary);
    summary.has_xref_stream = syntax.has_xref_stream;
    summary.xref_streams = syntax.xref_stream_objects;
    validate_stream_safety(summary, profile, failures);
    validate_stream_syntax(summary, profile, failures);
}

// ---------------------------------------------------------------------------
// Header

struct HeaderCase {
    const char* name;
    std::string bytes;
    std::uint64_t offset;
    bool valid;
    bool valid_pdfa23;
    bool binary_comment;
};

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsTheFirstLines) {
    const HeaderCase& c = GetParam();
    const HeaderSummary header = scan_header(bytes_of(c.bytes));
    EXPECT_EQ(header.offset, c.offset);
    EXPECT_EQ(header.has_valid_header, c.valid);
    EXPECT_EQ(header.has_valid_pdfa23_header, c.valid_pdfa23);
    EXPECT_EQ(header.has_binary_comment, c.binary_comment);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, HeaderTest,
    testing::Values(HeaderCase{"pdf17_crlf", "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n", 0, true, true, true},
                    HeaderCase{"pdf20_passes_pdfa1_only", "%PDF-2.0\n" + binary_line, 0, true, false, true},
                    HeaderCase{"pdf18_passes_pdfa1_only", "%PDF-1.8\n" + binary_line, 0, true, false, true},
                    HeaderCase{"leading_blank", " %PDF-1.4\n" + binary_line, 1, false, false, true},
                    HeaderCase{"junk_before_pdf", "garbage%PDF-1.4\n" + binary_line, 7, false, false, true},
                    HeaderCase{"blank_before_eol", "%PDF-1.4 \n" + binary_line, 0, false, false, true},
                    HeaderCase{"letter_version", "%PDF-1.x\n" + binary_line, 0, false, false, true},
                    HeaderCase{"no_header", "hello\n", 0, false, false, false},
                    HeaderCase{"header_without_eol", "%PDF-1.4", 0, false, false, false},
                    HeaderCase{"binary_three_high_bytes", "%PDF-1.4\n%\xE2\xE3\xCF\n", 0, true, true, false},
                    HeaderCase{"binary_after_cr", "%PDF-1.4\r%\x80\x81\x82\x83\r", 0, true, true, true},
                    HeaderCase{"binary_one_low_byte", "%PDF-1.4\n%\xE2\xE3\x7F\xD3\n", 0, true, true, false},
                    HeaderCase{"binary_after_blank_line", "%PDF-1.4\n\n" + binary_line, 0, true, true, false},
                    HeaderCase{"binary_truncated", "%PDF-1.4\n%\xE2\xE3\xCF", 0, true, true, false}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct TailCase {
    const char* name;
    std::string tail;  // what follows the last %%EOF, or the whole tail when no %%EOF
    bool with_eof;
    bool post_eof_data;
};

class PostEofTest : public testing::TestWithParam<TailCase> {};

TEST_P(PostEofTest, OnlyOneEolMayFollowTheLastEof) {
    const TailCase& c = GetParam();
    const std::string file = "%PDF-1.4\n" + binary_line + "%%EOF\n1 0 obj\n" + (c.with_eof ? "%%EOF" : "") + c.tail;
    EXPECT_EQ(scan_header(bytes_of(file)).has_post_eof_data, c.post_eof_data);
}

INSTANTIATE_TEST_SUITE_P(Tails, PostEofTest,
                         testing::Values(TailCase{"nothing", "", true, false}, TailCase{"crlf", "\r\n", true, false},
                                         TailCase{"lf", "\n", true, false}, TailCase{"cr", "\r", true, false},
                                         TailCase{"two_lf", "\n\n", true, true},
                                         TailCase{"lf_cr", "\n\r", true, true},
                                         TailCase{"single_space", " ", true, true},
                                         TailCase{"garbage", "\nxx", true, true},
                                         TailCase{"only_an_earlier_eof", "\n", false, true}),
                         [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(PostEof, AFileWithoutAnyEofMarkerHasPostEofData) {
    EXPECT_TRUE(scan_header(bytes_of("%PDF-1.4\n" + binary_line + "1 0 obj\nnull\nendobj\n")).has_post_eof_data);
}

TEST(HeaderRules, EachProfileJudgesItsOwnHeaderCheck) {
    struct Case {
        const char* name;
        ValidationProfile profile;
        HeaderSummary header;
        std::vector<std::string> expected;
    };
    HeaderSummary pdf20;
    pdf20.has_valid_header = true;
    pdf20.has_binary_comment = true;
    HeaderSummary all_bad;  // defaults: no valid header, no binary comment
    all_bad.has_post_eof_data = true;
    const Case cases[] = {
        {"pdfa1 accepts 2.0", ValidationProfile::PdfA1b, pdf20, {}},
        {"pdfa2 refuses 2.0", ValidationProfile::PdfA2b, pdf20, {"PDFA1B-HEADER-001"}},
        {"pdfa3 refuses 2.0", ValidationProfile::PdfA3u, pdf20, {"PDFA1B-HEADER-001"}},
        {"everything wrong",
         ValidationProfile::PdfA1a,
         all_bad,
         {"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001", "PDFA1B-POST-EOF-DATA-001"}},
        {"pdfua has none of these", ValidationProfile::PdfUa1, all_bad, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures failures;
        validate_header(document_level::inspect(PdfDocument{}, c.header), c.profile, failures);
        EXPECT_EQ(rule_ids(failures), c.expected);
    }
}

TEST(HeaderRules, PdfuaHeaderNeedsVersionOneZeroToSeven) {
    const struct {
        std::string file;
        bool fails;
    } cases[] = {{"%PDF-1.7\n" + binary_line, false}, {"%PDF-1.0\n" + binary_line, false},
                 {"%PDF-2.0\n" + binary_line, true}, {"%PDF-1.8\n" + binary_line, true},
                 {" %PDF-1.7\n" + binary_line, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ValidationFailures failures;
        validate_pdfua_header(document_level::inspect(PdfDocument{}, scan_header(bytes_of(c.file))), failures);
        ASSERT_EQ(failures.entries.size(), c.fails ? 1u : 0u);
        if (c.fails) {
            EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-HEADER-001");
            EXPECT_EQ(failures.entries[0].message, "the file header must match %PDF-1.n with n between 0 and 7");
        }
    }
}

// ---------------------------------------------------------------------------
// Values

TEST(RawParserNames, HashEscapesResolveOnlyWithTwoHexDigits) {
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {{"/Name#20x", "Name x"}, {"/A#2", "A#2"},     {"/A#2 ", "A#2"}, {"/A#4a#4A", "AJJ"},
                 {"/#", "#"},             {"/A#g0", "A#g0"}, {"/A/B", "A"},    {"/", ""},
                 // The raw scan reads escapes as ISO 32000-1, 7.3.5 writes them: "#+A" is
                 // no escape here, whatever a radix-16 parse of the pair would make of it.
                 {"/A#+A", "A#+A"}, {"/#+0", "#+0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse_one(c.text);
        ASSERT_TRUE(value && value->as_name());
        EXPECT_EQ(text_of(value->as_name()->bytes), c.expected);
    }
}

TEST(RawParserNumbers, IntegersRealsAndReferences) {
    const RawInteger max128 = ((static_cast<RawInteger>(1) << 126) - 1) * 2 + 1;
    const struct {
        const char* text;
        std::optional<RawInteger> integer;
        std::optional<double> real;
        std::optional<std::pair<int, int>> reference;
    } cases[] = {
        {"42", 42, {}, {}},
        {"-17", -17, {}, {}},
        {"+5", 5, {}, {}},
        {"18446744073709551616", static_cast<RawInteger>(1) << 64, {}, {}},
        {"170141183460469231731687303715884105727", max128, {}, {}},
        {"999999999999999999999999999999999999999999", max128, {}, {}},
        {"3.25", {}, 3.25, {}},
        {"-.5", {}, -0.5, {}},
        {"4.", {}, 4.0, {}},
        {"12 0 R", {}, {}, std::pair{12, 0}},
        {"12 %c\n 3\nR", {}, {}, std::pair{12, 3}},
        {"12 0 Rx", 12, {}, {}},
        {"12 0", 12, {}, {}},
        {"+12 0 R", 12, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse_one(c.text);
        ASSERT_TRUE(value.has_value());
        if (c.integer) {
            ASSERT_TRUE(value->as_integer());
            EXPECT_TRUE(*value->as_integer() == *c.integer);
        }
        if (c.real) {
            ASSERT_TRUE(value->as_real());
            EXPECT_DOUBLE_EQ(*value->as_real(), *c.real);
        }
        if (c.reference) {
            ASSERT_TRUE(value->as_reference());
            EXPECT_TRUE(value->as_reference()->number == c.reference->first);
            EXPECT_TRUE(value->as_reference()->generation == c.reference->second);
        }
    }
}

TEST(RawParserNumbers, RealsBeyondADoubleKeepTheirMagnitude) {
    const std::string zeros(400, '0');
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0." + zeros + "1", tiny},   // nonzero, too small for a double: the smallest subnormal, never zero
        {"-." + zeros + "7", -tiny},  // and with its sign
        {"+0." + zeros + "1", tiny},
        {"1" + zeros + ".5", infinity},
        {"-1" + zeros + ".", -infinity},
        {"0." + zeros, 0.0},          // all zeros is zero
        {"-0.0", -0.0},
        {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        const auto value = parse_one(c.text);
        ASSERT_TRUE(value && value->as_real());
        EXPECT_EQ(*value->as_real(), c.value);
        EXPECT_EQ(std::signbit(*value->as_real()), std::signbit(c.value));
    }
}

TEST(RawParserKeywords, KeywordsNeedADelimiterAfterThem) {
    EXPECT_EQ(*parse_one("true")->as_boolean(), true);
    EXPECT_EQ(*parse_one("false]")->as_boolean(), false);
    EXPECT_TRUE(parse_one("null")->is_null());
    const auto other = parse_one("trueish");
    ASSERT_TRUE(other && other->as_other());
    EXPECT_EQ(text_of(other->as_other()->keyword), "trueish");
    const auto stray = parse_one(")");
    ASSERT_TRUE(stray && stray->as_other());
    EXPECT_EQ(text_of(stray->as_other()->keyword), ")");
    const auto bad_number = parse_one("1.2.3");
    ASSERT_TRUE(bad_number && bad_number->as_other());
}

TEST(RawParserStrings, LiteralAndHexadecimalForms) {
    const struct {
        std::string text;
        std::string bytes;
        bool is_hex;
        std::uint64_t hex_count;
        bool only_hex;
    } cases[] = {
        {"(a\\(b\\)c\\101\\\r\nd)", "a(b)cAd", false, 0, true},
        {"(x(nested)y)", "x(nested)y", false, 0, true},
        {"(line\r\nbreak\rend)", "line\nbreak\nend", false, 0, true},
        {"(\\n\\t\\q\\0053)", "\n\tq\0053", false, 0, true},
        {"(unterminated", "unterminated", false, 0, true},
        {"<48 65 6c6C\n6f>", "Hello", true, 10, true},
        {"<12345>", std::string("\x12\x34\x50", 3), true, 5, true},
        {"<12g4>", std::string("\x12\x40", 2), true, 3, false},
        // NUL is white space in a hexadecimal string (ISO 32000-1, 7.2.2).
        {std::string("<41\0" "42>", 7), "AB", true, 4, true},
        {"<>", "", true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse_one(c.text);
        ASSERT_TRUE(value && value->as_string());
        const RawString& string = *value->as_string();
        EXPECT_EQ(text_of(string.bytes), c.bytes);
        EXPECT_EQ(string.decoded_length, c.bytes.size());
        EXPECT_EQ(string.is_hex, c.is_hex);
        EXPECT_EQ(string.hex_count, c.hex_count);
        EXPECT_EQ(string.contains_only_hex, c.only_hex);
    }
}

TEST(RawParserContainers, DictionariesKeepDuplicatesAndAnswerTheLast) {
    const auto value = parse_one("<< /A 1 /B [2 (x) <</C 3 0 R>>] /A 4 /NoValue >>");
    ASSERT_TRUE(value && value->as_dictionary());
    EXPECT_EQ(value->as_dictionary()->entries.size(), 3u);
    ASSERT_TRUE(value->dictionary_value("A"));
    EXPECT_TRUE(*value->dictionary_value("A")->as_integer() == 4);
    EXPECT_EQ(value->dictionary_value("NoValue"), nullptr);
    const RawValue* array = value->dictionary_value("B");
    ASSERT_TRUE(array && array->as_array());
    ASSERT_EQ(array->as_array()->items.size(), 3u);
    const RawValue* reference = array->as_array()->items[2].dictionary_value("C");
    ASSERT_TRUE(reference && reference->as_reference());
    EXPECT_TRUE(reference->as_reference()->number == 3);
}

TEST(RawParserContainers, StrayDelimitersAreValuesOfOneByte) {
    // ">>" outside a dictionary is two stray '>', each an item; ')' and braces are one.
    const auto value = parse_one("[1 >> ) { } 2]");
    ASSERT_TRUE(value && value->as_array());
    std::vector<std::string> items;
    for (const RawValue& item : value->as_array()->items) {
        items.push_back(item.as_other() ? text_of(item.as_other()->keyword) : item.as_integer() ? "int" : "?");
    }
    EXPECT_EQ(items, (std::vector<std::string>{"int", ">", ">", ")", "{", "}", "int"}));
    // In a dictionary a stray delimiter is no key: read past and dropped.
    const auto dictionary = parse_one("<< ) /A 1 ] /B 2 >>");
    ASSERT_TRUE(dictionary && dictionary->as_dictionary());
    EXPECT_EQ(dictionary->as_dictionary()->entries.size(), 2u);
}

TEST(RawParserContainers, UnterminatedContainersStopAtEndobj) {
    const std::string text = "[1 2 /X\nendobj\n";
    RawParser parser(bytes_of(text), 256, 1000);
    const auto value = parser.parse_value();
    ASSERT_TRUE(value && value->as_array());
    EXPECT_EQ(value->as_array()->items.size(), 3u);
    parser.skip_whitespace();
    EXPECT_TRUE(parser.at_keyword("endobj"));
}

TEST(RawParserBounds, DepthAndNodeLimitsSkipValuesButMovePastThem) {
    const struct {
        const char* name;
        std::string text;
        std::uint64_t depth;
        std::uint64_t nodes;
        std::size_t outer_items;
    } cases[] = {
        {"depth one keeps the inner array", "[[[1]] 2] 9", 1, 100, 2},
        {"depth zero keeps the outer array only", "[[[1]] 2] 9", 0, 100, 0},
        {"three nodes", "[1 2 3 4] 9", 10, 3, 2},
        {"one node", "[<< /A [1] >> (s)] 9", 10, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawParser parser(bytes_of(c.text), c.depth, c.nodes);
        const auto value = parser.parse_value();
        ASSERT_TRUE(value && value->as_array());
        EXPECT_EQ(value->as_array()->items.size(), c.outer_items);
        EXPECT_LE(parser.nodes, c.nodes);
        // The skipped values were passed over, not left for the next read.
        parser.skip_whitespace();
        EXPECT_EQ(parser.position, c.text.size() - 1);
    }
    // A skipped value never runs past a keyword that ends the object, even one spelled as
    // a name: the skip ends after the slash, where the enclosing values stop too.
    const struct {
        std::string text;
        std::string_view stop;  // what the parser is left at
    } stops[] = {{"[[[1 /stream 2]]] 9", "stream 2]]] 9"}, {"[[[1 endobj 2]]] 9", "endobj 2]]] 9"},
                 {"[<< /A [1 /endstream] >>] 9", "endstream] >>] 9"}, {"[[[1 /streams]]] 9", "9"}};
    for (const auto& c : stops) {
        SCOPED_TRACE(c.text);
        RawParser skipping(bytes_of(c.text), 0, 100);
        const auto outer = skipping.parse_value();
        ASSERT_TRUE(outer && outer->as_array());
        EXPECT_TRUE(outer->as_array()->items.empty());
        skipping.skip_whitespace();
        EXPECT_EQ(c.text.substr(skipping.position), c.stop);
    }
    // Depth one: the inner array is present but its own array was not parsed.
    const std::string nested = "[[[1]] 2]";
    RawParser parser(bytes_of(nested), 1, 100);
    const auto value = parser.parse_value();
    ASSERT_TRUE(value && value->as_array());
    ASSERT_TRUE(value->as_array()->items[0].as_array());
    EXPECT_TRUE(value->as_array()->items[0].as_array()->items.empty());
}

std::uint64_t array_depth(const RawValue& value) {
    std::uint64_t depth = 0;
    const RawValue* at = &value;
    while (at->as_array() && !at->as_array()->items.empty()) {
        at = &at->as_array()->items.front();
        ++depth;
    }
    return depth;
}

TEST(RawParserBounds, AMillionNestedBracketsNeitherOverflowNorHang) {
    const std::string open(1000000, '[');
    const std::string balanced = open + std::string(1000000, ']');
    const std::string dictionaries = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i) s += "<</A";
        return s;
    }();
    for (const std::string* text : {&open, &balanced, &dictionaries}) {
        for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
            RawParser parser(bytes_of(*text), limits.max_reference_depth, limits.max_object_count);
            const auto value = parser.parse_value();
            ASSERT_TRUE(value.has_value());
            EXPECT_LE(array_depth(*value), RawParser::nesting_ceiling);
            EXPECT_EQ(parser.position, text->size());
        }
    }
    // The same inside a file: the scan completes and records one object.
    const std::string file = "%PDF-1.4\n" + binary_line + "1 0 obj\n" + open + "\nendobj\n2 0 obj\n(after)\nendobj\n";
    for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
        SyntaxSummary summary;
        const RawScanIndex index = scan_raw_syntax(bytes_of(file), limits, summary);
        EXPECT_EQ(index.object_header_count, 2u);
        ASSERT_EQ(index.objects.size(), 2u);
        const auto& second = index.objects.rbegin()->second;
        const auto value = parse_object_body(bytes_of(file), second, limits);
        ASSERT_TRUE(value && value->as_string());
        EXPECT_EQ(text_of(value->as_string()->bytes), "after");
    }
}

// ---------------------------------------------------------------------------
// Objects and streams

std::string pdf_prefix() { return "%PDF-1.4\n" + binary_line; }

struct ObjectSyntaxCase {
    const char* name;
    std::string objects;  // after the header lines
    bool invalid;
};

class IndirectObjectSyntaxTest : public testing::TestWithParam<ObjectSyntaxCase> {};

TEST_P(IndirectObjectSyntaxTest, HeaderAndEndobjSpacing) {
    const ObjectSyntaxCase& c = GetParam();
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(pdf_prefix() + c.objects), {}, summary);
    EXPECT_GE(index.object_header_count, 1u);
    EXPECT_EQ(summary.has_invalid_indirect_object_syntax, c.invalid);
    ValidationFailures failures;
    validate_scan_rules(summary, ValidationProfile::PdfA2b, failures);
    EXPECT_EQ(rule_ids(failures), c.invalid ? std::vector<std::string>{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001"}
                                            : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Objects, IndirectObjectSyntaxTest,
    testing::Values(ObjectSyntaxCase{"valid", "1 0 obj\n<< /A 1 >>\nendobj\n", false},
                    ObjectSyntaxCase{"valid_crlf", "1 0 obj\r\n42\r\nendobj\r\n", false},
                    ObjectSyntaxCase{"two_spaces_after_number", "1  0 obj\n42\nendobj\n", true},
                    ObjectSyntaxCase{"two_spaces_before_obj", "1 0  obj\n42\nendobj\n", true},
                    ObjectSyntaxCase{"tab_separators", "1\t0\tobj\n42\nendobj\n", false},
                    ObjectSyntaxCase{"value_on_header_line", "1 0 obj 42\nendobj\n", true},
                    ObjectSyntaxCase{"blank_before_number", " 1 0 obj\n42\nendobj\n", true},
                    ObjectSyntaxCase{"endobj_after_blank", "1 0 obj\n42 endobj\n", true},
                    ObjectSyntaxCase{"endobj_then_blank", "1 0 obj\n42\nendobj 2 0 obj\n1\nendobj\n", true},
                    ObjectSyntaxCase{"endobj_at_end_of_file", "1 0 obj\n42\nendobj", true},
                    ObjectSyntaxCase{"missing_endobj", "1 0 obj\n42\n2 0 obj\n43\nendobj\n", true},
                    ObjectSyntaxCase{"stream_object", "1 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n",
                                     false}),
    [](const testing::TestParamInfo<ObjectSyntaxCase>& info) { return std::string(info.param.name); });

TEST(RawObjects, LocationsRecordNumbersValuesAndEndobj) {
    const std::string file = pdf_prefix() + "7 2 obj\n(text with 9 0 obj inside)\nendobj\n";
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.objects.size(), 1u);
    const auto& [offset, location] = *index.objects.begin();
    EXPECT_EQ(offset, pdf_prefix().size());
    EXPECT_EQ(location.object_number, 7u);
    EXPECT_EQ(location.generation, 2u);
    EXPECT_TRUE(location.header_valid);
    ASSERT_TRUE(location.endobj);
    EXPECT_EQ(*location.endobj, file.rfind("endobj"));
    EXPECT_EQ(index.object_header_count, 1u);  // the text inside the string is no header
    EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
}

struct StreamCase {
    const char* name;
    std::string after_dictionary;  // from the "stream" keyword on
    bool indexed;
    std::uint64_t data_offset;     // data start relative to the "stream" keyword
};

class StreamLocationTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamLocationTest, TheStreamKeywordNeedsAnEolMarker) {
    const StreamCase& c = GetParam();
    const std::string before = pdf_prefix() + "4 0 obj\n<< /Length 3 >>\n";
    const std::string file = before + c.after_dictionary + "\nendobj\n";
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.objects.size(), 1u);
    const RawObjectLocation& location = index.objects.begin()->second;
    EXPECT_EQ(location.stream.has_value(), c.indexed);
    EXPECT_EQ(summary.raw_stream_locations.count(PdfObjectId{4, 0}), c.indexed ? 1u : 0u);
    if (!c.indexed) return;
    EXPECT_EQ(location.stream->data_start, before.size() + c.data_offset);
    ASSERT_TRUE(location.stream->declared_length);
    EXPECT_TRUE(*location.stream->declared_length == 3);
    ASSERT_TRUE(location.stream->endstream);
    EXPECT_EQ(*location.stream->endstream, file.find("endstream"));
    EXPECT_EQ(summary.raw_stream_locations.at(PdfObjectId{4, 0}), *location.stream);
}

TEST(RawScanIndex, BodyFactsForTheStreamChecks) {
    const std::string file = pdf_prefix() + "4 0 obj\n<< /Length 5 0 R >>\nstream\nabc\nendstream\nendobj\n" +
                             "5 0 obj\n3\nendobj\n6 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n";
    SyntaxSummary summary;
    RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.objects.size(), 3u);
    std::vector<const RawObjectLocation*> locations;
    for (const auto& [offset, location] : index.objects) locations.push_back(&location);
    for (const RawObjectLocation* location : locations) EXPECT_TRUE(location->body.parsed);
    // The indirect length: a reference in the stream, an integer body in its target.
    ASSERT_TRUE(locations[0]->body.length_reference().has_value());
    EXPECT_TRUE(locations[0]->body.length_reference()->number == 5);
    EXPECT_FALSE(locations[0]->body.integer().has_value());
    ASSERT_TRUE(locations[1]->body.integer().has_value());
    EXPECT_TRUE(*locations[1]->body.integer() == 3);
    // A direct length is the stream location's declared length.
    EXPECT_FALSE(locations[2]->body.length_reference().has_value());
    ASSERT_TRUE(locations[2]->stream && locations[2]->stream->declared_length);
    EXPECT_TRUE(*locations[2]->stream->declared_length == 3);
    // The body is there to parse whole when a check wants it.
    const auto dictionary = parse_object_body(bytes_of(file), *locations[2], {});
    ASSERT_TRUE(dictionary && dictionary->dictionary_value("Length"));
}

// Every value a visitor hears of, as text, sorted: the order of a walk does not matter
// to the checks that listen.
struct RecordingVisitor final : RawValueVisitor {
    std::vector<std::string> events;
    void begin_object(std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void end_object(bool) override {}
    void integer(RawInteger value) override { events.push_back("i" + std::to_string(static_cast<long long>(value))); }
    void real(double value) override { events.push_back("r" + std::to_string(value)); }
    void string(std::uint64_t bytes) override { events.push_back("s" + std::to_string(bytes)); }
    void name(std::uint64_t bytes) override { events.push_back("n" + std::to_string(bytes)); }
    void array(std::uint64_t items) override { events.push_back("a" + std::to_string(items)); }
    void dictionary(std::uint64_t entries) override { events.push_back("d" + std::to_string(entries)); }
};

// The same events read off a parsed value tree.
void tree_events(const RawValue& value, std::vector<std::string>& events) {
    if (const RawInteger* integer = value.as_integer()) {
        events.push_back("i" + std::to_string(static_cast<long long>(*integer)));
    } else if (const double* real = value.as_real()) {
        events.push_back("r" + std::to_string(*real));
    } else if (const RawString* string = value.as_string()) {
        events.push_back("s" + std::to_string(string->bytes.size()));
    } else if (const RawName* name = value.as_name()) {
        events.push_back("n" + std::to_string(name->bytes.size()));
    } else if (const RawArray* array = value.as_array()) {
        events.push_back("a" + std::to_string(array->items.size()));
        for (const RawValue& item : array->items) tree_events(item, events);
    } else if (const RawDictionary* dictionary = value.as_dictionary()) {
        events.push_back("d" + std::to_string(dictionary->entries.size()));
        for (const auto& entry : dictionary->entries) {
            events.push_back("n" + std::to_string(entry.first.size()));
            tree_events(entry.second, events);
        }
    }
}

// Examining a value without building it reads exactly what parsing it builds: the same
// values, the same end position, node count and hexadecimal-string facts, and the facts
// of the outermost value that the stream and object checks keep.
TEST(RawParserExamine, ReadsWhatParsingBuilds) {
    struct Case {
        std::string text;
        std::uint64_t depth = 256;
        std::uint64_t nodes = 1000;
    };
    const Case cases[] = {
        {"42"},
        {"-17 0 R"},
        {"12 0 R"},
        {"12 0 obj"},
        {"3.25"},
        {"<< /Length 10 /Length 12 0 R /Type /XRef >>"},
        {"<< /Length 12 0 R /Length 7 /Type /XRef /Type /Page >>"},
        {"<< /Linearized 1 /L 4096 /A#20B (x\\(y\\)) /C <414> /D <4g1> >>"},
        {"<< /K [1 2.5 (three) /four [<<>>] true null foo] /Length >>"},
        {"<< /A 1 2 /B [3 4] 5 /C 6 >>"},       // items that are not keys are dropped
        {"<< 1 <4> [<6>] /X 2 >>"},             // a dropped odd hex string still counts
        {"[[[[[1]]]] /deep]", 3},                // nesting past the depth is skipped
        {"[1 2 3 4 5 6 7 8]", 256, 4},           // values past the node budget are skipped
        {"<< /Type /XRef /Kids [<< /Length 3 >>] >>"},
        {"[1 (unterminated"},
        {"<< /Open [1 2 endobj"},
        {"/N#41me"},
        {"(\\101\\n\\\r\nx)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RawParser tree_parser(bytes_of(c.text), c.depth, c.nodes);
        const std::optional<RawValue> tree = tree_parser.parse_value();
        RawParser parser(bytes_of(c.text), c.depth, c.nodes);
        RecordingVisitor visitor;
        const RawBodyFacts facts = parser.examine_value(&visitor);

        EXPECT_EQ(parser.position, tree_parser.position);
        EXPECT_EQ(parser.nodes, tree_parser.nodes);
        EXPECT_EQ(parser.saw_odd_hex_string, tree_parser.saw_odd_hex_string);
        EXPECT_EQ(parser.saw_non_hex_character, tree_parser.saw_non_hex_character);
        ASSERT_EQ(facts.parsed, tree.has_value());
        if (!tree) continue;

        std::vector<std::string> expected;
        tree_events(*tree, expected);
        std::sort(expected.begin(), expected.end());
        std::sort(visitor.events.begin(), visitor.events.end());
        EXPECT_EQ(visitor.events, expected);

        EXPECT_EQ(facts.integer().has_value(), tree->as_integer() != nullptr);
        if (facts.integer()) {
            EXPECT_TRUE(*facts.integer() == *tree->as_integer());
        }
        EXPECT_EQ(facts.reference().has_value(), tree->as_reference() != nullptr);
        if (facts.reference()) {
            EXPECT_TRUE(*facts.reference() == *tree->as_reference());
        }
        const RawValue* length = tree->dictionary_value("Length");
        EXPECT_EQ(facts.length().has_value(), length != nullptr && length->as_integer() != nullptr);
        if (facts.length()) {
            EXPECT_TRUE(*facts.length() == *length->as_integer());
        }
        EXPECT_EQ(facts.length_reference().has_value(), length != nullptr && length->as_reference() != nullptr);
        if (facts.length_reference()) {
            EXPECT_TRUE(*facts.length_reference() == *length->as_reference());
        }
        const RawValue* type = tree->dictionary_value("Type");
        EXPECT_EQ(facts.type_is_xref, type != nullptr && type->is_name("XRef"));
        EXPECT_EQ(facts.has_linearized, tree->dictionary_value("Linearized") != nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, StreamLocationTest,
    testing::Values(StreamCase{"lf", "stream\nabc\nendstream", true, 7},
                    StreamCase{"crlf", "stream\r\nabc\r\nendstream", true, 8},
                    StreamCase{"cr", "stream\rabc\rendstream", true, 7},
                    StreamCase{"blanks_then_lf", "stream \t\nabc\nendstream", true, 9},
                    StreamCase{"no_eol", "stream abc\nendstream", false, 0},
                    StreamCase{"not_a_keyword", "streamy\nabc\nendstream", false, 0}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(RawStreams, DataThatLooksLikeObjectsIsNotScannedAndEqualDataSharesAHash) {
    const std::string data = "9 0 obj\n(fake)\nendobj\n";
    const std::string file = TestPdf()
                                 .add(1, test::stream_body("", data))
                                 .add(2, test::stream_body("", data))
                                 .add(3, test::stream_body("", "other"))
                                 .with_xref_table("");
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    EXPECT_EQ(index.object_header_count, 3u);
    EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
    ASSERT_EQ(index.streams.locations.size(), 3u);
    const auto hash = RawStreamIndexBuilder::content_hash(bytes_of(data + "\n"));
    const auto by_content_hash = index.streams.by_content_hash(bytes_of(file));
    ASSERT_EQ(by_content_hash.count(hash), 1u);
    EXPECT_EQ(by_content_hash.at(hash).size(), 2u);
    EXPECT_EQ(by_content_hash.size(), 2u);
    for (std::size_t slot = 0; slot < index.streams.locations.size(); ++slot) {
        EXPECT_EQ(index.streams.by_start(index.streams.locations[slot].data_start), slot);
    }
    EXPECT_FALSE(index.streams.by_start(index.streams.locations[0].data_start + 1));
}

// ---------------------------------------------------------------------------
// Hexadecimal strings

TEST(HexStrings, OddAndNonHexStringsAreFlaggedWhereverTheyAre) {
    const struct {
        const char* name;
        std::string body;
        std::string trailer;
        bool odd;
        bool non_hex;
        std::vector<std::string> rules;
    } cases[] = {
        {"well formed", "<< /S <4142> >>", "/ID [<00> <01>]", false, false, {}},
        {"five digits", "<< /S <41424> >>", "", true, false, {"PDFA1B-HEX-STRING-LENGTH-001"}},
        {"letter g", "[<41g20>]", "", false, true, {"PDFA1B-HEX-STRING-CHARACTERS-001"}},
        {"both", "<4g>", "", true, true, {"PDFA1B-HEX-STRING-LENGTH-001", "PDFA1B-HEX-STRING-CHARACTERS-001"}},
        {"in the trailer", "null", "/ID [<123> <00>]", true, false, {"PDFA1B-HEX-STRING-LENGTH-001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntaxSummary summary = scan(TestPdf("1.4").add(1, c.body).with_xref_table(c.trailer));
        EXPECT_EQ(summary.has_odd_hex_string, c.odd);
        EXPECT_EQ(summary.has_non_hex_character, c.non_hex);
        ValidationFailures failures;
        validate_scan_rules(summary, ValidationProfile::PdfA3b, failures);
        EXPECT_EQ(rule_ids(failures), c.rules);
    }
}

// ---------------------------------------------------------------------------
// Cross-reference sections

std::string replace_once(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(XrefTable, ReadsOneCompliantRevisionWithItsTrailer) {
    const std::string file = TestPdf("1.4").add(1, "<< /Type /Catalog >>").add(3, "null").with_xref_table(
        "/Root 1 0 R /ID [<0102> <0304>]");
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.revisions.size(), 1u);
    const Revision& revision = index.revisions[0];
    EXPECT_EQ(revision.offset, file.find("xref"));
    EXPECT_EQ(revision.object_count, 4u);
    EXPECT_TRUE(revision.eol_compliant);
    EXPECT_TRUE(revision.spacing_compliant);
    EXPECT_FALSE(revision.previous);
    EXPECT_FALSE(revision.xref_stream);
    ASSERT_TRUE(revision.trailer && revision.trailer->dictionary_value("Root"));
    EXPECT_EQ(summary.header.last_trailer_id, raw("\x01\x02\x03\x04"));
    EXPECT_FALSE(summary.header.is_linearized);
    EXPECT_FALSE(summary.has_xref_stream);
    EXPECT_FALSE(summary.has_invalid_xref_eol);
    EXPECT_FALSE(summary.has_invalid_xref_subsection_spacing);
}

TEST(XrefTable, EolAndSpacingOfTheSection) {
    const struct {
        const char* name;
        std::string from, to;  // edits after the xref keyword keep every offset
        bool eol;
        bool spacing;
    } cases[] = {
        {"crlf after xref", "xref\n", "xref\r\n", true, true},
        {"cr after xref", "xref\n", "xref\r", true, true},
        {"two eol after xref", "xref\n", "xref\n\n", false, true},
        {"crlf crlf after xref", "xref\n", "xref\r\n\r\n", false, true},
        {"blank before eol", "xref\n", "xref \n", false, true},
        {"blank starts next line", "xref\n0 ", "xref\n 0 ", false, true},
        {"two spaces in subsection", "xref\n0 ", "xref\n0  ", true, false},
        {"tab in subsection", "xref\n0 ", "xref\n0\t", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = replace_once(TestPdf("1.4").add(1, "null").with_xref_table(""), c.from, c.to);
        const SyntaxSummary summary = scan(file);
        EXPECT_EQ(summary.has_invalid_xref_eol, !c.eol);
        EXPECT_EQ(summary.has_invalid_xref_subsection_spacing, !c.spacing);
        ValidationFailures pdfa1;
        validate_scan_rules(summary, ValidationProfile::PdfA1b, pdfa1);
        ValidationFailures pdfa2;
        validate_scan_rules(summary, ValidationProfile::PdfA2u, pdfa2);
        std::vector<std::string> expected1, expected2;
        if (!c.spacing) expected1.push_back("PDFA1B-XREF-SUBSECTION-SPACING-001");
        if (!c.eol) {
            expected1.push_back("PDFA1B-XREF-EOL-001");
            expected2.push_back("PDFA1B-XREF-EOL-001");
        }
        EXPECT_EQ(rule_ids(pdfa1), expected1);
        EXPECT_EQ(rule_ids(pdfa2), expected2);  // spacing is a PDF/A-1 rule only
    }
}

// The rows a reader gives, "S first count" or "E offset generation type", then "T" when
// the trailer keyword ended them.
std::string xref_rows(const std::string& table, XrefTableReader::Layout layout) {
    XrefTableReader reader(bytes_of(table), 0, layout);
    std::string out;
    const auto word = [&](const XrefTableRow::Span& span) {
        return table.substr(span.first, span.second - span.first);
    };
    XrefTableRow row;
    while (reader.next(row)) {
        out += row.kind == XrefTableRow::Kind::Subsection ? "S " + word(row.words[0]) + " " + word(row.words[1])
                                                          : "E " + word(row.words[0]) + " " + word(row.words[1]) +
                                                                " " + word(row.words[2]);
        EXPECT_EQ(row.end, (row.kind == XrefTableRow::Kind::Entry ? row.words[2] : row.words[1]).second);
        out += "; ";
    }
    EXPECT_FALSE(reader.next(row));  // the rows stay ended
    if (reader.trailer()) {
        EXPECT_EQ(table.compare(*reader.trailer(), 7, "trailer"), 0);
        out += "T";
    }
    return out;
}

TEST(XrefTable, RowsOneLineEachOrWordByWord) {
    const std::string entry = "0000000017 00000 n \n";
    const struct {
        const char* name;
        std::string table;
        std::string one_per_line;  // as the raw scan reads the table
        std::string any_layout;    // as the repair reads it
    } cases[] = {
        {"as written", "xref\n0 2\n0000000000 65535 f \n" + entry + "trailer\n",
         "S 0 2; E 0000000000 65535 f; E 0000000017 00000 n; T",
         "S 0 2; E 0000000000 65535 f; E 0000000017 00000 n; T"},
        {"any line ends and blanks", "xref\r\n\n 0  1\r\n0000000000 65535 f\r\r\n\ntrailer",
         "S 0 1; E 0000000000 65535 f; T", "S 0 1; E 0000000000 65535 f; T"},
        {"entry over two lines", "xref\n0 1\n0000000000\n65535 f \ntrailer", "S 0 1; ",
         "S 0 1; E 0000000000 65535 f; T"},
        {"two entries on a line", "xref\n0 2\n0000000000 65535 f 0000000017 00000 n\ntrailer", "S 0 2; ",
         "S 0 2; E 0000000000 65535 f; E 0000000017 00000 n; T"},
        {"header and entry on a line", "xref\n0 1 0000000000 65535 f\ntrailer", "",
         "S 0 1; E 0000000000 65535 f; T"},
        {"trailer on the entry's line", "xref\n0 1\n0000000000 65535 f trailer", "S 0 1; ",
         "S 0 1; E 0000000000 65535 f; T"},
        // A line of three words is an entry whatever its type; word by word, a third word
        // that is no type starts the next row.
        {"unknown type", "xref\n0 1\n0000000000 65535 x\ntrailer", "S 0 1; E 0000000000 65535 x; T",
         "S 0 1; S 0000000000 65535; "},
        {"comment after a header", "xref\n0 1 %c\n" + entry + "trailer", "E 0 1 %c; E 0000000017 00000 n; T",
         "S 0 1; "},
        {"trailer with a delimiter after it", "xref\n0 1\n0000000000 65535 f \ntrailer<</Size 1>>",
         "S 0 1; E 0000000000 65535 f; T", "S 0 1; E 0000000000 65535 f; T"},
        {"not digits", "xref\n0 1\n00000000x0 65535 f \ntrailer", "S 0 1; ", "S 0 1; "},
        {"signed count", "xref\n0 +1\ntrailer", "", ""},
        {"ends without trailer", "xref\n0 1\n0000000000 65535 f ", "S 0 1; E 0000000000 65535 f; ",
         "S 0 1; E 0000000000 65535 f; "},
        {"trailers is no trailer", "xref\n0 0\ntrailers", "S 0 0; ", "S 0 0; "},
        {"empty", "xref", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xref_rows(c.table, XrefTableReader::Layout::OnePerLine), c.one_per_line);
        EXPECT_EQ(xref_rows(c.table, XrefTableReader::Layout::AnyLayout), c.any_layout);
    }
}

TEST(XrefTable, EolMarkersAfterTheKeyword) {
    const struct {
        std::string table;
        std::uint64_t markers;
        std::uint64_t after;
    } cases[] = {{"xref\n0 1", 1, 5}, {"xref\r\n0 1", 1, 6}, {"xref\n\r0 1", 2, 6}, {"xref\r\r\n0", 2, 7},
                 {"xref 0", 0, 4},     {"xref", 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const XrefTableReader reader(bytes_of(c.table), 0, XrefTableReader::Layout::OnePerLine);
        EXPECT_EQ(reader.eol_markers_after_keyword(), c.markers);
        EXPECT_EQ(reader.after_eol_markers(), c.after);
    }
}

TEST(XrefSections, FinalStartxrefAndSectionStarts) {
    const struct {
        const char* name;
        std::string file;
        std::optional<std::string> value;  // the digits read; none when no startxref is found
    } cases[] = {
        {"plain", "startxref\n123\n%%EOF\n", "123"},
        {"blanks and a comment before the value", "startxref %note\n \r\n45\n%%EOF", "45"},
        {"no digits", "startxref\n%%EOF", ""},
        {"the last before the last %%EOF", "startxref\n1\n%%EOF\nstartxref\n22\n%%EOF\nstartxref\n333\n", "22"},
        {"without %%EOF the last", "startxref 1 startxref 2", "2"},
        {"none before %%EOF", "%%EOF startxref 5", std::nullopt},
        {"none", "xref", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StartXref> found = find_startxref(bytes_of(c.file));
        ASSERT_EQ(found.has_value(), c.value.has_value());
        if (!found) continue;
        EXPECT_EQ(c.file.compare(found->keyword, 9, "startxref"), 0);
        EXPECT_EQ(c.file.substr(found->digits_start, found->digits_end - found->digits_start), *c.value);
    }

    const std::string sections = "  \r\n xref\n7 0 obj\n<<>>\n12 3obj 9 x obj";
    EXPECT_EQ(xref_section_start(bytes_of(sections), 0), sections.find("xref"));
    EXPECT_EQ(xref_section_start(bytes_of(sections), 999), 999u);
    EXPECT_EQ(after_object_header(bytes_of(sections), sections.find("7 0")), sections.find("\n<<"));
    EXPECT_EQ(after_object_header(bytes_of(sections), sections.find("12 3")), sections.find(" 9 x"));
    EXPECT_FALSE(after_object_header(bytes_of(sections), sections.find("9 x")));
    EXPECT_FALSE(after_object_header(bytes_of(sections), sections.find("xref")));
}

TEST(XrefStream, IsFoundAndReportedForPdfa1Only) {
    const std::string file = TestPdf("1.5").add(1, "<< /Type /Catalog >>").with_xref_stream("/Root 1 0 R");
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].xref_stream, index.revisions[0].offset);
    EXPECT_EQ(index.revisions[0].object_count, 3u);
    EXPECT_TRUE(summary.has_xref_stream);
    ASSERT_EQ(summary.xref_stream_objects.size(), 1u);
    EXPECT_EQ(summary.xref_stream_objects[0], (PdfObjectId{2, 0}));

    ValidationFailures pdfa1;
    validate_scan_rules(summary, ValidationProfile::PdfA1b, pdfa1);
    ASSERT_EQ(pdfa1.entries.size(), 1u);
    EXPECT_EQ(pdfa1.entries[0].rule_id, "PDFA1B-XREF-STREAM-001");
    EXPECT_EQ(pdfa1.entries[0].message, "the document contains an xref stream");
    EXPECT_EQ(pdfa1.entries[0].object_id, (PdfObjectId{2, 0}));
    ValidationFailures pdfa2;
    validate_scan_rules(summary, ValidationProfile::PdfA2b, pdfa2);
    EXPECT_TRUE(pdfa2.empty());
}

// A base file and `updates` incremental updates, each a section whose /Prev is the
// one before. `self_loop` makes the newest section's /Prev point at itself.
std::string chained_file(int updates, bool self_loop = false, std::optional<std::uint64_t> first_prev = {}) {
    std::string file = TestPdf("1.4").add(1, "null").with_xref_table(
        first_prev ? "/Prev " + std::to_string(*first_prev) : "");
    std::uint64_t previous = file.find("xref");
    for (int i = 0; i < updates; ++i) {
        const std::uint64_t offset = file.size();
        const std::uint64_t prev = self_loop && i + 1 == updates ? offset : previous;
        file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 2 /Prev " + std::to_string(prev) +
                " >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
        previous = offset;
    }
    return file;
}

TEST(XrefChain, LongerThanTheLimitOrLoopingLeavesNoRevisions) {
    const struct {
        const char* name;
        std::string file;
        bool unlimited;
        std::uint64_t max_revisions;
        std::size_t revisions;
    } cases[] = {
        {"single section", chained_file(0), false, 1, 1},
        {"exactly the limit", chained_file(4), false, 5, 5},
        {"one over the limit", chained_file(5), false, 5, 0},
        {"no revisions allowed", chained_file(0), false, 0, 0},
        {"prev loop", chained_file(3, true), false, 1024, 0},
        {"prev loop unlimited", chained_file(3, true), true, std::numeric_limits<std::uint64_t>::max(), 0},
        {"prev outside the file keeps the chain", chained_file(2, false, 1u << 30), false, 1024, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SafetyLimits limits = c.unlimited ? SafetyLimits::unlimited() : SafetyLimits{};
        limits.max_xref_revisions = c.max_revisions;
        SyntaxSummary summary;
        const RawScanIndex index = scan_raw_syntax(bytes_of(c.file), limits, summary);
        EXPECT_EQ(index.revisions.size(), c.revisions);
        EXPECT_EQ(summary.header.last_trailer_id.has_value(), false);
        // The object index does not depend on the chain.
        EXPECT_EQ(index.object_header_count, 1u);
    }
}

TEST(XrefChain, NewestSectionComesFirst) {
    SyntaxSummary summary;
    const std::string file = chained_file(2);
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.revisions.size(), 3u);
    EXPECT_EQ(index.revisions[0].offset, file.rfind("xref\n0 1"));
    EXPECT_EQ(index.revisions[0].previous, index.revisions[1].offset);
    EXPECT_EQ(index.revisions[2].offset, file.find("xref"));
    EXPECT_FALSE(index.revisions[2].previous);
}

// ---------------------------------------------------------------------------
// Object count

TEST(ObjectCount, DeclaredOrSeenObjectsAboveTheLimitStopTheScan) {
    std::string many_headers = pdf_prefix();
    for (int n = 1; n <= 5; ++n) many_headers += std::to_string(n) + " 0 obj\nnull\nendobj\n";
    const std::string table = TestPdf().add(1, "null").add(2, "null").add(3, "null").with_xref_table("");
    const struct {
        const char* name;
        std::string file;
        std::uint64_t limit;
        std::optional<std::uint64_t> actual;  // none: the scan passes
    } cases[] = {
        {"declared at the limit", table, 4, {}},
        {"declared over the limit", table, 3, 4},
        {"headers at the limit", many_headers, 5, {}},
        {"headers over the limit", many_headers, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SafetyLimits limits;
        limits.max_object_count = c.limit;
        SyntaxSummary summary;
        if (!c.actual) {
            EXPECT_NO_THROW(scan_raw_syntax(bytes_of(c.file), limits, summary));
            continue;
        }
        try {
            scan_raw_syntax(bytes_of(c.file), limits, summary);
            ADD_FAILURE() << "no error";
        } catch (const PdfError& error) {
            const auto* too_many = error.get_if<pdf_error::TooManyObjects>();
            ASSERT_NE(too_many, nullptr);
            EXPECT_EQ(too_many->actual, *c.actual);
            EXPECT_EQ(too_many->limit, c.limit);
        }
    }
}

// ---------------------------------------------------------------------------
// Linearisation

TEST(Linearization, FirstObjectAndFirstPageTrailerId) {
    const std::string linearized =
        TestPdf("1.4").add(1, "<< /Linearized 1 /L 100 >>").add(2, "null").with_xref_table("/ID [<AA> <BB>]");
    const std::string plain = TestPdf("1.4").add(1, "<< /Type /Catalog >>").with_xref_table("/ID [<AA> <BB>]");
    const std::string no_id = TestPdf("1.4").add(1, "<< /Linearized 1 >>").with_xref_table("/ID (not an array)");
    {
        const SyntaxSummary summary = scan(linearized);
        EXPECT_TRUE(summary.header.is_linearized);
        EXPECT_TRUE(summary.header.has_first_linearized_trailer_id);
        EXPECT_EQ(summary.header.first_linearized_trailer_id, raw("\xAA\xBB"));
    }
    {
        const SyntaxSummary summary = scan(plain);
        EXPECT_FALSE(summary.header.is_linearized);
        EXPECT_FALSE(summary.header.has_first_linearized_trailer_id);
        EXPECT_EQ(summary.header.last_trailer_id, raw("\xAA\xBB"));
    }
    {
        const SyntaxSummary summary = scan(no_id);
        EXPECT_TRUE(summary.header.is_linearized);
        EXPECT_FALSE(summary.header.has_first_linearized_trailer_id);
        EXPECT_FALSE(summary.header.last_trailer_id);
    }
}

TEST(Linearization, FirstPageSectionIsTheOneNearestTheStart) {
    std::string file =
        TestPdf("1.4").add(1, "<< /Linearized 1 >>").add(2, "null").with_xref_table("/ID [<AA> <BB>]");
    const std::uint64_t base = file.find("xref");
    const std::uint64_t update = file.size();
    file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /ID [<CC> <DD>] /Prev " + std::to_string(base) +
            " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    const SyntaxSummary summary = scan(file);
    EXPECT_TRUE(summary.header.is_linearized);
    EXPECT_EQ(summary.header.last_trailer_id, raw("\xCC\xDD"));
    EXPECT_EQ(summary.header.first_linearized_trailer_id, raw("\xAA\xBB"));
}

TEST(XrefStream, HybridFileNamesItsStreamInXRefStm) {
    const std::string file = TestPdf("1.4").add(1, "null").with_xref_table("/XRefStm 9");
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].xref_stream, std::optional<std::uint64_t>(9));
    EXPECT_TRUE(summary.has_xref_stream);
    EXPECT_TRUE(summary.xref_stream_objects.empty());  // no object starts at offset 9
    ValidationFailures failures;
    validate_scan_rules(summary, ValidationProfile::PdfA1a, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].object_id, std::nullopt);
}

TEST(RawStreams, OnlyADirectLengthIsDeclared) {
    const std::string file = pdf_prefix() + "1 0 obj\n<< /Length 2 0 R >>\nstream\nabc\nendstream\nendobj\n" +
                             "2 0 obj\n-4\nendobj\n3 0 obj\n<< /Length -4 >>\nstream\nabc\nendstream\nendobj\n";
    const SyntaxSummary summary = scan(file);
    ASSERT_EQ(summary.raw_stream_locations.size(), 2u);
    EXPECT_FALSE(summary.raw_stream_locations.at(PdfObjectId{1, 0}).declared_length);
    const auto negative = summary.raw_stream_locations.at(PdfObjectId{3, 0}).declared_length;
    ASSERT_TRUE(negative);
    EXPECT_TRUE(*negative == -4);
}

// ---------------------------------------------------------------------------
// Hostile bytes

TEST(HostileInput, ArbitraryBytesNeverStopTheScan) {
    const std::string inputs[] = {
        "",
        "%PDF-",
        "obj",
        "0 obj",
        "1 0 obj",
        "1 0 obj\n<<",
        "1 0 obj\n<< /Length 5 >>\nstream",
        "1 0 obj\n<< /Length 5 >>\nstream\n",
        "1 0 obj\n(\\",
        "1 0 obj\n<",
        "1 0 obj\n/#4",
        "startxref",
        "startxref\n99999999999999999999999999\n%%EOF",
        "startxref\n0\n%%EOF",
        "xref\n0 1\ntrailer\nstartxref\n0\n%%EOF",
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev 0 >>\nstartxref\n0\n%%EOF",
        "1 0 obj\n<< /Type /XRef /Prev 0 >>\nstream\n\nendstream\nendobj\nstartxref\n0\n%%EOF",
        std::string("1 0 obj\n\0\0\xFF endobj", 16),
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        SyntaxSummary summary;
        EXPECT_NO_THROW(scan_raw_syntax(bytes_of(input), SafetyLimits::unlimited(), summary));
    }
}

TEST(HostileInput, XrefStreamWhosePrevIsItselfLeavesNoChain) {
    const std::string file =
        "1 0 obj\n<< /Type /XRef /Size 2 /Prev 0 >>\nstream\n\nendstream\nendobj\nstartxref\n0\n%%EOF";
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), SafetyLimits::unlimited(), summary);
    EXPECT_TRUE(index.revisions.empty());
    EXPECT_TRUE(summary.has_xref_stream);  // still seen in the object index
}

TEST(HostileInput, DeeplyNestedUnterminatedStringEndsTheObject) {
    // One literal string whose parentheses never close runs to the end of the file.
    std::string file = pdf_prefix() + "1 0 obj\n";
    file += std::string(300000, '(');
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), {}, summary);
    EXPECT_EQ(index.object_header_count, 1u);
    EXPECT_TRUE(summary.has_invalid_indirect_object_syntax);
}

}  // namespace
}  // namespace veltra
