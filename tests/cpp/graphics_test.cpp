// SPDX-License-Identifier: Apache-2.0
// Graphics states, halftones, rendering intents and transparency: the inspection over
// small documents and content summaries built by hand, the rules per profile, and
// hostile halftone and transfer-function references.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "structure/graphics.hpp"
#include "rules/graphics_rules.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// A prepared document and the run context over it.
struct Prepared {
    explicit Prepared(std::string pdf, SafetyLimits run_limits = {})
        : file(std::move(pdf)), limits(run_limits), preparation(
            prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b})) {}

    RunContext run() const { return RunContext{bytes_of(file), preparation, limits}; }
    Resolver resolver() const { return preparation.resolver(limits); }
    PdfObject object(std::uint32_t number) const { return preparation.document.object(PdfObjectId{number, 0}); }

    std::string file;
    SafetyLimits limits;
    ValidationPreparation preparation;
};

// One page (object 3) whose content selects the ExtGState /GS0 (object 5), plus `extra`
// objects and entries for the page dictionary.
std::string extgstate_pdf(const std::string& extgstate, const std::map<int, std::string>& extra = {},
                          const std::string& page_entries = "") {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /ExtGState << /GS0 5 0 R >> >> " +
                   page_entries + " >>");
    pdf.add(4, stream_body("", "/GS0 gs 0 0 m 1 1 l S"));
    pdf.add(5, extgstate);
    for (const auto& [number, body] : extra) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

// The content summary of a run whose content selected object 5 by gs.
ContentExecutionSummary selecting_object_5(const Prepared& prepared) {
    ContentExecutionSummary content;
    content.extgstates.push_back(
        ExtGStateUse{ResourceKey::indirect(PdfObjectId{5, 0}), prepared.object(5)});
    return content;
}

// Every finding of a summary as "field: description @number", in field order.
std::vector<std::string> findings(const GraphicsSummary& summary) {
    std::vector<std::string> out;
    const auto list = [&](const char* name, const std::vector<RuleFailure>& failures) {
        for (const RuleFailure& failure : failures) {
            out.push_back(std::string(name) + ": " + failure.description +
                          (failure.object_id ? " @" + std::to_string(failure.object_id->object_number) : std::string()));
        }
    };
    list("tr", summary.transfer_functions);
    list("tr2", summary.transfer_functions_2);
    list("ri", summary.rendering_intents);
    list("gs_smask", summary.extgstate_soft_masks);
    list("xobject_smask", summary.xobject_soft_masks);
    list("group", summary.transparency_groups);
    list("group_cs", summary.pages_with_transparency_missing_cs);
    list("bm", summary.blend_modes);
    list("bm2", summary.blend_modes_pdfa2);
    list("CA", summary.stroke_alpha);
    list("ca", summary.fill_alpha);
    list("htp", summary.extgstate_htp);
    list("ht_type", summary.halftone_types);
    list("ht_name", summary.halftone_names);
    list("ht_tf", summary.halftone_transfer_functions);
    return out;
}

std::vector<std::string> inspect_selected(const std::string& pdf, const SafetyLimits& limits = {}) {
    const Prepared prepared(pdf, limits);
    return findings(graphics::inspect(prepared.run(), selecting_object_5(prepared)));
}

using Findings = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Name sets

struct BlendCase {
    const char* name;
    bool pdfa1;
    bool pdfa2;
};

class BlendModeTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendModeTest, Sets) {
    EXPECT_EQ(graphics::is_pdfa1_blend_mode(GetParam().name), GetParam().pdfa1);
    EXPECT_EQ(graphics::is_standard_blend_mode(GetParam().name), GetParam().pdfa2);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, BlendModeTest,
    testing::Values(BlendCase{"Normal", true, true}, BlendCase{"Compatible", true, true},
                    BlendCase{"Multiply", false, true}, BlendCase{"Screen", false, true},
                    BlendCase{"Overlay", false, true}, BlendCase{"Darken", false, true},
                    BlendCase{"Lighten", false, true}, BlendCase{"ColorDodge", false, true},
                    BlendCase{"ColorBurn", false, true}, BlendCase{"HardLight", false, true},
                    BlendCase{"SoftLight", false, true}, BlendCase{"Difference", false, true},
                    BlendCase{"Exclusion", false, true}, BlendCase{"Hue", false, true},
                    BlendCase{"Saturation", false, true}, BlendCase{"Color", false, true},
                    BlendCase{"Luminosity", false, true}, BlendCase{"normal", false, false},
                    BlendCase{"Foo", false, false}, BlendCase{"", false, false},
                    BlendCase{"Multiply ", false, false}),
    [](const auto& info) {
        const std::string name = info.param.name;
        if (name.empty()) return std::string("empty");
        return name.back() == ' ' ? name.substr(0, name.size() - 1) + "_space" : name;
    });

