// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_programs.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "fonts/font_embedding.hpp"
#include "font_program_fixtures.hpp"
#include "model/model.hpp"
#include "font_inspection.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::inspect_fonts;
using test::stream_body;
using test::TestPdf;
using namespace test_fonts;
using namespace font_programs;

// ---------------------------------------------------------------------------------
// Type 1 programs

const std::vector<Type1Glyph> ab_glyphs = {
    {".notdef", hsbw_charstring(0)}, {"A", hsbw_charstring(600)}, {"B", hsbw_charstring(550)}};

class Type1Forms : public testing::TestWithParam<Type1Form> {};

TEST_P(Type1Forms, EexecDecryptionYieldsNamesWidthsAndEncoding) {
    const std::string program = type1_program(ab_glyphs, type1_encoding_array({{65, "A"}, {66, "B"}}), GetParam());
    const auto parsed = parse_type1_program(program);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->char_names, (std::set<std::string, std::less<>>{".notdef", "A", "B"}));
    EXPECT_EQ(parsed->charstring_widths.at("A"), 600);
    EXPECT_EQ(parsed->charstring_widths.at("B"), 550);
    EXPECT_EQ(parsed->encoding.names, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));
    EXPECT_FALSE(parsed->encoding.standard_base);
    EXPECT_EQ(font_embedding::type1_program_glyph_names(program), (std::vector<std::string>{".notdef", "A", "B"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, Type1Forms, testing::Values(Type1Form::Binary, Type1Form::Hex, Type1Form::Pfb));

TEST(Type1Program, DecryptionInvertsEncryptionAndDropsTheLeadingBytes) {
    const std::string plain = "random plain text /CharStrings";
    EXPECT_EQ(type1_decrypt(type1_encrypt("wxyz" + plain, eexec_key), eexec_key, 4), plain);
    EXPECT_EQ(type1_decrypt(type1_encrypt("wxyz" + plain, charstring_key), charstring_key, 4), plain);
    // The wrong key does not give the text back.
    EXPECT_NE(type1_decrypt(type1_encrypt("wxyz" + plain, eexec_key), charstring_key, 4), plain);
}

TEST(Type1Program, StandardEncodingAndWidthsThroughSubroutinesAndSbw) {
    const std::string sbw = t1_number(0) + t1_number(0) + t1_number(480) + t1_number(0) + "\x0c\x07\x0e";
    const std::string program =
        type1_program({{"A", callsubr_charstring(1)}, {"B", sbw}, {"C", t1_number(0) + t1_number(1000) + t1_number(2) + "\x0c\x0c\x0d"}, {"D", t1_number(5) + "\x0e"}},
                      "StandardEncoding", Type1Form::Binary,
                      {t1_number(0) + t1_number(300) + "\x0d\x0b", callsubr_charstring(0) + "\x0b"});
    const auto parsed = parse_type1_program(program);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->encoding.standard_base);
    EXPECT_EQ(parsed->charstring_widths.at("A"), 300);  // hsbw two subroutine calls down
    EXPECT_EQ(parsed->charstring_widths.at("B"), 480);  // sbw
    EXPECT_EQ(parsed->charstring_widths.at("C"), 500);  // 1000 2 div
    EXPECT_FALSE(parsed->charstring_widths.contains("D"));  // endchar before any hsbw
}

TEST(Type1Program, ProgramsWithoutEexecOrCharStringsAreUnreadable) {
    EXPECT_FALSE(parse_type1_program("%!PS-AdobeFont-1.0: Test\n/FontName /Test def\n").has_value());
    EXPECT_FALSE(parse_type1_program("%!PS-AdobeFont-1.0: Test\ncurrentfile eexec\n" +
                                     type1_encrypt("abcd/Private 1 dict begin end", eexec_key))
                     .has_value());
    EXPECT_FALSE(font_embedding::type1_program_glyph_names("%!PS-AdobeFont-1.0 currentfile eexec 0000").has_value());
}

// Hostile programs: each ends in bounded time with what could be read.
TEST(Type1ProgramHostile, TruncatedEexecSectionKeepsTheGlyphsBeforeTheCut) {
    const std::string program = type1_program(ab_glyphs, "StandardEncoding");
    // The cipher is a byte-for-byte stream: cut inside B's charstring, after the four
    // leading random bytes and "/B 9 RD ".
    const std::size_t b = program.find("eexec\n") + 6 + 4 + type1_private(ab_glyphs, {}).find("/B ") + 10;
    for (std::size_t cut = program.find("eexec") + 6; cut < program.size(); cut += 7) {
        const auto parsed = parse_type1_program(program.substr(0, cut));
        if (!parsed) continue;
        for (const auto& name : parsed->char_names) EXPECT_TRUE(name == ".notdef" || name == "A" || name == "B") << name;
    }
    const auto cut = parse_type1_program(program.substr(0, b));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->char_names, (std::set<std::string, std::less<>>{".notdef", "A"}));
    // A hex section cut in the middle of a digit pair.
    const std::string hex = type1_program(ab_glyphs, "StandardEncoding", Type1Form::Hex);
    EXPECT_NO_THROW(parse_type1_program(hex.substr(0, hex.find("eexec") + 101)));
}

