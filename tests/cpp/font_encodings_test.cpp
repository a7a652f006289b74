// SPDX-License-Identifier: Apache-2.0
// The predefined simple-font encodings (ISO 32000-1, Annex D) and the Adobe Glyph List.
#include <gtest/gtest.h>

#include <string>

#include "content/font_encodings.hpp"

namespace veltra {
namespace {

struct GlyphAt {
    PredefinedEncoding encoding;
    std::uint8_t code;
    std::string_view name;  // empty: unassigned
};

class PredefinedEncodingGlyphs : public ::testing::TestWithParam<GlyphAt> {};

TEST_P(PredefinedEncodingGlyphs, NameAtCodeMatchesAnnexD) {
    const auto& c = GetParam();
    EXPECT_EQ(predefined_encoding_glyph_name(c.encoding, c.code), c.name);
}

using E = PredefinedEncoding;
INSTANTIATE_TEST_SUITE_P(
    AnnexD, PredefinedEncodingGlyphs,
    ::testing::Values(
        // Standard: the typographic quotes sit at the ASCII quote codes.
        GlyphAt{E::Standard, 0x27, "quoteright"}, GlyphAt{E::Standard, 0x60, "quoteleft"},
        GlyphAt{E::Standard, 0xA4, "fraction"}, GlyphAt{E::Standard, 0xE1, "AE"}, GlyphAt{E::Standard, 0x80, ""},
        GlyphAt{E::Standard, 0x00, ""},
        // WinAnsi: the cp1252 additions, the second space and hyphen, undefined cp1252 codes.
        GlyphAt{E::WinAnsi, 0x80, "Euro"}, GlyphAt{E::WinAnsi, 0x92, "quoteright"},
        GlyphAt{E::WinAnsi, 0x27, "quotesingle"}, GlyphAt{E::WinAnsi, 0x60, "grave"},
        GlyphAt{E::WinAnsi, 0xA0, "space"}, GlyphAt{E::WinAnsi, 0xAD, "hyphen"}, GlyphAt{E::WinAnsi, 0x81, ""},
        GlyphAt{E::WinAnsi, 0x8E, "Zcaron"}, GlyphAt{E::WinAnsi, 0xB2, "twosuperior"},
        GlyphAt{E::WinAnsi, 0xFF, "ydieresis"},
        // MacRoman: currency (not Euro) at 0xDB, space again at 0xCA, no Mac OS math glyphs.
        GlyphAt{E::MacRoman, 0xDB, "currency"}, GlyphAt{E::MacRoman, 0xCA, "space"},
        GlyphAt{E::MacRoman, 0x80, "Adieresis"}, GlyphAt{E::MacRoman, 0xDE, "fi"},
        GlyphAt{E::MacRoman, 0xAD, ""}, GlyphAt{E::MacRoman, 0xF0, ""}, GlyphAt{E::MacRoman, 0x00, ""},
        // MacExpert, Symbol, ZapfDingbats.
        GlyphAt{E::MacExpert, 0x56, "ff"}, GlyphAt{E::MacExpert, 0x57, "fi"}, GlyphAt{E::MacExpert, 0x30, "zerooldstyle"},
        GlyphAt{E::MacExpert, 0x21, "exclamsmall"}, GlyphAt{E::Symbol, 0x41, "Alpha"},
        GlyphAt{E::Symbol, 0x61, "alpha"}, GlyphAt{E::Symbol, 0x22, "universal"},
        GlyphAt{E::Symbol, 0xB7, "bullet"}, GlyphAt{E::ZapfDingbats, 0x21, "a1"},
        GlyphAt{E::ZapfDingbats, 0x6C, "a71"}, GlyphAt{E::ZapfDingbats, 0x20, "space"}));

TEST(PredefinedEncoding, PdfNamesSelectOnlyTheThreeBaseEncodings) {
    EXPECT_EQ(predefined_encoding_from_pdf_name("WinAnsiEncoding"), E::WinAnsi);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacRomanEncoding"), E::MacRoman);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"), E::MacExpert);
    EXPECT_EQ(predefined_encoding_from_pdf_name("StandardEncoding"), std::nullopt);
    EXPECT_EQ(predefined_encoding_from_pdf_name("SymbolEncoding"), std::nullopt);
    EXPECT_EQ(predefined_encoding_from_pdf_name("winansiencoding"), std::nullopt);
}

