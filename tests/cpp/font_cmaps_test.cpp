// SPDX-License-Identifier: Apache-2.0
// The font inspector's CMap checks: predefined and unembedded CMap names, embedded CMap
// streams (WMode, usecmap / UseCMap references, CIDs above 65,535, CIDSystemInfo), the
// CIDs shown through a Type0 font and the document-wide scan of embedded CMaps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "content/content_support.hpp"
#include "fonts/font_embedding.hpp"
#include "model/model.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "font_inspection.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::inspect_fonts;
using test::stream_body;
using test::TestPdf;

// A one-page PDF showing <00410042> with /F1 = object 5, plus `extra` objects.
std::string one_font_pdf(const std::string& font_body, const std::map<int, std::string>& extra,
                         std::string_view content = "BT /F1 12 Tf <00410042> Tj ET") {
    return test::one_font_pdf(font_body, extra, content);
}

std::string system_info(std::string_view registry, std::string_view ordering, std::string_view supplement) {
    return "<< /Registry (" + std::string(registry) + ") /Ordering (" + std::string(ordering) + ") /Supplement " +
           std::string(supplement) + " >>";
}

// A Type0 font (object 5) with /Encoding `encoding` and a CIDFontType0 descendant
// (object 6) declaring `cid_font_info`.
std::string type0_pdf(const std::string& encoding, const std::string& cid_font_info,
                      std::map<int, std::string> extra = {}) {
    extra[6] = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo " + cid_font_info + " >>";
    return one_font_pdf("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding +
                            " /DescendantFonts [6 0 R] >>",
                        extra);
}

// The program text of an embedded CMap: `header` goes before the code space (WMode,
// usecmap), `mappings` after it.
std::string cmap_text(std::string_view header, std::string_view mappings) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >> def\n"
           "/CMapName /Test-H def\n" +
           std::string(header) + "\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + std::string(mappings) +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// An embedded CMap stream object with its dictionary's own CIDSystemInfo and extra entries.
std::string cmap_stream(std::string_view header, std::string_view mappings, std::string_view dictionary_entries = "",
                        std::string_view info = "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >>") {
    return stream_body("/Type /CMap /CMapName /Test-H /CIDSystemInfo " + std::string(info) + " " +
                           std::string(dictionary_entries),
                       cmap_text(header, mappings));
}

const std::string japan1_0 = system_info("Adobe", "Japan1", "0");
const std::string one_range = "1 begincidrange\n<0000> <00FF> 1\nendcidrange";


using List = std::vector<RuleFailure> FontEmbeddingSummary::*;

const std::map<std::string, List>& cmap_lists() {
    static const std::map<std::string, List> lists = {
        {"unembedded", &FontEmbeddingSummary::unembedded_cmaps},
        {"unembedded_predefined", &FontEmbeddingSummary::unembedded_predefined_cmaps},
        {"wmodes", &FontEmbeddingSummary::invalid_cmap_wmodes},
        {"cids", &FontEmbeddingSummary::invalid_cmap_cids},
        {"references", &FontEmbeddingSummary::invalid_cmap_references},
        {"oversized", &FontEmbeddingSummary::oversized_cmap_cids},
        {"system_info", &FontEmbeddingSummary::incompatible_type0_system_info},
        {"system_info_pdfa2", &FontEmbeddingSummary::incompatible_type0_system_info_pdfa2},
        {"system_info_pdfua1", &FontEmbeddingSummary::incompatible_type0_system_info_pdfua1},
    };
    return lists;
}

// The names of the non-empty CMap lists; every font finding names the Type0 font 5 0.
std::set<std::string> non_empty_lists(const FontEmbeddingSummary& summary) {
    std::set<std::string> names;
    for (const auto& [name, list] : cmap_lists()) {
        if ((summary.*list).empty()) continue;
        names.insert(name);
        if (name == "oversized") continue;  // names the CMap stream, checked separately
        for (const RuleFailure& f : summary.*list) {
            EXPECT_EQ(f.object_id, (PdfObjectId{5, 0})) << name;
            EXPECT_TRUE(f.description.starts_with("font object 5 0 ")) << f.description;
        }
    }
    return names;
}

struct CmapCase {
    const char* name;
    std::string encoding;
    std::string cid_font_info;
    std::map<int, std::string> extra;
    std::set<std::string> expected;
};

class FontCmapChecks : public testing::TestWithParam<CmapCase> {};