TEST(Type1ProgramHostile, AbsurdLengthsStopTheWalk) {
    std::string priv = "dup /Private 8 dict dup begin\n/Subrs 1000000000 array\ndup 0 999999999999 RD xx NP\n"
                       "2 index /CharStrings 1000000000 dict dup begin\n/A ";
    const std::string a = type1_encrypt(std::string(4, '\0') + hsbw_charstring(600), charstring_key);
    priv += std::to_string(a.size()) + " RD " + a + " ND\n/B 4294967296 RD xyz ND\n/C 5 RD ab";
    const std::string program = "%!PS-AdobeFont-1.0: T\ncurrentfile eexec\n" + type1_encrypt("abcd" + priv, eexec_key);
    const auto parsed = parse_type1_program(program);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->char_names, (std::set<std::string, std::less<>>{"A"}));
    EXPECT_EQ(parsed->charstring_widths.at("A"), 600);
    // A segmented file whose segment claims 4 GB holds what is there.
    const std::string pfb = std::string("\x80\x01", 2) + le32(0xFFFFFFFFu) + "%!PS";
    EXPECT_EQ(type1_pfb_payload(pfb), "%!PS");
}

TEST(Type1ProgramHostile, CharstringLoopsEndWithoutAWidth) {
    // Subr 0 calls itself; subr 1 and 2 call each other; C pushes numbers forever.
    std::string endless;
    for (int i = 0; i < 100000; ++i) endless += t1_number(1) + "\x05";  // rlineto clears the stack
    std::vector<Type1Glyph> glyphs = {
        {"A", callsubr_charstring(0)}, {"B", callsubr_charstring(1)}, {"C", endless + hsbw_charstring(10)}};
    // Thousands of glyphs sharing one long self-calling subroutine share one budget.
    for (int i = 0; i < 3000; ++i) glyphs.push_back({"g" + std::to_string(i), callsubr_charstring(3)});
    std::string long_loop;
    for (int i = 0; i < 2000; ++i) long_loop += t1_number(1) + "\x05";
    const std::string program = type1_program(
        glyphs, "StandardEncoding", Type1Form::Binary,
        {callsubr_charstring(0), callsubr_charstring(2), callsubr_charstring(1), long_loop + callsubr_charstring(3)});
    const auto parsed = parse_type1_program(program);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->char_names.size(), 3003u);
    EXPECT_TRUE(parsed->charstring_widths.empty());
}

TEST(Type1Charset, NamesSplitAtSlashes) {
    EXPECT_EQ(type1_charset_names("/A/B//space"), (std::set<std::string, std::less<>>{"A", "B", "space"}));
    EXPECT_EQ(type1_charset_names("/A /B\n/C"), (std::set<std::string, std::less<>>{"A", "B", "C"}));
    EXPECT_TRUE(type1_charset_names("").empty());
    // Names are PDF names: #xx escapes stand for their byte.
    EXPECT_EQ(type1_charset_names("/#41/a#2Fb/space"), (std::set<std::string, std::less<>>{"A", "a/b", "space"}));
}

// ---------------------------------------------------------------------------------
// Small readers