TEST(RenderingIntentTest, OnlyTheFourStandardIntents) {
    for (const char* intent : {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"}) {
        EXPECT_TRUE(graphics::is_standard_rendering_intent(intent)) << intent;
    }
    for (const char* intent : {"perceptual", "Relative", "Default", "", "Colorimetric"}) {
        EXPECT_FALSE(graphics::is_standard_rendering_intent(intent)) << intent;
    }
}

// ---------------------------------------------------------------------------
// Used ExtGStates: each key alone

struct ExtGStateCase {
    const char* name;
    std::string entries;                  // inside << /Type /ExtGState ... >>
    std::map<int, std::string> extra;     // further objects
    Findings expected;
};

class ExtGStateKeyTest : public testing::TestWithParam<ExtGStateCase> {};

TEST_P(ExtGStateKeyTest, Findings) {
    const ExtGStateCase& c = GetParam();
    EXPECT_EQ(inspect_selected(extgstate_pdf("<< /Type /ExtGState " + c.entries + " >>", c.extra)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, ExtGStateKeyTest,
    testing::Values(
        ExtGStateCase{"nothing_restricted", "/LW 2 /OP true /OPM 1", {}, {}},
        ExtGStateCase{"tr_name", "/TR /Identity", {}, {"tr: used ExtGState dictionary contains /TR @5"}},
        ExtGStateCase{"tr_function",
                      "/TR 6 0 R",
                      {{6, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}},
                      {"tr: used ExtGState dictionary contains /TR @5"}},
        ExtGStateCase{"tr_null_is_absent", "/TR null", {}, {}},
        ExtGStateCase{"tr2_default", "/TR2 /Default", {}, {}},
        ExtGStateCase{"tr2_default_through_reference", "/TR2 6 0 R", {{6, "/Default"}}, {}},
        ExtGStateCase{"tr2_identity", "/TR2 /Identity", {},
                      {"tr2: used ExtGState dictionary has /TR2 other than /Default @5"}},
        ExtGStateCase{"tr2_function",
                      "/TR2 6 0 R",
                      {{6, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}},
                      {"tr2: used ExtGState dictionary has /TR2 other than /Default @5"}},
        ExtGStateCase{"smask_none", "/SMask /None", {}, {}},
        ExtGStateCase{"smask_dictionary",
                      "/SMask << /Type /Mask /S /Luminosity /G 6 0 R >>",
                      {{6, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")}},
                      {"gs_smask: used ExtGState dictionary has /SMask other than /None @5"}},
        ExtGStateCase{"bm_normal", "/BM /Normal", {}, {}},
        ExtGStateCase{"bm_compatible", "/BM /Compatible", {}, {}},
        ExtGStateCase{"bm_multiply_pdfa1_only", "/BM /Multiply", {},
                      {"bm: used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set @5"}},
        ExtGStateCase{"bm_through_reference", "/BM 6 0 R", {{6, "/Screen"}},
                      {"bm: used ExtGState dictionary has /BM /Screen outside PDF/A-1's allowed set @5"}},
        ExtGStateCase{"bm_unknown_both", "/BM /Foo", {},
                      {"bm: used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set @5",
                       "bm2: used ExtGState dictionary has unsupported blend mode /Foo @5"}},
        ExtGStateCase{"bm_array_not_checked", "/BM [/Multiply /Foo]", {}, {}},
        ExtGStateCase{"ca_stroke_one", "/CA 1", {}, {}},
        ExtGStateCase{"ca_stroke_one_real", "/CA 1.0", {}, {}},
        ExtGStateCase{"ca_stroke_within_a_millionth", "/CA 0.9999995", {}, {}},
        ExtGStateCase{"ca_stroke_just_outside", "/CA 0.999998", {},
                      {"CA: used ExtGState dictionary has stroke alpha 0.999998 instead of 1 @5"}},
        ExtGStateCase{"ca_stroke_099", "/CA 0.99", {},
                      {"CA: used ExtGState dictionary has stroke alpha 0.99 instead of 1 @5"}},
        ExtGStateCase{"ca_stroke_half", "/CA .5", {},
                      {"CA: used ExtGState dictionary has stroke alpha 0.5 instead of 1 @5"}},
        ExtGStateCase{"ca_fill_zero", "/ca 0", {}, {"ca: used ExtGState dictionary has fill alpha 0 instead of 1 @5"}},
        ExtGStateCase{"ca_fill_two", "/ca 2", {}, {"ca: used ExtGState dictionary has fill alpha 2 instead of 1 @5"}},
        ExtGStateCase{"ca_fill_through_reference", "/ca 6 0 R", {{6, "0.25"}},
                      {"ca: used ExtGState dictionary has fill alpha 0.25 instead of 1 @5"}},
        ExtGStateCase{"ca_string_passed_over", "/CA (0.5) /ca /Half", {}, {}},
        ExtGStateCase{"ri_standard", "/RI /RelativeColorimetric", {}, {}},
        ExtGStateCase{"ri_unknown", "/RI /Foo", {}, {"ri: used ExtGState uses rendering intent /Foo @5"}},
        ExtGStateCase{"ri_not_a_name", "/RI (Foo)", {}, {}},
        ExtGStateCase{"htp", "/HTP [0 0]", {},
                      {"htp: a used ExtGState dictionary contains /HTP @5", "htp: an ExtGState dictionary contains /HTP @5"}},
        ExtGStateCase{"ht_default_name", "/HT /Default", {}, {}},
        ExtGStateCase{"everything_at_once",
                      "/TR /Identity /TR2 /Identity /SMask << /S /Alpha >> /BM /Bar /CA 0.5 /ca 0.5 /RI /Bad",
                      {},
                      {"tr: used ExtGState dictionary contains /TR @5",
                       "tr2: used ExtGState dictionary has /TR2 other than /Default @5",
                       "ri: used ExtGState uses rendering intent /Bad @5",
                       "gs_smask: used ExtGState dictionary has /SMask other than /None @5",
                       "bm: used ExtGState dictionary has /BM /Bar outside PDF/A-1's allowed set @5",
                       "bm2: used ExtGState dictionary has unsupported blend mode /Bar @5",
                       "CA: used ExtGState dictionary has stroke alpha 0.5 instead of 1 @5",
                       "ca: used ExtGState dictionary has fill alpha 0.5 instead of 1 @5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtGStateUseTest, EachExtGStateIsInspectedOnceHoweverOftenSelected) {
    const Prepared prepared(extgstate_pdf("<< /Type /ExtGState /TR /Identity /CA 0.5 >>"));
    ContentExecutionSummary content;
    for (int i = 0; i < 10; ++i) {
        content.extgstates.push_back(ExtGStateUse{ResourceKey::indirect(PdfObjectId{5, 0}), prepared.object(5)});
    }
    const GraphicsSummary summary = graphics::inspect(prepared.run(), content);
    EXPECT_EQ(findings(summary), (Findings{"tr: used ExtGState dictionary contains /TR @5",
                                           "CA: used ExtGState dictionary has stroke alpha 0.5 instead of 1 @5"}));
}

TEST(ExtGStateUseTest, SelectedOnTenPagesThroughOneReferenceGivesOneFindingPerCheck) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < 10; ++page) {
        const int number = 10 + page;
        kids += std::to_string(number) + " 0 R ";
        pdf.add(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
                        "/Resources << /ExtGState << /GS0 5 0 R >> >> >>");
    }
    pdf.add(2, "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>");
    pdf.add(4, stream_body("", "/GS0 gs 0 0 m 1 1 l S"));
    pdf.add(5, "<< /Type /ExtGState /TR2 /Identity >>");
    const Prepared prepared(pdf.with_xref_table("/Root 1 0 R"));
    const ContentExecutionSummary content = execute_content(prepared.run(), {});
    ASSERT_EQ(content.extgstates.size(), 10u);
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), content)),
              (Findings{"tr2: used ExtGState dictionary has /TR2 other than /Default @5"}));
}

TEST(ExtGStateUseTest, DirectExtGStateFindingsHaveNoObject) {
    const Prepared prepared(extgstate_pdf("<< /Type /ExtGState >>", {}, "/Extra << /TR /Identity >>"));
    ContentExecutionSummary content;
    content.extgstates.push_back(
        ExtGStateUse{ResourceKey::direct("page 1/ExtGState /GS1"), prepared.object(3).get("Extra")});
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), content)),
              (Findings{"tr: used ExtGState dictionary contains /TR"}));
}

