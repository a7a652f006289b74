// SPDX-License-Identifier: Apache-2.0
// Annotations: the per-annotation PDF/A and PDF/UA checks over small one-page
// documents, the page walk, number-tree look-ups and the rules per profile.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "structure/annotations.hpp"
#include "rules/annotation_rules.hpp"
#include "core/error.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// A document with one page (object 3) listing annotations 10, 11, ... and a structure
// tree whose parent tree maps key 0 to element 30.
struct Doc {
    std::vector<std::string> annotations;
    std::string element = "<< /Type /StructElem /S /Annot /Lang (en) >>";
    std::string page_extra = "/Tabs /S";
    std::string catalog_extra;
    std::map<int, std::string> extra;
};

std::string build(const Doc& doc) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R " + doc.catalog_extra + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    for (std::size_t i = 0; i < doc.annotations.size(); ++i) annots += std::to_string(10 + i) + " 0 R ";
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] " + doc.page_extra +
                   " >>");
    pdf.add(5, "<< /Type /StructTreeRoot /ParentTree << /Nums [0 30 0 R] >> /RoleMap << /MyLink /Lnk /Lnk /Link >> >>");
    for (std::size_t i = 0; i < doc.annotations.size(); ++i) pdf.add(static_cast<int>(10 + i), doc.annotations[i]);
    pdf.add(20, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", ""));
    pdf.add(30, doc.element);
    for (const auto& [number, body] : doc.extra) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

AnnotationSummary inspect_file(const std::string& file, bool catalog_lang = false, const SafetyLimits& limits = {}) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return annotations::inspect(run, catalog_lang, InspectionNeed::Required);
}

std::vector<std::pair<std::string, const std::vector<RuleFailure>*>> lists(const AnnotationSummary& s) {
    return {{"pages_missing_tabs", &s.pages_missing_tabs},
            {"invalid_subtypes", &s.invalid_subtypes},
            {"invalid_subtypes_pdfa2", &s.invalid_subtypes_pdfa2},
            {"invalid_opacities", &s.invalid_opacities},
            {"invalid_flags", &s.invalid_flags},
            {"invalid_flags_pdfa2", &s.invalid_flags_pdfa2},
            {"missing_flags_pdfa2", &s.missing_flags_pdfa2},
            {"missing_appearances_pdfa2", &s.missing_appearances_pdfa2},
            {"color_uses", &s.color_uses},
            {"invalid_appearance_entries", &s.invalid_appearance_entries},
            {"invalid_button_appearances", &s.invalid_button_appearances},
            {"invalid_other_appearances", &s.invalid_other_appearances},
            {"annotations_not_nested_in_annot", &s.annotations_not_nested_in_annot},
            {"links_not_nested_in_link", &s.links_not_nested_in_link},
            {"links_missing_contents", &s.links_missing_contents},
            {"annotations_missing_contents_or_alt", &s.annotations_missing_contents_or_alt},
            {"trapnet_annotations", &s.trapnet_annotations},
            {"printer_mark_annotations", &s.printer_mark_annotations},
            {"contents_language_failures", &s.contents_language_failures}};
}

std::set<std::string> non_empty(const AnnotationSummary& summary) {
    std::set<std::string> out;
    for (const auto& [name, list] : lists(summary)) {
        if (!list->empty()) out.insert(name);
    }
    return out;
}

// A conforming, tagged, described Square; each case changes one thing.
constexpr const char* square = "/Type /Annot /Subtype /Square /Rect [10 10 20 20] /F 4 /Contents (box) /StructParent 0";
std::string annot(std::string_view entries, std::string_view ap = "/AP << /N 20 0 R >>") {
    return "<< " + std::string(entries) + " " + std::string(ap) + " >>";
}

struct AnnotationCase {
    const char* name;
    std::string annotation;
    std::string element_type;  // /S of element 30
    std::string page_extra;
    std::set<std::string> expected;
};

class AnnotationRuleTest : public testing::TestWithParam<AnnotationCase> {};

TEST_P(AnnotationRuleTest, FindsExactlyTheExpectedLists) {
    const AnnotationCase& c = GetParam();
    Doc doc;
    doc.annotations = {c.annotation};
    doc.element = "<< /Type /StructElem /S /" + c.element_type + " /Lang (en) >>";
    doc.page_extra = c.page_extra;
    EXPECT_EQ(non_empty(inspect_file(build(doc))), c.expected);
}