TEST(FontProgramReaders, Type3ProcedureWidth) {
    struct Case {
        std::string procedure;
        std::optional<double> width;
    };
    for (const Case& c : std::vector<Case>{{"600 0 d0 0 0 m 1 1 l f", 600},
                                          {"% d0 in a comment\n550.5 0 0 0 10 10 d1", 550.5},
                                          {"q 1 0 0 1 0 0 cm Q 700 0 d0", 700},
                                          {"(d0) 12 0 d0", 12},
                                          {"0 d0", std::nullopt},
                                          {"/Name 0 d0", std::nullopt},
                                          {"0 0 m", std::nullopt},
                                          {"", std::nullopt}}) {
        EXPECT_EQ(type3_charproc_width(c.procedure), c.width) << c.procedure;
    }
}

TEST(FontProgramReaders, CidSetBitsAreMostSignificantFirstAndCidZeroIsAlwaysPresent) {
    const std::string set("\x40", 1);
    EXPECT_TRUE(cid_set_contains(set, 0));
    EXPECT_TRUE(cid_set_contains(set, 1));
    EXPECT_FALSE(cid_set_contains(set, 2));
    EXPECT_FALSE(cid_set_contains(set, 8));
    EXPECT_TRUE(cid_set_contains(std::string("\x00\x01", 2), 15));
}

TEST(FontProgramReaders, CidToGidMapTablesAndIdentity) {
    const CidToGidMap identity{CidToGidMap::Identity{}};
    EXPECT_EQ(identity.glyph_for(77), 77);
    const CidToGidMap table{std::string("\x00\x00\x00\x05\x01", 5)};
    EXPECT_EQ(table.glyph_for(1), 5);
    EXPECT_EQ(table.glyph_for(2), std::nullopt);  // one byte left: too short
    EXPECT_EQ(CidToGidMap{CidToGidMap::Unavailable{}}.glyph_for(0), std::nullopt);
}

TEST(FontProgramReaders, SingleEncodedCharacter) {
    EXPECT_EQ(single_encoded_character("A"), U'A');
    EXPECT_EQ(single_encoded_character("Euro"), U'\u20AC');
    EXPECT_EQ(single_encoded_character("uni20AC"), U'\u20AC');
    EXPECT_EQ(single_encoded_character("u1F600"), U'\U0001F600');
    EXPECT_EQ(single_encoded_character("uniD800"), std::nullopt);
    EXPECT_EQ(single_encoded_character("no.such.glyph"), std::nullopt);
}

TEST(FontProgramReaders, TrueTypeWidthScalesByUnitsPerEm) {
    const auto font = RawTrueType::parse(truetype_font_metrics(cmap_table({{3, 1, format0_subtable()}}), 2048, 1126));
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->units_per_em, 2048);
    EXPECT_EQ(font->glyph_count, 3u);
    EXPECT_EQ(font->glyph_index(U'A'), 2);
    EXPECT_EQ(font->glyph_index(U'B'), std::nullopt);
    EXPECT_NEAR(*font->glyph_width(2), 549.805, 0.001);
    EXPECT_EQ(font->glyph_hor_advance(3), std::nullopt);
    EXPECT_FALSE(RawTrueType::parse("OTTO").has_value());
    EXPECT_FALSE(RawTrueType::parse(std::string("\x00\x01\x00\x00\x00\x09", 6) + std::string(10, '\0')).has_value());
}

// ---------------------------------------------------------------------------------
// The rendered-glyph passes through the font inspector



using List = std::vector<RuleFailure> FontEmbeddingSummary::*;

// The details (text after "font object 5 0 ") of every glyph-pass list, by list name.
std::map<std::string, std::vector<std::string>> glyph_findings(const FontEmbeddingSummary& s) {
    static const std::map<std::string, List> lists = {
        {"notdef", &FontEmbeddingSummary::notdef_glyphs},
        {"notdef_ua", &FontEmbeddingSummary::notdef_glyphs_pdfua1},
        {"missing_tt", &FontEmbeddingSummary::missing_truetype_glyphs},
        {"missing_t1", &FontEmbeddingSummary::missing_type1_glyphs},
        {"widths", &FontEmbeddingSummary::inconsistent_truetype_widths},
        {"charset", &FontEmbeddingSummary::invalid_type1_subset_charsets},
        {"charset_ua", &FontEmbeddingSummary::invalid_type1_charsets_pdfua1},
        {"cidset", &FontEmbeddingSummary::invalid_cid_subset_cidsets},
        {"cidset_ua", &FontEmbeddingSummary::invalid_cid_subset_cidsets_pdfua1},
    };
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [name, list] : lists) {
        for (const RuleFailure& f : s.*list) {
            EXPECT_EQ(f.object_id, (PdfObjectId{5, 0}));
            const std::string prefix = "font object 5 0 ";
            EXPECT_TRUE(f.description.starts_with(prefix)) << f.description;
            out[name].push_back(f.description.substr(prefix.size()));
        }
    }
    return out;
}

