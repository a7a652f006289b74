// SPDX-License-Identifier: Apache-2.0
// Nested content: form XObjects, images and their masks, patterns and shadings, Type 3
// glyph procedures, annotation appearances, colour-space recording with Default colour
// spaces, transparency per page, and the bounds on nested execution.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/content_support.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// One page (object 3) with content object 4; objects from 5 on are the test's own.
struct Doc {
    Doc(std::string content_, std::string resources_ = "<< >>",
        std::vector<std::pair<int, std::string>> objects_ = {}, std::string page_extra_ = "",
        std::string pages_extra_ = "")
        : content(std::move(content_)),
          resources(std::move(resources_)),
          objects(std::move(objects_)),
          page_extra(std::move(page_extra_)),
          pages_extra(std::move(pages_extra_)) {}

    std::string content;
    std::string resources;  // empty: the page has no /Resources of its own
    std::vector<std::pair<int, std::string>> objects;
    std::string page_extra;   // further page entries, e.g. /Annots
    std::string pages_extra;  // entries of the page tree root, e.g. inherited /Resources
};

std::string build(const Doc& doc) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + doc.pages_extra + " >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
                   (doc.resources.empty() ? std::string() : "/Resources " + doc.resources) + " " + doc.page_extra +
                   " >>");
    pdf.add(4, stream_body("", doc.content));
    for (const auto& [number, body] : doc.objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

ContentExecutionSummary run(const Doc& doc, const SafetyLimits& limits = {}) {
    const std::string file = build(doc);
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext context{bytes_of(file), preparation, limits};
    return execute_content(context, {});
}

template <class Error>
std::uint64_t error_limit(const Doc& doc, const SafetyLimits& limits) {
    try {
        run(doc, limits);
    } catch (const PdfError& error) {
        if (const auto* found = error.get_if<Error>()) return found->limit;
        ADD_FAILURE() << "other error: " << error.message();
        return 0;
    }
    ADD_FAILURE() << "no error";
    return 0;
}

SafetyLimits form_limit(std::uint64_t invocations) {
    SafetyLimits limits;
    limits.max_form_invocations = invocations;
    return limits;
}

std::string form(const std::string& content, const std::string& resources = "") {
    return stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]" +
                           (resources.empty() ? std::string() : " /Resources " + resources),
                       content);
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::vector<std::string> contexts(const ContentExecutionSummary& summary) {
    std::vector<std::string> out;
    for (const auto& selected : summary.selected_color_spaces) out.push_back(selected.context);
    return out;
}

std::string name_of(const PdfObject& value) { return value.as_name().value_or("(not a name)"); }

// ---------------------------------------------------------------------------
// Forms

TEST(NestedForms, SelfDrawingFormRunsOncePerOuterUse) {
    const Doc doc{"/Fm0 Do /Fm0 Do", "<< /XObject << /Fm0 10 0 R >> >>",
                  {{10, form("/Fm0 Do /P <</MCID 0>> BDC EMC", "<< /XObject << /Fm0 10 0 R >> >>")}}};
    const auto summary = run(doc);
    // Two outer uses, each reaching the form once more from inside: cut, but counted.
    EXPECT_EQ(summary.form_xobjects.at(PdfObjectId{10, 0}).references, 4u);
    EXPECT_TRUE(summary.form_xobjects.at(PdfObjectId{10, 0}).contains_mcid);
    EXPECT_EQ(summary.xobjects.at(ResourceKey::indirect({10, 0})).occurrences, 4u);
    // The recursive use costs no invocation: two executions fit a limit of 2, not of 1.
    EXPECT_NO_THROW(run(doc, form_limit(2)));
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(doc, form_limit(1)), 1u);
}

TEST(NestedForms, InvocationLimitTwoWithThreeForms) {
    const std::string resources = "<< /XObject << /A 10 0 R /B 11 0 R /C 12 0 R >> >>";
    const std::vector<std::pair<int, std::string>> forms{{10, form("0 0 m")}, {11, form("0 0 m")}, {12, form("0 0 m")}};
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(Doc{"/A Do /B Do /C Do", resources, forms}, form_limit(2)),
              2u);
    EXPECT_NO_THROW(run(Doc{"/A Do /B Do", resources, forms}, form_limit(2)));
    EXPECT_NO_THROW(run(Doc{"/A Do /B Do /C Do", resources, forms}, form_limit(3)));
}