TEST(PredefinedEncoding, CodeOfNameIsTheLowest) {
    EXPECT_EQ(predefined_encoding_code(E::WinAnsi, "space"), 0x20);  // also at 0xA0
    EXPECT_EQ(predefined_encoding_code(E::WinAnsi, "hyphen"), 0x2D);  // also at 0xAD
    EXPECT_EQ(predefined_encoding_code(E::MacRoman, "space"), 0x20);  // also at 0xCA
    EXPECT_EQ(predefined_encoding_code(E::Standard, "quoteright"), 0x27);
    EXPECT_EQ(predefined_encoding_code(E::WinAnsi, "Euro"), 0x80);
    EXPECT_EQ(predefined_encoding_code(E::MacRoman, "notequal"), std::nullopt);
    EXPECT_EQ(predefined_encoding_code(E::Standard, "Euro"), std::nullopt);
    EXPECT_EQ(predefined_encoding_code(E::Standard, ""), std::nullopt);
    EXPECT_EQ(predefined_encoding_code(E::Symbol, ".notdef"), std::nullopt);
}

// Name and code look-ups agree over every assigned code of every table.
TEST(PredefinedEncoding, CodeAndNameLookupsAreInverse) {
    for (const auto encoding : {E::Standard, E::MacRoman, E::MacExpert, E::WinAnsi, E::Symbol, E::ZapfDingbats}) {
        int assigned = 0;
        for (int code = 0; code < 256; ++code) {
            const auto name = predefined_encoding_glyph_name(encoding, static_cast<std::uint8_t>(code));
            if (name.empty()) continue;
            ++assigned;
            const auto back = predefined_encoding_code(encoding, name);
            ASSERT_TRUE(back.has_value()) << name;
            EXPECT_LE(*back, code) << name;
            EXPECT_EQ(predefined_encoding_glyph_name(encoding, *back), name);
        }
        EXPECT_GE(assigned, 149) << static_cast<int>(encoding);  // StandardEncoding has 149
    }
}

// Every glyph name of the Latin, expert and Symbol tables is an AGL name (ZapfDingbats
// uses its own a1..a191 names, which the AGL does not list).
TEST(AdobeGlyphList, CoversEveryNameOfTheTextEncodings) {
    for (const auto encoding : {E::Standard, E::MacRoman, E::MacExpert, E::WinAnsi, E::Symbol}) {
        for (int code = 0; code < 256; ++code) {
            const auto name = predefined_encoding_glyph_name(encoding, static_cast<std::uint8_t>(code));
            if (!name.empty()) {
                EXPECT_TRUE(adobe_glyph_list_unicode(name).has_value()) << name;
            }
        }
    }
    EXPECT_FALSE(adobe_glyph_list_unicode("a71").has_value());
}

struct AglCase {
    std::string_view name;
    std::optional<std::string_view> utf8;
};

class AdobeGlyphListLookup : public ::testing::TestWithParam<AglCase> {};

TEST_P(AdobeGlyphListLookup, GivesTheListedText) { EXPECT_EQ(adobe_glyph_list_unicode(GetParam().name), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Names, AdobeGlyphListLookup,
    ::testing::Values(AglCase{"A", "A"}, AglCase{"space", " "}, AglCase{"Euro", "\xE2\x82\xAC"},
                      AglCase{"fi", "\xEF\xAC\x81"},
                      // Listed twice in the AGL; the AGL for New Fonts settles them.
                      AglCase{"Delta", "\xE2\x88\x86"}, AglCase{"Omega", "\xE2\x84\xA6"}, AglCase{"mu", "\xC2\xB5"},
                      // Only in the full AGL, and a sequence of two code points.
                      AglCase{"dalethatafpatah", "\xD7\x93\xD6\xB2"},
                      // uniXXXX and uXXXX names are rules, not list entries; case matters.
                      AglCase{"uni0041", std::nullopt}, AglCase{"u0041", std::nullopt}, AglCase{"a", "a"},
                      AglCase{"EURO", std::nullopt}, AglCase{"", std::nullopt}, AglCase{".notdef", std::nullopt}));

}  // namespace
}  // namespace veltra
