// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_embedding.hpp"
#include "rules/font_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "font_test_fonts.hpp"
#include "model/model.hpp"
#include "font_inspection.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::inspect_fonts;
using test::stream_body;
using test::TestPdf;
using test_fonts::cmap_table;
using test_fonts::format0_subtable;
using test_fonts::truetype_font;

// A one-page PDF showing "A" with /F1 = object 5, plus `extra` objects.
std::string font_pdf(const std::string& font_body, const std::map<int, std::string>& extra = {},
                     std::string_view content = "BT /F1 12 Tf (A) Tj ET") {
    return test::one_font_pdf(font_body, extra, content);
}


using List = std::vector<RuleFailure> FontEmbeddingSummary::*;

// Every list the dictionary checks of this module fill, by name.
const std::map<std::string, List>& dictionary_lists() {
    static const std::map<std::string, List> lists = {
        {"types", &FontEmbeddingSummary::invalid_types},
        {"base_fonts", &FontEmbeddingSummary::invalid_base_fonts},
        {"first_chars", &FontEmbeddingSummary::invalid_first_chars},
        {"last_chars", &FontEmbeddingSummary::invalid_last_chars},
        {"widths", &FontEmbeddingSummary::invalid_widths},
        {"file_subtypes", &FontEmbeddingSummary::invalid_font_file_subtypes},
        {"file_subtypes_pdfa2", &FontEmbeddingSummary::invalid_font_file_subtypes_pdfa2},
        {"failures", &FontEmbeddingSummary::failures},
        {"type1_subset_charsets", &FontEmbeddingSummary::invalid_type1_subset_charsets},
        {"type1_subsets_without_charset", &FontEmbeddingSummary::type1_subsets_without_charset},
        {"nonsymbolic_encodings", &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings},
        {"nonsymbolic_encodings_pdfa2", &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfa2},
        {"nonsymbolic_encodings_pdfua1", &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfua1},
        {"nonsymbolic_cmaps", &FontEmbeddingSummary::invalid_nonsymbolic_truetype_cmaps},
        {"symbolic_encodings", &FontEmbeddingSummary::invalid_symbolic_truetype_encodings},
        {"symbolic_cmaps", &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps},
        {"symbolic_cmaps_pdfa2", &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps_pdfa2},
        {"system_info", &FontEmbeddingSummary::incompatible_type0_system_info},
        {"system_info_pdfa2", &FontEmbeddingSummary::incompatible_type0_system_info_pdfa2},
        {"system_info_pdfua1", &FontEmbeddingSummary::incompatible_type0_system_info_pdfua1},
        {"cid_to_gid", &FontEmbeddingSummary::invalid_cid_to_gid_maps},
        {"cid_to_gid_pdfa2", &FontEmbeddingSummary::invalid_cid_to_gid_maps_pdfa2},
        {"missing_cidsets", &FontEmbeddingSummary::missing_cid_subset_cidsets},
        {"unembedded_cmaps", &FontEmbeddingSummary::unembedded_cmaps},
    };
    return lists;
}

// The names of the non-empty lists, each checked to name object 5 0.
std::set<std::string> non_empty_lists(const FontEmbeddingSummary& summary) {
    std::set<std::string> names;
    for (const auto& [name, list] : dictionary_lists()) {
        if ((summary.*list).empty()) continue;
        names.insert(name);
        for (const RuleFailure& f : summary.*list) {
            EXPECT_EQ(f.object_id, (PdfObjectId{5, 0})) << name;
            EXPECT_TRUE(f.description.starts_with("font object 5 0")) << f.description;
        }
    }
    return names;
}

struct FontCase {
    const char* name;
    std::string font;
    std::map<int, std::string> extra;
    std::set<std::string> expected;
};

class FontDictionaryChecks : public testing::TestWithParam<FontCase> {};

TEST_P(FontDictionaryChecks, ReportExactlyTheExpectedLists) {
    const FontEmbeddingSummary summary = inspect_fonts(font_pdf(GetParam().font, GetParam().extra));
    EXPECT_EQ(non_empty_lists(summary), GetParam().expected);
}

const std::string type1_clear = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\ncurrentfile eexec\n0000";
const std::string type3_base =
    "/Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> /Encoding << /Differences [] >> "
    "/Resources << >>";

