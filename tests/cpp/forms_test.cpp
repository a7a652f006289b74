// SPDX-License-Identifier: Apache-2.0
// Interactive forms: NeedAppearances, XFA packets, the field-tree walk, field
// description languages and widget annotations, over small one-page documents.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "structure/forms.hpp"
#include "rules/form_rules.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::flate;
using test::stream_body;
using test::TestPdf;

// Catalog 1 with /AcroForm 6, one page 3 listing annotations 10, 11, ..., a structure
// tree whose parent tree maps 0 to element 30 and 1 to element 31.
struct Doc {
    std::string acro_form = "<< /Fields [] >>";
    std::vector<std::string> annotations;
    std::string element = "<< /Type /StructElem /S /Form >>";
    std::string field_element = "<< /Type /StructElem /S /Form >>";
    std::string catalog_extra;
    std::map<int, std::string> extra;
};

std::string build(const Doc& doc) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /AcroForm 6 0 R " + doc.catalog_extra + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string annots;
    for (std::size_t i = 0; i < doc.annotations.size(); ++i) annots += std::to_string(10 + i) + " 0 R ";
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Tabs /S /Annots [" + annots + "] >>");
    pdf.add(5, "<< /Type /StructTreeRoot /ParentTree << /Nums [0 30 0 R 1 31 0 R] >> >>");
    pdf.add(6, doc.acro_form);
    for (std::size_t i = 0; i < doc.annotations.size(); ++i) pdf.add(static_cast<int>(10 + i), doc.annotations[i]);
    pdf.add(20, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", ""));
    pdf.add(30, doc.element);
    pdf.add(31, doc.field_element);
    for (const auto& [number, body] : doc.extra) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

FormSummary inspect_file(const std::string& file, const SafetyLimits& limits = {}) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return forms::inspect(run, InspectionNeed::Required);
}

std::set<std::string> non_empty(const FormSummary& s) {
    std::set<std::string> out;
    const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
        {"invalid_need_appearances", &s.invalid_need_appearances},
        {"widgets_without_appearances", &s.widgets_without_appearances},
        {"widgets_missing_tu_or_alt", &s.widgets_missing_tu_or_alt},
        {"widgets_not_nested_in_form", &s.widgets_not_nested_in_form},
        {"tu_language_failures", &s.tu_language_failures},
        {"dynamic_xfa_forms", &s.dynamic_xfa_forms}};
    for (const auto& [name, list] : lists) {
        if (!list->empty()) out.insert(name);
    }
    return out;
}

// ---------------------------------------------------------------------------
// NeedAppearances

struct NeedAppearancesCase {
    const char* name;
    std::string entry;
    bool fails;
};

class NeedAppearancesTest : public testing::TestWithParam<NeedAppearancesCase> {};

