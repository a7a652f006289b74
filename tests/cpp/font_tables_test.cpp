// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "font_test_fonts.hpp"

namespace veltra {
namespace {

using font_tables::CffFont;
using font_tables::CmapEncodingRecord;
using font_tables::CmapSubtable;
using font_tables::SfntFont;
using namespace test_fonts;

TEST(FontTablesSfnt, OpensAndReadsTablesByTag) {
    const std::string file = truetype_font(cmap_table({{3, 1, format4_subtable()}}));
    const auto font = SfntFont::open(file);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->table_count(), test_fonts::truetype_base_tables.size() + 1);
    ASSERT_TRUE(font->table("head"));
    EXPECT_EQ(*font->table("head"), str(test_fonts::table_head));
    EXPECT_FALSE(font->table("GSUB"));
    EXPECT_FALSE(font->table("hea"));
    EXPECT_TRUE(SfntFont::open(str(test_fonts::otf_sample)));  // CFF outlines ('OTTO')
}

TEST(FontTablesSfnt, RejectsTruncatedOrBrokenDirectories) {
    const std::string file = truetype_font(cmap_table({{3, 1, format0_subtable()}}));
    const std::size_t directory_end = 12 + (test_fonts::truetype_base_tables.size() + 1) * 16;
    for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{12}, directory_end - 1}) {
        EXPECT_FALSE(SfntFont::open(file.substr(0, cut))) << cut;
    }
    // A table record whose data runs past the end of the file.
    EXPECT_FALSE(SfntFont::open(file.substr(0, file.size() - 8)));
    // A huge table count over a short buffer.
    std::string huge = file;
    huge[4] = '\xFF', huge[5] = '\xFF';
    EXPECT_FALSE(SfntFont::open(huge));
    EXPECT_FALSE(SfntFont::open("not a font at all, just text"));
}

TEST(FontTablesCmap, ReportsRecordsAsStored) {
    const std::vector<CmapRecordSpec> specs = {
        {1, 0, format0_subtable()}, {3, 0, format0_subtable()}, {3, 1, format4_subtable()}, {0, 3, format4_subtable()}};
    const std::string cmap = cmap_table(specs);
    const auto records = font_tables::cmap_encoding_records(cmap);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        EXPECT_EQ((*records)[i].platform_id, specs[i].platform);
        EXPECT_EQ((*records)[i].encoding_id, specs[i].encoding);
    }
    // A table too short for its records is not available.
    EXPECT_FALSE(font_tables::cmap_encoding_records(cmap.substr(0, 4 + 4 * 8 - 1)));
    EXPECT_FALSE(font_tables::cmap_encoding_records(cmap.substr(0, 3)));
    EXPECT_TRUE(font_tables::cmap_encoding_records(be16(0) + be16(0)));
}

struct LookupCase {
    const char* name;
    std::string subtable;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> expected;  // code -> glyph
};

class FontTablesCmapLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(FontTablesCmapLookup, MapsCodes) {
    const std::string cmap = cmap_table({{3, 1, GetParam().subtable}});
    const auto records = font_tables::cmap_encoding_records(cmap);
    ASSERT_TRUE(records);
    const auto table = CmapSubtable::read(cmap, (*records)[0].offset);
    ASSERT_TRUE(table);
    for (const auto& [code, glyph] : GetParam().expected) EXPECT_EQ(table->glyph_id(code), glyph) << code;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FontTablesCmapLookup,
    testing::Values(LookupCase{"format0", format0_subtable(), {{0x20, 1}, {0x41, 2}, {0x42, 0}, {0x141, 0}}},
                    LookupCase{"format4", format4_subtable(), {{0x20, 1}, {0x41, 2}, {0x42, 3}, {0x43, 0}, {0x1F, 0}}},
                    LookupCase{"format12", format12_subtable(), {{0x1F600, 2}, {0x1F601, 3}, {0x1F602, 0}, {0x41, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontTablesCmap, SubtablesPointingPastTheTableAreNotAvailable) {
    const std::string cmap = cmap_table({{3, 1, format4_subtable()}});
    EXPECT_FALSE(CmapSubtable::read(cmap, static_cast<std::uint32_t>(cmap.size())));
    EXPECT_FALSE(CmapSubtable::read(cmap, 0xFFFFFFF0u));
    // The subtable's declared length runs past the end of the table.
    EXPECT_FALSE(CmapSubtable::read(cmap.substr(0, cmap.size() - 2), 12));
    // Format 4 with a segment count whose arrays do not fit in the declared length.
    std::string bad = format4_subtable();
    bad[6] = '\x7F', bad[7] = '\xFE';
    EXPECT_FALSE(CmapSubtable::read(cmap_table({{3, 1, bad}}), 12));
    // Format 12 with a huge group count.
    std::string groups = format12_subtable();
    groups.replace(12, 4, be32(0x10000000));
    EXPECT_FALSE(CmapSubtable::read(cmap_table({{3, 10, groups}}), 12));
    // Unknown format.
    EXPECT_FALSE(CmapSubtable::read(cmap_table({{3, 1, be16(99) + be16(6) + be16(0)}}), 12));
}

TEST(FontTablesCff, ReadsCharsetStringsPrivateDictAndWidths) {
    const auto font = CffFont::open(str(test_fonts::cff_sample));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyph_count(), 4u);
    EXPECT_FALSE(font->is_cid_keyed());
    EXPECT_EQ(font->glyph_name(0), ".notdef");
    EXPECT_EQ(font->glyph_name(1), "space");
    EXPECT_EQ(font->glyph_name(2), "A");
    EXPECT_EQ(font->glyph_name(3), "veltraglyph");  // from the String INDEX
    EXPECT_EQ(font->charset_id(1), 1);              // standard string "space"
    EXPECT_GE(*font->charset_id(3), 391);
    EXPECT_EQ(font->glyph_for_charset_id(34), 2);   // SID 34 is "A"
    EXPECT_FALSE(font->glyph_name(4));
    EXPECT_EQ(font->string_for_sid(0), ".notdef");
    EXPECT_EQ(font->string_for_sid(390), "Semibold");
    EXPECT_FALSE(font->string_for_sid(60000));
    EXPECT_DOUBLE_EQ(font->font_matrix()[0], 0.001);
    EXPECT_DOUBLE_EQ(font->private_dict(0).default_width_x, 250);
    EXPECT_DOUBLE_EQ(font->private_dict(0).nominal_width_x, 500);
    EXPECT_FALSE(font->own_encoding());  // fontTools writes the Standard encoding
    const std::vector<double> widths = {500, 250, 600, 700};
    for (std::uint16_t g = 0; g < widths.size(); ++g) EXPECT_EQ(font_tables::cff_advance_width(*font, g), widths[g]);
    EXPECT_FALSE(font_tables::cff_advance_width(*font, 4));
}

// A bare CFF font built by hand: one Top DICT with CharStrings and Private, the given
// global and local subroutines and charstrings, and optionally a custom encoding.
std::string index_of(const std::vector<std::string>& items) {
    if (items.empty()) return be16(0);
    std::string out = be16(static_cast<unsigned>(items.size())) + '\x04';
    std::uint32_t offset = 1;
    out += be32(offset);
    std::string data;
    for (const auto& item : items) {
        offset += static_cast<std::uint32_t>(item.size());
        out += be32(offset);
        data += item;
    }
    return out + data;
}
std::string dict_int(std::int32_t v) { return '\x1d' + be32(static_cast<std::uint32_t>(v)); }

std::string cff_font(const std::vector<std::string>& charstrings, const std::vector<std::string>& global_subrs,
                     const std::vector<std::string>& local_subrs, double nominal_width = 0) {
    const std::string header = std::string("\x01\x00\x04\x04", 4);
    const std::string names = index_of({"Hand"});
    const std::string strings = index_of({});
    const std::string gsubrs = index_of(global_subrs);
    const std::string charstrings_index = index_of(charstrings);
    // Private DICT: nominalWidthX (21) and Subrs (19, offset from the Private DICT start).
    std::string private_dict = dict_int(static_cast<std::int32_t>(nominal_width)) + '\x15';
    const std::size_t private_size = private_dict.size() + 6;
    private_dict += dict_int(static_cast<std::int32_t>(private_size)) + '\x13';
    const std::size_t top_size = 5 + 1 + 5 + 5 + 1;
    const std::size_t top_index_size = 2 + 1 + 8 + top_size;
    const std::size_t charstrings_at = header.size() + names.size() + top_index_size + strings.size() + gsubrs.size();
    const std::size_t private_at = charstrings_at + charstrings_index.size();
    const std::string top = dict_int(static_cast<std::int32_t>(charstrings_at)) + '\x11' +
                            dict_int(static_cast<std::int32_t>(private_size)) +
                            dict_int(static_cast<std::int32_t>(private_at)) + '\x12';
    return header + names + index_of({top}) + strings + gsubrs + charstrings_index + private_dict +
           index_of(local_subrs);
}

// Type 2 numbers: -107..107 in one byte.
char num(int v) { return static_cast<char>(v + 139); }
const std::string endchar = "\x0e";

TEST(FontTablesCff, CharstringWidthsFollowTheFirstStackClearingOperator) {
    struct Case {
        std::string charstring;
        std::optional<double> width;
    };
    const std::vector<Case> cases = {
        {endchar, 0},                                           // defaultWidthX (absent: 0)
        {std::string{num(100)} + endchar, 100 + 40},            // endchar with a width
        {std::string{num(100), num(10), '\x16'} + endchar, 140},  // width hmoveto
        {std::string{num(10), '\x16'} + endchar, 0},             // hmoveto without width
        {std::string{num(7), num(1), num(2), '\x01', num(3), num(4), '\x15'} + endchar, 47},  // odd hstem
        {std::string{num(1), num(2)}, std::nullopt},            // no endchar
        {std::string{'\x1f'} + endchar, 0},                     // hvcurveto without operands is tolerated
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto font = CffFont::open(cff_font({endchar, cases[i].charstring}, {}, {}, 40));
        ASSERT_TRUE(font) << i;
        EXPECT_EQ(font_tables::cff_advance_width(*font, 1), cases[i].width) << i;
    }
}

TEST(FontTablesCff, SubroutinesAreFollowedAndLoopsAreNotAvailable) {
    // Global subr 0 and local subr 0 (bias 107: index -107) draw a line and return.
    const std::string line = std::string{num(10), num(10), '\x05', '\x0b'};
    const std::string call_global = std::string{num(-107), '\x1d'};
    const std::string call_local = std::string{num(-107), '\x0a'};
    const auto fine = CffFont::open(cff_font(
        {endchar, std::string{num(90), num(0), num(0), '\x15'} + call_global + call_local + endchar}, {line}, {line}, 0));
    ASSERT_TRUE(fine);
    EXPECT_EQ(font_tables::cff_advance_width(*fine, 1), 90);

    // A subroutine calling itself, a pair calling each other, and a fan-out of
    // subroutines each calling the next one twice: bounded, and not available.
    const std::vector<std::vector<std::string>> hostile = {
        {call_global},
        {std::string{num(-106), '\x1d'}, call_global},
        [] {
            std::vector<std::string> subrs;
            for (int i = 0; i < 9; ++i) {
                const std::string next = std::string{num(-107 + i + 1), '\x1d'};
                std::string body;
                for (int k = 0; k < 8; ++k) body += next;
                subrs.push_back(body + '\x0b');
            }
            subrs.push_back(std::string{num(1), num(1), '\x05', '\x0b'});
            return subrs;
        }(),
    };
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const auto font = CffFont::open(cff_font({endchar, call_global + endchar}, hostile[i], {}));
        ASSERT_TRUE(font) << i;
        EXPECT_FALSE(font_tables::cff_advance_width(*font, 1)) << i;
    }
    // A call to a subroutine that does not exist.
    const auto missing = CffFont::open(cff_font({endchar, call_local + endchar}, {}, {}));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(font_tables::cff_advance_width(*missing, 1));
}

TEST(FontTablesCff, RejectsMalformedIndexes) {
    const std::string good = cff_font({endchar}, {}, {});
    ASSERT_TRUE(CffFont::open(good));
    // Name INDEX with the largest count over a short buffer.
    std::string huge = std::string("\x01\x00\x04\x04", 4) + be16(0xFFFF) + '\x04' + be32(1) + be32(2) + "x";
    EXPECT_FALSE(CffFont::open(huge));
    // The same count spliced into a well-formed font.
    std::string spliced = good;
    spliced[4] = '\xFF', spliced[5] = '\xFF';
    EXPECT_FALSE(CffFont::open(spliced));
    // Every truncation of a valid font fails without crashing.
    for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(CffFont::open(good.substr(0, cut))) << cut;
    // Offsets that go backwards.
    std::string backwards = good;
    backwards[14] = '\x00';  // Name INDEX: second offset (bytes 11-14) below the first
    EXPECT_FALSE(CffFont::open(backwards));
    // Wrong major version.
    std::string version = good;
    version[0] = '\x02';
    EXPECT_FALSE(CffFont::open(version));
}

}  // namespace
}  // namespace veltra