TEST(ExtGStateUseTest, UnusedExtGStateIsNotInspected) {
    const Prepared prepared(extgstate_pdf("<< /Type /ExtGState /TR /Identity /BM /Multiply /ca 0 >>"));
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), ContentExecutionSummary{})), Findings{});
}

// ---------------------------------------------------------------------------
// Halftones and their transfer functions

struct HalftoneCase {
    const char* name;
    std::string halftone;  // object 6, the ExtGState's /HT
    std::map<int, std::string> extra;
    Findings expected;
};

class HalftoneTest : public testing::TestWithParam<HalftoneCase> {};

TEST_P(HalftoneTest, Findings) {
    const HalftoneCase& c = GetParam();
    std::map<int, std::string> objects = c.extra;
    objects[6] = c.halftone;
    EXPECT_EQ(inspect_selected(extgstate_pdf("<< /Type /ExtGState /HT 6 0 R >>", objects)), c.expected);
}

const std::string kFunction = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const std::string kSpot = "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>";
const std::string kSpotWithFunction =
    "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction /Identity >>";

INSTANTIATE_TEST_SUITE_P(
    Graphics, HalftoneTest,
    testing::Values(
        HalftoneCase{"type1_plain", kSpot, {}, {}},
        HalftoneCase{"type1_with_transfer_function", kSpotWithFunction, {},
                     {"ht_tf: a root halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"type1_with_null_transfer_function",
                     "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction null >>",
                     {},
                     {}},
        HalftoneCase{"type1_with_name",
                     "<< /HalftoneType 1 /HalftoneName (Screen) /Frequency 60 /Angle 45 /SpotFunction /Round >>",
                     {},
                     {"ht_name: a halftone dictionary contains /HalftoneName @5",
                      "ht_name: a halftone dictionary contains /HalftoneName @6"}},
        HalftoneCase{"type6_stream_found_only_under_ht",
                     stream_body("/Type /Halftone /HalftoneType 6 /Width 2 /Height 2", "abcd"),
                     {},
                     {"ht_type: a halftone dictionary has /HalftoneType 6 instead of 1 or 5 @5"}},
        HalftoneCase{"type10_dictionary_found_twice", "<< /HalftoneType 10 /Xsquare 2 /Ysquare 2 >>", {},
                     {"ht_type: a halftone dictionary has /HalftoneType 10 instead of 1 or 5 @5",
                      "ht_type: a halftone dictionary has /HalftoneType 10 instead of 1 or 5 @6"}},
        HalftoneCase{"type_through_reference_not_read", "<< /HalftoneType 7 0 R >>", {{7, "6"}}, {}},
        HalftoneCase{"type_real_not_read", "<< /HalftoneType 6.0 >>", {}, {}},
        HalftoneCase{"type5_process_and_default_plain",
                     "<< /HalftoneType 5 /Cyan " + kSpot + " /Magenta " + kSpot + " /Yellow " + kSpot +
                         " /Black " + kSpot + " /Default " + kSpot + " >>",
                     {},
                     {}},
        HalftoneCase{"type5_default_with_function",
                     "<< /HalftoneType 5 /Default " + kSpotWithFunction + " >>", {}, {}},
        HalftoneCase{"type5_cyan_with_function", "<< /HalftoneType 5 /Cyan 7 0 R /Default " + kSpot + " >>",
                     {{7, kSpotWithFunction}},
                     {"ht_tf: a /Cyan halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"type5_spot_without_function", "<< /HalftoneType 5 /Spot1 " + kSpot + " /Default " + kSpot + " >>",
                     {},
                     {"ht_tf: a /Spot1 halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"type5_spot_with_function",
                     "<< /HalftoneType 5 /Spot1 << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round "
                     "/TransferFunction 7 0 R >> /Default " +
                         kSpot + " >>",
                     {{7, kFunction}},
                     {}},
        HalftoneCase{"type5_spot_with_dangling_function",
                     "<< /HalftoneType 5 /Spot1 << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round "
                     "/TransferFunction 70 0 R >> /Default " +
                         kSpot + " >>",
                     {},
                     {"ht_tf: a /Spot1 halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"type5_root_with_function",
                     "<< /HalftoneType 5 /TransferFunction /Identity /Default " + kSpot + " >>", {},
                     {"ht_tf: a root halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"type5_threshold_stream_component",
                     "<< /HalftoneType 5 /Magenta 7 0 R /Default " + kSpot + " >>",
                     {{7, stream_body("/HalftoneType 6 /Width 1 /Height 1 /TransferFunction /Identity", "a")}},
                     {"ht_tf: a /Magenta halftone has an invalid /TransferFunction entry @5"}},
        // Components are read one level deep: one that points back at the halftone itself
        // is a root without a transfer function, read once.
        HalftoneCase{"type5_component_refers_to_itself", "<< /HalftoneType 5 /Default 6 0 R /Spot2 6 0 R >>", {},
                     {"ht_tf: a /Spot2 halftone has an invalid /TransferFunction entry @5"}},
        HalftoneCase{"other_type_components_not_read",
                     "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /Spot1 " + kSpot + " >>", {},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HalftoneScanTest, EveryDictionaryOfTheDocumentIsScannedButNotStreams) {
    const Prepared prepared(extgstate_pdf(
        "<< /Type /ExtGState >>",
        {{20, "<< /HalftoneType 2 /HalftoneName (a) >>"},
         {21, "<< /Type /ExtGState /HTP [1 1] >>"},
         {22, stream_body("/HalftoneType 16 /HTP [0 0] /Width 1 /Height 1", "ab")},
         {23, "<< /HalftoneType /Six /HalftoneName (b) >>"},
         {24, "25 0 R"},
         {25, "<< /HalftoneType 3 >>"}}));
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), ContentExecutionSummary{})),
              (Findings{"htp: an ExtGState dictionary contains /HTP @21",
                        "ht_type: a halftone dictionary has /HalftoneType 2 instead of 1 or 5 @20",
                        "ht_type: a halftone dictionary has /HalftoneType 3 instead of 1 or 5 @25",
                        "ht_name: a halftone dictionary contains /HalftoneName @20"}));
}

// ---------------------------------------------------------------------------
// Hostile references in halftones and transfer functions

SafetyLimits with_reference_depth(std::uint64_t depth) {
    SafetyLimits limits;
    limits.max_reference_depth = depth;
    return limits;
}

template <class F>
std::optional<std::uint64_t> reference_depth_error(F&& body) {
    try {
        body();
    } catch (const PdfError& error) {
        const auto* depth = error.get_if<pdf_error::ReferenceDepth>();
        if (depth == nullptr) ADD_FAILURE() << error.message();
        return depth ? std::optional(depth->limit) : std::nullopt;
    }
    return std::nullopt;
}

// /TransferFunction of the ExtGState's halftone runs through `length` objects whose
// bodies are bare references (30, 31, ...), the last one naming `end`; object 9 is a
// function.
std::string transfer_function_chain_pdf(int length, const std::string& end) {
    std::map<int, std::string> objects;
    objects[6] = "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round /TransferFunction 30 0 R >>";
    for (int i = 0; i < length; ++i) {
        objects[30 + i] = i + 1 < length ? std::to_string(31 + i) + " 0 R" : end;
    }
    objects[9] = kFunction;
    return extgstate_pdf("<< /Type /ExtGState /HT 6 0 R >>", objects);
}

TEST(HostileHalftoneTest, TransferFunctionCycleEndsWithReferenceDepth) {
    for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
        const std::string pdf = transfer_function_chain_pdf(3, "30 0 R");
        const Prepared prepared(pdf, limits);
        const auto limit = reference_depth_error([&] { graphics::inspect(prepared.run(), selecting_object_5(prepared)); });
        EXPECT_EQ(limit, limits.max_reference_depth);
    }
}

TEST(HostileHalftoneTest, HalftoneThatIsItsOwnReferenceEndsWithReferenceDepth) {
    const Prepared prepared(extgstate_pdf("<< /Type /ExtGState /HT 6 0 R >>", {{6, "6 0 R"}}),
                            SafetyLimits::unlimited());
    const auto limit = reference_depth_error([&] { graphics::inspect(prepared.run(), selecting_object_5(prepared)); });
    EXPECT_EQ(limit, SafetyLimits::unlimited().max_reference_depth);
}

// A chain just within the reference-depth limit is read; one more link is the error.
TEST(HostileHalftoneTest, TransferFunctionChainJustUnderAndOverTheLimit) {
    const auto run = [](int length, std::uint64_t depth) {
        const Prepared prepared(transfer_function_chain_pdf(length, "9 0 R"), with_reference_depth(depth));
        return graphics::inspect(prepared.run(), selecting_object_5(prepared));
    };
    // The entry's reference to 30, then one per bare-reference body: length + 1 in all.
    const int length = 20;
    EXPECT_EQ(findings(run(length, length + 1)),
              (Findings{"ht_tf: a root halftone has an invalid /TransferFunction entry @5"}));
    EXPECT_EQ(reference_depth_error([&] { run(length, length); }), std::optional<std::uint64_t>(length));
}

TEST(HostileHalftoneTest, DeepChainUnderUnlimitedLimitsEnds) {
    const Prepared prepared(transfer_function_chain_pdf(3000, "/Identity"), SafetyLimits::unlimited());
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), selecting_object_5(prepared))),
              (Findings{"ht_tf: a root halftone has an invalid /TransferFunction entry @5"}));
}

