// SPDX-License-Identifier: Apache-2.0
// CMap program text: tokens, sections, usecmap, the predefined resources, the
// byte-to-CID decoder and the facts read by the embedded-CMap rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "model/model.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::flate;
using test::stream_body;
using test::TestPdf;
using Cids = std::vector<std::uint16_t>;
using namespace std::string_view_literals;

ParsedCmap parse_or_fail(std::string_view text) {
    auto parsed = parse_cmap(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(ParsedCmap{});
}

std::optional<Cids> decode_with(std::string_view cmap_text, std::string_view shown) {
    auto parsed = parse_cmap(cmap_text);
    if (!parsed) return std::nullopt;
    return CmapDecoder::parsed(std::move(*parsed)).decode(shown);
}

// ---------------------------------------------------------------------------
// Tokens and scalar tokens

// Tokens are split at every PDF white-space byte (CR, FF and tab included), and "%"
// starts a comment to the end of the line: a range hidden in a comment maps nothing.
TEST(CmapTokens, SplitAtWhitespaceAndDropComments) {
    constexpr std::string_view text =
        "%!PS-Adobe-3.0 Resource-CMap\r1 begincodespacerange <00>\t<ff> endcodespacerange\n"
        "2\fbegincidrange\r<41> <42> 7 % <43> <43> 99\n<44> <44> 20 endcidrange\n";
    EXPECT_EQ(decode_with(text, "ABD"), (Cids{7, 8, 20}));
    EXPECT_EQ(decode_with(text, "C"), std::nullopt);
}

struct CodeCase {
    std::string_view token;
    std::optional<std::pair<std::uint8_t, std::uint32_t>> code;
};

class CmapCodeToken : public ::testing::TestWithParam<CodeCase> {};
TEST_P(CmapCodeToken, Parses) { EXPECT_EQ(parse_cmap_code(GetParam().token), GetParam().code); }
INSTANTIATE_TEST_SUITE_P(
    Codes, CmapCodeToken,
    ::testing::Values(CodeCase{"<00>", std::pair<std::uint8_t, std::uint32_t>{1, 0}},
                      CodeCase{"<ffFF>", std::pair<std::uint8_t, std::uint32_t>{2, 0xFFFF}},
                      CodeCase{"<0a0b0c>", std::pair<std::uint8_t, std::uint32_t>{3, 0x0A0B0C}},
                      CodeCase{"<FFFFFFFF>", std::pair<std::uint8_t, std::uint32_t>{4, 0xFFFFFFFF}},
                      CodeCase{"<0>", std::nullopt}, CodeCase{"<000>", std::nullopt},
                      CodeCase{"<0102030405>", std::nullopt}, CodeCase{"<zz>", std::nullopt},
                      CodeCase{"0000", std::nullopt}, CodeCase{"<00", std::nullopt}, CodeCase{"<>", std::nullopt}));

TEST(CmapIntegerToken, DecimalWithOptionalPlusWithoutOverflow) {
    EXPECT_EQ(parse_cmap_integer("0"), 0u);
    EXPECT_EQ(parse_cmap_integer("+12"), 12u);
    EXPECT_EQ(parse_cmap_integer("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(parse_cmap_integer("18446744073709551616"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("-1"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("+"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("++1"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer("12a"), std::nullopt);
    EXPECT_EQ(parse_cmap_integer(""), std::nullopt);
}

// ---------------------------------------------------------------------------
// Sections

constexpr std::string_view mixed_cmap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "2 begincodespacerange\n<8140> <9FFC>\n<00> <80>\nendcodespacerange\n"
    "1 beginnotdefrange\n<00> <1f> 1\nendnotdefrange\n"
    "2 begincidrange\n<20> <7e> 100\n<8140> <817e> 1000\nendcidrange\n"
    "2 begincidchar\n<41> 7\n<8150> 9\nendcidchar\n"
    "1 beginnotdefchar\n<80> 3\nendnotdefchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

TEST(CmapSections, ParsesEveryKindOfEntry) {
    const auto cmap = parse_or_fail(mixed_cmap);
    // Code spaces sorted by byte length, stable.
    EXPECT_EQ(cmap.code_spaces, (std::vector<CmapCodeSpace>{{1, 0x00, 0x80}, {2, 0x8140, 0x9FFC}}));
    EXPECT_EQ(cmap.ranges, (std::vector<CmapCidRange>{{1, 0x20, 0x7E, 100}, {2, 0x8140, 0x817E, 1000}}));
    EXPECT_EQ(cmap.notdef_ranges, (std::vector<CmapNotDefRange>{{1, 0x00, 0x1F, 1}}));
    EXPECT_EQ(cmap.chars, (std::vector<CmapChar>{{1, 0x41, 7}, {2, 0x8150, 9}}));
    EXPECT_EQ(cmap.notdef_chars, (std::vector<CmapChar>{{1, 0x80, 3}}));
}

TEST(CmapSections, DecodesOneAndTwoByteCodes) {
    auto decoder = CmapDecoder::parsed(parse_or_fail(mixed_cmap));
    // 'A' by cidchar (before the range), 'B' by range, <8141> by the two-byte range,
    // <8150> by cidchar, 0x05 by notdef range, 0x80 by notdef char.
    EXPECT_EQ(decoder.decode("AB\x81\x41\x81\x50\x05\x80"), (Cids{7, 134, 1001, 9, 1, 3}));
    EXPECT_EQ(decoder.codes("A\x81\x41"), (std::vector<std::string>{"A", "\x81\x41"}));
    EXPECT_EQ(decoder.decode(""), Cids{});
    // 0x81 alone is outside the one-byte space and a two-byte code needs a second byte.
    EXPECT_EQ(decoder.decode("A\x81"), std::nullopt);
    EXPECT_EQ(decoder.codes("A\x81"), std::nullopt);
    // <9000> lies in the two-byte space but nothing maps it.
    EXPECT_EQ(decoder.decode("\x90\x00"sv), std::nullopt);
}

TEST(CmapSections, ShorterSpaceWithoutCidFallsThroughToLongerOne) {
    constexpr std::string_view text =
        "2 begincodespacerange <00> <ff> <0000> <ffff> endcodespacerange\n"
        "1 begincidrange <8100> <81ff> 500 endcidrange\n";
    EXPECT_EQ(decode_with(text, "\x81\x02"), (Cids{502}));
}

TEST(CmapSections, FirstRangeInTextOrderWinsOnOverlap) {
    constexpr std::string_view text =
        "1 begincodespacerange <00> <ff> endcodespacerange\n"
        "3 begincidrange <40> <4f> 100 <40> <7f> 200 <00> <ff> 900 endcidrange\n";
    EXPECT_EQ(decode_with(text, "\x45\x55\x10\x4f\x50"), (Cids{105, 221, 916, 115, 216}));
}

struct DroppedCase {
    std::string_view name;
    std::string_view text;
};

class CmapInvalidEntries : public ::testing::TestWithParam<DroppedCase> {};

// Each text holds only entries that must be dropped, so the CMap is absent.
TEST_P(CmapInvalidEntries, AreDroppedSilently) { EXPECT_EQ(parse_cmap(GetParam().text), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(
    Dropped, CmapInvalidEntries,
    ::testing::Values(
        DroppedCase{"RangeReachingCid65536", "1 begincidrange <0000> <ffff> 1 endcidrange"},
        DroppedCase{"CidAbove16Bits", "1 begincidchar <01> 65536 endcidchar"},
        DroppedCase{"CodesWithoutWhitespace", "1 begincodespacerange <00><ff> endcodespacerange"},
        DroppedCase{"UnequalCodeLengths", "1 begincodespacerange <00> <ffff> endcodespacerange"},
        DroppedCase{"EndBeforeStart", "1 begincidrange <20> <10> 5 endcidrange"},
        DroppedCase{"NegativeCid", "1 begincidchar <20> -5 endcidchar"},
        DroppedCase{"CountWithoutKeyword", "1 <00> <ff> endcodespacerange"},
        DroppedCase{"NoSections", "/CIDInit /ProcSet findresource begin end"}, DroppedCase{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmapSections, CountLimitsTheEntriesRead) {
    // One entry is declared: the second line is walked as ordinary tokens.
    const auto cmap = parse_or_fail("1 begincidchar <01> 5 <02> 6 endcidchar");
    EXPECT_EQ(cmap.chars, (std::vector<CmapChar>{{1, 1, 5}}));
    // The last mapping of one code wins.
    EXPECT_EQ(parse_or_fail("2 begincidchar <01> 5 <01> 6 endcidchar").chars, (std::vector<CmapChar>{{1, 1, 6}}));
}

// ---------------------------------------------------------------------------
// usecmap

TEST(CmapUsecmap, IdentityBaseOnlyGivesIdentity) {
    const auto cmap = parse_or_fail("/CMapName /Custom def /Identity-H usecmap");
    EXPECT_EQ(cmap, identity_parsed_cmap());
    EXPECT_EQ(cmap_usecmap_name("/Identity-V usecmap"), "Identity-V");
    EXPECT_EQ(cmap_usecmap_name("usecmap /X"), std::nullopt);
    EXPECT_EQ(cmap_usecmap_name("Identity-H usecmap"), std::nullopt);  // not a name token
}

TEST(CmapUsecmap, InheritsFromPredefinedResourceAndKeepsOwnMappings) {
    // 90ms-RKSJ-H maps <20>..<7d> from CID 231 (Adobe's resource text).
    const auto base_text = predefined_cmaps::get("90ms-RKSJ-H");
    ASSERT_TRUE(base_text.has_value());
    ASSERT_NE(base_text->find("<20> <7d> 231"), std::string_view::npos);
    const auto cmap = parse_or_fail("/90ms-RKSJ-H usecmap\n1 begincidchar <42> 5000 endcidchar");
    const auto decoder = CmapDecoder::parsed(cmap);
    EXPECT_EQ(decoder.decode("AB"), (Cids{231 + 0x21, 5000}));
    // The base's one- and two-byte code spaces came along.
    EXPECT_TRUE(std::ranges::any_of(cmap.code_spaces, [](const auto& s) { return s.bytes == 2; }));
}

TEST(CmapUsecmap, InheritDeduplicatesCodeSpacesAndKeepsOwnChars) {
    auto own = parse_or_fail("1 begincodespacerange <00> <ff> endcodespacerange 1 begincidchar <41> 1 endcidchar");
    const auto base = parse_or_fail(
        "2 begincodespacerange <00> <ff> <8000> <ffff> endcodespacerange\n"
        "2 begincidchar <41> 2 <42> 3 endcidchar 1 begincidrange <00> <ff> 10 endcidrange");
    own.inherit(base);
    EXPECT_EQ(own.code_spaces, (std::vector<CmapCodeSpace>{{1, 0, 0xFF}, {2, 0x8000, 0xFFFF}}));
    EXPECT_EQ(own.chars, (std::vector<CmapChar>{{1, 0x41, 1}, {1, 0x42, 3}}));
    EXPECT_EQ(own.ranges, (std::vector<CmapCidRange>{{1, 0, 0xFF, 10}}));
}

TEST(CmapUsecmap, CycleMakesTheCmapAbsent) {
    // As if 90ms-RKSJ-H were being parsed further up and this text named it again.
    std::set<std::string> active{"90ms-RKSJ-H"};
    EXPECT_EQ(parse_cmap_with_bases("/90ms-RKSJ-H usecmap 1 begincidchar <41> 1 endcidchar", active, 1),
              std::nullopt);
    EXPECT_EQ(active, (std::set<std::string>{"90ms-RKSJ-H"}));
    // The predefined -V CMap names its -H twin; parsing it leaves no name behind.
    std::set<std::string> none;
    EXPECT_TRUE(parse_cmap_with_bases(*predefined_cmaps::get("90ms-RKSJ-V"), none, 0).has_value());
    EXPECT_TRUE(none.empty());
}

TEST(CmapUsecmap, DepthIsBounded) {
    constexpr std::string_view text = "1 begincidchar <41> 1 endcidchar";
    std::set<std::string> active;
    EXPECT_TRUE(parse_cmap_with_bases(text, active, max_cmap_usecmap_depth - 1).has_value());
    EXPECT_EQ(parse_cmap_with_bases(text, active, max_cmap_usecmap_depth), std::nullopt);
}

TEST(CmapUsecmap, UnknownBaseGivesOwnMappingsOnly) {
    const auto cmap = parse_or_fail("/NoSuchCMap usecmap 1 begincidchar <41> 1 endcidchar");
    EXPECT_EQ(cmap.chars.size(), 1u);
    EXPECT_TRUE(cmap.code_spaces.empty());
    EXPECT_EQ(parse_cmap("/NoSuchCMap usecmap"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Predefined resources

TEST(PredefinedCmaps, LookupIsByExactName) {
    const auto identity = predefined_cmaps::get("Identity-H");
    ASSERT_TRUE(identity.has_value());
    EXPECT_NE(identity->find("/CMapName /Identity-H def"), std::string_view::npos);
    EXPECT_EQ(predefined_cmaps::get("identity-h"), std::nullopt);
    EXPECT_EQ(predefined_cmaps::get("Identity-H "), std::nullopt);
    EXPECT_EQ(predefined_cmaps::get("NoSuchCMap"), std::nullopt);
    EXPECT_EQ(predefined_cmaps::get(""), std::nullopt);
    // A second look-up hands back the same text.
    EXPECT_EQ(predefined_cmaps::get("Identity-H"), identity);
}

TEST(PredefinedCmaps, EveryResourceParsesAndNamesItself) {
    const auto names = predefined_cmaps::names();
    EXPECT_GE(names.size(), 117u);
    EXPECT_TRUE(std::ranges::is_sorted(names));
    for (const auto name : names) {
        const auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text.has_value()) << name;
        EXPECT_NE(text->find("/CMapName /" + std::string(name) + " def"), std::string_view::npos) << name;
        EXPECT_TRUE(parse_cmap(*text).has_value()) << name;
        EXPECT_TRUE(cmap_bytes_system_info(*text).has_value()) << name;
    }
}

TEST(PredefinedCmaps, ResourceFactsMatchAdobeFiles) {
    // %%Title of Adobe's file: (UniJIS-UCS2-H Adobe Japan1 4).
    const auto info = cmap_bytes_system_info(*predefined_cmaps::get("UniJIS-UCS2-H"));
    EXPECT_EQ(info, (CmapSystemInfo{"Adobe", "Japan1", 4}));
    EXPECT_EQ(cmap_content_wmode(*predefined_cmaps::get("90ms-RKSJ-V")), 1);
    EXPECT_EQ(cmap_usecmap_name(*predefined_cmaps::get("90ms-RKSJ-V")), "90ms-RKSJ-H");
    EXPECT_EQ(cmap_usecmap_name(*predefined_cmaps::get("90ms-RKSJ-H")), std::nullopt);
}

struct Table118Case {
    std::string_view name;
    bool predefined;
};

class Table118 : public ::testing::TestWithParam<Table118Case> {};
TEST_P(Table118, Membership) { EXPECT_EQ(is_pdfa_2_3_predefined_cmap(GetParam().name), GetParam().predefined); }
INSTANTIATE_TEST_SUITE_P(
    Names, Table118,
    ::testing::Values(Table118Case{"Identity-H", true}, Table118Case{"Identity-V", true}, Table118Case{"H", true},
                      Table118Case{"V", true}, Table118Case{"UniJIS-UCS2-H", true}, Table118Case{"90pv-RKSJ-H", true},
                      Table118Case{"KSCpc-EUC-H", true}, Table118Case{"UniKS-UTF16-V", true},
                      Table118Case{"90pv-RKSJ-V", false}, Table118Case{"KSCpc-EUC-V", false},
                      Table118Case{"GB-H", false}, Table118Case{"GBT-EUC-H", false},
                      Table118Case{"UniGB-UTF8-H", false}, Table118Case{"UniGB-UTF32-V", false},
                      Table118Case{"UniAKR-UTF16-H", false}, Table118Case{"Adobe-Japan1-6", false},
                      Table118Case{"Adobe-GB1-UCS2", false}, Table118Case{"identity-h", false},
                      Table118Case{"", false}));

// ---------------------------------------------------------------------------
// Decoders

TEST(CmapDecoder, IdentityPairsBytesAndKeepsATrailingOddByte) {
    const auto decoder = CmapDecoder::identity();
    EXPECT_EQ(decoder.decode(std::string_view("\x00\x41\x00\x42", 4)), (Cids{65, 66}));
    EXPECT_EQ(decoder.decode(std::string_view("\x00\x41\x07", 3)), (Cids{65, 7}));
    EXPECT_EQ(decoder.codes(std::string_view("\x01\x02\x07", 3)),
              (std::vector<std::string>{std::string("\x01\x02", 2), "\x07"}));
    EXPECT_EQ(CmapDecoder::unavailable().decode("AB"), std::nullopt);
    EXPECT_EQ(CmapDecoder::unavailable().codes("AB"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Facts of one text

TEST(CmapFacts, MaximalCidCountsEntriesTheParserDrops) {
    const auto dropped = cmap_maximal_cid("1 begincidrange <0000> <ffff> 1 endcidrange");
    EXPECT_TRUE(dropped.found);
    EXPECT_EQ(dropped.largest, 65536u);
    const auto mixed = cmap_maximal_cid(
        "1 begincidchar <01> 70000 endcidchar 1 beginnotdefrange <10> <00> 80000 endnotdefrange "
        "1 beginnotdefchar <02> 5 endnotdefchar");
    EXPECT_EQ(mixed.largest, 80000u);  // end < start adds nothing
    const auto saturating = cmap_maximal_cid("1 begincidrange <00000000> <ffffffff> 18446744073709551615 endcidrange");
    EXPECT_EQ(saturating.largest, 18446744073709551615u);
    EXPECT_FALSE(cmap_maximal_cid("1 begincodespacerange <00> <ff> endcodespacerange").found);
    EXPECT_FALSE(cmap_maximal_cid("").found);
}

TEST(CmapFacts, WModeAndSystemInfo) {
    EXPECT_EQ(cmap_content_wmode("/WMode 1 def"), 1);
    EXPECT_EQ(cmap_content_wmode("/WMode -1 def"), -1);
    EXPECT_EQ(cmap_content_wmode("/WMode x def"), std::nullopt);
    EXPECT_EQ(cmap_content_wmode("WMode 1"), std::nullopt);
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) def /Ordering (Some (nested) text) def /Supplement 3 def"),
              (CmapSystemInfo{"Adobe", "Some (nested) text", 3}));
    EXPECT_EQ(cmap_bytes_system_info("/Registry(Ado\\142e) /Ordering <4A4B>"),
              (CmapSystemInfo{"Adobe", "JK", std::nullopt}));
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) def"), std::nullopt);
    EXPECT_EQ(cmap_bytes_system_info("/Registry (unterminated /Ordering (x)"), std::nullopt);
}

TEST(CmapWmodeDetail, FillsProgramThenDictionary) {
    EXPECT_EQ(cmap_wmode_detail(1, 0), "has embedded CMap WMode 1 but dictionary /WMode 0");
}

// ---------------------------------------------------------------------------
// Hostile texts end in bounded time and memory

TEST(CmapHostile, HugeCountsAndTruncatedTextsStopAtTheEnd) {
    EXPECT_EQ(parse_cmap("18446744073709551615 begincidchar <01> 1 <02>"), (std::optional<ParsedCmap>{[] {
                  ParsedCmap c;
                  c.chars = {{1, 1, 1}};
                  return c;
              }()}));
    EXPECT_EQ(parse_cmap("1 begincidrange <00>"), std::nullopt);
    EXPECT_EQ(parse_cmap("<"), std::nullopt);
    EXPECT_FALSE(cmap_maximal_cid("99 begincidrange <00> <ff>").found);
}

TEST(CmapHostile, FullWidthRangesAreKeptAsRanges) {
    constexpr std::string_view text =
        "1 begincodespacerange <00000000> <ffffffff> endcodespacerange\n"
        "1 begincidrange <00000000> <0000ffff> 0 endcidrange\n"
        "2 beginnotdefrange <00000000> <ffffffff> 0 <00010000> <0001ffff> 0 endnotdefrange\n";
    const auto cmap = parse_or_fail(text);
    EXPECT_EQ(cmap.ranges.size(), 1u);
    // A notdef range is held to the same CID bound: the full-width one is dropped.
    EXPECT_EQ(cmap.notdef_ranges, (std::vector<CmapNotDefRange>{{4, 0x10000, 0x1FFFF, 0}}));
    EXPECT_EQ(decode_with(text, "\x00\x00\xff\xfe\x00\x01\x23\x45"sv), (Cids{0xFFFE, 0}));
    EXPECT_EQ(decode_with(text, "\xff\xff\xff\xff"sv), std::nullopt);
}

TEST(CmapHostile, ManyOverlappingRangesDecodeLongInput) {
    std::string text = "1 begincodespacerange <0000> <ffff> endcodespacerange\n20000 begincidrange\n";
    char line[64];
    for (int i = 0; i < 20000; ++i) {
        // Every range starts one code later and reaches the top: each covers the rest.
        std::snprintf(line, sizeof line, "<%04x> <%04x> %d\n", i, i + 3000 > 0xFFFF ? 0xFFFF : i + 3000, i % 1000);
        text += line;
    }
    text += "endcidrange\n";
    const auto decoder = CmapDecoder::parsed(parse_or_fail(text));
    std::string shown;
    for (int i = 0; i < 100000; ++i) {
        shown += static_cast<char>((i * 7) >> 8 & 0x3F);
        shown += static_cast<char>(i * 7 & 0xFF);
    }
    const auto cids = decoder.decode(shown);
    ASSERT_TRUE(cids.has_value());
    EXPECT_EQ(cids->size(), 100000u);
    // Code 5 lies in ranges 0..5; the first (from CID 0) wins.
    EXPECT_EQ(decoder.decode("\x00\x05"sv), (Cids{5}));
}

// ---------------------------------------------------------------------------
// Documents

struct Doc {
    std::string file;
    ValidationPreparation preparation;
    explicit Doc(std::string bytes)
        : file(std::move(bytes)), preparation(
            prepare_for_validation(bytes_of(file), SafetyLimits{},
                PreparationOptions{.profile = ValidationProfile::PdfA2b})) {}
};

constexpr std::string_view oversized_cmap =
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
    "/WMode 1 def\n1 begincodespacerange <00> <ff> endcodespacerange\n"
    "1 begincidrange <00> <ff> 70000 endcidrange\n";
constexpr std::string_view identity_only_cmap = "/CMapName /Custom def /Identity-H usecmap\n";
constexpr std::string_view uni_cmap = "/UniJIS-UCS2-H usecmap /WMode 1 def\n";

std::string cmap_document() {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(4, stream_body("/Type /CMap /CMapName /A /UseCMap /Foo /Filter /FlateDecode", flate(oversized_cmap)));
    pdf.add(5, stream_body("/Type /CMap /CMapName /B /WMode 1 /UseCMap << /CMapName /UniJIS-UCS2-H >>", uni_cmap));
    pdf.add(6, stream_body("/Type /CMap /CMapName /C", identity_only_cmap));
    pdf.add(7, stream_body("/Type /CMap /CMapName /D /UseCMap 8 0 R", "1 begincidchar <01> 2 endcidchar"));
    pdf.add(8, "/UniAKR-UTF16-H");
    pdf.add(9, stream_body("/Filter /FlateDecode", flate(oversized_cmap)));  // no /CMapName: not scanned
    pdf.add(10, "/90ms-RKSJ-V");
    pdf.add(11, "/Identity-V");
    pdf.add(12, "/NoSuchCMap");
    return pdf.with_xref_table("/Root 1 0 R");
}

PdfObject object(const Doc& doc, std::uint32_t number) { return doc.preparation.document.object({number, 0}); }

TEST(CmapDocument, ResolvesDecodersFromNamesAndStreams) {
    const Doc doc(cmap_document());
    const SafetyLimits limits;
    EXPECT_TRUE(resolve_cmap_decoder(object(doc, 6), limits).is_identity());
    const auto uni = resolve_cmap_decoder(object(doc, 5), limits);
    ASSERT_NE(uni.parsed_cmap(), nullptr);
    // UniJIS-UCS2-H maps <0020>..<005b> from CID 1 (Adobe's resource text).
    EXPECT_EQ(uni.decode(std::string_view("\x00\x41", 2)), (Cids{1 + 0x21}));
    EXPECT_TRUE(resolve_cmap_decoder(object(doc, 8), limits).parsed_cmap() != nullptr);  // name UniAKR-UTF16-H
    EXPECT_EQ(resolve_cmap_decoder(object(doc, 2), limits).decode("A"), std::nullopt);  // a dictionary
    // A predefined name: 90ms-RKSJ-V inherits its one-byte codes from 90ms-RKSJ-H,
    // whose <20>..<7d> start at CID 231.
    EXPECT_EQ(resolve_cmap_decoder(object(doc, 10), limits).decode("A"), (Cids{231 + 0x21}));
    EXPECT_TRUE(resolve_cmap_decoder(object(doc, 11), limits).is_identity());  // /Identity-V
    EXPECT_TRUE(resolve_cmap_decoder(object(doc, 12), limits).is_unavailable());  // /NoSuchCMap
    EXPECT_TRUE(resolve_cmap_decoder(PdfObject(), limits).is_unavailable());
}

TEST(CmapDocument, EmbeddedCmapFindings) {
    const Doc doc(cmap_document());
    const SafetyLimits limits;  // the resolver keeps a reference: it must outlive it
    const auto resolver = doc.preparation.resolver(limits);
    const auto bad = inspect_embedded_cmap(resolver, object(doc, 4));
    EXPECT_TRUE(bad.outside_reference);  // /UseCMap /Foo
    EXPECT_TRUE(bad.cid_over_limit);
    EXPECT_EQ(bad.wmode_mismatch, (std::pair<std::int64_t, std::int64_t>{1, 0}));
    const auto good = inspect_embedded_cmap(resolver, object(doc, 5));
    EXPECT_FALSE(good.outside_reference);
    EXPECT_FALSE(good.cid_over_limit);
    EXPECT_EQ(good.wmode_mismatch, std::nullopt);
    EXPECT_FALSE(inspect_embedded_cmap(resolver, object(doc, 6)).outside_reference);  // usecmap /Identity-H
    // /UseCMap through a reference to a name outside Table 118.
    EXPECT_EQ(resolved_cmap_reference_name(resolver, object(doc, 7)), "UniAKR-UTF16-H");
    EXPECT_TRUE(inspect_embedded_cmap(resolver, object(doc, 7)).outside_reference);
    EXPECT_EQ(resolved_cmap_reference_name(resolver, object(doc, 5)), "UniJIS-UCS2-H");
    EXPECT_EQ(resolved_cmap_reference_name(resolver, object(doc, 6)), std::nullopt);
}

TEST(CmapDocument, DocumentWideScanReportsOversizedCidsOnly) {
    const Doc doc(cmap_document());
    const SafetyLimits limits;
    const auto failures = inspect_all_embedded_cmap_cids(doc.preparation.resolver(limits));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].description, "embedded CMap stream 4 0 contains a CID greater than 65,535");
    EXPECT_EQ(failures[0].object_id, (PdfObjectId{4, 0}));
}

TEST(CmapDocument, DecodedSizeLimitIsExact) {
    const Doc doc(cmap_document());
    SafetyLimits limits;
    limits.max_decoded_stream_size = oversized_cmap.size();
    EXPECT_EQ(cmap_stream_data(object(doc, 4), limits), oversized_cmap);
    EXPECT_NO_THROW(inspect_all_embedded_cmap_cids(doc.preparation.resolver(limits)));
    limits.max_decoded_stream_size = oversized_cmap.size() - 1;
    try {
        (void)resolve_cmap_decoder(object(doc, 4), limits);
        FAIL() << "expected FontDecodeLimit";
    } catch (const PdfError& error) {
        EXPECT_TRUE(std::holds_alternative<pdf_error::FontDecodeLimit>(error.value()));
    }
    EXPECT_THROW(inspect_all_embedded_cmap_cids(doc.preparation.resolver(limits)), PdfError);
}

}  // namespace
}  // namespace veltra