TEST(NestedForms, FormContentIsExecutedWithItsOwnResourcesAndStateCopy) {
    // The form inherits the caller's colour selection, and its own q nesting starts at 0.
    const Doc doc{"0 g " + repeated("q ", 20) + "/Fm0 Do", "<< /XObject << /Fm0 10 0 R >> >>",
                  {{10, form(repeated("q ", 20) + "0 0 m f BT /F1 9 Tf (x) Tj ET",
                             "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>")}}};
    const auto summary = run(doc);
    EXPECT_FALSE(summary.default_gray_use);
    EXPECT_TRUE(summary.excessive_graphics_state_nesting.empty());
    ASSERT_EQ(summary.fonts.size(), 1u);
    EXPECT_EQ(summary.fonts[0].description, "direct font /F1 in page 1/XObject /Fm0");
    EXPECT_TRUE(summary.inherited_resources.empty());
}

TEST(NestedForms, FormsReachingEachOtherThroughTwoLevels) {
    // A draws B, B draws A: each outer use of A runs A and B once; the run ends.
    const Doc doc{repeated("/A Do ", 3), "<< /XObject << /A 10 0 R >> >>",
                  {{10, form("/B Do", "<< /XObject << /B 11 0 R >> >>")},
                   {11, form("/A Do", "<< /XObject << /A 10 0 R >> >>")}}};
    const auto summary = run(doc);
    EXPECT_EQ(summary.form_xobjects.at(PdfObjectId{10, 0}).references, 6u);
    EXPECT_EQ(summary.form_xobjects.at(PdfObjectId{11, 0}).references, 3u);
    EXPECT_NO_THROW(run(doc, form_limit(6)));
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(doc, form_limit(5)), 5u);
}

TEST(NestedForms, TenThousandReferencesToOneFormStayBounded) {
    const Doc doc{repeated("/Fm0 Do ", 10000), "<< /XObject << /Fm0 10 0 R >> >>",
                  {{10, form("0 g 0 0 m f")}}};
    // Exactly at the default limit of 10000 executions: every one runs.
    const auto summary = run(doc);
    EXPECT_EQ(summary.form_xobjects.at(PdfObjectId{10, 0}).references, 10000u);
    // Each execution makes the same finding and colour selection: kept once, counted.
    ASSERT_EQ(summary.untagged_content.size(), 1u);
    EXPECT_EQ(summary.untagged_content[0].description,
              "page 1/XObject /Fm0 contains path painting that is neither /Artifact nor tagged real content");
    EXPECT_EQ(summary.untagged_content[0].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(summary.untagged_content.count(), 10000u);
    ASSERT_EQ(summary.selected_color_spaces.size(), 1u);
    EXPECT_EQ(summary.selected_color_spaces[0].occurrences, 10000u);
    ValidationFailures failures;
    aggregate_content_findings(failures, "PDFUA1-CONTENT-TAGGING-001", std::nullopt, summary.untagged_content);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.failed_checks, 10000u);

    Doc over = doc;
    over.content += "/Fm0 Do";
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(over, SafetyLimits{}),
              SafetyLimits::default_max_form_invocations);
}

TEST(NestedForms, PageFindingsAreNotMerged) {
    // Repeats in page content are kept one by one, as before forms were executed.
    const auto summary = run(Doc{"0 0 m f 0 0 m f /Fm0 Do 0 0 m f", "<< /XObject << /Fm0 10 0 R >> >>",
                                 {{10, form("0 0 m f 0 0 m f")}}});
    EXPECT_EQ(summary.untagged_content.size(), 4u);
    EXPECT_EQ(summary.untagged_content.repeated, 1u);
}

// ---------------------------------------------------------------------------
// Images

std::string image(const std::string& entries) {
    return stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 " + entries, "x");
}