// ---------------------------------------------------------------------------
// XObjects by the way content reached them

struct XObjectCase {
    const char* name;
    std::string xobject;  // object 8
    XObjectUseKind kind;
    Findings expected;
};

class XObjectUseTest : public testing::TestWithParam<XObjectCase> {};

TEST_P(XObjectUseTest, Findings) {
    const XObjectCase& c = GetParam();
    const Prepared prepared(extgstate_pdf(
        "<< /Type /ExtGState >>",
        {{7, stream_body("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /S /Transparency",
                         "a")},
         {8, c.xobject},
         {9, "<< /S /Transparency >>"}}));
    ContentExecutionSummary content;
    XObjectUse use{ResourceKey::indirect(PdfObjectId{8, 0}), prepared.object(8)};
    use.painted = c.kind == XObjectUseKind::Painted;
    use.appearance = c.kind == XObjectUseKind::Appearance;
    use.alternate = c.kind == XObjectUseKind::Alternate;
    use.explicit_mask = c.kind == XObjectUseKind::ExplicitMask;
    use.soft_mask = c.kind == XObjectUseKind::SoftMask;
    use.occurrences = 1;
    content.xobjects.emplace(use.key, use);
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), content)), c.expected);
}

const std::string kImage = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";

INSTANTIATE_TEST_SUITE_P(
    Graphics, XObjectUseTest,
    testing::Values(
        XObjectCase{"image_plain", stream_body(kImage, "a"), XObjectUseKind::Painted, {}},
        XObjectCase{"image_smask", stream_body(kImage + " /SMask 7 0 R", "a"), XObjectUseKind::Painted,
                    {"xobject_smask: invoked XObject dictionary contains /SMask @8"}},
        XObjectCase{"image_smask_as_explicit_mask", stream_body(kImage + " /SMask 7 0 R", "a"),
                    XObjectUseKind::ExplicitMask, {"xobject_smask: invoked XObject dictionary contains /SMask @8"}},
        XObjectCase{"image_intent_painted", stream_body(kImage + " /Intent /Foo", "a"), XObjectUseKind::Painted,
                    {"ri: invoked image uses rendering intent /Foo @8"}},
        XObjectCase{"image_intent_alternate", stream_body(kImage + " /Intent /Foo", "a"), XObjectUseKind::Alternate,
                    {"ri: invoked image uses rendering intent /Foo @8"}},
        XObjectCase{"image_intent_soft_mask", stream_body(kImage + " /Intent /Foo", "a"), XObjectUseKind::SoftMask,
                    {"ri: invoked image uses rendering intent /Foo @8"}},
        XObjectCase{"image_intent_explicit_mask_not_checked", stream_body(kImage + " /Intent /Foo", "a"),
                    XObjectUseKind::ExplicitMask, {}},
        XObjectCase{"image_standard_intent", stream_body(kImage + " /Intent /Perceptual", "a"),
                    XObjectUseKind::Painted, {}},
        XObjectCase{"form_transparency_group", stream_body(kForm + " /Group << /S /Transparency >>", ""),
                    XObjectUseKind::Painted, {"group: invoked Form contains a transparency group @8"}},
        XObjectCase{"form_group_by_reference", stream_body(kForm + " /Group 9 0 R", ""), XObjectUseKind::SoftMask,
                    {"group: invoked Form contains a transparency group @8"}},
        XObjectCase{"form_group_explicit_mask", stream_body(kForm + " /Group << /S /Transparency >>", ""),
                    XObjectUseKind::ExplicitMask, {"group: invoked Form contains a transparency group @8"}},
        XObjectCase{"form_group_appearance", stream_body(kForm + " /Group << /S /Transparency >>", ""),
                    XObjectUseKind::Appearance, {"group: invoked Form contains a transparency group @8"}},
        XObjectCase{"appearance_without_subtype_checked", stream_body("/BBox [0 0 1 1] /Group << /S /Transparency >>", ""),
                    XObjectUseKind::Appearance, {"group: invoked Form contains a transparency group @8"}},
        XObjectCase{"form_other_group", stream_body(kForm + " /Group << /S /Other >>", ""), XObjectUseKind::Painted,
                    {}},
        XObjectCase{"form_group_stream_passed_over", stream_body(kForm + " /Group 7 0 R", ""),
                    XObjectUseKind::Painted, {}},
        XObjectCase{"form_without_group", stream_body(kForm, ""), XObjectUseKind::Painted, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pages and content rendering intents

std::string two_page_pdf(const std::string& page1, const std::string& page2) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R " + page1 + " >>");
    pdf.add(4, stream_body("", ""));
    pdf.add(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R " + page2 + " >>");
    pdf.add(7, stream_body("/S /Transparency /CS /DeviceRGB", ""));
    return pdf.with_xref_table("/Root 1 0 R");
}

struct PageCase {
    const char* name;
    std::string page2;                  // entries of the second page
    std::set<std::uint32_t> transparent;  // pages_with_transparency
    Findings expected;
};

class PageGroupTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageGroupTest, Findings) {
    const PageCase& c = GetParam();
    const Prepared prepared(two_page_pdf("", c.page2));
    ContentExecutionSummary content;
    content.pages_with_transparency = c.transparent;
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), content)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, PageGroupTest,
    testing::Values(
        PageCase{"no_group_no_transparency", "", {}, {}},
        PageCase{"group_without_transparent_content", "/Group << /S /Transparency /CS /DeviceRGB >>", {},
                 {"group: page contains a transparency group @6"}},
        PageCase{"transparency_without_group", "", {2},
                 {"group_cs: page contains transparency without a /Group /CS blending colour space @6"}},
        PageCase{"transparency_group_without_cs", "/Group << /S /Transparency >>", {2},
                 {"group: page contains a transparency group @6",
                  "group_cs: page contains transparency without a /Group /CS blending colour space @6"}},
        PageCase{"transparency_group_with_cs", "/Group << /S /Transparency /CS /DeviceCMYK >>", {2},
                 {"group: page contains a transparency group @6"}},
        PageCase{"transparency_other_page", "/Group << /S /Transparency >>", {1},
                 {"group: page contains a transparency group @6",
                  "group_cs: page contains transparency without a /Group /CS blending colour space @3"}},
        PageCase{"group_cs_null_is_absent", "/Group << /S /Transparency /CS null >>", {2},
                 {"group: page contains a transparency group @6",
                  "group_cs: page contains transparency without a /Group /CS blending colour space @6"}},
        PageCase{"group_stream_is_not_a_group", "/Group 7 0 R", {2},
                 {"group_cs: page contains transparency without a /Group /CS blending colour space @6"}},
        PageCase{"group_other_subtype", "/Group << /S /Knockout /CS /DeviceRGB >>", {2},
                 {"group_cs: page contains transparency without a /Group /CS blending colour space @6"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageGroupTest, DirectPageDictionaryHasNoObject) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 1 1] /Group << /S /Transparency >> >>] "
               "/Count 1 >>");
    const Prepared prepared(pdf.with_xref_table("/Root 1 0 R"));
    ContentExecutionSummary content;
    content.pages_with_transparency = {1};
    EXPECT_EQ(findings(graphics::inspect(prepared.run(), content)),
              (Findings{"group: page contains a transparency group",
                        "group_cs: page contains transparency without a /Group /CS blending colour space"}));
}

