// SPDX-License-Identifier: Apache-2.0
// Actions: permitted types per profile, named actions, additional actions on the
// catalog, pages, fields and widgets, /Next chains, outlines and media clips.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "structure/actions.hpp"
#include "rules/action_rules.hpp"
#include "core/error.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::TestPdf;
using P = ValidationProfile;

// Catalog 1 (with `catalog_extra`), pages 2, page 3 (with `page_extra`), and the
// further objects given.
std::string document(const std::string& catalog_extra, const std::string& page_extra = "",
                     const std::map<int, std::string>& objects = {}) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + page_extra + " >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

ActionSummary inspect_actions(const std::string& file, const SafetyLimits& limits = {},
                              InspectionNeed need = InspectionNeed::Required) {
    // Prepared under the default limits, so only the walk meets the limits under test.
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return actions::inspect(run, need);
}

ValidationFailures rules_for(const ActionSummary& summary, P profile) {
    ValidationFailures failures;
    validate_actions(summary, profile, failures);
    return failures;
}

std::vector<std::string> messages(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

const ValidationFailure* find_rule(const ValidationFailures& failures, std::string_view id) {
    for (const ValidationFailure& failure : failures.entries) {
        if (failure.rule_id == id) return &failure;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Action types per profile

struct TypeCase {
    const char* type;
    bool allowed_pdfa1;
    bool allowed_pdfa2;
};

class ActionTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ActionTypeTest, OpenActionTypeIsJudgedPerProfile) {
    const TypeCase& c = GetParam();
    const ActionSummary summary =
        inspect_actions(document("/OpenAction 10 0 R", "", {{10, std::string("<< /S /") + c.type + " >>"}}));
    for (P profile : {P::PdfA1b, P::PdfA2b, P::PdfA3b}) {
        const bool allowed = profile == P::PdfA1b ? c.allowed_pdfa1 : c.allowed_pdfa2;
        const ValidationFailures failures = rules_for(summary, profile);
        const ValidationFailure* failure = find_rule(failures, "PDFA1B-ACTION-TYPE-001");
        if (allowed) {
            EXPECT_EQ(failure, nullptr) << c.type << " in " << display_name(profile);
        } else {
            ASSERT_NE(failure, nullptr) << c.type << " in " << display_name(profile);
            EXPECT_EQ(failure->message, "catalog /OpenAction has a missing or forbidden /S");
            EXPECT_EQ(failure->object_id, (PdfObjectId{10, 0}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionTypeTest,
    testing::Values(TypeCase{"GoTo", true, true}, TypeCase{"GoToR", true, true}, TypeCase{"Thread", true, true},
                    TypeCase{"URI", true, true}, TypeCase{"SubmitForm", true, true}, TypeCase{"GoToE", false, true},
                    TypeCase{"JavaScript", false, false}, TypeCase{"Launch", false, false},
                    TypeCase{"Sound", false, false}, TypeCase{"Movie", false, false}, TypeCase{"Hide", false, false},
                    TypeCase{"ResetForm", false, false}, TypeCase{"ImportData", false, false},
                    TypeCase{"SetOCGState", false, false}, TypeCase{"Rendition", false, false},
                    TypeCase{"Trans", false, false}, TypeCase{"GoTo3DView", false, false}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.type); });

TEST(Actions, MissingTypeIsForbidden) {
    const ActionSummary summary = inspect_actions(document("/OpenAction << /D [3 0 R /Fit] >>"));
    EXPECT_EQ(messages(summary.invalid_action_types), (std::vector<std::string>{
                                                          "catalog /OpenAction has a missing or forbidden /S"}));
    // A direct action names the object that holds it: here the catalog.
    EXPECT_EQ(summary.invalid_action_types[0].object_id, (PdfObjectId{1, 0}));
}

TEST(Actions, DirectActionsNameTheirNearestIndirectHolder) {
    // A direct action of a direct annotation is held by the page; of an indirect one, by
    // the annotation.
    const ActionSummary summary = inspect_actions(
        document("", "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch >> >> 10 0 R]",
                 {{10, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch >> >>"}}));
    ASSERT_EQ(summary.invalid_action_types.size(), 2u);
    EXPECT_EQ(summary.invalid_action_types[0].object_id, (PdfObjectId{3, 0}));
    EXPECT_EQ(summary.invalid_action_types[1].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(summary.invalid_action_types[1].page, 1u);
}

// ---------------------------------------------------------------------------
// Named actions

struct NamedCase {
    const char* name;
    const char* n_entry;
    bool allowed;
};

class NamedActionTest : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedActionTest, OnlyPageNavigationIsAllowed) {
    const NamedCase& c = GetParam();
    const ActionSummary summary =
        inspect_actions(document(std::string("/OpenAction << /S /Named ") + c.n_entry + " >>"));
    for (P profile : {P::PdfA1b, P::PdfA2u, P::PdfA3a}) {
        const ValidationFailures failures = rules_for(summary, profile);
        const ValidationFailure* failure = find_rule(failures, "PDFA1B-NAMED-ACTION-001");
        EXPECT_EQ(failure == nullptr, c.allowed) << c.name;
        if (failure) {
            EXPECT_EQ(failure->message, "catalog /OpenAction has a missing or forbidden named action /N");
        }
    }
    EXPECT_TRUE(summary.invalid_action_types.empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, NamedActionTest,
                         testing::Values(NamedCase{"next_page", "/N /NextPage", true},
                                         NamedCase{"prev_page", "/N /PrevPage", true},
                                         NamedCase{"first_page", "/N /FirstPage", true},
                                         NamedCase{"last_page", "/N /LastPage", true},
                                         NamedCase{"print", "/N /Print", false},
                                         NamedCase{"go_back", "/N /GoBack", false},
                                         NamedCase{"name_as_string", "/N (NextPage)", false},
                                         NamedCase{"missing", "", false}),
                         [](const testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// /Next chains

TEST(Actions, NextArrayReportsEachActionWithItsPosition) {
    const ActionSummary summary = inspect_actions(
        document("/OpenAction << /S /URI /URI (http://a) /Next [10 0 R << /S /GoTo /D [3 0 R /Fit] >>] >>", "",
                 {{10, "<< /S /Launch /F (x.exe) >>"}}));
    EXPECT_EQ(messages(summary.invalid_action_types),
              (std::vector<std::string>{"catalog /OpenAction /Next[0] has a missing or forbidden /S"}));
    EXPECT_EQ(summary.invalid_action_types[0].object_id, (PdfObjectId{10, 0}));
}

TEST(Actions, NextCycleEndsUnderUnlimitedLimits) {
    const ActionSummary summary =
        inspect_actions(document("/OpenAction 10 0 R", "",
                                 {{10, "<< /S /JavaScript /JS (a) /Next 11 0 R >>"},
                                  {11, "<< /S /Launch /Next [12 0 R 10 0 R] >>"},
                                  {12, "<< /S /Hide /Next 11 0 R >>"}}),
                        SafetyLimits::unlimited());
    EXPECT_EQ(messages(summary.invalid_action_types),
              (std::vector<std::string>{"catalog /OpenAction has a missing or forbidden /S",
                                        "catalog /OpenAction /Next has a missing or forbidden /S",
                                        "catalog /OpenAction /Next /Next[0] has a missing or forbidden /S"}));
}

// A /Next chain is a sequence: 1000 actions under a depth limit of 2 are read, each
// named by its place in the chain.
TEST(Actions, NextChainAddsNoDepth) {
    std::map<int, std::string> objects;
    for (int i = 0; i < 1000; ++i) {
        const std::string next = i + 1 < 1000 ? "/Next " + std::to_string(11 + i) + " 0 R" : "";
        objects[10 + i] = "<< /S /Launch " + next + " >>";
    }
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    const ActionSummary summary = inspect_actions(document("/OpenAction 10 0 R", "", objects), limits);
    ASSERT_EQ(summary.invalid_action_types.size(), 1000u);
    EXPECT_EQ(summary.invalid_action_types[1].description, "catalog /OpenAction /Next has a missing or forbidden /S");
    EXPECT_EQ(summary.invalid_action_types[999].description,
              "catalog /OpenAction /Next 999 has a missing or forbidden /S");
}

TEST(Actions, NextArraysNestedDeeperThanTheLimitAreReferenceDepth) {
    // Each action's /Next is an array holding the next one: depths 0, 1 and 2.
    const std::string file = document("/OpenAction 10 0 R", "",
                                      {{10, "<< /S /GoTo /D [3 0 R /Fit] /Next [11 0 R] >>"},
                                       {11, "<< /S /GoTo /D [3 0 R /Fit] /Next [12 0 R] >>"},
                                       {12, "<< /S /GoTo /D [3 0 R /Fit] >>"}});
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    EXPECT_NO_THROW(inspect_actions(file, limits));
    limits.max_reference_depth = 1;
    try {
        inspect_actions(file, limits);
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

// ---------------------------------------------------------------------------
// Additional actions on the catalog, pages, fields and widgets

TEST(Actions, CatalogAdditionalActionsFailEveryPdfaProfile) {
    const ActionSummary summary = inspect_actions(document("/AA << /WC << /S /JavaScript /JS (x) >> >>"));
    for (P profile : {P::PdfA1b, P::PdfA2b, P::PdfA3b}) {
        const ValidationFailures failures = rules_for(summary, profile);
        const ValidationFailure* failure = find_rule(failures, "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001");
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->message, "document catalog contains /AA");
        EXPECT_EQ(failure->object_id, (PdfObjectId{1, 0}));
        ASSERT_NE(find_rule(failures, "PDFA1B-ACTION-TYPE-001"), nullptr);
        EXPECT_EQ(find_rule(failures, "PDFA1B-ACTION-TYPE-001")->message, "catalog /AA /WC has a missing or forbidden /S");
    }
}

TEST(Actions, PageAdditionalActionsFailFromPdfa2On) {
    const ActionSummary summary = inspect_actions(document("", "/AA << /O << /S /GoTo /D [3 0 R /Fit] >> >>"));
    EXPECT_TRUE(rules_for(summary, P::PdfA1b).empty());
    for (P profile : {P::PdfA2b, P::PdfA3u}) {
        const ValidationFailures failures = rules_for(summary, profile);
        const ValidationFailure* failure = find_rule(failures, "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001");
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->message, "page 1 contains /AA");
        EXPECT_EQ(failure->object_id, (PdfObjectId{3, 0}));
    }
}

TEST(Actions, FieldAdditionalActionsAndTheirActions) {
    const ActionSummary summary = inspect_actions(
        document("/AcroForm << /Fields [10 0 R] >>", "",
                 {{10, "<< /T (parent) /Kids [11 0 R] >>"},
                  {11, "<< /T (child) /Parent 10 0 R /AA << /K << /S /JavaScript /JS (1) >> >> >>"}}));
    EXPECT_EQ(messages(summary.fields_with_additional_actions),
              (std::vector<std::string>{"AcroForm field 0 child 0 contains /AA"}));
    EXPECT_EQ(summary.fields_with_additional_actions[0].object_id, (PdfObjectId{11, 0}));
    EXPECT_EQ(messages(summary.invalid_action_types),
              (std::vector<std::string>{"AcroForm field 0 child 0 /AA /K has a missing or forbidden /S"}));
    const ValidationFailures failures = rules_for(summary, P::PdfA2b);
    const ValidationFailure* failure = find_rule(failures, "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->message, "AcroForm field 0 child 0 contains /AA");
}

TEST(Actions, WidgetActionsPerProfile) {
    const ActionSummary summary = inspect_actions(
        document("", "/Annots [10 0 R]",
                 {{10, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R /Fit] >> "
                       "/AA << /U << /S /Named /N /Print >> >> >>"}}));
    EXPECT_EQ(messages(summary.widgets_with_actions),
              (std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /A"}));
    EXPECT_EQ(messages(summary.widgets_with_additional_actions),
              (std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /AA"}));
    EXPECT_EQ(messages(summary.invalid_named_actions),
              (std::vector<std::string>{"annotation 0 on page 1 /AA /U has a missing or forbidden named action /N"}));

    const ValidationFailures pdfa1 = rules_for(summary, P::PdfA1b);
    ASSERT_NE(find_rule(pdfa1, "PDFA1B-WIDGET-ACTION-001"), nullptr);
    ASSERT_NE(find_rule(pdfa1, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"), nullptr);

    const ValidationFailures pdfa2 = rules_for(summary, P::PdfA2b);
    EXPECT_EQ(find_rule(pdfa2, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"), nullptr);
    const ValidationFailure* joined = find_rule(pdfa2, "PDFA1B-WIDGET-ACTION-001");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->message, "annotation 0 on page 1 is a Widget containing /A");
    EXPECT_EQ(joined->object_id, (PdfObjectId{10, 0}));
    // Each occurrence is placed on the widget's page.
    ASSERT_EQ(joined->occurrences.size(), 2u);
    for (const FailureOccurrence& occurrence : joined->occurrences) EXPECT_EQ(occurrence.page, 1u);
    // An action reached from the widget is on its page too.
    EXPECT_EQ(summary.invalid_named_actions.at(0).page, 1u);
    // One failure for /A and /AA together, two failed checks, plus the named action.
    EXPECT_EQ(pdfa2.failed_checks, 3u);
}

TEST(Actions, AnnotationMetTwiceIsInspectedOnce) {
    const ActionSummary summary = inspect_actions(
        document("", "/Annots [10 0 R 10 0 R]", {{10, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Launch >> >>"}}));
    EXPECT_EQ(messages(summary.invalid_action_types),
              (std::vector<std::string>{"annotation 0 on page 1 /A has a missing or forbidden /S"}));
}

TEST(Actions, NotApplicableNeedGivesTheEmptySummary) {
    const ActionSummary summary = inspect_actions(document("/AA << >> /OpenAction << /S /Launch >>"), {},
                                                  InspectionNeed::NotApplicable);
    EXPECT_TRUE(summary.catalog_with_additional_actions.empty());
    EXPECT_TRUE(summary.invalid_action_types.empty());
}

// ---------------------------------------------------------------------------
// Outlines

// An outline whose first level holds `count` items chained through /Next
// (objects 100, 101, ...), the second one with a child and a Launch action.
std::string outline_document(int count, bool cycle = false) {
    std::map<int, std::string> objects;
    objects[10] = "<< /Type /Outlines /First 100 0 R >>";
    for (int i = 0; i < count; ++i) {
        std::string body = "<< /Title (t) ";
        if (i + 1 < count) body += "/Next " + std::to_string(101 + i) + " 0 R ";
        if (i + 1 == count && cycle) body += "/Next 100 0 R ";
        if (i == 1) body += "/First 99 0 R /A << /S /Launch >> ";
        objects[100 + i] = body + ">>";
    }
    objects[99] = cycle ? "<< /Title (c) /First 100 0 R >>" : "<< /Title (c) >>";
    return document("/Outlines 10 0 R", "", objects);
}

TEST(Actions, OutlineItemsAreCountedWithTheirPlace) {
    const ActionSummary summary = inspect_actions(outline_document(3));
    EXPECT_EQ(messages(summary.outline_entries),
              (std::vector<std::string>{"outline item has no language: the document catalog has no /Lang",
                                        "outline item sibling has no language: the document catalog has no /Lang",
                                        "outline item sibling child has no language: the document catalog has no /Lang",
                                        "outline item sibling 2 has no language: the document catalog has no /Lang"}));
    EXPECT_EQ(summary.outline_entries[2].object_id, (PdfObjectId{99, 0}));
    EXPECT_FALSE(summary.outline_entries[2].page);  // outlines belong to no page
    EXPECT_EQ(messages(summary.invalid_action_types),
              (std::vector<std::string>{"outline item sibling /A has a missing or forbidden /S"}));
}

TEST(Actions, OutlineCycleEndsUnderUnlimitedLimits) {
    const ActionSummary summary = inspect_actions(outline_document(5, true), SafetyLimits::unlimited());
    EXPECT_EQ(summary.outline_entries.size(), 6u);  // five items and the child, each once
}

// Ghostscript's conversions of long manuals: hundreds of siblings per level and dozens
// of levels. Siblings are one level; only nesting counts against the depth limit.
std::string nested_outline_document(int levels, int siblings_per_level) {
    std::map<int, std::string> objects;
    objects[10] = "<< /Type /Outlines /First 100 0 R >>";
    int number = 100;
    for (int level = 0; level < levels; ++level) {
        const int first = number;
        for (int i = 0; i < siblings_per_level; ++i, ++number) {
            std::string body = "<< /Title (t) ";
            if (i + 1 < siblings_per_level) body += "/Next " + std::to_string(number + 1) + " 0 R ";
            if (i == 0 && level + 1 < levels) body += "/First " + std::to_string(first + siblings_per_level) + " 0 R ";
            objects[number] = body + ">>";
        }
    }
    return document("/Outlines 10 0 R", "", objects);
}

TEST(Actions, OutlineSiblingsAreBreadthNotDepth) {
    EXPECT_EQ(inspect_actions(outline_document(300)).outline_entries.size(), 301u);
    EXPECT_EQ(inspect_actions(nested_outline_document(47, 20)).outline_entries.size(), 47u * 20u);
    SafetyLimits limits;
    limits.max_reference_depth = 46;  // levels 0 to 46 nest 47 deep
    try {
        inspect_actions(nested_outline_document(48, 2), limits);
        FAIL() << "expected ReferenceDepth";
    } catch (const PdfError& error) {
        ASSERT_TRUE(error.is<pdf_error::ReferenceDepth>());
        EXPECT_EQ(ValidationError(error).message(), "reference chain exceeds the configured depth of 46");
    }
    EXPECT_NO_THROW(inspect_actions(nested_outline_document(47, 2), limits));
}

TEST(Actions, OutlineWalkIsBoundedByTheObjectLimit) {
    SafetyLimits limits;
    limits.max_object_count = 50;
    try {
        inspect_actions(outline_document(60), limits);
        FAIL() << "expected TooManyObjects";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::TooManyObjects>());
    }
}

// ---------------------------------------------------------------------------
// Rendition media clips (PDF/UA)

struct ClipCase {
    const char* name;
    const char* clip;
    bool missing_ct;
    bool missing_alt;
};

class MediaClipTest : public testing::TestWithParam<ClipCase> {};

TEST_P(MediaClipTest, ContentTypeAndAlternativeTexts) {
    const ClipCase& c = GetParam();
    const ActionSummary summary = inspect_actions(document(
        "/OpenAction << /S /Rendition /OP 0 /R << /S /MR /C 20 0 R >> >>", "", {{20, c.clip}}));
    EXPECT_EQ(summary.media_clips_missing_ct.size(), c.missing_ct ? 1u : 0u);
    EXPECT_EQ(summary.media_clips_missing_alt.size(), c.missing_alt ? 1u : 0u);
    ValidationFailures failures;
    validate_actions(summary, ValidationProfile::PdfUa1, failures);
    EXPECT_EQ(find_rule(failures, "PDFUA1-MEDIA-CLIP-CT-001") != nullptr, c.missing_ct);
    const ValidationFailure* alt = find_rule(failures, "PDFUA1-MEDIA-CLIP-ALT-001");
    EXPECT_EQ(alt != nullptr, c.missing_alt);
    if (alt) {
        EXPECT_EQ(alt->message, "catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value");
        EXPECT_EQ(alt->object_id, (PdfObjectId{20, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MediaClipTest,
    testing::Values(
        ClipCase{"complete", "<< /S /MCD /CT (video/mp4) /Alt [(en) (A film)] >>", false, false},
        ClipCase{"empty_text", "<< /S /MCD /CT (video/mp4) /Alt [(en) ()] >>", false, true},
        ClipCase{"odd_length", "<< /S /MCD /CT (video/mp4) /Alt [(en)] >>", false, true},
        ClipCase{"empty_array", "<< /S /MCD /CT (video/mp4) /Alt [] >>", false, false},
        ClipCase{"no_alt", "<< /S /MCD /CT (video/mp4) >>", false, true},
        ClipCase{"alt_not_array", "<< /S /MCD /CT (video/mp4) /Alt (A film) >>", false, true},
        ClipCase{"no_ct", "<< /S /MCD /Alt [(en) (A film)] >>", true, false},
        ClipCase{"neither", "<< /S /MCD >>", true, true}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(Actions, RenditionOtherThanMediaIsNotExamined) {
    const ActionSummary summary = inspect_actions(
        document("/OpenAction << /S /Rendition /R << /S /SR /C << /S /MCD >> >> >>"));
    EXPECT_TRUE(summary.media_clips_missing_ct.empty());
    EXPECT_TRUE(summary.media_clips_missing_alt.empty());
}

// ---------------------------------------------------------------------------
// File specifications of actions

TEST(Actions, GoToRFileSpecificationWithoutUf) {
    const ActionSummary direct = inspect_actions(
        document("/OpenAction << /S /GoToR /D [0 /Fit] /F << /Type /Filespec /EF << >> /F (a.pdf) >> >>"));
    EXPECT_EQ(messages(direct.file_specs_missing_f_or_uf),
              (std::vector<std::string>{"catalog /OpenAction /F embedded-file specification is missing /F or /UF"}));
    EXPECT_EQ(messages(direct.file_specs_missing_or_empty_f_or_uf),
              (std::vector<std::string>{
                  "catalog /OpenAction /F embedded-file specification is missing or has an empty /F or /UF"}));
    EXPECT_EQ(messages(direct.file_specs_with_embedded_files),
              (std::vector<std::string>{"catalog /OpenAction /F contains an EF entry"}));

    const ActionSummary indirect = inspect_actions(document(
        "/OpenAction << /S /SubmitForm /F 10 0 R >>", "", {{10, "<< /Type /Filespec /EF << >> /F (a.pdf) >>"}}));
    EXPECT_EQ(indirect.file_specs_missing_f_or_uf.size(), 1u);
    EXPECT_TRUE(indirect.file_specs_missing_or_empty_f_or_uf.empty());
    ASSERT_EQ(indirect.file_specs_with_embedded_files.size(), 1u);
    EXPECT_EQ(indirect.file_specs_with_embedded_files[0].object_id, (PdfObjectId{10, 0}));

    const ActionSummary plain = inspect_actions(document("/OpenAction << /S /GoToR /D [0 /Fit] /F (a.pdf) >>"));
    EXPECT_TRUE(plain.file_specs_missing_f_or_uf.empty());
    EXPECT_TRUE(plain.file_specs_with_embedded_files.empty());
}

}  // namespace
}  // namespace veltra