TEST(NestedImages, MasksSoftMasksAndAlternates) {
    const Doc doc{"/Stencil Do /Im1 Do /Im2 Do",
                  "<< /XObject << /Stencil 10 0 R /Im1 11 0 R /Im2 13 0 R >> >>",
                  {{10, image("/ImageMask true /ColorSpace /DeviceRGB")},
                   {11, image("/ColorSpace /DeviceRGB /SMask 12 0 R /Alternates [<< /Image 14 0 R >> 5]")},
                   {12, image("/ColorSpace /DeviceGray")},
                   {13, image("/ColorSpace /DeviceCMYK /Mask [0 0 0 0 0 0 0 0]")},
                   {14, image("/ColorSpace /DeviceGray")}}};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/XObject /Im1", "page 1/XObject /Im1/Alternate 0",
                                                           "page 1/XObject /Im2"}));
    EXPECT_EQ(name_of(summary.selected_color_spaces[0].value), "DeviceRGB");
    const XObjectUse& soft = summary.xobjects.at(ResourceKey::indirect({12, 0}));
    EXPECT_TRUE(soft.soft_mask);
    EXPECT_FALSE(soft.painted);
    EXPECT_TRUE(summary.xobjects.at(ResourceKey::indirect({14, 0})).alternate);
    const XObjectUse& key_mask = summary.xobjects.at(ResourceKey::direct("page 1/XObject /Im2/Mask"));
    EXPECT_TRUE(key_mask.explicit_mask);
    EXPECT_EQ(key_mask.occurrences, 1u);
    EXPECT_EQ(summary.pages_with_transparency, std::set<std::uint32_t>{1});
    EXPECT_EQ(summary.xobjects.size(), 6u);

    // Without the soft mask no transparency; an image mask alone is none either.
    EXPECT_TRUE(run(Doc{"/Stencil Do", "<< /XObject << /Stencil 10 0 R >> >>",
                        {{10, image("/ImageMask true /Mask [0 0]")}}})
                    .pages_with_transparency.empty());
}

TEST(NestedImages, MaskZeroZeroIsADirectExplicitMask) {
    const auto summary =
        run(Doc{"/Im0 Do", "<< /XObject << /Im0 10 0 R >> >>", {{10, image("/ColorSpace /DeviceGray /Mask [0 0]")}}});
    const XObjectUse& mask = summary.xobjects.at(ResourceKey::direct("page 1/XObject /Im0/Mask"));
    EXPECT_TRUE(mask.explicit_mask);
    EXPECT_FALSE(mask.painted);
    EXPECT_TRUE(mask.object.is_array());
}

TEST(NestedImages, SoftMaskChainComingBackFailsWithReferenceDepth) {
    const Doc doc{"/Im0 Do", "<< /XObject << /Im0 10 0 R >> >>",
                  {{10, image("/ColorSpace /DeviceGray /SMask 11 0 R")},
                   {11, image("/ColorSpace /DeviceGray /SMask 10 0 R")}}};
    EXPECT_EQ(error_limit<pdf_error::ReferenceDepth>(doc, SafetyLimits{}), SafetyLimits::default_max_reference_depth);
    EXPECT_EQ(error_limit<pdf_error::ReferenceDepth>(doc, SafetyLimits::unlimited()),
              SafetyLimits::unlimited().max_reference_depth);
}

// ---------------------------------------------------------------------------
// Annotation appearances

TEST(NestedAppearances, StreamsStatesAndImageSubtype) {
    const Doc doc{"", "<< /ColorSpace << /DefaultRGB [/ICCBased 6 0 R] >> >>",
                  {{5, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N 10 0 R /D << /On 11 0 R /Off 12 0 R "
                       ">> >> >>"},
                   {6, stream_body("/N 3", "icc")},
                   {10, stream_body("/Subtype /Image /Width 1 /Height 1", "/P <</MCID 0>> BDC 1 0 0 rg EMC")},
                   {11, form("0 g")},
                   {12, form("0 0 0 1 k")}},
                  "/Annots [5 0 R]"};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary),
              (std::vector<std::string>{"page 1/annotation 0/appearance /N/DefaultRGB",
                                        "page 1/annotation 0/appearance /D/Off/DefaultCMYK",
                                        "page 1/annotation 0/appearance /D/On/DefaultGray"}));
    // The page's Default colour space applies to appearance streams too.
    EXPECT_TRUE(summary.selected_color_spaces[0].value.is_array());
    const XObjectUse& use = summary.xobjects.at(ResourceKey::indirect({10, 0}));
    EXPECT_TRUE(use.appearance);
    EXPECT_FALSE(use.painted);
    EXPECT_TRUE(summary.form_xobjects.at(PdfObjectId{10, 0}).contains_mcid);
    EXPECT_TRUE(summary.untagged_content.empty());
}

// ---------------------------------------------------------------------------
// Patterns and shadings