TEST_P(FontCmapChecks, ReportExactlyTheExpectedLists) {
    const CmapCase& c = GetParam();
    EXPECT_EQ(non_empty_lists(inspect_fonts(type0_pdf(c.encoding, c.cid_font_info, c.extra))), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontCmapChecks,
    testing::Values(
        // Names: Identity is always accepted; a Table 118 name unembedded is the PDF/A-1
        // finding only; a resource outside Table 118, or no resource, is the PDF/A-2 one.
        CmapCase{"identity_name", "/Identity-H", japan1_0, {}, {}},
        CmapCase{"table118_name", "/UniJIS-UCS2-H", japan1_0, {}, {"unembedded_predefined"}},
        CmapCase{"table118_name_other_ordering", "/UniJIS-UCS2-H", system_info("Adobe", "GB1", "0"), {},
                 {"unembedded_predefined", "system_info", "system_info_pdfa2", "system_info_pdfua1"}},
        CmapCase{"table118_name_higher_cid_font_supplement", "/UniJIS-UCS2-H", system_info("Adobe", "Japan1", "99"), {},
                 {"unembedded_predefined", "system_info_pdfa2", "system_info_pdfua1"}},
        CmapCase{"resource_outside_table118", "/90pv-RKSJ-V", japan1_0, {}, {"unembedded"}},
        CmapCase{"resource_outside_table118_other_ordering", "/90pv-RKSJ-V", system_info("Adobe", "GB1", "0"), {},
                 {"unembedded", "system_info", "system_info_pdfa2", "system_info_pdfua1"}},
        CmapCase{"unknown_name_has_no_system_info", "/Veltra-Test-H", system_info("Other", "Thing", "0"), {},
                 {"unembedded"}},
        // Embedded CMaps: WMode of program and dictionary.
        CmapCase{"embedded_clean", "7 0 R", japan1_0, {{7, cmap_stream("", one_range)}}, {}},
        CmapCase{"program_wmode_only", "7 0 R", japan1_0, {{7, cmap_stream("/WMode 1 def", one_range)}}, {"wmodes"}},
        CmapCase{"dictionary_wmode_only", "7 0 R", japan1_0, {{7, cmap_stream("", one_range, "/WMode 1")}}, {"wmodes"}},
        CmapCase{"wmodes_agree", "7 0 R", japan1_0, {{7, cmap_stream("/WMode 1 def", one_range, "/WMode 1")}}, {}},
        // References to other CMaps.
        CmapCase{"usecmap_table118", "7 0 R", japan1_0, {{7, cmap_stream("/UniJIS-UCS2-H usecmap", one_range)}}, {}},
        CmapCase{"usecmap_outside_table118", "7 0 R", japan1_0,
                 {{7, cmap_stream("/Adobe-Japan1-UCS2 usecmap", one_range)}}, {"references"}},
        CmapCase{"usecmap_unknown", "7 0 R", japan1_0, {{7, cmap_stream("/Veltra-Base usecmap", one_range)}},
                 {"references"}},
        CmapCase{"dictionary_usecmap_table118", "7 0 R", japan1_0,
                 {{7, cmap_stream("", one_range, "/UseCMap /UniJIS-UCS2-H")}}, {}},
        CmapCase{"dictionary_usecmap_unknown", "7 0 R", japan1_0, {{7, cmap_stream("", one_range, "/UseCMap /Foo")}},
                 {"references"}},
        CmapCase{"dictionary_usecmap_stream_outside", "7 0 R", japan1_0,
                 {{7, cmap_stream("", one_range, "/UseCMap 8 0 R")},
                  {8, stream_body("/Type /CMap /CMapName /Veltra-Base", cmap_text("", one_range))}},
                 {"references"}},
        // CIDSystemInfo of an embedded CMap against the CIDFont's.
        CmapCase{"embedded_lower_supplement", "7 0 R", system_info("Adobe", "Japan1", "2"),
                 {{7, cmap_stream("", one_range, "", system_info("Adobe", "Japan1", "1"))}},
                 {"system_info_pdfa2", "system_info_pdfua1"}},
        CmapCase{"embedded_other_ordering", "7 0 R", japan1_0,
                 {{7, cmap_stream("", one_range, "", system_info("Adobe", "Korea1", "0"))}},
                 {"system_info", "system_info_pdfa2", "system_info_pdfua1"}},
        CmapCase{"embedded_named_identity_skips_system_info", "7 0 R", japan1_0,
                 {{7, stream_body("/Type /CMap /CMapName /Identity-H /CIDSystemInfo " + system_info("X", "Y", "0"),
                                  cmap_text("", one_range))}},
                 {}},
        // CIDs: a range reaching 65,535 passes, one reaching 65,536 fails; the same for single codes.
        CmapCase{"range_reaches_65535", "7 0 R", japan1_0,
                 {{7, cmap_stream("", "1 begincidrange\n<0000> <FFFF> 0\nendcidrange")}}, {}},
        CmapCase{"range_reaches_65536", "7 0 R", japan1_0,
                 {{7, cmap_stream("", "1 begincidrange\n<0000> <FFFF> 1\nendcidrange")}}, {"cids", "oversized"}},
        CmapCase{"char_65535", "7 0 R", japan1_0, {{7, cmap_stream("", "1 begincidchar\n<0001> 65535\nendcidchar")}}, {}},
        CmapCase{"char_65536", "7 0 R", japan1_0, {{7, cmap_stream("", "1 begincidchar\n<0001> 65536\nendcidchar")}},
                 {"cids", "oversized"}},
        CmapCase{"notdef_range_over", "7 0 R", japan1_0,
                 {{7, cmap_stream("", "1 beginnotdefrange\n<0000> <0002> 65534\nendnotdefrange")}},
                 {"cids", "oversized"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontCmapNames, PredefinedSetAndResourceSystemInfo) {
    EXPECT_TRUE(font_embedding::is_pdfa2_predefined_cmap_name("UniJIS-UCS2-H"));
    EXPECT_TRUE(font_embedding::is_pdfa2_predefined_cmap_name("Identity-V"));
    EXPECT_FALSE(font_embedding::is_pdfa2_predefined_cmap_name("Adobe-Japan1-UCS2"));
    EXPECT_FALSE(font_embedding::is_pdfa2_predefined_cmap_name("90pv-RKSJ-V"));
    EXPECT_FALSE(font_embedding::is_pdfa2_predefined_cmap_name("Veltra-Test-H"));
    const auto info = font_embedding::predefined_cmap_system_info("UniJIS-UCS2-H");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->registry, "Adobe");
    EXPECT_EQ(info->ordering, "Japan1");
    EXPECT_TRUE(info->supplement.has_value());
    // The copy agrees with what the CMap reader finds in the resource text.
    const auto text_info = cmap_bytes_system_info(*predefined_cmaps::get("UniJIS-UCS2-H"));
    ASSERT_TRUE(text_info.has_value());
    EXPECT_EQ(info->supplement, text_info->supplement);
    EXPECT_FALSE(font_embedding::predefined_cmap_system_info("Veltra-Test-H").has_value());
}

TEST(FontCmapFindings, TextsNameTheFontAndTheStream) {
    const FontEmbeddingSummary summary = inspect_fonts(type0_pdf(
        "7 0 R", japan1_0,
        {{7, cmap_stream("/WMode 1 def\n/Veltra-Base usecmap", "1 begincidchar\n<0001> 70000\nendcidchar")}}));
    ASSERT_EQ(summary.invalid_cmap_wmodes.size(), 1u);
    EXPECT_EQ(summary.invalid_cmap_wmodes[0].description, "font object 5 0 has embedded CMap WMode 1 but dictionary /WMode 0");
    ASSERT_EQ(summary.invalid_cmap_references.size(), 1u);
    EXPECT_EQ(summary.invalid_cmap_references[0].description,
              "font object 5 0 references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set");
    ASSERT_EQ(summary.invalid_cmap_cids.size(), 1u);
    EXPECT_EQ(summary.invalid_cmap_cids[0].description, "font object 5 0 uses an embedded CMap with a CID greater than 65,535");
    ASSERT_EQ(summary.oversized_cmap_cids.size(), 1u);
    EXPECT_EQ(summary.oversized_cmap_cids[0].description, "embedded CMap stream 7 0 contains a CID greater than 65,535");
    EXPECT_EQ(summary.oversized_cmap_cids[0].object_id, (PdfObjectId{7, 0}));
}

TEST(FontCmapFindings, UnusedEmbeddedCmapsAreScannedEvenWhenFontsDoNotApply) {
    // Object 9 is a CMap no font uses; the used font is Identity-H.
    const std::string file = type0_pdf(
        "/Identity-H", japan1_0, {{9, cmap_stream("", "1 begincidchar\n<0001> 65536\nendcidchar")}});
    for (const InspectionNeed need : {InspectionNeed::Required, InspectionNeed::NotApplicable}) {
        const FontEmbeddingSummary summary = inspect_fonts(file, SafetyLimits{}, need);
        EXPECT_TRUE(summary.invalid_cmap_cids.empty());
        ASSERT_EQ(summary.oversized_cmap_cids.size(), 1u);
        EXPECT_EQ(summary.oversized_cmap_cids[0].object_id, (PdfObjectId{9, 0}));
    }
}

// ----- Rendered CIDs

struct Prepared {
    std::string file;  // the loaded document reads from these bytes: they must outlive it
    SafetyLimits limits;
    ValidationPreparation preparation;
    Resolver resolver;
    RunResources resources{limits};
    font_embedding::Scanner scanner;

    explicit Prepared(std::string bytes)
        : file(std::move(bytes)),
          preparation(
              prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b})),
          resolver(preparation.resolver(limits)),
          scanner(resolver, resources) {}

    void show(int object, const std::string& bytes) {
        const PdfObjectId id{static_cast<std::uint32_t>(object), 0};
        font_embedding::record_font(scanner,
                                    {ResourceKey::indirect(id), preparation.document.object(id),
                                     "font object " + std::to_string(object) + " 0"},
                                    0, bytes, {});
    }
    const font_embedding::FontUse& use(int object) {
        return scanner.uses.at(ResourceKey::indirect({static_cast<std::uint32_t>(object), 0}));
    }
};

std::string type0_font(const std::string& encoding) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding + " /DescendantFonts [6 0 R] >>";
}