using Findings = std::map<std::string, std::vector<std::string>>;

struct GlyphCase {
    const char* name;
    std::string font;
    std::map<int, std::string> extra;
    std::string content;
    Findings expected;
};

class RenderedGlyphPasses : public testing::TestWithParam<GlyphCase> {};

TEST_P(RenderedGlyphPasses, ReportExactlyTheExpectedFindings) {
    const GlyphCase& c = GetParam();
    EXPECT_EQ(glyph_findings(inspect_fonts(test::one_font_pdf(c.font, c.extra, c.content))), c.expected);
}

std::string show(std::string_view text) { return "BT /F1 12 Tf (" + std::string(text) + ") Tj ET"; }

// --- TrueType
std::string truetype_case_font(const std::string& widths, const std::string& encoding = "/WinAnsiEncoding") {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 65 /LastChar 67 /Widths " + widths +
           " /FontDescriptor 6 0 R " + (encoding.empty() ? "" : "/Encoding " + encoding) + " >>";
}
std::map<int, std::string> truetype_extra(int flags, const std::string& program) {
    return {{6, "<< /Type /FontDescriptor /FontName /Test /Flags " + std::to_string(flags) + " /FontFile2 7 0 R >>"},
            {7, stream_body("", program)}};
}
const std::string tt_unicode = truetype_font_metrics(cmap_table({{3, 1, format0_subtable()}}), 1000, 600);
const std::string tt_2048 = truetype_font_metrics(cmap_table({{3, 1, format0_subtable()}}), 2048, 1126);
const std::string tt_symbol = truetype_font_metrics(cmap_table({{3, 0, format4_run(0xF041, {2})}}), 1000, 600);
// Only a (1,0) Macintosh Roman subtable: no Unicode lookup is possible.
const std::string tt_mac_roman = truetype_font_metrics(cmap_table({{1, 0, format0_subtable()}}), 1000, 600);

// --- Type 1
std::string type1_font(const std::string& base_font, const std::string& widths, const std::string& encoding) {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " /FirstChar 65 /LastChar 67 /Widths " + widths +
           " /FontDescriptor 6 0 R " + encoding + " >>";
}
std::map<int, std::string> type1_extra(const std::string& program, const std::string& charset = "") {
    return {{6, "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile 7 0 R " +
                    (charset.empty() ? "" : "/CharSet (" + charset + ")") + " >>"},
            {7, stream_body("", program)}};
}
const std::string t1_program = type1_program(ab_glyphs, type1_encoding_array({{65, "A"}, {66, "B"}}));
const std::string t1_pfb = type1_program(ab_glyphs, "StandardEncoding", Type1Form::Pfb);

// --- Type 3
std::string type3_font(const std::string& widths) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
           "/CharProcs << /A 6 0 R /B 7 0 R >> /Encoding << /Differences [65 /A /B /C] >> /FirstChar 65 /LastChar 67 "
           "/Widths " + widths + " /Resources << >> >>";
}
const std::map<int, std::string> type3_extra = {{6, stream_body("", "600 0 d0 0 0 m 1 1 l f")},
                                                {7, stream_body("", "q Q 550 0 0 0 500 500 d1")}};

// --- CFF (glyphs .notdef 500, space 250, A 600, veltraglyph 700)
std::string cff_font(const std::string& widths, const std::string& base_font = "Test") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " /FirstChar 65 /LastChar 67 /Widths " + widths +
           " /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>";
}
std::map<int, std::string> cff_extra_with(const std::string& charset) {
    return {{6, "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontFile3 7 0 R " +
                    (charset.empty() ? "" : "/CharSet (" + charset + ")") + " >>"},
            {7, stream_body("/Subtype /Type1C", str(cff_sample))}};
}
const std::map<int, std::string> cff_extra = cff_extra_with("");