TEST(NestedPatterns, TilingPatternDoesNotSeePageColourSpaces) {
    const std::string resources =
        "<< /ColorSpace << /CS0 [/ICCBased 6 0 R] /DefaultGray [/ICCBased 6 0 R] >> /Pattern << /P0 10 0 R /P1 11 "
        "0 R >> /Shading << /Sh0 12 0 R >> >>";
    const Doc doc{"/Pattern cs /P0 scn 0 0 m f /P1 scn 0 0 m f /Sh0 sh",
                  resources,
                  {{6, stream_body("/N 1", "icc")},
                   {10, stream_body("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                                    "/CS0 cs 0 scn 0 g 0 0 m f")},
                   {11, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceCMYK >> >>"},
                   {12, "<< /ShadingType 2 /ColorSpace /CS0 >>"}}};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary),
              (std::vector<std::string>{"page 1/cs", "page 1/Pattern /P0/cs", "page 1/Pattern /P0/DefaultGray",
                                        "page 1/Pattern /P1/Shading", "page 1/Shading /Sh0"}));
    EXPECT_EQ(name_of(summary.selected_color_spaces[0].value), "Pattern");
    EXPECT_EQ(name_of(summary.selected_color_spaces[1].value), "CS0");         // not the page's CS0
    EXPECT_EQ(name_of(summary.selected_color_spaces[2].value), "DeviceGray");  // not the page's Default
    EXPECT_EQ(name_of(summary.selected_color_spaces[3].value), "DeviceCMYK");
    EXPECT_TRUE(summary.selected_color_spaces[4].value.is_array());
}

std::string tiling(const std::string& content, const std::string& resources) {
    return stream_body("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources " +
                           resources,
                       content);
}

TEST(NestedPatterns, PatternPaintingItselfIsCut) {
    const Doc doc{"/Pattern cs /P0 scn 0 0 m f", "<< /Pattern << /P0 10 0 R >> >>",
                  {{10, tiling("/Pattern cs /P0 scn 0 0 m f", "<< /Pattern << /P0 10 0 R >> >>")}}};
    const auto summary = run(doc, form_limit(0));  // the top-level use is not counted
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/cs", "page 1/Pattern /P0/cs"}));
}

// Pattern n paints pattern n + 1 twice; the page paints pattern 0 once.
Doc pattern_chain(int length) {
    Doc doc{"/Pattern cs /P scn 0 0 m f", "<< /Pattern << /P 100 0 R >> >>", {}};
    for (int i = 0; i < length; ++i) {
        const std::string next = i + 1 < length ? std::to_string(101 + i) + " 0 R" : "null";
        doc.objects.emplace_back(100 + i, tiling("/Pattern cs /P scn 0 0 m f /P scn 0 0 m f",
                                                 "<< /Pattern << /P " + next + " >> >>"));
    }
    return doc;
}

TEST(NestedPatterns, NestedPatternsCountAgainstTheInvocationLimit) {
    // Three levels: the first is reached from the page (free), then 2 + 4 executions.
    EXPECT_NO_THROW(run(pattern_chain(3), form_limit(6)));
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(pattern_chain(3), form_limit(5)), 5u);
}

TEST(NestedPatterns, DoublingChainTwoHundredDeepStops) {
    // 2^200 executions without the count; the invocation limit ends it.
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(pattern_chain(200), SafetyLimits{}),
              SafetyLimits::default_max_form_invocations);
}

// ---------------------------------------------------------------------------
// Type 3 glyphs

struct GlyphCase {
    const char* name;
    std::string procedure;
    bool uncoloured;
};

class Type3GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(Type3GlyphTest, UncolouredGlyphsIgnoreColour) {
    const Doc doc{"BT /F1 12 Tf (A) Tj ET",
                  "<< /Font << /F1 10 0 R >> >>",
                  {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 "
                        "/LastChar 65 /Widths [10] /Encoding << /Differences [65 /a] >> /CharProcs << /a 11 0 R >> >>"},
                   {11, stream_body("", GetParam().procedure + " 0 0 1 rg 0 0 m f")}}};
    const auto summary = run(doc);
    if (GetParam().uncoloured) {
        EXPECT_TRUE(summary.selected_color_spaces.empty());
    } else {
        EXPECT_EQ(contexts(summary), std::vector<std::string>{"font object 10 0/CharProc /a/DefaultRGB"});
    }
}

