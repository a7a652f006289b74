// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_embedding_unicode.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "core/error.hpp"
#include "model/model.hpp"
#include "font_inspection.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using font_embedding::UnicodeCmap;
using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// ---------------------------------------------------------------------------------
// Parsing ToUnicode program text

std::string cmap_text(std::string_view sections) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n" +
           std::string(sections) + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::string utf16(std::initializer_list<std::uint16_t> units) {
    std::string out;
    for (const std::uint16_t u : units) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

UnicodeCmap parsed(std::string_view sections, const SafetyLimits& limits = SafetyLimits{}) {
    auto map = UnicodeCmap::parse(cmap_text(sections), limits);
    EXPECT_TRUE(map.has_value()) << sections;
    return map ? std::move(*map) : *UnicodeCmap::parse("", limits);
}

TEST(FontUnicodeCmap, CharsAndRangesMapCodesAndLaterEntriesWin) {
    const UnicodeCmap map = parsed(
        "2 beginbfchar <41> <0041> <42> <00660069> endbfchar\n"
        "1 beginbfrange <60> <62> <00FF> endbfrange\n"
        "1 beginbfrange <01> <03> [<0031> <D83DDE00>] endbfrange\n"
        "% a comment with beginbfchar in it\n"
        "1 beginbfchar <61> <0062> endbfchar");
    EXPECT_EQ(map.destination("\x41"), utf16({0x0041}));
    EXPECT_EQ(map.destination("\x42"), utf16({0x0066, 0x0069}));
    EXPECT_EQ(map.destination("\x60"), utf16({0x00FF}));
    EXPECT_EQ(map.destination("\x61"), utf16({0x0062}));  // the later bfchar wins
    EXPECT_EQ(map.destination("\x62"), utf16({0x0101}));  // last byte incremented with carry
    EXPECT_EQ(map.destination("\x01"), utf16({0x0031}));
    EXPECT_EQ(map.destination("\x02"), utf16({0xD83D, 0xDE00}));
    EXPECT_FALSE(map.destination("\x03").has_value());  // beyond the array
    EXPECT_FALSE(map.destination("\x43").has_value());
    EXPECT_FALSE(map.destination(std::string_view("\x00\x41", 2)).has_value());  // other code length
    EXPECT_EQ(map.mapping_count(), 2u + 3u + 3u + 1u);
    EXPECT_TRUE(map.maps_usable("\x02"));
    EXPECT_FALSE(map.maps_usable("\x03"));
    EXPECT_FALSE(map.has_reserved_values());
}

TEST(FontUnicodeCmap, TokensNeedNoWhitespaceAroundHexStringsAndArrays) {
    const UnicodeCmap map = parsed("1 beginbfchar\n<41><0041>\nendbfchar 1 beginbfrange <01><02>[<0061><0062>]endbfrange");
    EXPECT_EQ(map.destination("\x41"), utf16({0x0041}));
    EXPECT_EQ(map.destination("\x02"), utf16({0x0062}));
}

TEST(FontUnicodeCmap, OverlappingRangesSplitAndKeepTheirOffsets) {
    const UnicodeCmap map = parsed(
        "1 beginbfrange <0000> <00FF> <0100> endbfrange\n"
        "1 beginbfrange <0010> <001F> <0041> endbfrange");
    EXPECT_EQ(map.destination(std::string_view("\x00\x0F", 2)), utf16({0x010F}));
    EXPECT_EQ(map.destination(std::string_view("\x00\x12", 2)), utf16({0x0043}));
    EXPECT_EQ(map.destination(std::string_view("\x00\x20", 2)), utf16({0x0120}));
    EXPECT_EQ(map.stored_intervals(), 3u);
}

struct MalformedCase {
    const char* name;
    const char* sections;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class FontUnicodeMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(FontUnicodeMalformed, WholeMapIsMalformed) {
    EXPECT_FALSE(UnicodeCmap::parse(cmap_text(GetParam().sections), SafetyLimits{}).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontUnicodeMalformed,
    testing::Values(MalformedCase{"NoEndKeyword", "1 beginbfchar <41> <0041>"},
                    MalformedCase{"OddEntry", "1 beginbfchar <41> endbfchar"},
                    MalformedCase{"NotHex", "1 beginbfchar <4G> <0041> endbfchar"},
                    MalformedCase{"NameDestination", "1 beginbfchar <41> /A endbfchar"},
                    MalformedCase{"UnclosedArray", "1 beginbfrange <01> <02> [<0041> endbfrange"},
                    MalformedCase{"RangeMissingDestination", "1 beginbfrange <01> <02> endbfrange"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontUnicodeCmap, InvalidRangesAreSkippedNotMalformed) {
    const UnicodeCmap map = parsed("2 beginbfrange <05> <01> <0041> <01> <0002> <0041> endbfrange");
    EXPECT_EQ(map.mapping_count(), 0u);
    EXPECT_FALSE(map.destination("\x01").has_value());
}

struct ReservedCase {
    const char* name;
    const char* sections;
    bool reserved;
};

void PrintTo(const ReservedCase& c, std::ostream* os) { *os << c.name; }

class FontUnicodeReserved : public testing::TestWithParam<ReservedCase> {};

TEST_P(FontUnicodeReserved, DetectsReservedUnitsWithoutExpanding) {
    EXPECT_EQ(parsed(GetParam().sections).has_reserved_values(), GetParam().reserved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontUnicodeReserved,
    testing::Values(ReservedCase{"PlainChar", "1 beginbfchar <41> <0041> endbfchar", false},
                    ReservedCase{"CharFeff", "1 beginbfchar <41> <FEFF> endbfchar", true},
                    ReservedCase{"CharNulInSecondUnit", "1 beginbfchar <41> <00410000> endbfchar", true},
                    ReservedCase{"CharFffe", "1 beginbfchar <41> <FFFE> endbfchar", true},
                    ReservedCase{"RangeReachingFeff", "1 beginbfrange <00> <0F> <FEF0> endbfrange", true},
                    ReservedCase{"RangeStoppingBeforeFeff", "1 beginbfrange <00> <0E> <FEF0> endbfrange", false},
                    ReservedCase{"RangeWrappingToZero", "1 beginbfrange <00> <01> <FFFF> endbfrange", true},
                    ReservedCase{"RangeCarryIntoHighUnit", "1 beginbfrange <0000> <0001> <FEFEFFFF> endbfrange", true},
                    ReservedCase{"RangeNoCarry", "1 beginbfrange <0000> <0001> <FEFEFFF0> endbfrange", false},
                    ReservedCase{"ArrayElement", "1 beginbfrange <00> <01> [<0041> <FEFF>] endbfrange", true},
                    ReservedCase{"UnusedArrayElement", "1 beginbfrange <00> <00> [<0041> <FEFF>] endbfrange", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontUnicodeCmap, ValidUnicodeBytes) {
    EXPECT_TRUE(font_embedding::valid_unicode_bytes(utf16({0x0041})));
    EXPECT_TRUE(font_embedding::valid_unicode_bytes(utf16({0xD83D, 0xDE00, 0x0041})));
    EXPECT_FALSE(font_embedding::valid_unicode_bytes(""));
    EXPECT_FALSE(font_embedding::valid_unicode_bytes("\x41"));
    EXPECT_FALSE(font_embedding::valid_unicode_bytes(utf16({0xD83D})));
    EXPECT_FALSE(font_embedding::valid_unicode_bytes(utf16({0xDE00, 0xD83D})));
    EXPECT_FALSE(font_embedding::valid_unicode_bytes(utf16({0xD83D, 0x0041})));
}

TEST(FontUnicodeCmap, PrivateUseAreas) {
    const UnicodeCmap map = parsed(
        "5 beginbfchar <01> <E000> <02> <F8FF> <03> <DB80DC00> <04> <0041F900> <05> <DBFFDFFD> endbfchar");
    EXPECT_TRUE(map.maps_pua("\x01"));
    EXPECT_TRUE(map.maps_pua("\x02"));
    EXPECT_TRUE(map.maps_pua("\x03"));   // U+F0000
    EXPECT_FALSE(map.maps_pua("\x04"));  // U+F900 is past the BMP area
    EXPECT_TRUE(map.maps_pua("\x05"));   // U+10FFFD
    EXPECT_FALSE(map.maps_pua("\x06"));
}

TEST(FontUnicodeCmap, CharCodeLookupsAgreeWithByteLookups) {
    const UnicodeCmap map = parsed(
        "1 beginbfrange <0000> <00FF> <E0F0> endbfrange\n"
        "2 beginbfchar <41> <0041> <42> <DC00> endbfchar\n"
        "1 beginbfrange <43> <45> [<E000> <0043>] endbfrange");
    for (std::uint32_t value = 0; value < 0x200; ++value) {
        for (const std::uint8_t length : {1, 2}) {
            std::string bytes;
            if (length == 2) bytes.push_back(static_cast<char>(value >> 8));
            bytes.push_back(static_cast<char>(value & 0xFF));
            if (length == 1 && value > 0xFF) continue;
            const font_embedding::CharCode code{value, length};
            EXPECT_EQ(font_embedding::CharCode::of(bytes), code);
            EXPECT_EQ(map.maps_usable(code), map.maps_usable(bytes)) << value << " " << int(length);
            EXPECT_EQ(map.maps_pua(code), map.maps_pua(bytes)) << value << " " << int(length);
        }
    }
    // <00F0> is E0F0 + F0 = E1E0 (PUA); <0041> is 0x0041 + 0x41 = E131 through the range.
    EXPECT_TRUE(map.maps_pua(font_embedding::CharCode{0xF0, 2}));
    EXPECT_TRUE(map.maps_usable(font_embedding::CharCode{0x41, 1}));
    EXPECT_FALSE(map.maps_usable(font_embedding::CharCode{0x42, 1}));  // a lone low surrogate
    EXPECT_TRUE(map.maps_pua(font_embedding::CharCode{0x43, 1}));
    EXPECT_FALSE(map.maps_pua(font_embedding::CharCode{0x44, 1}));
    EXPECT_FALSE(map.maps_usable(font_embedding::CharCode{0x45, 1}));  // beyond the array
    EXPECT_FALSE(map.maps_usable(font_embedding::CharCode{}));         // no code of length 0
    EXPECT_FALSE(font_embedding::CharCode::of("").has_value());
    EXPECT_FALSE(font_embedding::CharCode::of("12345").has_value());
}

TEST(FontUnicodeCmap, LongRangeDestinationsIncrementLikeShortOnes) {
    // A 40-unit destination (80 bytes) is longer than the lookup's local buffer.
    std::string hex;
    for (int i = 0; i < 39; ++i) hex += "0061";
    const UnicodeCmap map = parsed("1 beginbfrange <01> <03> <" + hex + "00FF> endbfrange");
    std::string expected;
    for (int i = 0; i < 39; ++i) expected += utf16({0x0061});
    EXPECT_EQ(map.destination("\x01"), expected + utf16({0x00FF}));
    EXPECT_EQ(map.destination("\x03"), expected + utf16({0x0101}));
    EXPECT_TRUE(map.maps_usable("\x03"));
}

// may_map_pua may only answer false for maps where no code reaches a PUA code point.
TEST(FontUnicodeCmap, MayMapPuaIsFalseOnlyWithoutPuaText) {
    struct Case {
        const char* sections;
        bool may;
    };
    const Case cases[] = {
        {"2 beginbfchar <01> <0041> <02> <D83DDE00> endbfchar", false},
        {"1 beginbfchar <01> <0041E000> endbfchar", true},
        {"1 beginbfchar <01> <DB80DC00> endbfchar", true},                 // U+F0000
        {"1 beginbfrange <00> <FF> <0041> endbfrange", false},             // up to U+0140
        {"1 beginbfrange <00> <FF> <DF80> endbfrange", true},              // crosses into U+E000
        {"1 beginbfrange <00> <FF> <F900> endbfrange", false},             // past the BMP area
        {"1 beginbfrange <00> <FF> <E000F900> endbfrange", true},          // a fixed PUA unit before the last
        {"1 beginbfrange <00> <FF> <0041FFF0> endbfrange", true},          // carry: answered "may"
        {"1 beginbfrange <00> <02> [<0041> <0042> <E000>] endbfrange", true},
        {"1 beginbfrange <00> <01> [<0041> <0042> <E000>] endbfrange", false},  // E000 beyond the range
    };
    for (const Case& c : cases) {
        const UnicodeCmap map = parsed(c.sections);
        EXPECT_EQ(map.may_map_pua(), c.may) << c.sections;
        bool any = false;
        for (int code = 0; code < 256; ++code) {
            any = any || map.maps_pua(font_embedding::CharCode{static_cast<std::uint32_t>(code), 1});
        }
        // A map that does map a code into the Private Use Area must say it may.
        if (any) {
            EXPECT_TRUE(map.may_map_pua()) << c.sections;
        }
    }
}

TEST(FontUnicodeCmap, MappingLimitJustUnderAndOver) {
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 65537;  // 65,536 for the range and one for the char
    const std::string sections = "1 beginbfrange <0000> <FFFF> <0041> endbfrange 1 beginbfchar <41> <0041> endbfchar";
    EXPECT_EQ(parsed(sections, limits).mapping_count(), 65537u);
    limits.max_unicode_cmap_mappings = 65536;
    try {
        (void)UnicodeCmap::parse(cmap_text(sections), limits);
        FAIL() << "no error";
    } catch (const PdfError& error) {
        const auto* detail = error.get_if<pdf_error::UnicodeCmapMappingLimit>();
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->actual, 65537u);
        EXPECT_EQ(detail->limit, 65536u);
        EXPECT_STREQ(error.what(), "ToUnicode CMap expands to 65537 mappings, exceeding the configured 65536-mapping limit");
    }
}

TEST(FontUnicodeCmap, ABillionMappingsFailAtOnceWithoutExpansion) {
    // The range covers 10^9 codes; it is counted, never stored per code.
    const std::string sections = "1 beginbfrange <00000000> <3B9AC9FF> <0041> endbfrange";
    try {
        (void)UnicodeCmap::parse(cmap_text(sections), SafetyLimits{});
        FAIL() << "no error";
    } catch (const PdfError& error) {
        const auto* detail = error.get_if<pdf_error::UnicodeCmapMappingLimit>();
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->actual, 1000000000u);
        EXPECT_EQ(detail->limit, SafetyLimits::default_max_unicode_cmap_mappings);
    }
    // Unlimited, the same map is one stored interval that still answers lookups.
    const auto map = UnicodeCmap::parse(cmap_text(sections), SafetyLimits::unlimited());
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->mapping_count(), 1000000000u);
    EXPECT_EQ(map->stored_intervals(), 1u);
    EXPECT_EQ(map->destination(std::string_view("\x00\x00\x01\x00", 4)), utf16({0x0141}));
}

// ---------------------------------------------------------------------------------
// The passes over a document

// Runs the font inspector's recording and the three Unicode passes on a file.
FontEmbeddingSummary unicode_passes(const std::string& file, const SafetyLimits& limits = SafetyLimits{},
                                    std::size_t* cached_maps = nullptr, std::size_t* stored_intervals = nullptr) {
    test::RecordedFonts fonts(file, limits);
    font_embedding::Scanner& scanner = fonts.scanner;
    font_embedding::inspect_rendered_unicode_mappings(scanner);
    font_embedding::inspect_unicode_values(scanner);
    font_embedding::inspect_unicode_pua_actual_text(scanner);
    if (cached_maps) *cached_maps = scanner.unicode_cmaps.size();
    if (stored_intervals) {
        *stored_intervals = 0;
        for (const auto& [id, map] : scanner.unicode_cmaps) *stored_intervals += map ? map->stored_intervals() : 0;
    }
    return std::move(scanner.found);
}


std::vector<std::string> details(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const RuleFailure& f : failures) {
        const std::string prefix = "font object 5 0 ";
        EXPECT_TRUE(f.description.starts_with(prefix)) << f.description;
        out.push_back(f.description.substr(std::min(prefix.size(), f.description.size())));
    }
    return out;
}

constexpr const char* no_map = "does not define a ToUnicode CMap for rendered text";
constexpr const char* missing_codes = "has rendered character codes missing from or invalid in its ToUnicode CMap";
constexpr const char* reserved = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

const std::string type1_program =
    "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /alpha put\ndup 66 /Euro put\nreadonly def\ncurrentfile eexec\n";

struct MappingCase {
    const char* name;
    std::string font;
    std::map<int, std::string> extra;
    const char* content;
    std::vector<std::string> mappings;  // details of invalid_unicode_mappings
    bool type3_exemption = false;
    std::vector<std::string> values = {};  // details of invalid_unicode_values
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

std::string to_unicode(std::string_view sections) { return stream_body("", cmap_text(sections)); }

std::string type0_font(std::string_view extra = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] " +
           std::string(extra) + " >>";
}
std::string cid_font(std::string_view ordering) {
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           std::string(ordering) + ") /Supplement 0 >> >>";
}

const char* show_a = "BT /F1 12 Tf (A) Tj ET";

// A Type 3 font with the /Encoding dictionary `encoding` (or the raw `encoding_entry`).
std::string type3_font(std::string_view encoding, std::string_view encoding_entry = "") {
    const std::string entry = encoding_entry.empty() ? "/Encoding << " + std::string(encoding) + " >>"
                                                     : std::string(encoding_entry);
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> " + entry +
           " /FirstChar 65 /LastChar 66 /Widths [1 1] >>";
}

std::vector<MappingCase> mapping_cases() {
    const std::string type1 = "<< /Type /Font /Subtype /Type1 /BaseFont /Test ";
    const std::string truetype = "<< /Type /Font /Subtype /TrueType /BaseFont /Test ";
    return {
        {"Type1WithoutEncoding", type1 + ">>", {}, show_a, {no_map}},
        {"Type1StandardEncodingIsNotExempt", type1 + "/Encoding /StandardEncoding >>", {}, show_a, {no_map}},
        {"TrueTypeWinAnsiIsExempt", truetype + "/Encoding /WinAnsiEncoding >>", {}, show_a, {}},
        {"Type1MacRomanIsExempt", type1 + "/Encoding /MacRomanEncoding >>", {}, show_a, {}},
        {"TrueTypeWinAnsiWithDifferences",
         truetype + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >> >>", {}, show_a, {no_map}},
        {"Type1StandardCharSetIsExempt",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >> /FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /CharSet (/A/B/space) >>"}}, show_a, {}},
        {"Type1EuroCharSetIsNot",
         type1 + "/Encoding << /Differences [65 /A] >> /FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /CharSet (/A/Euro) >>"}}, show_a, {no_map}},
        {"Type1EuroCharSetWithSymbolRenderedNames",
         type1 + "/Encoding << /Differences [65 /alpha] >> /FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /CharSet (/alpha/Euro) >>"}}, show_a, {}},
        {"Type1SymbolCharSetIsExempt", type1 + "/FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /CharSet (/alpha/beta/space) >>"}}, show_a, {}},
        {"Type1ProgramEncodingGivesSymbolName", type1 + "/FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /FontFile 7 0 R >>"}, {7, stream_body("", type1_program)}},
         show_a, {}},
        {"Type1ProgramEncodingGivesOtherName", type1 + "/FontDescriptor 6 0 R >>",
         {{6, "<< /Type /FontDescriptor /FontName /Test /FontFile 7 0 R >>"}, {7, stream_body("", type1_program)}},
         "BT /F1 12 Tf (AB) Tj ET", {no_map}},
        {"TrueTypeSymbolDifferencesAreNotExempt", truetype + "/Encoding << /Differences [65 /alpha] >> >>", {}, show_a,
         {no_map}},
        // PDF/A-2 and -3 exempt a Type 3 font whose shown codes all have glyph names that
        // the Adobe Glyph List maps; any other Type 3 font needs its ToUnicode map.
        {"Type3WithGlyphListNames", type3_font("/Differences [65 /a]"), {}, show_a, {no_map}, true},
        {"Type3WithUniNames", type3_font("/Differences [65 /uni0041 66 /u1F600]"), {}, "BT /F1 12 Tf (AB) Tj ET",
         {no_map}, true},
        {"Type3WithOtherNames", type3_font("/Differences [65 /a 66 /g17]"), {}, "BT /F1 12 Tf (AB) Tj ET",
         {no_map}, false},
        {"Type3CodeWithoutName", type3_font("/Differences [65 /a]"), {}, "BT /F1 12 Tf (AB) Tj ET", {no_map}, false},
        {"Type3UnreadableEncoding", type3_font("", "/Encoding 7"), {}, show_a, {no_map}, false},
        {"Type0AdobeJapan1IsExempt", type0_font(), {{6, cid_font("Japan1")}}, "BT /F1 12 Tf <0041> Tj ET", {}},
        {"Type0AdobeIdentityIsNot", type0_font(), {{6, cid_font("Identity")}}, "BT /F1 12 Tf <0041> Tj ET",
         {no_map}},
        {"Type0CompleteMap", type0_font("/ToUnicode 7 0 R"),
         {{6, cid_font("Identity")}, {7, to_unicode("1 beginbfrange <0040> <0042> <0040> endbfrange")}},
         "BT /F1 12 Tf <00410042> Tj ET", {}},
        {"Type0PartialMap", type0_font("/ToUnicode 7 0 R"),
         {{6, cid_font("Identity")}, {7, to_unicode("1 beginbfchar <0041> <0041> endbfchar")}},
         "BT /F1 12 Tf <00410042> Tj ET", {missing_codes}},
        {"Type1CompleteMap", type1 + "/ToUnicode 6 0 R >>",
         {{6, to_unicode("1 beginbfrange <41> <42> [<0041> <0042>] endbfrange")}}, "BT /F1 12 Tf (AB) Tj ET", {}},
        {"Type1PartialArrayMap", type1 + "/ToUnicode 6 0 R >>",
         {{6, to_unicode("1 beginbfrange <41> <42> [<0041>] endbfrange")}}, "BT /F1 12 Tf (AB) Tj ET", {missing_codes}},
        {"Type1LoneSurrogateIsInvalid", type1 + "/ToUnicode 6 0 R >>",
         {{6, to_unicode("1 beginbfchar <41> <D800> endbfchar")}}, show_a, {missing_codes}},
        {"InvisibleTextIsNotChecked", type1 + "/ToUnicode 6 0 R >>",
         {{6, to_unicode("1 beginbfchar <41> <0041> endbfchar")}}, "BT /F1 12 Tf (A) Tj 3 Tr (B) Tj ET", {}},
        {"ReservedValueNeverShown", type1 + "/ToUnicode 6 0 R >>",
         {{6, to_unicode("2 beginbfchar <41> <0041> <42> <FEFF> endbfchar")}}, show_a, {}, false, {reserved}},
        {"NotAStream", type1 + "/ToUnicode /Identity-H >>", {}, show_a,
         {"has a ToUnicode entry that is not a CMap stream"}},
        {"Malformed", type1 + "/ToUnicode 6 0 R >>", {{6, to_unicode("1 beginbfchar <41> endbfchar")}}, show_a,
         {"has a malformed ToUnicode CMap"}},
    };
}

class FontUnicodeMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(FontUnicodeMapping, RecordsExactlyTheExpectedFailures) {
    const MappingCase& c = GetParam();
    const FontEmbeddingSummary summary = unicode_passes(test::one_font_pdf(c.font, c.extra, c.content));
    EXPECT_EQ(details(summary.invalid_unicode_mappings), c.mappings);
    EXPECT_EQ(details(summary.unicode_mapping_type3_exemptions),
              c.type3_exemption ? c.mappings : std::vector<std::string>{});
    EXPECT_EQ(details(summary.invalid_unicode_values), c.values);
    EXPECT_EQ(details(summary.invalid_unicode_values_pdfua1), c.values);
    EXPECT_TRUE(summary.unicode_pua_without_actual_text.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FontUnicodeMapping, testing::ValuesIn(mapping_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FontUnicodeValues, ReservedValuesOfExemptFontsCountForPdfUa1Only) {
    // WinAnsi without differences needs no map, but its map still may not hold U+FEFF.
    const FontEmbeddingSummary summary = unicode_passes(
        test::one_font_pdf(
            "<< /Type /Font /Subtype /TrueType /BaseFont /Test /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
            {{6, to_unicode("1 beginbfchar <41> <FEFF> endbfchar")}}, show_a));
    EXPECT_TRUE(summary.invalid_unicode_mappings.empty());
    EXPECT_TRUE(summary.invalid_unicode_values.empty());
    EXPECT_EQ(details(summary.invalid_unicode_values_pdfua1), std::vector<std::string>{reserved});
}

// ---------------------------------------------------------------------------------
// Private Use Area text

struct PuaCase {
    const char* name;
    const char* content;
    const char* catalog;                 // extra catalog entries
    std::map<int, std::string> extra;  // structure objects
    bool fails;
};

void PrintTo(const PuaCase& c, std::ostream* os) { *os << c.name; }

std::vector<PuaCase> pua_cases() {
    const char* tree = "/MarkInfo << /Marked true >> /StructTreeRoot 10 0 R";
    return {
        {"NoMarkedContent", "BT /F1 12 Tf (A) Tj ET", "", {}, true},
        {"NotPrivateUse", "BT /F1 12 Tf (B) Tj ET", "", {}, false},
        {"EnclosingActualText", "/Span << /ActualText (x) >> BDC BT /F1 12 Tf (A) Tj ET EMC", "", {}, false},
        {"ElementWithActualText", "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC", tree,
         {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
          {11, "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K 0 /ActualText (x) >>"}},
         false},
        {"ElementWithoutActualText", "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC", tree,
         {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"}, {11, "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K 0 >>"}},
         true},
        {"OtherMcidHasActualText", "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC", tree,
         {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
          {11, "<< /Type /StructElem /S /P /P 10 0 R /Pg 3 0 R /K [1] /ActualText (x) >>"}},
         true},
        {"ParentActualTextAndMarkedContentReference", "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC", tree,
         {{10, "<< /Type /StructTreeRoot /K [11 0 R] >>"},
          {11, "<< /Type /StructElem /S /Div /P 10 0 R /Pg 3 0 R /K [12 0 R] /ActualText (x) >>"},
          {12, "<< /Type /StructElem /S /P /P 11 0 R /K << /Type /MCR /MCID 0 >> >>"}},
         false},
        {"CyclicTree", "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC", tree,
         {{10, "<< /Type /StructTreeRoot /K [11 0 R] >>"},
          {11, "<< /Type /StructElem /S /Div /P 10 0 R /Pg 3 0 R /K [12 0 R] >>"},
          {12, "<< /Type /StructElem /S /P /P 11 0 R /K [11 0 R 12 0 R] >>"}},
         true},
    };
}

class FontUnicodePua : public testing::TestWithParam<PuaCase> {};

TEST_P(FontUnicodePua, NeedsActualText) {
    const PuaCase& c = GetParam();
    std::map<int, std::string> extra = c.extra;
    extra[6] = to_unicode("2 beginbfchar <41> <E000> <42> <0042> endbfchar");
    const FontEmbeddingSummary summary =
        unicode_passes(test::one_font_pdf("<< /Type /Font /Subtype /Type1 /BaseFont /Test /ToUnicode 6 0 R >>", extra,
                                          c.content, c.catalog));
    EXPECT_TRUE(summary.invalid_unicode_mappings.empty());
    EXPECT_EQ(details(summary.unicode_pua_without_actual_text),
              c.fails ? std::vector<std::string>{"maps rendered text to the Unicode Private Use Area without enclosing "
                                                 "/ActualText"}
                      : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FontUnicodePua, testing::ValuesIn(pua_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Hostile input beside the features

TEST(FontUnicodeHostile, ThousandFontsShareOneParsedHugeRangeMap) {
    constexpr int fonts = 1000;
    TestPdf pdf;
    std::string resources;
    std::string content = "BT";
    for (int i = 0; i < fonts; ++i) {
        resources += "/F" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        content += " /F" + std::to_string(i) + " 12 Tf <0041> Tj";
        pdf.add(10 + i, "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] "
                        "/ToUnicode 7 0 R >>");
    }
    content += " ET";
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << " + resources +
                   ">> >> /Contents 4 0 R >>");
    pdf.add(4, stream_body("", content));
    pdf.add(6, cid_font("Identity"));
    // 57,312 codes mapped by one range: charged as such, stored as one interval.
    pdf.add(7, to_unicode("1 beginbfrange <0020> <DFFF> <0020> endbfrange"));
    const std::string file = pdf.with_xref_table("/Root 1 0 R");
    std::size_t cached = 0;
    std::size_t intervals = 0;
    const FontEmbeddingSummary summary = unicode_passes(file, SafetyLimits{}, &cached, &intervals);
    EXPECT_EQ(cached, 1u);
    EXPECT_EQ(intervals, 1u);
    EXPECT_TRUE(summary.invalid_unicode_mappings.empty());
    EXPECT_TRUE(summary.invalid_unicode_values_pdfua1.empty());
    // With the limit just under the range's size, the shared map fails the run.
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 0xDFFF - 0x20;
    EXPECT_THROW((void)unicode_passes(file, limits), PdfError);
}

TEST(FontUnicodeHostile, MapOverTheLimitEndsTheRun) {
    const std::string file =
        test::one_font_pdf("<< /Type /Font /Subtype /Type1 /BaseFont /Test /ToUnicode 6 0 R >>",
                           {{6, to_unicode("1 beginbfrange <00000000> <3B9AC9FF> <0041> endbfrange")}}, show_a);
    try {
        (void)unicode_passes(file);
        FAIL() << "no error";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::UnicodeCmapMappingLimit>());
    }
}

}  // namespace
}  // namespace veltra