TEST(ContentIntentTest, ContentRenderingIntentsInNameOrderAtTheirPlace) {
    const Prepared prepared(extgstate_pdf("<< /Type /ExtGState >>"));
    ContentExecutionSummary content;
    const FindingPlace form{PdfObjectId{9, 0}, 2u, "page 2/XObject /Fm0"};
    content.invalid_rendering_intents = {{"Zed", {"page 1", {PdfObjectId{4, 0}, 1u, "page 1"}}},
                                         {"Abc", {"page 2/XObject /Fm0", form}}};
    const GraphicsSummary summary = graphics::inspect(prepared.run(), content);
    EXPECT_EQ(findings(summary), (Findings{"ri: content in page 2/XObject /Fm0 uses rendering intent /Abc @9",
                                           "ri: content in page 1 uses rendering intent /Zed @4"}));
    // The finding names the stream the intent was set in, with its page and content path.
    ASSERT_FALSE(summary.rendering_intents.empty());
    EXPECT_EQ(summary.rendering_intents[0].object_id, form.object_id);
    EXPECT_EQ(summary.rendering_intents[0].page, form.page);
    EXPECT_EQ(summary.rendering_intents[0].location, form.location);
}

// ---------------------------------------------------------------------------
// Rules per profile

GraphicsSummary one_finding_per_list() {
    GraphicsSummary summary;
    std::uint32_t number = 100;
    const auto one = [&](std::vector<RuleFailure>& list, const char* text) {
        list.push_back(RuleFailure{text, PdfObjectId{number++, 0}});
    };
    one(summary.transfer_functions, "tr");
    one(summary.transfer_functions_2, "tr2");
    one(summary.rendering_intents, "ri");
    one(summary.extgstate_soft_masks, "gs smask");
    one(summary.xobject_soft_masks, "xobject smask");
    one(summary.transparency_groups, "group");
    one(summary.pages_with_transparency_missing_cs, "group cs");
    one(summary.blend_modes, "bm1");
    one(summary.blend_modes_pdfa2, "bm2");
    one(summary.stroke_alpha, "CA");
    one(summary.fill_alpha, "ca");
    one(summary.extgstate_htp, "htp");
    one(summary.halftone_types, "type");
    one(summary.halftone_names, "name");
    one(summary.halftone_transfer_functions, "tf");
    return summary;
}

struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::optional<std::string> output_color_space;
    std::vector<std::pair<std::string, std::string>> expected;  // rule id, message
};

class GraphicsRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(GraphicsRuleTest, RulesInOrder) {
    const RuleCase& c = GetParam();
    ValidationFailures failures;
    validate_graphics(one_finding_per_list(), {}, c.profile, c.output_color_space, failures);
    std::vector<std::pair<std::string, std::string>> actual;
    for (const ValidationFailure& failure : failures.entries) {
        actual.emplace_back(failure.rule_id, failure.message);
        EXPECT_EQ(failure.category, FailureCategory::Conformance);
        EXPECT_TRUE(failure.object_id.has_value());
    }
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(failures.failed_checks, c.expected.size());
}

const std::vector<std::pair<std::string, std::string>> kPdfA1Rules = {
    {"PDFA1B-EXTGSTATE-TR-001", "tr"},
    {"PDFA1B-EXTGSTATE-TR2-001", "tr2"},
    {"PDFA1B-RENDERING-INTENT-001", "ri"},
    {"PDFA1B-EXTGSTATE-SMASK-001", "gs smask"},
    {"PDFA1B-XOBJECT-SMASK-001", "xobject smask"},
    {"PDFA1B-TRANSPARENCY-GROUP-001", "group"},
    {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "bm1"},
    {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "CA"},
    {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", "ca"},
};

std::vector<std::pair<std::string, std::string>> pdfa2_rules(bool with_group_cs) {
    std::vector<std::pair<std::string, std::string>> rules = {
        {"PDFA1B-EXTGSTATE-TR-001", "tr"},
        {"PDFA1B-EXTGSTATE-TR2-001", "tr2"},
        {"PDFA1B-RENDERING-INTENT-001", "ri"},
        {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "bm2"},
    };
    rules.emplace_back("PDFA1B-EXTGSTATE-HTP-001", "htp");
    rules.emplace_back("PDFA1B-HALFTONE-TYPE-001", "type");
    rules.emplace_back("PDFA1B-HALFTONE-NAME-001", "name");
    rules.emplace_back("PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", "tf");
    if (with_group_cs) rules.emplace_back("PDFA1B-TRANSPARENCY-GROUP-CS-001", "group cs");
    return rules;
}

using P = ValidationProfile;

INSTANTIATE_TEST_SUITE_P(
    Graphics, GraphicsRuleTest,
    testing::Values(RuleCase{"pdfa1b", P::PdfA1b, std::nullopt, kPdfA1Rules},
                    RuleCase{"pdfa1a_with_output_intent", P::PdfA1a, "RGB ", kPdfA1Rules},
                    RuleCase{"pdfa2b_without_output_intent", P::PdfA2b, std::nullopt, pdfa2_rules(true)},
                    RuleCase{"pdfa2u_with_output_intent", P::PdfA2u, "CMYK", pdfa2_rules(false)},
                    RuleCase{"pdfa3a_without_output_intent", P::PdfA3a, std::nullopt, pdfa2_rules(true)},
                    RuleCase{"pdfa3b_with_output_intent", P::PdfA3b, "GRAY", pdfa2_rules(false)},
                    RuleCase{"pdfua1_none", P::PdfUa1, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicsRuleTest, ContentRulesFollowTheGraphicsRules) {
    ContentExecutionSummary content;
    content.icc_cmyk_overprint.push_back(RuleFailure{"overprint", PdfObjectId{8, 0}});
    content.inherited_resources.push_back(RuleFailure{"inherited", PdfObjectId{9, 0}});
    content.inline_image_lzw = ContentUse{"page 1 inline image 1", {}};
    content.inline_image_interpolate = ContentUse{"page 1 inline image 2", {}};
    content.inline_image_invalid_filter = ContentUse{"page 1 inline image 3", {}};  // a stream rule, not a graphics one
    for (const ValidationProfile profile : {P::PdfA1b, P::PdfA2b}) {
        ValidationFailures failures;
        validate_graphics(one_finding_per_list(), content, profile, "RGB ", failures);
        std::vector<std::string> ids;
        for (const ValidationFailure& failure : failures.entries) ids.push_back(failure.rule_id);
        std::vector<std::string> expected;
        if (profile == P::PdfA1b) {
            for (const auto& [id, message] : kPdfA1Rules) expected.push_back(id);
        } else {
            for (const auto& [id, message] : pdfa2_rules(false)) expected.push_back(id);
            expected.push_back("PDFA1B-ICCBased-CMYK-OVERPRINT-001");
            expected.push_back("PDFA1B-CONTENT-RESOURCES-001");
        }
        expected.push_back("PDFA1B-INLINE-IMAGE-LZW-001");
        expected.push_back("PDFA1B-IMAGE-INTERPOLATE-001");
        EXPECT_EQ(ids, expected) << display_name(profile);
    }
}

TEST(GraphicsRuleTest, EmptySummaryRecordsNothing) {
    for (ValidationProfile profile : all_profiles) {
        ValidationFailures failures;
        validate_graphics(GraphicsSummary{}, {}, profile, std::nullopt, failures);
        EXPECT_TRUE(failures.empty());
    }
}

TEST(GraphicsRuleTest, SeveralFindingsJoinUnderOneRule) {
    GraphicsSummary summary;
    summary.stroke_alpha = {RuleFailure{"first", PdfObjectId{5, 0}}, RuleFailure{"second", PdfObjectId{6, 0}}};
    ValidationFailures failures;
    validate_graphics(summary, {}, P::PdfA1b, std::nullopt, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, "first");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{5, 0}));  // the first finding's
    EXPECT_EQ(failures.failed_checks, 2u);
}

// ---------------------------------------------------------------------------
// Whole runs: transparency is a failure in PDF/A-1 and allowed in PDF/A-2 and PDF/A-3

std::vector<std::string> graphics_rule_ids(const std::string& pdf, ValidationProfile profile) {
    const auto report = validate_bytes_with_mode(bytes_of(pdf), profile, SafetyLimits{}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report.ok());
    std::vector<std::string> ids;
    if (!report.ok()) return ids;
    for (const ValidationFailure& failure : report.value().failures) {
        for (const char* part : {"EXTGSTATE", "TRANSPARENCY", "HALFTONE", "SMASK", "RENDERING-INTENT"}) {
            if (failure.rule_id.find(part) != std::string::npos) {
                ids.push_back(failure.rule_id);
                break;
            }
        }
    }
    return ids;
}

// The smallest ICC header: size, preferred CMM, version 2.1, class mntr, colour space RGB.
std::string icc_header() {
    std::string header(128, '\0');
    header[8] = 2;
    header[9] = 0x10;
    header.replace(12, 4, "mntr");
    header.replace(16, 4, "RGB ");
    header.replace(20, 4, "XYZ ");
    header.replace(36, 4, "acsp");
    return header;
}

std::string transparent_page_pdf(bool with_output_intent) {
    TestPdf pdf("1.7");
    pdf.add(1, std::string("<< /Type /Catalog /Pages 2 0 R") +
                   (with_output_intent ? " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                                         "/OutputConditionIdentifier (sRGB) /DestOutputProfile 8 0 R >>]"
                                       : "") +
                   " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R "
               "/Resources << /ExtGState << /GS0 5 0 R >> >> >>");
    pdf.add(4, stream_body("", "/GS0 gs 0 0 m 1 1 l S"));
    pdf.add(5, "<< /Type /ExtGState /ca 0.5 >>");
    pdf.add(8, stream_body("/N 3", icc_header()));
    return pdf.with_xref_table("/Root 1 0 R");
}

TEST(TransparencyRunTest, AlphaFailsPdfA1AndNeedsABlendingSpaceInPdfA2) {
    EXPECT_EQ(graphics_rule_ids(transparent_page_pdf(false), P::PdfA1b),
              (std::vector<std::string>{"PDFA1B-EXTGSTATE-FILL-ALPHA-001"}));
    EXPECT_EQ(graphics_rule_ids(transparent_page_pdf(true), P::PdfA1b),
              (std::vector<std::string>{"PDFA1B-EXTGSTATE-FILL-ALPHA-001"}));
    EXPECT_EQ(graphics_rule_ids(transparent_page_pdf(false), P::PdfA2b),
              (std::vector<std::string>{"PDFA2B-TRANSPARENCY-GROUP-CS-001"}));
    EXPECT_EQ(graphics_rule_ids(transparent_page_pdf(true), P::PdfA2b), std::vector<std::string>{});
    EXPECT_EQ(graphics_rule_ids(transparent_page_pdf(true), P::PdfA3u), std::vector<std::string>{});
}

}  // namespace
}  // namespace veltra