const std::string link = "/Type /Annot /Subtype /Link /Rect [10 10 20 20] /F 4 /StructParent 0";
const std::string widget = "/Type /Annot /Subtype /Widget /FT /Btn /Rect [10 10 20 20] /F 4";

INSTANTIATE_TEST_SUITE_P(
    Annotations, AnnotationRuleTest,
    testing::Values(
        AnnotationCase{"conforming_square", annot(square), "Annot", "/Tabs /S", {}},
        AnnotationCase{"sound_subtype", annot("/Subtype /Sound /Rect [10 10 20 20] /F 4 /Contents (s) /StructParent 0"),
                       "Annot", "/Tabs /S", {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
        AnnotationCase{"missing_subtype", annot("/Rect [10 10 20 20] /F 4 /Contents (s) /StructParent 0"), "Annot",
                       "/Tabs /S", {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
        AnnotationCase{"caret_only_pdfa1", annot("/Subtype /Caret /Rect [10 10 20 20] /F 4 /Contents (c) /StructParent 0"),
                       "Annot", "/Tabs /S", {"invalid_subtypes"}},
        AnnotationCase{"half_opacity", annot(std::string(square) + " /CA 0.5"), "Annot", "/Tabs /S",
                       {"invalid_opacities"}},
        AnnotationCase{"opacity_within_float_precision", annot(std::string(square) + " /CA 1.0000001"), "Annot",
                       "/Tabs /S", {}},
        AnnotationCase{"print_and_hidden", annot(std::string(square) + " /F 6"), "Annot", "/Tabs /S",
                       {"invalid_flags", "invalid_flags_pdfa2"}},
        AnnotationCase{"no_flag_bits", annot(std::string(square) + " /F 0"), "Annot", "/Tabs /S",
                       {"invalid_flags", "invalid_flags_pdfa2"}},
        AnnotationCase{"print_and_nozoom", annot(std::string(square) + " /F 12"), "Annot", "/Tabs /S", {}},
        AnnotationCase{"flags_missing",
                       annot("/Subtype /Square /Rect [10 10 20 20] /Contents (b) /StructParent 0"), "Annot",
                       "/Tabs /S", {"invalid_flags", "missing_flags_pdfa2"}},
        AnnotationCase{"popup_without_flags",
                       annot("/Subtype /Popup /Rect [10 10 20 20] /Contents (p) /StructParent 0"), "Annot",
                       "/Tabs /S", {"invalid_flags"}},
        AnnotationCase{"empty_colour_array", annot(std::string(square) + " /C []"), "Annot", "/Tabs /S",
                       {"color_uses"}},
        AnnotationCase{"interior_colour", annot(std::string(square) + " /IC [1 0 0]"), "Annot", "/Tabs /S",
                       {"color_uses"}},
        AnnotationCase{"ap_with_down_appearance", annot(square, "/AP << /N 20 0 R /D 20 0 R >>"), "Annot", "/Tabs /S",
                       {"invalid_appearance_entries"}},
        AnnotationCase{"empty_ap", annot(square, "/AP << >>"), "Annot", "/Tabs /S", {"invalid_appearance_entries"}},
        AnnotationCase{"normal_appearance_not_stream", annot(square, "/AP << /N << /On 20 0 R >> >>"), "Annot",
                       "/Tabs /S", {"invalid_other_appearances"}},
        AnnotationCase{"no_ap_zero_rect",
                       annot("/Subtype /Square /Rect [10 10 10 10] /F 4 /Contents (b) /StructParent 0", ""), "Annot",
                       "/Tabs /S", {}},
        AnnotationCase{"no_ap_visible_rect", annot(square, ""), "Annot", "/Tabs /S", {"missing_appearances_pdfa2"}},
        AnnotationCase{"link_without_ap", annot(link + " /Contents (go)", ""), "Link", "/Tabs /S", {}},
        AnnotationCase{"link_role_mapped_to_link", annot(link + " /Contents (go)", ""), "MyLink", "/Tabs /S", {}},
        AnnotationCase{"link_in_annot_element", annot(link + " /Contents (go)", ""), "Annot", "/Tabs /S",
                       {"links_not_nested_in_link"}},
        AnnotationCase{"link_without_contents", annot(link, ""), "Link", "/Tabs /S", {"links_missing_contents"}},
        AnnotationCase{"button_state_dictionary", annot(widget, "/AP << /N << /Off 20 0 R >> >>"), "Form", "/Tabs /S",
                       {}},
        AnnotationCase{"button_normal_is_stream", annot(widget, "/AP << /N 20 0 R >>"), "Form", "/Tabs /S",
                       {"invalid_button_appearances"}},
        AnnotationCase{"text_widget_normal_is_stream",
                       annot("/Subtype /Widget /FT /Tx /Rect [10 10 20 20] /F 4", "/AP << /N 20 0 R >>"), "Form",
                       "/Tabs /S", {}},
        AnnotationCase{"visible_trapnet", annot("/Subtype /TrapNet /Rect [10 10 20 20] /F 4 /Contents (t) /StructParent 0"),
                       "Annot", "/Tabs /S", {"trapnet_annotations"}},
        AnnotationCase{"tagged_printer_mark",
                       annot("/Subtype /PrinterMark /Rect [10 10 20 20] /F 4 /StructParent 0"), "Annot", "/Tabs /S",
                       {"printer_mark_annotations"}},
        AnnotationCase{"untagged_printer_mark", annot("/Subtype /PrinterMark /Rect [10 10 20 20] /F 4"), "Annot",
                       "/Tabs /S", {}},
        AnnotationCase{"untagged_square",
                       annot("/Subtype /Square /Rect [10 10 20 20] /F 4 /Contents (b)"), "Annot", "/Tabs /S",
                       {"annotations_not_nested_in_annot", "contents_language_failures"}},
        AnnotationCase{"square_without_description",
                       annot("/Subtype /Square /Rect [10 10 20 20] /F 4 /StructParent 0"), "Annot", "/Tabs /S",
                       {"annotations_missing_contents_or_alt"}},
        AnnotationCase{"hidden_untagged_square_is_exempt",
                       annot("/Subtype /Square /Rect [10 10 20 20] /F 6"), "Annot", "/Tabs /S",
                       {"invalid_flags", "invalid_flags_pdfa2"}},
        AnnotationCase{"square_one_unit_outside_crop_box_is_exempt",
                       annot("/Subtype /Square /Rect [10 10 201 20] /F 4"), "Annot", "/Tabs /S", {}},
        AnnotationCase{"square_touching_the_box_edge_is_checked",
                       annot("/Subtype /Square /Rect [0 0 200 200] /F 4"), "Annot", "/Tabs /S",
                       {"annotations_not_nested_in_annot", "annotations_missing_contents_or_alt"}},
        AnnotationCase{"tabs_by_row", annot(square), "Annot", "/Tabs /R", {"pages_missing_tabs"}},
        AnnotationCase{"tabs_missing", annot(square), "Annot", "", {"pages_missing_tabs"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Annotations, ContentsLanguageComesFromTheElementOrTheCatalog) {
    Doc doc;
    doc.annotations = {annot(square)};
    doc.element = "<< /Type /StructElem /S /Annot >>";
    const std::string file = build(doc);
    EXPECT_EQ(non_empty(inspect_file(file, false)), std::set<std::string>{"contents_language_failures"});
    EXPECT_TRUE(non_empty(inspect_file(file, true)).empty());
}

// A finding as an annotation inspection places it: on its page.
RuleFailure on_page(std::string description, PdfObjectId id, std::uint32_t page) {
    RuleFailure finding{std::move(description), id};
    finding.page = page;
    return finding;
}

TEST(Annotations, FindingsCarryContextAndObjectId) {
    Doc doc;
    doc.annotations = {annot(square), annot(std::string(square) + " /CA 0.5")};
    const AnnotationSummary summary = inspect_file(build(doc));
    ASSERT_EQ(summary.invalid_opacities.size(), 1u);
    EXPECT_EQ(summary.invalid_opacities[0],
              on_page("annotation 1 on page 1 has /CA other than 1", PdfObjectId{11, 0}, 1));
}

TEST(Annotations, SharedAnnotationIsInspectedOnceWithItsFirstPage) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [] >>");
    pdf.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 10 0 R] /Tabs /R >>");
    pdf.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>");
    pdf.add(10, "<< /Subtype /Square /Rect [1 1 2 2] /F 4 /CA 0 /AP << /N 20 0 R >> >>");
    pdf.add(20, stream_body("", ""));
    const std::string file = pdf.with_xref_table("/Root 1 0 R");
    const AnnotationSummary summary = inspect_file(file);
    ASSERT_EQ(summary.invalid_opacities.size(), 1u);
    EXPECT_EQ(summary.invalid_opacities[0].description, "annotation 0 on page 2 has /CA other than 1");
    EXPECT_EQ(summary.invalid_opacities[0].page, 2u);
    // The empty /Annots of page 1 needs no /Tabs; page 2's /R fails.
    ASSERT_EQ(summary.pages_missing_tabs.size(), 1u);
    EXPECT_EQ(summary.pages_missing_tabs[0],
              on_page("page 2 has annotations but no /Tabs /S entry", PdfObjectId{4, 0}, 2));
}

TEST(Annotations, NotApplicableSkipsTheInspection) {
    Doc doc;
    doc.annotations = {annot("/Subtype /Sound")};
    const std::string file = build(doc);
    const SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    EXPECT_TRUE(non_empty(annotations::inspect(run, false, InspectionNeed::NotApplicable)).empty());
    EXPECT_FALSE(non_empty(annotations::inspect(run, false, InspectionNeed::Unknown)).empty());
}

// ---------------------------------------------------------------------------
// Number trees

// A parent tree of `depth` nested single-kid nodes (objects 40, 41, ...) whose last
// node maps key 0 to element 30.
Doc nested_parent_tree(int depth, bool cycle = false) {
    Doc doc;
    doc.annotations = {annot(square)};
    for (int i = 0; i < depth; ++i) {
        const int next = 41 + i;
        const std::string kids = (i + 1 < depth) ? "/Kids [" + std::to_string(next) + " 0 R]"
                                                 : (cycle ? "/Kids [40 0 R]" : "/Nums [0 30 0 R]");
        doc.extra[40 + i] = "<< " + kids + " >>";
    }
    doc.extra[5] = "<< /Type /StructTreeRoot /ParentTree << /Kids [40 0 R] >> >>";
    return doc;
}

TEST(Annotations, NumberTreeDepthLimit) {
    SafetyLimits limits;
    limits.max_reference_depth = 5;
    // Root at depth 0 and kids at depths 1..5 pass; one more level fails.
    EXPECT_TRUE(inspect_file(build(nested_parent_tree(5)), false, limits).annotations_not_nested_in_annot.empty());
    try {
        inspect_file(build(nested_parent_tree(6)), false, limits);
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

TEST(Annotations, NumberTreeNodeCountLimit) {
    SafetyLimits limits;
    // The search visits the root and 4 kids.
    limits.max_object_count = 5;
    const Doc doc = nested_parent_tree(4);
    const std::string file = build(doc);  // the loaded document reads from these bytes
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver resolver = preparation.resolver(limits);
    const PdfObject tree = resolve(resolver, resolve_id(resolver, PdfObjectId{5, 0}).get("ParentTree"));
    annotations::NumberTreeIndex index(resolver, tree);
    EXPECT_TRUE(index.find(0).has_value());
    EXPECT_EQ(index.nodes_visited(), 5u);
    limits.max_object_count = 4;
    annotations::NumberTreeIndex capped(resolver, tree);
    try {
        capped.find(0);
        FAIL() << "expected TooManyObjects";
    } catch (const PdfError& error) {
        const auto* too_many = error.get_if<pdf_error::TooManyObjects>();
        ASSERT_NE(too_many, nullptr);
        EXPECT_EQ(too_many->actual, 5u);
        EXPECT_EQ(too_many->limit, 4u);
    }
}

// The index answers each key as a walk for that key alone would, walking the tree
// once for all lookups; an error is thrown by exactly the lookups that would meet it.
TEST(Annotations, NumberTreeIndexWalksOnceAndThrowsWhereAWalkPerKeyWould) {
    const std::string file = TestPdf()
                                 .add(1, "<< /Type /Catalog >>")
                                 .add(10, "<< /Kids [11 0 R 12 0 R 13 0 R] >>")
                                 .add(11, "<< /Nums [0 (a) 1 (b) 1 (second) x (y)] >>")
                                 .add(12, "<< /Kids [14 0 R] >>")
                                 .add(14, "<< /Kids [12 0 R] >>")  // a cycle, met before node 13
                                 .add(13, "<< /Nums [5 (c)] >>")
                                 .with_xref_table("/Root 1 0 R");
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const SafetyLimits limits;
    const Resolver resolver = preparation.resolver(limits);
    annotations::NumberTreeIndex index(resolver, resolve_id(resolver, PdfObjectId{10, 0}));
    const auto text = [](const std::optional<PdfObject>& value) {
        return value ? value->as_string().value_or("(not a string)") : "(none)";
    };
    EXPECT_EQ(text(index.find(1)), "b");  // the first pair of a key wins
    EXPECT_EQ(index.nodes_visited(), 2u);
    EXPECT_EQ(text(index.find(0)), "a");  // already read: no further walking
    EXPECT_EQ(index.nodes_visited(), 2u);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            index.find(5);  // behind the cycle
            FAIL() << "expected ReferenceDepth";
        } catch (const PdfError& error) {
            EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
        }
    }
    EXPECT_EQ(text(index.find(1)), "b");  // found before the cycle: still answered
    EXPECT_THROW(index.find(7), PdfError);

    // Many keys over many leaves: one walk of the tree in all.
    TestPdf wide;
    wide.add(1, "<< /Type /Catalog >>");
    std::string kids;
    for (int leaf = 0; leaf < 20; ++leaf) {
        std::string nums;
        for (int k = 0; k < 100; ++k) nums += std::to_string(leaf * 100 + k) + " (v) ";
        wide.add(100 + leaf, "<< /Nums [" + nums + "] >>");
        kids += std::to_string(100 + leaf) + " 0 R ";
    }
    wide.add(10, "<< /Kids [" + kids + "] >>");
    const std::string wide_file = wide.with_xref_table("/Root 1 0 R");
    ValidationPreparation wide_preparation =
        prepare_for_validation(bytes_of(wide_file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver wide_resolver = wide_preparation.resolver(limits);
    annotations::NumberTreeIndex wide_index(wide_resolver, resolve_id(wide_resolver, PdfObjectId{10, 0}));
    for (int key = 1999; key >= 0; --key) ASSERT_TRUE(wide_index.find(key).has_value()) << key;
    EXPECT_FALSE(wide_index.find(2000).has_value());
    EXPECT_EQ(wide_index.nodes_visited(), 21u);
}

TEST(Annotations, NumberTreeCycleEndsInReferenceDepthUnderUnlimitedLimits) {
    try {
        inspect_file(build(nested_parent_tree(3, /*cycle=*/true)), false, SafetyLimits::unlimited());
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

TEST(Annotations, FieldTypeInheritanceLoopIsReferenceDepth) {
    Doc doc;
    doc.annotations = {annot("/Subtype /Widget /Rect [1 1 2 2] /F 4 /Parent 40 0 R")};
    doc.extra[40] = "<< /T (a) /Parent 41 0 R >>";
    doc.extra[41] = "<< /T (b) /Parent 40 0 R >>";
    try {
        inspect_file(build(doc), false, SafetyLimits::unlimited());
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

// ---------------------------------------------------------------------------
// Rules per profile

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const auto& failure : failures.entries) out.push_back(failure.rule_id);
    return out;
}

TEST(Annotations, RulesPerProfile) {
    AnnotationSummary summary;
    const RuleFailure f{"annotation 0 on page 1 x", PdfObjectId{10, 0}};
    summary.invalid_subtypes = {f};
    summary.invalid_opacities = {f};
    summary.invalid_flags = {f};
    summary.invalid_flags_pdfa2 = {f};
    summary.missing_flags_pdfa2 = {f};
    summary.color_uses = {f, f};
    summary.pages_missing_tabs = {f};
    summary.contents_language_failures = {f};

    ValidationFailures pdfa1;
    validate_annotations(summary, ValidationProfile::PdfA1b, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1), (std::vector<std::string>{"PDFA1B-ANNOTATION-SUBTYPE-001", "PDFA1B-ANNOTATION-OPACITY-001",
                                                         "PDFA1B-ANNOTATION-FLAGS-001", "PDFA1B-ANNOTATION-COLOR-001"}));
    EXPECT_EQ(pdfa1.failed_checks, 5u);
    EXPECT_EQ(pdfa1.entries[0].message, f.description);

    ValidationFailures rgb;
    validate_annotations(summary, ValidationProfile::PdfA1b, rgb, "RGB ");
    EXPECT_EQ(rgb.entries.size(), 3u);

    ValidationFailures pdfa2;
    validate_annotations(summary, ValidationProfile::PdfA2b, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2), (std::vector<std::string>{"PDFA1B-ANNOTATION-FLAGS-001",
                                                         "PDFA1B-ANNOTATION-FLAGS-PRESENT-001"}));

    ValidationFailures ua;
    validate_annotations(summary, ValidationProfile::PdfUa1, ua);
    EXPECT_EQ(rule_ids(ua), (std::vector<std::string>{"PDFUA1-PAGE-TABS-001"}));
    validate_pdfua_annotation_contents_language(summary, ua);
    EXPECT_EQ(ua.entries.back().rule_id, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001");
}

}  // namespace
}  // namespace veltra