INSTANTIATE_TEST_SUITE_P(NestedType3, Type3GlyphTest,
                         testing::Values(GlyphCase{"d1_after_six_numbers", "0 0 0 0 10 10 d1", true},
                                         GlyphCase{"d1_reals", "0 0 -1.5 .5 +10 10.0 d1", true},
                                         GlyphCase{"d0", "0 0 d0", false},
                                         GlyphCase{"d1_after_five_numbers", "0 0 0 10 10 d1", false},
                                         GlyphCase{"d1_after_a_name", "0 0 0 0 10 /x d1", false},
                                         GlyphCase{"no_glyph_operator", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NestedType3, OnlyShownGlyphsRunAndNestedGlyphsAreCounted) {
    // A glyph whose procedure draws a form that shows text in the same Type 3 font.
    const Doc doc{"BT /F1 12 Tf (AAB) Tj ET",
                  "<< /Font << /F1 10 0 R >> >>",
                  {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 "
                        "/LastChar 67 /Widths [10 10 10] /Encoding << /Differences [65 /a /b /c] >> /CharProcs << /a "
                        "11 0 R /b 12 0 R /c 13 0 R >> /Resources << /XObject << /Fm 14 0 R >> /Font << /F1 10 0 R "
                        ">> >> >>"},
                   {11, stream_body("", "0 0 d0 0 g")},
                   {12, stream_body("", "0 0 d0 /Fm Do")},
                   {13, stream_body("", "0 0 d0 1 1 1 rg")},
                   {14, form("BT /F1 1 Tf (ABC) Tj ET")}}};
    const auto summary = run(doc);
    // Glyph a runs from the page and again from inside Fm: recorded once, counted twice.
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"font object 10 0/CharProc /a/DefaultGray",
                                                           "font object 10 0/CharProc /c/DefaultRGB"}));
    EXPECT_EQ(summary.selected_color_spaces[0].occurrences, 2u);
    // Glyph b (free from the page) runs Fm (1), which shows a (1), b (cut) and c (1).
    EXPECT_NO_THROW(run(doc, form_limit(3)));
    EXPECT_EQ(error_limit<pdf_error::FormInvocationLimit>(doc, form_limit(2)), 2u);
}

// ---------------------------------------------------------------------------
// Colour spaces

TEST(NestedColourSpaces, DefaultRgbReplacesDeviceRgb) {
    const Doc doc{"1 0 0 rg /DeviceRGB CS /CS1 cs 0 G",
                  "<< /ColorSpace << /DefaultRGB [/ICCBased 6 0 R] /CS1 /RGB >> >>",
                  {{6, stream_body("/N 3", "icc")}}};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/DefaultRGB", "page 1/CS", "page 1/cs",
                                                           "page 1/DefaultGray"}));
    for (int i = 0; i < 3; ++i) {
        const PdfObject& value = summary.selected_color_spaces[i].value;
        ASSERT_TRUE(value.is_array()) << i;
        EXPECT_EQ(name_of(value.array_item(0)), "ICCBased");
        EXPECT_EQ(value.array_size(), 2u);
    }
    EXPECT_EQ(name_of(summary.selected_color_spaces[3].value), "DeviceGray");
}

