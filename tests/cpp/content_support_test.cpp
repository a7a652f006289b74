// SPDX-License-Identifier: Apache-2.0
// Content streams: tokens, balance, inline images, measurements, the capped and
// cached decode, and the executor over small one-page documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "model/model.hpp"
#include "rules/content_rules.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// ---------------------------------------------------------------------------
// Tokens

std::vector<std::pair<ContentTokenKind, std::string>> tokens_of(std::string_view bytes) {
    std::vector<std::pair<ContentTokenKind, std::string>> out;
    std::size_t pos = 0;
    while (auto token = next_content_token(bytes, pos)) {
        out.emplace_back(token->kind, token->kind == ContentTokenKind::Name ? decode_pdf_name(token->text)
                                                                            : std::string(token->text));
        pos = token->end;
    }
    return out;
}

using K = ContentTokenKind;

struct TokenCase {
    const char* name;
    std::string_view bytes;
    std::vector<std::pair<ContentTokenKind, std::string>> tokens;
};

class TokenizerTest : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTest, Tokens) { EXPECT_EQ(tokens_of(GetParam().bytes), GetParam().tokens); }

INSTANTIATE_TEST_SUITE_P(
    Content, TokenizerTest,
    testing::Values(
        TokenCase{"operators_and_numbers", "q 1 0 0 1 0 0 cm",
                  {{K::Bare, "q"}, {K::Bare, "1"}, {K::Bare, "0"}, {K::Bare, "0"}, {K::Bare, "1"}, {K::Bare, "0"},
                   {K::Bare, "0"}, {K::Bare, "cm"}}},
        TokenCase{"escaped_space_in_name", "/F1#20x", {{K::Name, "F1 x"}}},
        TokenCase{"short_escape_kept", "/A#2", {{K::Name, "A#2"}}},
        TokenCase{"slash_at_end_is_empty_name", "x /", {{K::Bare, "x"}, {K::Name, ""}}},
        TokenCase{"dictionary_reads_as_spans", "<</MCID 0>>",
                  {{K::Other, "<"}, {K::Other, "</MCID 0>"}, {K::Other, ">"}}},
        TokenCase{"nested_literal_string", "(a(b)c) Tj", {{K::Other, "(a(b)c)"}, {K::Bare, "Tj"}}},
        TokenCase{"unterminated_string_runs_to_end", "(abc", {{K::Other, "(abc"}}},
        TokenCase{"escaped_parenthesis", "(a\\)b) x", {{K::Other, "(a\\)b)"}, {K::Bare, "x"}}},
        TokenCase{"comment_skipped", "a % b c\nd", {{K::Bare, "a"}, {K::Bare, "d"}}},
        TokenCase{"comment_to_end", "a % b", {{K::Bare, "a"}}},
        TokenCase{"arrays", "[1]", {{K::OpenArray, "["}, {K::Bare, "1"}, {K::CloseArray, "]"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BalanceCase {
    const char* name;
    std::string_view bytes;
    bool balanced;
};

class BalanceTest : public testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceTest, Balance) { EXPECT_EQ(content_syntax_is_balanced(GetParam().bytes), GetParam().balanced); }

INSTANTIATE_TEST_SUITE_P(Content, BalanceTest,
                         testing::Values(BalanceCase{"empty", "", true},
                                         BalanceCase{"extra_close_array", "[ ] ]", false},
                                         BalanceCase{"close_dictionary_alone", ">>", false},
                                         BalanceCase{"open_string", "(a", false},
                                         BalanceCase{"open_hex_string", "<41", false},
                                         BalanceCase{"lone_angle_at_end", "x <", false},
                                         BalanceCase{"lone_greater", ">", true},
                                         BalanceCase{"braces", "{}", true},
                                         BalanceCase{"comment_only", "% comment", true},
                                         BalanceCase{"bracket_inside_comment", "% ]\n", true},
                                         BalanceCase{"bracket_inside_string", "(]) Tj", true},
                                         BalanceCase{"dictionary", "/P <</MCID 0>> BDC", true},
                                         BalanceCase{"open_dictionary", "/P <</MCID 0> BDC", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InlineImages, FactsAndRewrittenContent) {
    const std::string bytes = "BI /W 2 /H 2 /CS /RGB /F [/AHx /LZW] /I true ID xx EI Q";
    const InlineImageTokenization result = tokenize_inline_images(bytes);
    ASSERT_EQ(result.images.size(), 1u);
    const InlineImage& image = result.images[0];
    EXPECT_EQ(image.color_space, "RGB");
    EXPECT_TRUE(image.has_lzw);
    EXPECT_TRUE(image.has_invalid_pdfa2_filter);
    EXPECT_TRUE(image.has_interpolate);
    EXPECT_EQ(result.content(bytes), " BI  Q");
}

TEST(InlineImages, ArrayColourSpaceIsNotANameAndDataMayHoldEI) {
    const std::string bytes = "q BI /CS [/Indexed /RGB 1 <00>] /F /Fl ID xEIx EI Q";
    const InlineImageTokenization result = tokenize_inline_images(bytes);
    ASSERT_EQ(result.images.size(), 1u);
    EXPECT_FALSE(result.images[0].color_space.has_value());
    EXPECT_FALSE(result.images[0].has_lzw);
    EXPECT_FALSE(result.images[0].has_invalid_pdfa2_filter);
    EXPECT_EQ(result.content(bytes), "q BI  Q");
}

TEST(InlineImages, WithoutImagesNothingIsCopiedAndBIWithoutIDStays) {
    EXPECT_FALSE(tokenize_inline_images("0 0 m 1 1 l S").rewritten.has_value());
    const InlineImageTokenization open = tokenize_inline_images("BI /W 1");
    EXPECT_TRUE(open.images.empty());
    EXPECT_FALSE(open.rewritten.has_value());
    // BI inside an array is not an image.
    EXPECT_TRUE(tokenize_inline_images("[BI ID x EI]").images.empty());
}

TEST(InlineImages, PdfA2FilterList) {
    for (const char* name : {"ASCIIHexDecode", "AHx", "A85", "Fl", "RL", "CCF", "DCT", "DCTDecode"}) {
        EXPECT_TRUE(is_pdfa2_inline_filter(name)) << name;
    }
    for (const char* name : {"LZWDecode", "LZW", "JBIG2Decode", "JPXDecode", "Crypt", ""}) {
        EXPECT_FALSE(is_pdfa2_inline_filter(name)) << name;
    }
}

// ---------------------------------------------------------------------------
// Measurements on raw bytes

ContentExecutionSummary measure(const std::string& bytes) {
    ContentExecutionSummary summary;
    inspect_content_syntax_limits(bytes, PdfObjectId{4, 0}, "page 1", summary);
    return summary;
}

TEST(SyntaxLimits, LiteralStringLengths) {
    const auto at_limit = measure("(" + std::string(65535, 'a') + ") Tj");
    EXPECT_TRUE(at_limit.overlong_strings.empty());
    ASSERT_EQ(at_limit.overlong_strings_pdfa_2.size(), 1u);
    EXPECT_EQ(at_limit.overlong_strings_pdfa_2[0].description,
              "page 1 contains a literal string longer than 32767 bytes");
    EXPECT_EQ(at_limit.overlong_strings_pdfa_2[0].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(measure("(" + std::string(65536, 'a') + ") Tj").overlong_strings.size(), 1u);
    EXPECT_TRUE(measure("(" + std::string(32767, 'a') + ") Tj").overlong_strings_pdfa_2.empty());
    EXPECT_EQ(measure("(" + std::string(32768, 'a') + ") Tj").overlong_strings_pdfa_2.size(), 1u);
}

TEST(SyntaxLimits, NamesAndHexStrings) {
    EXPECT_TRUE(measure("/" + std::string(127, 'n') + " Do").overlong_names.empty());
    const auto long_name = measure("/" + std::string(128, 'n') + " Do");
    ASSERT_EQ(long_name.overlong_names.size(), 1u);
    EXPECT_EQ(long_name.overlong_names[0].description,
              "page 1 contains a name of 128 bytes, exceeding the 127-byte limit");
    // Escapes count decoded: 126 letters and one #41 make 127 bytes.
    EXPECT_TRUE(measure("/" + std::string(126, 'n') + "#41 Do").overlong_names.empty());

    EXPECT_FALSE(measure("<4 1> Tj").has_odd_hex_string);
    EXPECT_TRUE(measure("<414> Tj").has_odd_hex_string);
    EXPECT_TRUE(measure("<414").has_odd_hex_string);  // counted even when unterminated
    EXPECT_TRUE(measure("<4G> Tj").has_non_hex_character);
    EXPECT_FALSE(measure("<</A 1>> BDC").has_non_hex_character);
    EXPECT_FALSE(measure("% <4G>\n").has_non_hex_character);
}

TEST(SyntaxLimits, UnderflowingReals) {
    const auto tiny = measure("1e-39 w");
    // PDF has no exponent form: "1e-39" still parses as a number the way the check reads it.
    ASSERT_EQ(tiny.underflow_reals_pdfa_2.size(), 1u);
    EXPECT_EQ(tiny.underflow_reals_pdfa_2[0].description,
              "page 1 contains nonzero real value 0.000000000000000000000000000000000000001 below the PDF/A-2/3 "
              "minimum");
    for (const char* text : {"0.0 w", "inf w", "nan w", "0.5 w", "-0.000001 w"}) {
        EXPECT_TRUE(measure(text).underflow_reals_pdfa_2.empty()) << text;
    }
}

// The executor reads the tokens once and the token measurements follow them; they must
// find what the measurements find reading the bytes on their own, also where the two
// readings part: after "<<" the measured reading sees one span up to the first '>'.
struct FollowCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;     // overlong_names descriptions
    std::vector<std::string> underflow;  // underflow_reals_pdfa_2 descriptions
};

class MeasurementFollowTest : public testing::TestWithParam<FollowCase> {};

std::vector<std::string> finding_texts(const FindingList& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

TEST_P(MeasurementFollowTest, FollowingTheLexerEqualsMeasuringAlone) {
    const FollowCase& c = GetParam();
    ContentExecutionSummary alone;
    ContentTokenMeasurement(c.bytes, std::nullopt, "s", alone).finish();
    EXPECT_EQ(finding_texts(alone.overlong_names), c.names);
    EXPECT_EQ(finding_texts(alone.underflow_reals_pdfa_2), c.underflow);

    ContentExecutionSummary followed;
    ContentTokenMeasurement measurement(c.bytes, std::nullopt, "s", followed);
    PdfLexer lexer(c.bytes);
    PdfToken token;
    while (lexer.next(token)) measurement.follow(token);
    measurement.finish();
    EXPECT_EQ(finding_texts(followed.overlong_names), c.names);
    EXPECT_EQ(finding_texts(followed.underflow_reals_pdfa_2), c.underflow);
}

const std::string long_name = "/" + std::string(128, 'n');
const std::string long_name_finding = "s contains a name of 128 bytes, exceeding the 127-byte limit";
const std::string tiny_finding =
    "s contains nonzero real value 0.000000000000000000000000000000000000001 below the PDF/A-2/3 minimum";

INSTANTIATE_TEST_SUITE_P(
    Content, MeasurementFollowTest,
    testing::Values(
        FollowCase{"plain_tokens", long_name + " 1e-39 w " + long_name, {long_name_finding, long_name_finding},
                   {tiny_finding}},
        FollowCase{"name_inside_a_dictionary_is_not_measured", "<<" + long_name + " 1>> " + long_name + " Do",
                   {long_name_finding}, {}},
        FollowCase{"string_closing_inside_the_span_shows_its_tail", "<</A (x>1e-39) >> BDC", {}, {tiny_finding}},
        FollowCase{"comment_inside_the_span", "<</A %>\n" + long_name + "\n1e-39 >> BDC", {long_name_finding},
                   {tiny_finding}},
        FollowCase{"nested_dictionaries", "<</A <</B 1e-39>> " + long_name + " >> BDC", {long_name_finding}, {}},
        FollowCase{"three_angles", "<<<" + long_name + "> 1e-39 >>", {}, {tiny_finding}},
        FollowCase{"close_before_open", ">> " + long_name + " >>> 1e-39", {long_name_finding}, {tiny_finding}},
        FollowCase{"unterminated_span_at_the_end", "1e-39 <<" + long_name, {}, {tiny_finding}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Documents

struct Page {
    std::string content;
    std::string resources = "<< >>";  // empty: no /Resources on the page
};

std::string one_page(const Page& page, const std::string& extra_objects_dict = "") {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + extra_objects_dict + " >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R" +
                   (page.resources.empty() ? std::string() : " /Resources " + page.resources) + " >>");
    pdf.add(4, stream_body("", page.content));
    pdf.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.add(6, stream_body("/N 4", "icc"));
    pdf.add(7, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m"));
    return pdf.with_xref_table("/Root 1 0 R");
}

ContentExecutionSummary run_content(const std::string& file, const SafetyLimits& limits = {},
                                    const TaggedTextLanguage& tagged = {}) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return execute_content(run, tagged);
}

ContentExecutionSummary run_page(const std::string& content, const std::string& resources = "<< >>") {
    return run_content(one_page(Page{content, resources}));
}

std::vector<std::string> descriptions(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& failure : failures) out.push_back(failure.description);
    return out;
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(Executor, GraphicsStateNestingAt28And29) {
    EXPECT_TRUE(run_page(repeated("q ", 28)).excessive_graphics_state_nesting.empty());
    const auto deep = run_page(repeated("q ", 29));
    ASSERT_EQ(deep.excessive_graphics_state_nesting.size(), 1u);
    EXPECT_EQ(deep.excessive_graphics_state_nesting[0].description, "page 1 reaches graphics-state nesting depth 29");
    EXPECT_EQ(deep.excessive_graphics_state_nesting[0].object_id, (PdfObjectId{4, 0}));
    // Q brings the depth back; q with operands is ignored.
    EXPECT_TRUE(run_page(repeated("q Q ", 40) + repeated("1 q ", 40)).excessive_graphics_state_nesting.empty());
}

TEST(Executor, GraphicsStateStackBeyondTheReferenceDepthFails) {
    SafetyLimits limits;
    limits.max_reference_depth = 10;
    EXPECT_NO_THROW(run_content(one_page(Page{repeated("q ", 10)}), limits));
    try {
        run_content(one_page(Page{repeated("q ", 11)}), limits);
        FAIL() << "no error";
    } catch (const PdfError& error) {
        ASSERT_TRUE(error.is<pdf_error::ReferenceDepth>());
        EXPECT_EQ(error.get_if<pdf_error::ReferenceDepth>()->limit, 10u);
    }
    // Nested arrays count the same way.
    EXPECT_THROW(run_content(one_page(Page{repeated("[", 11) + repeated("]", 11) + " TJ"}), limits), PdfError);
}

TEST(Executor, UnknownOperatorsFirstContextOnly) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    pdf.add(4, stream_body("", "foo 1 2 bar"));
    pdf.add(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>");
    pdf.add(6, stream_body("", "foo q Q 1e5"));
    const auto summary = run_content(pdf.with_xref_table("/Root 1 0 R"));
    const std::map<std::string, std::string, std::less<>> expected{
        {"1e5", "page 2"}, {"bar", "page 1"}, {"foo", "page 1"}};
    std::map<std::string, std::string, std::less<>> contexts;
    for (const auto& [name, use] : summary.undefined_operators) contexts.emplace(name, use.context);
    EXPECT_EQ(contexts, expected);
    // Each is placed on the stream and page it was first met in.
    EXPECT_EQ(summary.undefined_operators.at("foo").place, (FindingPlace{PdfObjectId{4, 0}, 1u, "page 1"}));
    EXPECT_EQ(summary.undefined_operators.at("1e5").place, (FindingPlace{PdfObjectId{6, 0}, 2u, "page 2"}));

    ValidationFailures failures;
    validate_pdfa_content_operators(summary, ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message,
              "content uses operators not defined by PDF 1.4: page 2: 1e5; page 1: bar; page 1: foo");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{6, 0}));
    ASSERT_EQ(failures.entries[0].occurrences.size(), 3u);
    EXPECT_EQ(failures.entries[0].occurrences[0],
              (FailureOccurrence{"content uses the operator 1e5 not defined by PDF 1.4", PdfObjectId{6, 0}, 2u, "page 2"}));
    EXPECT_EQ(failures.entries[0].occurrences[2].page, 1u);
}

struct ColourCase {
    const char* name;
    std::string content;
    bool uses_default_gray;
};

class DefaultGrayTest : public testing::TestWithParam<ColourCase> {};

TEST_P(DefaultGrayTest, DefaultGray) {
    EXPECT_EQ(run_page(GetParam().content).default_gray_use.has_value(), GetParam().uses_default_gray);
}

INSTANTIATE_TEST_SUITE_P(Executor, DefaultGrayTest,
                         testing::Values(ColourCase{"gray_selected_fill", "0 g 0 0 m f", false},
                                         ColourCase{"nothing_selected_fill", "0 0 m f", true},
                                         ColourCase{"fill_colour_does_not_cover_stroke", "0 g 0 0 m S", true},
                                         ColourCase{"text_with_nothing_selected", "BT (x) Tj ET", true},
                                         ColourCase{"text_after_rg", "1 0 0 rg BT (x) Tj ET", false},
                                         ColourCase{"restored_state_forgets", "q 0 g Q 0 0 m f", true},
                                         ColourCase{"painting_with_operands_ignored", "1 f", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Executor, IccCmykOverprint) {
    const std::string resources =
        "<< /ColorSpace << /CS0 [/ICCBased 6 0 R] >> /ExtGState << /GS1 << /op true /OPM 1 >> "
        "/GS0 << /op true /OPM 0 >> >> >>";
    const auto with_opm_1 = run_page("/CS0 cs 1 0 0 0 scn /GS1 gs 0 0 m f", resources);
    EXPECT_EQ(descriptions(with_opm_1.icc_cmyk_overprint),
              std::vector<std::string>{"page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"});
    EXPECT_EQ(with_opm_1.extgstates.size(), 1u);
    EXPECT_TRUE(run_page("/CS0 cs 1 0 0 0 scn /GS0 gs 0 0 m f", resources).icc_cmyk_overprint.empty());
    // A later device colour does not clear the ICC CMYK flag (only a new colour space does).
    EXPECT_EQ(run_page("/CS0 cs /GS1 gs 0 g 0 0 m f", resources).icc_cmyk_overprint.size(), 1u);
    EXPECT_TRUE(run_page("/CS0 cs /GS1 gs 0 0 m S", resources).icc_cmyk_overprint.empty());
}

TEST(Executor, InheritedResources) {
    const std::string inherited = one_page(Page{"BT /F1 12 Tf (a) Tj ET", ""},
                                           "/Resources << /Font << /F1 5 0 R >> >>");
    const auto summary = run_content(inherited);
    EXPECT_EQ(descriptions(summary.inherited_resources),
              std::vector<std::string>{"page 1 refers to resources inherited from its page: F1"});
    ASSERT_EQ(summary.fonts.size(), 1u);
    EXPECT_EQ(summary.fonts[0].description, "font object 5 0");

    const auto own = run_page("BT /F1 12 Tf (a) Tj ET", "<< /Font << /F1 5 0 R >> >>");
    EXPECT_TRUE(own.inherited_resources.empty());
    ASSERT_EQ(own.fonts.size(), 1u);
    EXPECT_EQ(own.fonts[0].shown_bytes, "a");
}

TEST(Executor, FontUsesAndRenderingModeThree) {
    const auto summary = run_page("BT /F1 12 Tf 3 Tr (hidden) Tj 0 Tr [(v) 120 <4142>] TJ /F2 9 Tf (d) Tj ET",
                                  "<< /Font << /F1 5 0 R /F2 << /Type /Font /Subtype /Type1 >> >> >>");
    ASSERT_EQ(summary.fonts.size(), 2u);
    EXPECT_EQ(summary.fonts[0].rendering_mode, 3);
    EXPECT_EQ(summary.fonts[0].shown_bytes, "vAB");
    ASSERT_EQ(summary.fonts[0].text_runs.size(), 2u);
    EXPECT_EQ(summary.fonts[0].text_runs[0].shown_bytes, "hidden");
    EXPECT_EQ(summary.fonts[0].text_runs[0].page_object_id, (PdfObjectId{3, 0}));
    EXPECT_EQ(summary.fonts[1].description, "direct font /F2 in page 1");
    EXPECT_EQ(summary.fonts[1].key, ResourceKey::direct("page 1/Font"));
}

TEST(Executor, ShownBytesOfEveryStringForm) {
    const auto summary = run_page(
        "BT /F1 12 Tf (plain) Tj (a\\101\\)) Tj <41 42 4> Tj [(x) -5 <79>] TJ 1 2 (q\r\nr) \" (s) ' () Tj ET",
        "<< /Font << /F1 5 0 R >> >>");
    ASSERT_EQ(summary.fonts.size(), 1u);
    std::vector<std::string> runs;
    for (const FontTextRun& run : summary.fonts[0].text_runs) runs.push_back(run.shown_bytes);
    EXPECT_EQ(runs, (std::vector<std::string>{"plain", "aA)", "AB@", "xy", "q\nr", "s"}));
    EXPECT_EQ(summary.fonts[0].shown_bytes, "plainaA)AB@xyq\nrs");
}

// Each stream's name and real measurements come before anything found in the content it
// runs, as when they were measured before execution.
TEST(Executor, MeasurementsOfAStreamComeBeforeItsNestedContent) {
    const std::string name_a = std::string(128, 'a');
    const std::string name_b = std::string(129, 'b');
    const std::string name_c = std::string(130, 'c');
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Fm0 5 0 R >> >> >>");
    pdf.add(4, stream_body("", "/" + name_a + " MP /Fm0 Do /" + name_b + " MP 1e-39 w"));
    pdf.add(5, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/" + name_c + " MP 2e-39 w"));
    const auto summary = run_content(pdf.with_xref_table("/Root 1 0 R"));
    EXPECT_EQ(descriptions(summary.overlong_names),
              (std::vector<std::string>{"page 1 contains a name of 128 bytes, exceeding the 127-byte limit",
                                        "page 1 contains a name of 129 bytes, exceeding the 127-byte limit",
                                        "page 1/XObject /Fm0 contains a name of 130 bytes, exceeding the 127-byte "
                                        "limit"}));
    ASSERT_EQ(summary.underflow_reals_pdfa_2.size(), 2u);
    EXPECT_EQ(summary.underflow_reals_pdfa_2[0].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(summary.underflow_reals_pdfa_2[1].object_id, (PdfObjectId{5, 0}));
}

TEST(Executor, MarkedContentArtifactsAndTagging) {
    const auto nested = run_page("/Artifact BMC /P <</MCID 0>> BDC EMC EMC");
    EXPECT_EQ(descriptions(nested.tagged_content_inside_artifacts),
              std::vector<std::string>{"page 1 contains tagged content inside /Artifact marked content"});
    const auto artifact_in_tagged = run_page("/P <</MCID 0>> BDC /Artifact BMC EMC EMC");
    EXPECT_EQ(artifact_in_tagged.artifacts_inside_tagged_content.size(), 1u);

    const auto untagged = run_page("0 g 0 0 m f /Artifact BMC 0 0 m f EMC /P <</MCID 1>> BDC 0 0 m f EMC EMC Q");
    EXPECT_EQ(descriptions(untagged.untagged_content),
              std::vector<std::string>{
                  "page 1 contains path painting that is neither /Artifact nor tagged real content"});
}

TEST(Executor, SpanLanguage) {
    const auto missing = run_page("/Span <</ActualText (x)>> BDC (y) Tj EMC");
    EXPECT_EQ(descriptions(missing.span_actual_text_language_failures),
              std::vector<std::string>{
                  "page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang"});
    EXPECT_EQ(descriptions(missing.text_language_failures),
              std::vector<std::string>{"page 1 text has no local, inherited, or catalog /Lang"});

    const auto with_lang = run_page("/Span <</ActualText (x) /Lang (en)>> BDC (y) Tj EMC");
    EXPECT_TRUE(with_lang.span_actual_text_language_failures.empty());
    EXPECT_TRUE(with_lang.text_language_failures.empty());

    // The structure element owning the MCID carries a language.
    const auto tagged = run_content(one_page(Page{"/P <</MCID 3>> BDC (y) Tj EMC"}), {},
                                    TaggedTextLanguage{{PdfObjectId{3, 0}, 3}});
    EXPECT_TRUE(tagged.text_language_failures.empty());

    // Named property lists are read from /Properties.
    const auto named = run_page("/Span /MC0 BDC (y) Tj EMC", "<< /Properties << /MC0 << /Alt (a) /MCID 0 >> >> >>");
    EXPECT_EQ(named.span_alt_text_language_failures.size(), 1u);
    EXPECT_TRUE(named.untagged_content.empty());
}

TEST(Executor, EmptyStacksAreLeftAlone) {
    const auto summary = run_page("EMC Q Q EMC 0 g 0 0 m f");
    EXPECT_TRUE(summary.excessive_graphics_state_nesting.empty());
    EXPECT_FALSE(summary.default_gray_use);
}

TEST(Executor, OperandLimits) {
    const auto summary = run_page("2147483647 w 2147483648 w 99999999999999999999 w 32767.5 w -32767 w ri");
    EXPECT_EQ(descriptions(summary.out_of_range_integers),
              (std::vector<std::string>{"page 1/w contains integer value 2147483648 outside the PDF/A range",
                                        "page 1/w contains integer value 99999999999999999999 outside the "
                                        "PDF/A range"}));
    EXPECT_EQ(descriptions(summary.out_of_range_reals),
              std::vector<std::string>{"page 1/w contains real value 32767.5 outside the PDF/A-1 range"});
}

TEST(Executor, InlineImagesAndXObjects) {
    const auto summary = run_page("q BI /W 1 /H 1 /F /LZW /Intent /Bogus ID x EI Q /Fm0 Do /Fm0 Do /None Do",
                                  "<< /XObject << /Fm0 7 0 R >> >>");
    const ContentUse inline_image{"page 1/inline image", FindingPlace{PdfObjectId{4, 0}, 1u, "page 1"}};
    EXPECT_EQ(summary.inline_image_lzw, inline_image);
    EXPECT_EQ(summary.inline_image_invalid_filter, inline_image);
    EXPECT_FALSE(summary.inline_image_interpolate.has_value());
    EXPECT_EQ(summary.invalid_rendering_intents.at("Bogus"), inline_image);
    ASSERT_EQ(summary.xobjects.size(), 1u);
    EXPECT_EQ(summary.xobjects.begin()->second.occurrences, 2u);
    EXPECT_TRUE(summary.xobjects.begin()->second.painted);
    EXPECT_EQ(summary.form_xobjects.at(PdfObjectId{7, 0}).references, 2u);
}

TEST(Executor, UnbalancedStreamIsSkipped) {
    const auto summary = run_page("foo [ 0 0 m f");
    EXPECT_TRUE(summary.undefined_operators.empty());
    EXPECT_FALSE(summary.default_gray_use);
}

TEST(Executor, Annotations) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>");
    pdf.add(4, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /A << /S /JavaScript /JS (x) >> >>");
    const auto summary = run_content(pdf.with_xref_table("/Root 1 0 R"));
    EXPECT_TRUE(summary.has_annotations);
    EXPECT_TRUE(summary.has_widget_annotations);
    EXPECT_TRUE(summary.has_page_or_annotation_actions);
    EXPECT_FALSE(run_page("0 g").has_annotations);
}

// ---------------------------------------------------------------------------
// Decode limits

std::string two_streams(const std::string& a, const std::string& b) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << >> >>");
    pdf.add(4, stream_body("/Filter /FlateDecode", test::flate(a)));
    pdf.add(5, stream_body("", b));
    // The second page shares the first stream: decoded once, charged once.
    pdf.add(6, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    return pdf.with_xref_table("/Root 1 0 R");
}

template <class Error>
void expect_error(const std::string& file, const SafetyLimits& limits, std::uint64_t limit) {
    for (bool lazy : {false, true}) {
        try {
            if (lazy) {
                ValidationPreparation preparation =
                    prepare_for_validation(bytes_of(file), limits,
                        PreparationOptions{.profile = ValidationProfile::PdfA2b});
                check_content_limits(RunContext{bytes_of(file), preparation, limits});
            } else {
                run_content(file, limits);
            }
            ADD_FAILURE() << "no error, lazy " << lazy;
        } catch (const PdfError& error) {
            ASSERT_TRUE(error.is<Error>()) << error.message();
            EXPECT_EQ(error.get_if<Error>()->limit, limit);
        }
    }
}

TEST(ContentDecode, PerStreamLimitAtAndOverTheBound) {
    const std::string big(1000, 'n');
    const std::string file = two_streams(big, "q Q");
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    const auto summary = run_content(file, limits);
    EXPECT_EQ(summary.decoded_content_bytes, 1003u);
    limits.max_decoded_stream_size = 999;
    expect_error<pdf_error::ContentDecodeLimit>(file, limits, 999);
}

TEST(ContentDecode, TotalLimitCountsEachStreamOnce) {
    const std::string file = two_streams(std::string(100, 'n'), "q Q");
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 103;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    EXPECT_NO_THROW(check_content_limits(RunContext{bytes_of(file), preparation, limits}));
    EXPECT_EQ(run_content(file, limits).decoded_content_bytes, 103u);
    limits.max_total_decoded_content_size = 102;
    expect_error<pdf_error::TotalContentDecodeLimit>(file, limits, 102);
}

TEST(ContentDecode, DecodedContentIsChargedToTheRunAndReleasedAfterExecution) {
    const std::string file = two_streams(std::string(100, 'n'), "q Q");
    const SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    const ContentExecutionSummary summary = execute_content(run, {});
    EXPECT_EQ(run.resources().charged(&SafetyLimits::max_total_decoded_content_size), 103u);
    EXPECT_EQ(summary.decoded_content_bytes, 103u);
    // The font stage comes later and reads the summary: no decoded content stays behind.
    EXPECT_TRUE(run.resources().content_streams.empty());
}

// The tagging and language findings of content are one per thing shown: a run that no
// PDF/UA rule reads leaves them out; the other findings are the same either way.
TEST(Executor, PdfUaFindingsOnlyWhenAsked) {
    const std::string file = one_page(Page{"BT /F1 9 Tf (x) Tj ET 0 0 m 1 1 l S 2147483648 w", "<< /Font << /F1 5 0 R >> >>"});
    const SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext with_run{bytes_of(file), preparation, limits};
    const ContentExecutionSummary with = execute_content(with_run, {}, true);
    const RunContext without_run{bytes_of(file), preparation, limits};
    const ContentExecutionSummary without = execute_content(without_run, {}, false);
    EXPECT_EQ(with.untagged_content.size(), 2u);  // the text and the path
    EXPECT_EQ(with.text_language_failures.size(), 1u);
    EXPECT_TRUE(without.untagged_content.empty());
    EXPECT_TRUE(without.text_language_failures.empty());
    EXPECT_EQ(descriptions(without.out_of_range_integers), descriptions(with.out_of_range_integers));
    EXPECT_EQ(without.fonts.size(), with.fonts.size());
}

TEST(ContentDecode, NestedContentArraysBeyondTheReferenceDepth) {
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    const auto nested = [](int depth) {
        TestPdf pdf("1.7");
        pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add(3, "<< /Type /Page /Parent 2 0 R /Contents " + repeated("[", depth) + "4 0 R" + repeated("]", depth) +
                       " >>");
        pdf.add(4, stream_body("", "q Q"));
        return pdf.with_xref_table("/Root 1 0 R");
    };
    EXPECT_NO_THROW(run_content(nested(3), limits));
    expect_error<pdf_error::ReferenceDepth>(nested(5), limits, 4);
}

TEST(ContentDecode, ComplianceRunWithAHeaderFailureReportsTheContentLimit) {
    const std::string file = "junk" + two_streams(std::string(500, 'n'), "q Q");
    ValidationOptions options{ValidationProfile::PdfA1b, SafetyLimits{}};
    options.limits.max_decoded_stream_size = 499;
    const auto result = is_pdf_compliant_bytes(bytes_of(file), options);
    ASSERT_FALSE(result.ok());
    const PdfError* error = result.error().get_if<PdfError>();
    ASSERT_NE(error, nullptr) << result.error().message();
    EXPECT_TRUE(error->is<pdf_error::ContentDecodeLimit>()) << error->message();

    options.limits.max_decoded_stream_size = 500;
    const auto fine = is_pdf_compliant_bytes(bytes_of(file), options);
    ASSERT_TRUE(fine.ok()) << fine.error().message();
    EXPECT_FALSE(fine.value().is_compliant);
}

}  // namespace
}  // namespace veltra