TEST_P(NeedAppearancesTest, Flag) {
    Doc doc;
    doc.acro_form = "<< /Fields [] " + GetParam().entry + " >>";
    const FormSummary summary = inspect_file(build(doc));
    if (GetParam().fails) {
        ASSERT_EQ(summary.invalid_need_appearances.size(), 1u);
        EXPECT_EQ(summary.invalid_need_appearances[0],
                  (RuleFailure{"the catalog AcroForm has /NeedAppearances true or a non-boolean value",
                               PdfObjectId{6, 0}}));
    } else {
        EXPECT_TRUE(summary.invalid_need_appearances.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, NeedAppearancesTest,
                         testing::Values(NeedAppearancesCase{"absent", "", false},
                                         NeedAppearancesCase{"false", "/NeedAppearances false", false},
                                         NeedAppearancesCase{"null", "/NeedAppearances null", false},
                                         NeedAppearancesCase{"true", "/NeedAppearances true", true},
                                         NeedAppearancesCase{"integer", "/NeedAppearances 1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// XFA

std::string config(std::string_view render) {
    return "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config><acrobat><common>" + std::string(render) +
           "</common></acrobat></config></xdp:xdp>";
}
const std::string required = config("<dynamicRender>required</dynamicRender>");
const std::string not_required = config("<dynamicRender>interactive</dynamicRender>");

std::string billion_laughs() {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) xml += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        xml += "\">";
    }
    return xml + "]><config><dynamicRender>required</dynamicRender>&lol9;</config>";
}

std::string million_empty_elements() {
    std::string xml = "<config><dynamicRender>required</dynamicRender>";
    xml.reserve(4000100);
    for (int i = 0; i < 1000000; ++i) xml += "<a/>";
    return xml + "</config>";
}

struct XfaCase {
    const char* name;
    std::string xfa;                       // the /XFA value
    std::map<int, std::string> streams;    // XML bodies of objects 50, 51, ...
    bool dynamic;
};

class XfaTest : public testing::TestWithParam<XfaCase> {};

TEST_P(XfaTest, Dynamic) {
    Doc doc;
    doc.acro_form = "<< /Fields [] /XFA " + GetParam().xfa + " >>";
    for (const auto& [number, xml] : GetParam().streams) {
        doc.extra[number] = xml.starts_with("<<") ? xml : stream_body("/Filter /FlateDecode", flate(xml));
    }
    const FormSummary summary = inspect_file(build(doc));
    if (GetParam().dynamic) {
        ASSERT_EQ(summary.dynamic_xfa_forms.size(), 1u);
        EXPECT_EQ(summary.dynamic_xfa_forms[0],
                  (RuleFailure{"the catalog AcroForm contains dynamic XFA", PdfObjectId{6, 0}}));
    } else {
        EXPECT_TRUE(summary.dynamic_xfa_forms.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, XfaTest,
    testing::Values(
        XfaCase{"single_stream_required", "50 0 R", {{50, required}}, true},
        XfaCase{"single_stream_interactive", "50 0 R", {{50, not_required}}, false},
        XfaCase{"config_packet_decides", "[(template) 51 0 R (config) 50 0 R]", {{50, required}, {51, not_required}},
                true},
        XfaCase{"static_config_beats_dynamic_template", "[(template) 51 0 R (config) 50 0 R]",
                {{50, not_required}, {51, required}}, false},
        XfaCase{"no_config_any_packet", "[(preamble) 50 0 R (template) 51 0 R]", {{50, not_required}, {51, required}},
                true},
        XfaCase{"leading_space", "50 0 R", {{50, config("<dynamicRender> required</dynamicRender>")}}, false},
        XfaCase{"capitalised", "50 0 R", {{50, config("<dynamicRender>Required</dynamicRender>")}}, false},
        XfaCase{"any_namespace", "50 0 R",
                {{50, config("<c:dynamicRender xmlns:c=\"urn:x\">required</c:dynamicRender>")}}, true},
        XfaCase{"broken_filter", "50 0 R", {{50, "<< /Filter /FlateDecode /Length 5 >>\nstream\nnope!\nendstream"}},
                false},
        XfaCase{"not_utf8", "50 0 R", {{50, config("<dynamicRender>required</dynamicRender><x>\xff</x>")}}, false},
        XfaCase{"not_well_formed", "50 0 R", {{50, "<config><dynamicRender>required</dynamicRender>"}}, false},
        XfaCase{"billion_laughs_refused", "50 0 R", {{50, billion_laughs()}}, false},
        XfaCase{"million_empty_elements_over_node_cap", "50 0 R", {{50, million_empty_elements()}}, false},
        XfaCase{"neither_stream_nor_array", "(config)", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Forms, XfaDecodeLimitJustUnderAndOver) {
    Doc doc;
    doc.acro_form = "<< /Fields [] /XFA 50 0 R >>";
    doc.extra[50] = stream_body("/Filter /FlateDecode", flate(required));
    const std::string file = build(doc);
    SafetyLimits limits;
    limits.max_decoded_stream_size = required.size();
    EXPECT_EQ(inspect_file(file, limits).dynamic_xfa_forms.size(), 1u);
    limits.max_decoded_stream_size = required.size() - 1;
    try {
        inspect_file(file, limits);
        FAIL() << "expected XfaDecodeLimit";
    } catch (const PdfError& error) {
        ASSERT_TRUE(error.is<pdf_error::XfaDecodeLimit>());
        EXPECT_EQ(error.message(), "an XFA stream exceeds the decoded-size limit of " +
                                       std::to_string(required.size() - 1) + " bytes");
    }
}

// ---------------------------------------------------------------------------
// The field tree

std::vector<std::pair<std::string, std::optional<PdfObjectId>>> walk(const std::string& file,
                                                                     const SafetyLimits& limits = {}) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver resolver = preparation.resolver(limits);
    const PdfObject acro_form = resolve_id(resolver, PdfObjectId{6, 0});
    std::vector<std::pair<std::string, std::optional<PdfObjectId>>> visited;
    forms::for_each_form_field(resolver, acro_form,
                               [&](const PdfObject&, const std::string& context, std::optional<PdfObjectId> id) {
                                   visited.emplace_back(context, id);
                               });
    return visited;
}

using Visits = std::vector<std::pair<std::string, std::optional<PdfObjectId>>>;

TEST(Forms, FieldTreeCycleVisitsEachFieldOnce) {
    Doc doc;
    doc.acro_form = "<< /Fields [40 0 R 40 0 R] >>";
    doc.extra[40] = "<< /T (a) /Kids [41 0 R] >>";
    doc.extra[41] = "<< /T (b) /Kids [40 0 R 42 0 R << /T (d) >>] >>";
    doc.extra[42] = "<< /T (c) /Kids [41 0 R] >>";
    EXPECT_EQ(walk(build(doc), SafetyLimits::unlimited()),
              (Visits{{"AcroForm field 0", PdfObjectId{40, 0}},
                      {"AcroForm field 0 child 0", PdfObjectId{41, 0}},
                      {"AcroForm field 0 child 0 child 1", PdfObjectId{42, 0}},
                      {"AcroForm field 0 child 0 child 2", std::nullopt}}));
}

TEST(Forms, KidsWithoutTitleAreWidgetsAndNotWalked) {
    Doc doc;
    doc.acro_form = "<< /Fields [40 0 R << /FT /Tx >>] >>";
    doc.extra[40] = "<< /T (a) /Kids [43 0 R] >>";
    doc.extra[43] = "<< /Subtype /Widget /Kids [44 0 R] >>";
    doc.extra[44] = "<< /T (hidden) >>";
    EXPECT_EQ(walk(build(doc)), (Visits{{"AcroForm field 0", PdfObjectId{40, 0}}, {"AcroForm field 1", std::nullopt}}));
}

TEST(Forms, HundredThousandKidsAreEachVisited) {
    Doc doc;
    std::string kids;
    kids.reserve(1200000);
    for (int i = 0; i < 100000; ++i) kids += "<</T(k)>>";
    doc.acro_form = "<< /Fields [40 0 R] >>";
    doc.extra[40] = "<< /T (a) /Kids [" + kids + "] >>";
    const Visits visits = walk(build(doc));
    ASSERT_EQ(visits.size(), 100001u);
    EXPECT_EQ(visits.back().first, "AcroForm field 0 child 99999");
}

std::string field_chain(int depth) {
    Doc doc;
    doc.acro_form = "<< /Fields [40 0 R] >>";
    for (int i = 0; i <= depth; ++i) {
        doc.extra[40 + i] =
            "<< /T (f) " + (i < depth ? "/Kids [" + std::to_string(41 + i) + " 0 R]" : std::string()) + " >>";
    }
    return build(doc);
}

TEST(Forms, FieldNestingDepthLimit) {
    SafetyLimits limits;
    limits.max_reference_depth = 6;
    EXPECT_EQ(walk(field_chain(6), limits).size(), 7u);
    try {
        walk(field_chain(7), limits);
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

TEST(Forms, DeepFieldChainUnderUnlimitedLimitsIsWalkedWithoutRecursion) {
    EXPECT_EQ(walk(field_chain(5000), SafetyLimits::unlimited()).size(), 5001u);
}

// ---------------------------------------------------------------------------
// Field description language

struct TuLanguageCase {
    const char* name;
    std::string field_element;
    std::string catalog_extra;
    bool fails;
};

class TuLanguageTest : public testing::TestWithParam<TuLanguageCase> {};

TEST_P(TuLanguageTest, Language) {
    Doc doc;
    doc.acro_form = "<< /Fields [40 0 R] >>";
    doc.extra[40] = "<< /T (a) /TU (Name) /StructParent 1 >>";
    doc.field_element = GetParam().field_element;
    doc.catalog_extra = GetParam().catalog_extra;
    const FormSummary summary = inspect_file(build(doc));
    if (GetParam().fails) {
        ASSERT_EQ(summary.tu_language_failures.size(), 1u);
        EXPECT_EQ(summary.tu_language_failures[0],
                  (RuleFailure{"AcroForm field 0 has /TU without an associated structure or catalog /Lang",
                               PdfObjectId{40, 0}}));
    } else {
        EXPECT_TRUE(summary.tu_language_failures.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TuLanguageTest,
    testing::Values(TuLanguageCase{"element_lang", "<< /S /Form /Lang (en) >>", "", false},
                    TuLanguageCase{"no_lang", "<< /S /Form >>", "", true},
                    TuLanguageCase{"invalid_catalog_lang_silences", "<< /S /Form >>", "/Lang (1en)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Widgets

constexpr const char* tagged = "/Subtype /Widget /Rect [10 10 20 20] /F 4 /StructParent 0";

struct WidgetCase {
    const char* name;
    std::string widget;
    std::string element;
    std::set<std::string> expected;
};

class WidgetTest : public testing::TestWithParam<WidgetCase> {};

TEST_P(WidgetTest, Findings) {
    Doc doc;
    doc.annotations = {GetParam().widget};
    doc.element = GetParam().element;
    doc.extra[40] = "<< /FT /Tx /T (name) /TU (Your name) >>";
    doc.extra[41] = "<< /FT /Tx /T (name) >>";
    EXPECT_EQ(non_empty(inspect_file(build(doc))), GetParam().expected);
}

const std::string form_element = "<< /Type /StructElem /S /Form >>";

INSTANTIATE_TEST_SUITE_P(
    Forms, WidgetTest,
    testing::Values(
        WidgetCase{"tagged_described", "<< " + std::string(tagged) + " /TU (x) /AP << /N 20 0 R >> >>", form_element, {}},
        WidgetCase{"described_by_alt", "<< " + std::string(tagged) + " /AP << /N 20 0 R >> >>",
                   "<< /S /Form /Alt (Name) >>", {}},
        WidgetCase{"tu_inherited_from_terminal_field",
                   "<< " + std::string(tagged) + " /Parent 40 0 R /AP << /N 20 0 R >> >>", form_element, {}},
        WidgetCase{"own_tu_not_read_below_a_field",
                   "<< " + std::string(tagged) + " /Parent 41 0 R /TU (x) /AP << /N 20 0 R >> >>", form_element,
                   {"widgets_missing_tu_or_alt"}},
        WidgetCase{"visible_widget_outside_form_element",
                   "<< " + std::string(tagged) + " /TU (x) /AP << /N 20 0 R >> >>", "<< /S /Annot >>",
                   {"widgets_not_nested_in_form"}},
        WidgetCase{"untagged_undescribed", "<< /Subtype /Widget /Rect [10 10 20 20] /F 4 /AP << /N 20 0 R >> >>",
                   form_element, {"widgets_not_nested_in_form", "widgets_missing_tu_or_alt"}},
        WidgetCase{"without_ap", "<< " + std::string(tagged) + " /TU (x) >>", form_element,
                   {"widgets_without_appearances"}},
        WidgetCase{"ap_is_a_stream", "<< " + std::string(tagged) + " /TU (x) /AP 20 0 R >>", form_element,
                   {"widgets_without_appearances"}},
        WidgetCase{"point_rect_without_ap", "<< /Subtype /Widget /Rect [100 100 100 100] /StructParent 0 /TU (x) >>",
                   form_element, {}},
        WidgetCase{"hidden_untagged_without_ap", "<< /Subtype /Widget /Rect [10 10 20 20] /F 2 >>", form_element,
                   {"widgets_without_appearances"}},
        WidgetCase{"outside_crop_box_untagged_without_ap", "<< /Subtype /Widget /Rect [-1 10 20 20] /F 4 >>",
                   form_element, {"widgets_without_appearances"}},
        WidgetCase{"not_a_widget", "<< /Subtype /Square /Rect [10 10 20 20] >>", form_element, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Forms, WidgetFindingCarriesContextIdAndPage) {
    Doc doc;
    doc.annotations = {"<< /Subtype /Square >>", "<< /Subtype /Widget /Rect [0 0 10 10] /F 2 >>"};
    const FormSummary summary = inspect_file(build(doc));
    ASSERT_EQ(summary.widgets_without_appearances.size(), 1u);
    RuleFailure expected{"Widget annotation 1 on page 1 has no appearance dictionary", PdfObjectId{11, 0}};
    expected.page = 1;
    EXPECT_EQ(summary.widgets_without_appearances[0], expected);
}

TEST(Forms, TuParentLoopIsReferenceDepth) {
    Doc doc;
    doc.annotations = {"<< /Subtype /Widget /Rect [0 0 10 10] /F 4 /AP << /N 20 0 R >> /Parent 40 0 R >>"};
    doc.extra[40] = "<< /T (a) /Parent 41 0 R >>";
    doc.extra[41] = "<< /T (b) /Parent 40 0 R >>";
    try {
        inspect_file(build(doc), SafetyLimits::unlimited());
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

// ---------------------------------------------------------------------------
// XFA presence and rules

TEST(Forms, AcroFormXfaFinding) {
    Doc doc;
    doc.acro_form = "<< /Fields [] /XFA [(config) 50 0 R] >>";
    doc.extra[50] = stream_body("", not_required);
    const std::string file = build(doc);
    const SafetyLimits limits;  // the resolver keeps a reference: it must outlive it
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver resolver = preparation.resolver(limits);
    const std::optional<PdfObject> catalog = resolve_catalog(resolver);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(forms::acro_form_xfa_finding(resolver, *catalog),
              (RuleFailure{"the catalog AcroForm contains /XFA", PdfObjectId{1, 0}}));
    Doc plain;
    const std::string plain_file = build(plain);
    ValidationPreparation plain_preparation =
        prepare_for_validation(bytes_of(plain_file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver plain_resolver = plain_preparation.resolver(limits);
    EXPECT_FALSE(forms::acro_form_xfa_finding(plain_resolver, *resolve_catalog(plain_resolver)));
}

TEST(Forms, RulesPerProfile) {
    FormSummary summary;
    const RuleFailure f{"x", PdfObjectId{6, 0}};
    summary.invalid_need_appearances = {f};
    summary.widgets_without_appearances = {f, f};
    summary.widgets_missing_tu_or_alt = {f};
    summary.widgets_not_nested_in_form = {f};
    summary.tu_language_failures = {f};
    summary.dynamic_xfa_forms = {f};
    auto ids = [](const ValidationFailures& failures) {
        std::vector<std::string> out;
        for (const auto& entry : failures.entries) out.push_back(entry.rule_id);
        return out;
    };
    ValidationFailures pdfa;
    validate_forms(summary, ValidationProfile::PdfA2b, pdfa);
    EXPECT_EQ(ids(pdfa), (std::vector<std::string>{"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                                                   "PDFA1B-WIDGET-APPEARANCE-001"}));
    EXPECT_EQ(pdfa.failed_checks, 3u);
    ValidationFailures ua;
    validate_pdfua_field_language_and_xfa(summary, ValidationProfile::PdfUa1, ua);
    validate_forms(summary, ValidationProfile::PdfUa1, ua);
    EXPECT_EQ(ids(ua), (std::vector<std::string>{"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "PDFUA1-DYNAMIC-XFA-001",
                                                 "PDFUA1-FORM-FIELD-TU-ALT-001", "PDFUA1-WIDGET-FORM-TAG-001"}));
}

}  // namespace
}  // namespace veltra