TEST(FontCmapRenderedCids, DecodedThroughEachFontsCmap) {
    // One-byte codes: printable ASCII maps to CIDs from 1.
    const std::string one_byte_text =
        "begincmap\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n1 begincidrange\n<20> <7E> 1\nendcidrange\n"
        "endcmap\n";
    Prepared p(one_font_pdf(
        type0_font("/Identity-H"),
        {{6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo " + japan1_0 + " >>"},
         {7, stream_body("/Type /CMap /CMapName /Test-H", one_byte_text)},
         {10, type0_font("7 0 R")},
         {11, type0_font("/Veltra-Test-H")},
         {12, type0_font("7 0 R")},
         {13, type0_font("/Identity-V")}}));
    p.show(5, std::string("\x00\x41\x00\x42\x07", 5));
    p.show(10, "AB");
    p.show(11, "AB");
    p.show(12, "!");
    p.show(13, "");
    const auto oversized = font_embedding::cache_rendered_cids_and_scan_cmaps(p.scanner);
    EXPECT_TRUE(oversized.empty());

    using Cids = std::vector<std::uint16_t>;
    const auto* identity = std::get_if<Cids>(&p.use(5).rendered_cids);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(*identity, (Cids{65, 66, 7}));
    EXPECT_EQ(p.use(5).unique_rendered_cids, (std::set<std::uint16_t>{7, 65, 66}));
    const auto* embedded = std::get_if<Cids>(&p.use(10).rendered_cids);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(*embedded, (Cids{34, 35}));  // 'A' is 0x41: 1 + (0x41 - 0x20)
    const auto* shared = std::get_if<Cids>(&p.use(12).rendered_cids);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(*shared, (Cids{2}));
    // No CMap resource of that name: the CIDs cannot be computed.
    EXPECT_TRUE(std::holds_alternative<font_embedding::RenderedCidsUnavailable>(p.use(11).rendered_cids));
    // Nothing shown: left unset.
    EXPECT_TRUE(std::holds_alternative<font_embedding::RenderedCidsUnset>(p.use(13).rendered_cids));
    // One decoder for the CMap two fonts reference; names given directly are not cached.
    ASSERT_EQ(p.scanner.cmap_decoders.size(), 1u);
    EXPECT_EQ(p.scanner.cmap_decoders.begin()->first, (PdfObjectId{7, 0}));
}

TEST(FontCmapRenderedCids, UndecodableBytesAreUnavailable) {
    // Code space 0000..00FF: a two-byte code 0100 matches nothing.
    Prepared p(one_font_pdf(
        type0_font("7 0 R"),
        {{6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo " + japan1_0 + " >>"},
         {7, stream_body("/Type /CMap /CMapName /Test-H",
                         "1 begincodespacerange\n<0000> <00FF>\nendcodespacerange\n"
                         "1 begincidrange\n<0000> <00FF> 0\nendcidrange\n")}}));
    p.show(5, std::string("\x00\x41\x01\x00", 4));
    font_embedding::cache_rendered_cids_and_scan_cmaps(p.scanner);
    EXPECT_TRUE(std::holds_alternative<font_embedding::RenderedCidsUnavailable>(p.use(5).rendered_cids));
    EXPECT_TRUE(p.use(5).unique_rendered_cids.empty());
}

// ----- Decoded-size limit on embedded CMap streams

TEST(FontCmapLimits, CmapDecodeLimitJustUnderAndOver) {
    const std::string text = cmap_text("", one_range);
    const std::string file = type0_pdf("7 0 R", japan1_0, {{7, stream_body("/Type /CMap /CMapName /Test-H", text)}});
    SafetyLimits limits;
    limits.max_decoded_stream_size = text.size();
    EXPECT_NO_THROW(inspect_fonts(file, limits));
    limits.max_decoded_stream_size = text.size() - 1;
    for (const InspectionNeed need : {InspectionNeed::Required, InspectionNeed::NotApplicable}) {
        try {
            inspect_fonts(file, limits, need);
            FAIL() << "expected FontDecodeLimit";
        } catch (const PdfError& error) {
            const auto* limit = std::get_if<pdf_error::FontDecodeLimit>(&error.value());
            ASSERT_NE(limit, nullptr) << error.what();
            EXPECT_EQ(limit->limit, text.size() - 1);
        }
    }
}

}  // namespace
}  // namespace veltra