TEST(NestedColourSpaces, SeparationAlternateGoesThroughDefaultColourSpaces) {
    // The alternate /DeviceRGB becomes the DefaultRGB space in the recorded copy of the
    // Separation array. (The summary outlives the document here, so only direct parts
    // of the recorded values are read.)
    const Doc doc{"/Sp cs 1 scn",
                  "<< /ColorSpace << /DefaultRGB [/ICCBased 6 0 R] /Sp [/Separation /Spot /DeviceRGB 7 0 R] >> >>",
                  {{6, stream_body("/N 3", "icc")},
                   {7, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"}}};
    const auto summary = run(doc);
    ASSERT_EQ(summary.selected_color_spaces.size(), 1u);
    const PdfObject& separation = summary.selected_color_spaces[0].value;
    ASSERT_TRUE(separation.is_array());
    EXPECT_EQ(name_of(separation.array_item(0)), "Separation");
    EXPECT_EQ(name_of(separation.array_item(1)), "Spot");
    const PdfObject alternate = separation.array_item(2);
    ASSERT_TRUE(alternate.is_array());
    EXPECT_EQ(name_of(alternate.array_item(0)), "ICCBased");

    // Without a Default space the alternate stays the device name.
    const auto plain = run(Doc{"/Sp cs 1 scn", "<< /ColorSpace << /Sp [/Separation /Spot /DeviceRGB 7 0 R] >> >>",
                               {{7, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>"}}});
    ASSERT_EQ(plain.selected_color_spaces.size(), 1u);
    EXPECT_EQ(name_of(plain.selected_color_spaces[0].value.array_item(2)), "DeviceRGB");
}

TEST(NestedColourSpaces, InheritedDeviceAliasIsNotAnInheritedUse) {
    const auto device = run(Doc{"/CS1 cs 0 0 m f", "", {}, "", "/Resources << /ColorSpace << /CS1 /DeviceRGB >> >>"});
    EXPECT_TRUE(device.inherited_resources.empty());
    ASSERT_EQ(device.selected_color_spaces.size(), 1u);
    EXPECT_EQ(name_of(device.selected_color_spaces[0].value), "DeviceRGB");

    const auto icc = run(Doc{"/CS1 cs 0 0 m f", "", {{6, stream_body("/N 3", "icc")}}, "",
                             "/Resources << /ColorSpace << /CS1 [/ICCBased 6 0 R] >> >>"});
    ASSERT_EQ(icc.inherited_resources.size(), 1u);
    EXPECT_EQ(icc.inherited_resources[0].description, "page 1 refers to resources inherited from its page: CS1");
}

TEST(NestedColourSpaces, InlineImagesAndIccCmykSelection) {
    const Doc doc{"BI /W 1 /H 1 /CS /G /BPC 8 ID x EI /C4 cs 1 0 0 0 scn",
                  "<< /ColorSpace << /C4 [/ICCBased 6 0 R] >> >>",
                  {{6, stream_body("/N 4", "icc")}}};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/inline image", "page 1/cs"}));
    EXPECT_EQ(name_of(summary.selected_color_spaces[0].value), "DeviceGray");
}

TEST(NestedColourSpaces, DefaultThatNamesItsDeviceFailsWithReferenceDepth) {
    const Doc doc{"1 0 0 rg", "<< /ColorSpace << /DefaultRGB /DeviceRGB >> >>"};
    EXPECT_EQ(error_limit<pdf_error::ReferenceDepth>(doc, SafetyLimits{}), SafetyLimits::default_max_reference_depth);
    EXPECT_EQ(error_limit<pdf_error::ReferenceDepth>(doc, SafetyLimits::unlimited()),
              SafetyLimits::unlimited().max_reference_depth);
    // An Indexed space whose base is itself loops the same way.
    const Doc indexed{"/CS0 cs", "<< /ColorSpace << /CS0 10 0 R >> >>", {{10, "[/Indexed 10 0 R 0 <00>]"}}};
    EXPECT_EQ(error_limit<pdf_error::ReferenceDepth>(indexed, SafetyLimits{}),
              SafetyLimits::default_max_reference_depth);
}

TEST(NestedColourSpaces, GroupColourSpaces) {
    const Doc doc{"/Fm0 Do", "<< /XObject << /Fm0 10 0 R >> >>",
                  {{10, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS "
                                    "/DeviceCMYK >>",
                                    "")}},
                  "/Group << /S /Transparency /CS /DeviceRGB >>"};
    const auto summary = run(doc);
    EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/Group", "page 1/XObject /Fm0/Group"}));
    EXPECT_EQ(summary.pages_with_transparency, std::set<std::uint32_t>{1});
}

// ---------------------------------------------------------------------------
// Transparency

struct TransparencyCase {
    const char* name;
    std::string extgstate;
    bool transparent;
};

class TransparencyTest : public testing::TestWithParam<TransparencyCase> {};

TEST_P(TransparencyTest, ExtGState) {
    const auto summary = run(Doc{"/GS0 gs", "<< /ExtGState << /GS0 " + GetParam().extgstate + " >> >>"});
    EXPECT_EQ(summary.pages_with_transparency.contains(1), GetParam().transparent);
}

INSTANTIATE_TEST_SUITE_P(NestedTransparency, TransparencyTest,
                         testing::Values(TransparencyCase{"stroke_alpha", "<< /CA 0.5 >>", true},
                                         TransparencyCase{"fill_alpha", "<< /ca 0 >>", true},
                                         TransparencyCase{"opaque_alpha", "<< /CA 1 /ca 1.0 >>", false},
                                         TransparencyCase{"normal_blend", "<< /BM /Normal >>", false},
                                         TransparencyCase{"compatible_blend", "<< /BM /Compatible >>", false},
                                         TransparencyCase{"multiply_blend", "<< /BM /Multiply >>", true},
                                         TransparencyCase{"blend_array", "<< /BM [/Multiply] >>", false},
                                         TransparencyCase{"soft_mask_none", "<< /SMask /None >>", false},
                                         TransparencyCase{"soft_mask", "<< /SMask << /S /Luminosity >> >>", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