INSTANTIATE_TEST_SUITE_P(
    Cases, FontDictionaryChecks,
    testing::Values(
        FontCase{"standard14", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}, {"failures"}},
        FontCase{"no_type", "<< /Subtype /Type1 /BaseFont /Helvetica >>", {}, {"types", "failures"}},
        FontCase{"wrong_type", "<< /Type /XObject /Subtype /Type1 /BaseFont /Helvetica >>", {}, {"types", "failures"}},
        FontCase{"bold_variant_needs_metrics", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica,Bold >>", {},
                 {"first_chars", "last_chars", "widths", "failures"}},
        FontCase{"widths_match", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34 /Widths [1 2 3] >>",
                 {}, {"failures"}},
        FontCase{"widths_short", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 35 /Widths [1 2 3] >>",
                 {}, {"widths", "failures"}},
        FontCase{"first_char_missing", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /LastChar 34 /Widths [1 2 3] >>",
                 {}, {"first_chars", "widths", "failures"}},
        FontCase{"last_char_real", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 34.0 /Widths [1 2 3] >>",
                 {}, {"last_chars", "widths", "failures"}},
        FontCase{"widths_overflow",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar -9223372036854775807 "
                 "/LastChar 9223372036854775807 /Widths [1] >>",
                 {}, {"widths", "failures"}},
        FontCase{"widths_not_array", "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 32 /Widths 7 >>",
                 {}, {"widths", "failures"}},
        FontCase{"type3_without_base_font",
                 "<< /Type /Font " + type3_base + " /FirstChar 65 /LastChar 65 /Widths [1] >>", {}, {}},
        FontCase{"type1_without_base_font", "<< /Type /Font /Subtype /Type1 >>", {},
                 {"base_fonts", "first_chars", "last_chars", "widths", "failures"}},
        FontCase{"unknown_subtype", "<< /Type /Font /Subtype /Type9 >>", {}, {}},
        FontCase{"opentype_file",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile3 7 0 R >>"},
                  {7, stream_body("/Subtype /OpenType", test_fonts::str(test_fonts::otf_sample))}},
                 {"file_subtypes"}},
        FontCase{"unknown_file_subtype",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile3 7 0 R >>"},
                  {7, stream_body("/Subtype /Type42", "data")}},
                 {"file_subtypes", "file_subtypes_pdfa2", "failures"}},
        FontCase{"type1c_embedded",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile3 7 0 R >>"},
                  {7, stream_body("/Subtype /Type1C", test_fonts::str(test_fonts::cff_sample))}},
                 {}},
        FontCase{"type1_program_embedded",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile 7 0 R >>"},
                  {7, stream_body("/Length1 10 /Length2 0 /Length3 0", type1_clear)}},
                 {}},
        FontCase{"type1_program_without_header",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile 7 0 R >>"},
                  {7, stream_body("", "FontType1-1.0: Test currentfile eexec 0000")}},
                 {"failures"}},
        // The older Type 1 header is as valid as "%!PS-AdobeFont".
        FontCase{"type1_program_with_fonttype1_header",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontFile 7 0 R >>"},
                  {7, stream_body("", "%!FontType1-1.0: Test\ncurrentfile eexec\n0000")}},
                 {}},
        FontCase{"type1_subset_without_charset",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /FontDescriptor 6 0 R >>",
                 {{6, "<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica /Flags 32 /FontFile 7 0 R >>"},
                  {7, stream_body("", type1_clear)}},
                 {"first_chars", "last_chars", "widths", "type1_subsets_without_charset"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontEmbeddingUse, InvisibleAndType3FontsAreNeverUnembeddedFailures) {
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    EXPECT_TRUE(inspect_fonts(font_pdf(helvetica, {}, "BT 3 Tr /F1 12 Tf (A) Tj ET")).failures.empty());
    const FontEmbeddingSummary visible = inspect_fonts(font_pdf(helvetica));
    ASSERT_EQ(visible.failures.size(), 1u);
    EXPECT_EQ(visible.failures[0], (RuleFailure{"font object 5 0", PdfObjectId{5, 0}}));
    // Not used by any text-showing operator: not inspected.
    EXPECT_TRUE(inspect_fonts(font_pdf(helvetica, {}, "BT /F1 12 Tf ET")).failures.empty());
    EXPECT_TRUE(inspect_fonts(font_pdf(helvetica), SafetyLimits{}, InspectionNeed::NotApplicable).failures.empty());
}

// ----- TrueType encodings and cmaps

struct TrueTypeCase {
    const char* name;
    int flags;
    std::string encoding;  // the /Encoding entry, or empty for none
    std::vector<test_fonts::CmapRecordSpec> cmap;
    std::set<std::string> expected;
};

class TrueTypeChecks : public testing::TestWithParam<TrueTypeCase> {};

std::string truetype_pdf(int flags, const std::string& encoding, const std::string& program) {
    std::string widths = "[";
    for (int i = 32; i <= 65; ++i) widths += " 500";
    widths += " ]";
    return font_pdf("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 32 /LastChar 65 /Widths " + widths +
                        " /FontDescriptor 6 0 R " + (encoding.empty() ? "" : "/Encoding " + encoding) + " >>",
                    {{6, "<< /Type /FontDescriptor /FontName /Test /Flags " + std::to_string(flags) + " /FontFile2 7 0 R >>"},
                     {7, stream_body("", program)}});
}

TEST_P(TrueTypeChecks, ReportExactlyTheExpectedLists) {
    const TrueTypeCase& c = GetParam();
    const FontEmbeddingSummary summary = inspect_fonts(truetype_pdf(c.flags, c.encoding, truetype_font(cmap_table(c.cmap))));
    EXPECT_EQ(non_empty_lists(summary), c.expected);
}

const test_fonts::CmapRecordSpec ms_symbol{3, 0, format0_subtable()};
const test_fonts::CmapRecordSpec ms_unicode{3, 1, format0_subtable()};
const test_fonts::CmapRecordSpec mac_roman{1, 0, format0_subtable()};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrueTypeChecks,
    testing::Values(
        TrueTypeCase{"nonsymbolic_winansi_unicode", 32, "/WinAnsiEncoding", {ms_unicode}, {}},
        TrueTypeCase{"nonsymbolic_winansi_symbol_only", 32, "/WinAnsiEncoding", {ms_symbol},
                     {"nonsymbolic_cmaps", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_no_cmap_records", 32, "/MacRomanEncoding", {},
                     {"nonsymbolic_cmaps", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_symbol_and_mac", 32, "/WinAnsiEncoding", {mac_roman, ms_symbol},
                     {"nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_without_encoding", 32, "", {ms_unicode},
                     {"nonsymbolic_encodings", "nonsymbolic_encodings_pdfa2", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_other_encoding", 0, "/StandardEncoding", {ms_unicode},
                     {"nonsymbolic_encodings", "nonsymbolic_encodings_pdfa2", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_compliant_differences", 32,
                     "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /Alpha /A] >>", {ms_unicode},
                     {"nonsymbolic_encodings"}},
        TrueTypeCase{"nonsymbolic_unknown_glyph_difference", 32,
                     "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /g123] >>", {ms_unicode},
                     {"nonsymbolic_encodings", "nonsymbolic_encodings_pdfa2", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"nonsymbolic_differences_without_unicode_cmap", 32,
                     "<< /BaseEncoding /MacRomanEncoding /Differences [65 /A] >>", {mac_roman, ms_symbol},
                     {"nonsymbolic_encodings", "nonsymbolic_encodings_pdfa2", "nonsymbolic_encodings_pdfua1"}},
        TrueTypeCase{"symbolic_one_symbol_cmap", 4, "", {ms_symbol}, {}},
        TrueTypeCase{"symbolic_with_encoding", 4, "/WinAnsiEncoding", {ms_symbol}, {"symbolic_encodings"}},
        TrueTypeCase{"symbolic_base_encoding", 4, "<< /BaseEncoding /MacRomanEncoding >>", {ms_symbol},
                     {"symbolic_encodings"}},
        TrueTypeCase{"symbolic_two_cmaps_with_symbol", 4, "", {mac_roman, ms_symbol}, {"symbolic_cmaps"}},
        TrueTypeCase{"symbolic_two_cmaps_without_symbol", 4, "", {mac_roman, ms_unicode},
                     {"symbolic_cmaps", "symbolic_cmaps_pdfa2"}},
        TrueTypeCase{"symbolic_one_unicode_cmap", 4, "", {ms_unicode}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontEmbeddingTrueType, AnUnreadableProgramIsNotEmbeddedAndHasNoCmapFindings) {
    const std::string broken = truetype_font(cmap_table({ms_symbol})).substr(0, 40);
    const FontEmbeddingSummary summary = inspect_fonts(truetype_pdf(32, "/WinAnsiEncoding", broken));
    EXPECT_EQ(non_empty_lists(summary), (std::set<std::string>{"failures"}));
}

// ----- Type0 fonts

std::string type0_pdf(const std::string& encoding, const std::string& descendant, std::map<int, std::string> extra = {}) {
    extra[6] = descendant;
    extra[8] = "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile2 9 0 R >>";
    extra[9] = stream_body("", truetype_font(cmap_table({ms_unicode})));
    return font_pdf("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding +
                        " /DescendantFonts [6 0 R] >>",
                    extra);
}

std::string cid_font(std::string_view base_font, std::string_view supplement, std::string_view extra_entries) {
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + std::string(base_font) +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement " + std::string(supplement) +
           " >> /FontDescriptor 8 0 R " + std::string(extra_entries) + " >>";
}

struct Type0Case {
    const char* name;
    std::string encoding;
    std::string descendant;
    std::map<int, std::string> extra;
    std::set<std::string> expected;
};

class Type0Checks : public testing::TestWithParam<Type0Case> {};

TEST_P(Type0Checks, ReportExactlyTheExpectedLists) {
    const Type0Case& c = GetParam();
    const FontEmbeddingSummary summary = inspect_fonts(type0_pdf(c.encoding, c.descendant, c.extra));
    EXPECT_EQ(non_empty_lists(summary), c.expected);
}

std::string embedded_cmap(std::string_view registry, std::string_view supplement) {
    return stream_body("/Type /CMap /CMapName /Test-H /CIDSystemInfo << /Registry (" + std::string(registry) +
                           ") /Ordering (Identity) /Supplement " + std::string(supplement) + " >>",
                       "begincmap endcmap");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type0Checks,
    testing::Values(
        Type0Case{"identity", "/Identity-H", cid_font("Test", "0", "/CIDToGIDMap /Identity"), {}, {}},
        Type0Case{"cid_to_gid_missing", "/Identity-H", cid_font("Test", "0", ""), {}, {"cid_to_gid", "cid_to_gid_pdfa2"}},
        Type0Case{"cid_to_gid_wrong_name", "/Identity-V", cid_font("Test", "0", "/CIDToGIDMap /Foo"), {},
                  {"cid_to_gid", "cid_to_gid_pdfa2"}},
        Type0Case{"subset_without_cidset", "/Identity-H", cid_font("ABCDEF+Test", "0", "/CIDToGIDMap /Identity"), {},
                  {"missing_cidsets"}},
        Type0Case{"embedded_cmap_compatible", "7 0 R", cid_font("Test", "1", "/CIDToGIDMap /Identity"),
                  {{7, embedded_cmap("Adobe", "1")}}, {}},
        Type0Case{"embedded_cmap_lower_supplement", "7 0 R", cid_font("Test", "2", "/CIDToGIDMap /Identity"),
                  {{7, embedded_cmap("Adobe", "1")}}, {"system_info_pdfa2", "system_info_pdfua1"}},
        Type0Case{"embedded_cmap_other_registry", "7 0 R", cid_font("Test", "0", "/CIDToGIDMap /Identity"),
                  {{7, embedded_cmap("Other", "0")}}, {"system_info", "system_info_pdfa2", "system_info_pdfua1"}},
        Type0Case{"unembedded_cmap_name", "/Veltra-Test-H", cid_font("Test", "0", "/CIDToGIDMap /Identity"), {},
                  {"unembedded_cmaps"}},
        Type0Case{"cmap_not_name_or_stream", "42", cid_font("Test", "0", "/CIDToGIDMap /Identity"), {},
                  {"unembedded_cmaps"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontEmbeddingType0, DescendantIsRecordedOnceAndCyclesStop) {
    // Object 6 lists the Type0 font itself as its descendant; 5 lists 6.
    const std::string file = font_pdf(
        "<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        {{6, "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding /Identity-H /DescendantFonts [5 0 R] >>"}});
    const SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver resolver = preparation.resolver(limits);
    RunResources resources(limits);
    font_embedding::Scanner scanner(resolver, resources);
    const SelectedFont font{ResourceKey::indirect({5, 0}), preparation.document.object({5, 0}), "font object 5 0"};
    font_embedding::record_font(scanner, font, 0, "A", {});
    ASSERT_EQ(scanner.uses.size(), 2u);
    EXPECT_EQ(scanner.uses.at(ResourceKey::indirect({6, 0})).description, "descendant font object 6 0");
    EXPECT_EQ(scanner.uses.at(ResourceKey::indirect({5, 0})).shown_bytes, "A");
    EXPECT_TRUE(scanner.active_descendant_fonts.empty());
    // A direct descendant gets a path key and a description from its parent.
    const std::string direct = font_pdf(
        "<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts "
        "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /B >>] >>");
    ValidationPreparation prepared_direct =
        prepare_for_validation(bytes_of(direct), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver direct_resolver = prepared_direct.resolver(limits);
    RunResources direct_resources(limits);
    font_embedding::Scanner direct_scanner(direct_resolver, direct_resources);
    font_embedding::record_font(direct_scanner,
                                {ResourceKey::indirect({5, 0}), prepared_direct.document.object({5, 0}), "font object 5 0"},
                                0, "A", {});
    const auto it = direct_scanner.uses.find(ResourceKey::direct("font object 5 0/descendant 0/direct"));
    ASSERT_NE(it, direct_scanner.uses.end());
    EXPECT_EQ(it->second.description, "direct descendant font of font object 5 0");
    EXPECT_EQ(it->second.subtype, "CIDFontType0");
}

// ----- Limits on retained and decoded font data

TEST(FontEmbeddingLimits, FontDecodeLimitJustUnderAndOver) {
    const std::string program = truetype_font(cmap_table({ms_unicode}));
    const std::string file = truetype_pdf(32, "/WinAnsiEncoding", program);
    SafetyLimits limits;
    limits.max_decoded_stream_size = program.size();
    EXPECT_NO_THROW(inspect_fonts(file, limits));
    limits.max_decoded_stream_size = program.size() - 1;
    try {
        inspect_fonts(file, limits);
        FAIL() << "expected FontDecodeLimit";
    } catch (const PdfError& error) {
        const auto* limit = std::get_if<pdf_error::FontDecodeLimit>(&error.value());
        ASSERT_NE(limit, nullptr) << error.what();
        EXPECT_EQ(limit->limit, program.size() - 1);
    }
}

TEST(FontEmbeddingLimits, RetainedFontBytesAreChargedOncePerObject) {
    const std::string program = "%!PS-AdobeFont-1.0 retained eexec";
    const std::string file = font_pdf("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      {{7, stream_body("", program)}});
    SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const PdfObject stream = preparation.document.object({7, 0});
    const std::uint64_t content = 100;
    for (const std::uint64_t total : {content + program.size(), content + program.size() - 1}) {
        limits.max_total_decoded_content_size = total;
        const Resolver resolver = preparation.resolver(limits);
        RunResources resources(limits);
        ASSERT_TRUE(resources.charge(&SafetyLimits::max_total_decoded_content_size, content));  // as content would
        font_embedding::Scanner scanner(resolver, resources);
        const auto charged = [&] { return resources.charged(&SafetyLimits::max_total_decoded_content_size); };
        if (total == content + program.size()) {
            EXPECT_EQ(*font_embedding::cached_font_stream(scanner, stream, stream), program);
            EXPECT_EQ(charged(), total);
            // A second look is a cache hit and charges nothing.
            EXPECT_EQ(*font_embedding::cached_font_stream(scanner, stream, stream), program);
            EXPECT_EQ(charged(), total);
        } else {
            try {
                font_embedding::cached_font_stream(scanner, stream, stream);
                FAIL() << "expected TotalDecodedStreamLimit";
            } catch (const PdfError& error) {
                const auto* limit = std::get_if<pdf_error::TotalDecodedStreamLimit>(&error.value());
                ASSERT_NE(limit, nullptr) << error.what();
                EXPECT_EQ(limit->limit, total);
            }
        }
    }
}

// ----- Rule layer

// One failed check per unembedded font, and one occurrence each, under one failure.
TEST(FontEmbeddingRules, EachUnembeddedFontIsOneFailedCheck) {
    FontEmbeddingSummary summary;
    summary.failures = {RuleFailure{"font object 5 0", PdfObjectId{5, 0}}, RuleFailure{"font object 6 0", PdfObjectId{6, 0}}};
    ValidationFailures out;
    validate_font_embedding(summary, ValidationProfile::PdfA2b, out);
    ASSERT_EQ(out.entries.size(), 1U);
    EXPECT_EQ(out.failed_checks, 2U);
    EXPECT_EQ(out.entries[0].occurrences.size(), 2U);
}

TEST(FontEmbeddingRules, ProfilesPickTheirLists) {
    FontEmbeddingSummary summary;
    const RuleFailure finding{"font object 5 0 has something", PdfObjectId{5, 0}};
    summary.invalid_font_file_subtypes = {finding};
    summary.incompatible_type0_system_info_pdfa2 = {finding};
    summary.incompatible_type0_system_info_pdfua1 = {finding};
    summary.invalid_nonsymbolic_truetype_cmaps = {finding};
    summary.failures = {RuleFailure{"font object 5 0", PdfObjectId{5, 0}}};
    auto ids = [&](ValidationProfile profile) {
        ValidationFailures out;
        validate_font_embedding(summary, profile, out);
        std::vector<std::string> result;
        for (const auto& f : out.entries) result.push_back(f.rule_id);
        return std::pair(result, out);
    };
    const auto [a1, a1_failures] = ids(ValidationProfile::PdfA1b);
    EXPECT_EQ(a1, (std::vector<std::string>{"PDFA1B-FONT-FILE-SUBTYPE-001", "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
                                            "PDFA1B-FONT-EMBEDDING-001"}));
    EXPECT_EQ(a1_failures.entries.back().message, "font program is not embedded for font object 5 0");
    const auto [a2, a2_failures] = ids(ValidationProfile::PdfA2b);
    EXPECT_EQ(a2, (std::vector<std::string>{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001",
                                            "PDFA1B-FONT-EMBEDDING-001"}));
    const auto [ua, ua_failures] = ids(ValidationProfile::PdfUa1);
    EXPECT_EQ(ua, (std::vector<std::string>{"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", "PDFUA1-FONT-EMBEDDING-001",
                                            "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001"}));
    EXPECT_EQ(ua_failures.entries[1].message, "font object 5 0");
}

}  // namespace
}  // namespace veltra

namespace veltra {
namespace {

TEST(FontEmbeddingRules, MissingCharSetFailsOnlyPdfA1) {
    FontEmbeddingSummary summary;
    summary.type1_subsets_without_charset.push_back(
        {"font object 5 0 is a Type1 subset without a descriptor /CharSet string", PdfObjectId{5, 0}});
    const auto rule_ids = [&](ValidationProfile profile) {
        ValidationFailures failures;
        validate_font_embedding(summary, profile, failures);
        std::vector<std::string> ids;
        for (const ValidationFailure& failure : failures.entries) ids.push_back(failure.rule_id);
        return ids;
    };
    EXPECT_EQ(rule_ids(ValidationProfile::PdfA1b), std::vector<std::string>{"PDFA1B-TYPE1-SUBSET-CHARSET-001"});
    EXPECT_TRUE(rule_ids(ValidationProfile::PdfA2b).empty());
    // A /CharSet that is present but omits a shown glyph fails every part.
    summary.invalid_type1_subset_charsets.push_back({"has a rendered Type1 glyph absent", PdfObjectId{5, 0}});
    EXPECT_EQ(rule_ids(ValidationProfile::PdfA3b), std::vector<std::string>{"PDFA1B-TYPE1-SUBSET-CHARSET-001"});
}

}  // namespace
}  // namespace veltra