// --- CIDFontType2 under Identity-H (glyphs 0..2)
std::string type0_font() {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding /Identity-H /DescendantFonts [8 0 R] >>";
}
std::map<int, std::string> cid_extra(const std::string& w, const std::string& cid_set) {
    std::map<int, std::string> extra = {
        {8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity /W " + w + " >>"},
        {6, std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontFile2 7 0 R ") +
                (cid_set.empty() ? "" : "/CIDSet 9 0 R ") + ">>"},
        {7, stream_body("", tt_unicode)}};
    if (!cid_set.empty()) extra.emplace(9, stream_body("", cid_set));
    return extra;
}
// A CIDFontType0 whose CFF program is the name-keyed sample, addressed by glyph id.
std::map<int, std::string> cff_cid_extra(const std::string& w) {
    return {{8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /W " + w + " >>"},
            {6, "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile3 7 0 R >>"},
            {7, stream_body("/Subtype /CIDFontType0C", str(cff_sample))}};
}
std::string show_hex(std::string_view hex) { return "BT /F1 12 Tf <" + std::string(hex) + "> Tj ET"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderedGlyphPasses,
    testing::Values(
        // TrueType: presence, tolerance of exactly one unit, unitsPerEm scaling.
        GlyphCase{"truetype_matching", truetype_case_font("[600 0 0]"), truetype_extra(32, tt_unicode), show("A"), {}},
        GlyphCase{"truetype_width_just_within", truetype_case_font("[601 0 0]"), truetype_extra(32, tt_unicode),
                  show("A"), {}},
        GlyphCase{"truetype_width_just_over", truetype_case_font("[601.01 0 0]"), truetype_extra(32, tt_unicode),
                  show("A"),
                  {{"widths",
                    {"has rendered byte 65 width 600.000 in its embedded TrueType program but 601.010 in /Widths"}}}},
        GlyphCase{"truetype_2048_units_550_passes", truetype_case_font("[550 0 0]"), truetype_extra(32, tt_2048),
                  show("A"), {}},
        GlyphCase{"truetype_2048_units_548_fails", truetype_case_font("[548 0 0]"), truetype_extra(32, tt_2048),
                  show("A"),
                  {{"widths",
                    {"has rendered byte 65 width 549.805 in its embedded TrueType program but 548.000 in /Widths"}}}},
        GlyphCase{"truetype_missing_glyph", truetype_case_font("[600 0 0]"), truetype_extra(32, tt_unicode),
                  show("AC"), {{"missing_tt", {"has no embedded TrueType glyph for rendered byte 67"}}}},
        // ISO 32000-1, 9.6.6.4: a non-symbolic font with only a (1,0) subtable finds its
        // glyphs through the glyph name's Mac OS Roman code.
        GlyphCase{"truetype_mac_roman_subtable", truetype_case_font("[600 0 0]", "/MacRomanEncoding"),
                  truetype_extra(32, tt_mac_roman), show("A"), {}},
        GlyphCase{"truetype_mac_roman_subtable_missing", truetype_case_font("[600 0 0]", "/MacRomanEncoding"),
                  truetype_extra(32, tt_mac_roman), show("AB"),
                  {{"missing_tt", {"has no embedded TrueType glyph for rendered byte 66"}}}},
        GlyphCase{"truetype_symbolic_f000_range", truetype_case_font("[600 0 0]", ""), truetype_extra(4, tt_symbol),
                  show("AB"), {{"missing_tt", {"has no embedded TrueType glyph for rendered byte 66"}}}},
        // Type 1: the program's own encoding, widths, missing glyphs and .notdef.
        GlyphCase{"type1_matching", type1_font("Test", "[600 550 0]", ""), type1_extra(t1_program), show("AB"), {}},
        GlyphCase{"type1_width_off", type1_font("Test", "[600 552 0]", ""), type1_extra(t1_program), show("AB"),
                  {{"widths", {"has rendered byte 66 width 550.000 in its embedded Type1 program but 552.000 in /Widths"}}}},
        GlyphCase{"type1_missing_glyph", type1_font("Test", "[600 550 0]", "/Encoding /WinAnsiEncoding"),
                  type1_extra(t1_pfb), show("AC"), {{"missing_t1", {"has no embedded Type1 glyph for rendered byte 67"}}}},
        GlyphCase{"type1_notdef_shown",
                  type1_font("Test", "[600 550 0]", "/Encoding << /Differences [66 /.notdef] >>"), type1_extra(t1_program),
                  show("AB"),
                  {{"notdef", {"references the .notdef glyph for a rendered byte"}},
                   {"notdef_ua", {"references the .notdef glyph from a PDF/UA-1 text showing operator"}}}},
        // Type 1 subsets: /CharSet against the rendered glyphs (PDF/A) and against the
        // whole program, both ways (PDF/UA-1).
        GlyphCase{"type1_charset_incomplete", type1_font("ABCDEF+Test", "[600 550 0]", ""),
                  type1_extra(t1_program, "/A"), show("AB"),
                  {{"charset", {"has a rendered Type1 glyph absent from its descriptor /CharSet"}},
                   {"charset_ua", {"has a descriptor /CharSet that omits a glyph from its embedded Type1 program"}}}},
        GlyphCase{"type1_charset_complete", type1_font("ABCDEF+Test", "[600 550 0]", ""),
                  type1_extra(t1_program, "/A/B"), show("AB"), {}},
        GlyphCase{"type1_charset_escaped_names", type1_font("ABCDEF+Test", "[600 550 0]", ""),
                  type1_extra(t1_program, "/#41/B"), show("AB"), {}},
        GlyphCase{"type1_charset_omits_unrendered_glyph", type1_font("ABCDEF+Test", "[600 550 0]", ""),
                  type1_extra(t1_program, "/A"), show("A"),
                  {{"charset_ua", {"has a descriptor /CharSet that omits a glyph from its embedded Type1 program"}}}},
        GlyphCase{"type1_charset_names_absent_glyph", type1_font("ABCDEF+Test", "[600 550 0]", ""),
                  type1_extra(t1_program, "/A/B/C"), show("AB"),
                  {{"charset_ua",
                    {"has a descriptor /CharSet that names a glyph missing from its embedded Type1 program"}}}},
        // Type 3: /CharProcs presence and d0/d1 widths.
        GlyphCase{"type3_matching", type3_font("[600 550 0]"), type3_extra, show("AB"), {}},
        GlyphCase{"type3_missing_charproc_and_width", type3_font("[600 500 0]"), type3_extra, show("ABC"),
                  {{"missing_t1", {"has no Type3 /CharProcs entry for rendered byte 67"}},
                   {"widths", {"has rendered Type3 byte 66 width 550.000 in its /CharProc but 500.000 in /Widths"}}}},
        // CFF (Type1C).
        GlyphCase{"cff_matching", cff_font("[600 0 0]"), cff_extra, show("A"), {}},
        GlyphCase{"cff_subset_charset_complete", cff_font("[600 0 0]", "ABCDEF+Test"),
                  cff_extra_with("/space/A/veltraglyph"), show("A"), {}},
        GlyphCase{"cff_subset_charset_names_absent_glyph", cff_font("[600 0 0]", "ABCDEF+Test"),
                  cff_extra_with("/space/A/B/veltraglyph"), show("A"),
                  {{"charset_ua",
                    {"has a descriptor /CharSet that names a glyph missing from its embedded Type1 program"}}}},
        GlyphCase{"cff_missing_and_width", cff_font("[650 0 0]"), cff_extra, show("AB"),
                  {{"missing_t1", {"has no embedded Type1C glyph for rendered byte 66"}},
                   {"widths", {"has rendered byte 65 width 600.000 in its embedded Type1C program but 650.000 in /Widths"}}}},
        // CIDFontType2: glyph presence, CID 0, /W widths and /CIDSet.
        GlyphCase{"cid_matching_complete_set", type0_font(), cid_extra("[1 [250 600]]", "\x60"), show_hex("00010002"), {}},
        GlyphCase{"cid_missing_notdef_and_width", type0_font(), cid_extra("[1 2 250]", ""), show_hex("000000020007"),
                  {{"missing_tt", {"has no embedded CIDFontType2 glyph for rendered CID 7"}},
                   {"notdef", {"references the .notdef glyph for a rendered CID"}},
                   {"notdef_ua", {"references the .notdef glyph from a PDF/UA-1 text showing operator"}},
                   {"widths", {"has rendered CID 2 width 600.000 in its embedded CIDFontType2 program but 250.000 in /DW"}}}},
        GlyphCase{"cid_set_incomplete", type0_font(), cid_extra("[1 [250 600]]", "\x40"), show_hex("0002"),
                  {{"cidset", {"has a rendered CID absent from its descriptor /CIDSet"}},
                   {"cidset_ua", {"does not identify every CID present in its embedded font program"}}}},
        GlyphCase{"cff_cid_matching", type0_font(), cff_cid_extra("[2 [600 700]]"), show_hex("00020003"), {}},
        GlyphCase{"cff_cid_missing_and_width", type0_font(), cff_cid_extra("[2 3 650]"), show_hex("00020009"),
                  {{"missing_tt", {"has no embedded CIDFontType0C glyph for rendered CID 9"}},
                   {"widths",
                    {"has rendered CID 2 width 600.000 in its embedded CIDFontType0C program but 650.000 in /W or /DW"}}}},
        GlyphCase{"cid_set_renders_only_listed", type0_font(), cid_extra("[1 [250 600]]", "\x40"), show_hex("0001"),
                  {{"cidset_ua", {"does not identify every CID present in its embedded font program"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two font dictionaries (5 and 8) share the CFF program object 7; pages show A and C
// through both, B only through the second.
TEST(RenderedGlyphCache, EachShownGlyphOfASharedProgramIsEvaluatedOncePerRun) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R /F2 8 0 R >> "
               ">> /Contents 4 0 R >>");
    pdf.add(4, stream_body("", "BT /F1 12 Tf (AAC) Tj /F2 12 Tf (CAAB) Tj /F1 12 Tf (A) Tj ET"));
    pdf.add(5, cff_font("[650 0 0]"));
    pdf.add(8, cff_font("[600 0 0]"));
    for (const auto& [number, body] : cff_extra) pdf.add(number, body);
    const std::string file = pdf.with_xref_table("/Root 1 0 R");

    test::RecordedFonts fonts(file);
    font_embedding::Scanner& scanner = fonts.scanner;
    font_embedding::run_glyph_and_unicode_passes(scanner);

    // A is glyph 2 of the sample; B and C are not in it, so only A's width is evaluated,
    // once, for both fonts.
    ASSERT_EQ(scanner.cff_glyph_widths.size(), 1u);
    const auto& [key, width] = *scanner.cff_glyph_widths.begin();
    EXPECT_EQ(key, (std::pair<PdfObjectId, std::uint16_t>{{7, 0}, 2}));
    EXPECT_EQ(width, 600.0);
    // The cached width still judges each font's own /Widths.
    std::vector<std::string> widths;
    for (const RuleFailure& f : scanner.found.inconsistent_truetype_widths) widths.push_back(f.description);
    EXPECT_EQ(widths, (std::vector<std::string>{
                          "font object 5 0 has rendered byte 65 width 600.000 in its embedded Type1C program but "
                          "650.000 in /Widths"}));
    EXPECT_EQ(scanner.found.missing_type1_glyphs.size(), 3u);  // C for both fonts, B for font 8
}

TEST(RenderedGlyphPassesHostile, LoopingCharstringsInAnEmbeddedProgramEndWithoutWidthFindings) {
    const std::string program = type1_program({{"A", callsubr_charstring(0)}, {"B", callsubr_charstring(1)}},
                                              "StandardEncoding", Type1Form::Hex,
                                              {callsubr_charstring(0), callsubr_charstring(1) + callsubr_charstring(0)});
    const Findings found = glyph_findings(
        inspect_fonts(test::one_font_pdf(type1_font("Test", "[1 2 3]", ""), type1_extra(program), show("ABC"))));
    EXPECT_EQ(found, (Findings{{"missing_t1", {"has no embedded Type1 glyph for rendered byte 67"}}}));
}

}  // namespace
}  // namespace veltra
