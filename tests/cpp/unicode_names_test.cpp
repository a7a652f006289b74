// SPDX-License-Identifier: Apache-2.0
// Font, Separation and DeviceN names that must be valid UTF-8.
#include "fonts/unicode_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "model/model.hpp"
#include "rules/unicode_name_rules.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::TestPdf;

// A one-page document whose page resources are `resources`; `extra` adds objects
// from number 5 on.
std::string page_with(const std::string& resources, const std::vector<std::string>& extra = {}) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources 4 0 R >>")
        .add(4, resources);
    for (std::size_t i = 0; i < extra.size(); ++i) pdf.add(int(5 + i), extra[i]);
    return pdf.with_xref_table("/Root 1 0 R");
}

UnicodeNameSummary inspect_file(const std::string& file, const SafetyLimits& limits = {},
                                InspectionNeed need = InspectionNeed::Required) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    return unicode_names::inspect(RunContext{bytes_of(file), preparation, limits}, need);
}

std::vector<RuleFailure> failures_of(const std::string& file) { return inspect_file(file).failures; }

TEST(UnicodeNamesTest, FontAndColourantNamesMustBeUtf8) {
    const std::string file = page_with(
        "<< /Font << /F1 5 0 R /F2 6 0 R >> /ColorSpace << /CS0 [/Separation /Sp#FFot /DeviceGray 7 0 R] "
        "/CS1 [/DeviceN [/Cyan /Mag#C3 /ok#C3#A9] /DeviceCMYK 7 0 R] /CS2 [/Separation /Gr#C3#BCn /DeviceGray 7 0 R] >> >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Bad#E9Name >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /FunctionType 2 /Domain [0 1] /N 1 >>"});
    const std::vector<RuleFailure> expected = {
        {"a DeviceN colourant name is not valid UTF-8", PdfObjectId{4, 0}},
        {"a Separation colourant name is not valid UTF-8", PdfObjectId{4, 0}},
        {"a font /BaseFont name is not valid UTF-8", PdfObjectId{5, 0}},
    };
    EXPECT_EQ(failures_of(file), expected);
}

TEST(UnicodeNamesTest, NotApplicableInspectsNothing) {
    const std::string file = page_with("<< /Font << /F1 5 0 R >> >>", {"<< /Type /Font /BaseFont /Bad#E9 >>"});
    EXPECT_TRUE(inspect_file(file, {}, InspectionNeed::NotApplicable).failures.empty());
    EXPECT_EQ(inspect_file(file).failures.size(), 1u);
}

TEST(UnicodeNamesTest, ReferenceDistanceFromThePageIsBounded) {
    // Page 3 -> resources 4 -> 5 -> 6 -> font 7: the font lies four references away.
    const std::string file = page_with("<< /X 5 0 R >>", {"<< /Y 6 0 R >>", "<< /Z 7 0 R >>",
                                                          "<< /Type /Font /BaseFont /Bad#E9 >>"});
    SafetyLimits enough;
    enough.max_reference_depth = 4;
    EXPECT_EQ(inspect_file(file, enough).failures.size(), 1u);
    SafetyLimits short_by_one;
    short_by_one.max_reference_depth = 3;
    try {
        inspect_file(file, short_by_one);
        ADD_FAILURE() << "no error";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
    }
}

TEST(UnicodeNamesTest, CyclesAndLongChainsEndUnderUnlimitedLimits) {
    // A cycle 5 -> 6 -> 5 is walked once.
    std::vector<std::string> extra = {"<< /Next 6 0 R >>", "<< /Next 5 0 R /Font << /F 7 0 R >> >>",
                                      "<< /Type /Font /BaseFont /Bad#E9 >>"};
    const std::string file = page_with("<< /A 5 0 R >>", extra);
    EXPECT_EQ(inspect_file(file, SafetyLimits::unlimited()).failures.size(), 1u);
}

TEST(UnicodeNamesTest, PagesLinkingToEachOtherAreNoDeepChain) {
    // 300 pages, each with a link to the next: walked depth first, the links would
    // form a chain 300 references long; every page is only two references away from
    // another page through the page tree.
    constexpr int pages = 300;
    TestPdf pdf;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>")
        .add(3, "<< /Type /Font /BaseFont /Bad#E9 >>");
    for (int i = 0; i < pages; ++i) {
        const int next = 10 + (i + 1) % pages;
        pdf.add(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F 3 0 R >> >> "
                        "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest [" +
                            std::to_string(next) + " 0 R /Fit] >>] >>");
    }
    const UnicodeNameSummary summary = inspect_file(pdf.with_xref_table("/Root 1 0 R"));
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].object_id, (PdfObjectId{3, 0}));
}

TEST(UnicodeNamesTest, RuleJoinsTheNamesAndTheStructureTypesInOneFailure) {
    UnicodeNameSummary summary;
    summary.failures = {{"a font /BaseFont name is not valid UTF-8", PdfObjectId{5, 0}}};
    const std::vector<RuleFailure> structure_types = {{"a structure type is not valid UTF-8", PdfObjectId{9, 0}}};
    ValidationFailures a2;
    validate_unicode_names(summary, structure_types, ValidationProfile::PdfA2b, a2);
    ASSERT_EQ(a2.entries.size(), 1U);
    EXPECT_EQ(a2.entries[0].rule_id, "PDFA1B-UNICODE-NAME-001");
    EXPECT_EQ(a2.entries[0].message, "a font /BaseFont name is not valid UTF-8");
    EXPECT_EQ(a2.entries[0].object_id, (PdfObjectId{5, 0}));  // the first finding's object
    EXPECT_EQ(a2.failed_checks, 2U);
    ValidationFailures only_structure;
    validate_unicode_names(UnicodeNameSummary{}, structure_types, ValidationProfile::PdfA3u, only_structure);
    ASSERT_EQ(only_structure.entries.size(), 1U);
    EXPECT_EQ(only_structure.entries[0].object_id, (PdfObjectId{9, 0}));
    // PDF/A-1 and PDF/UA-1 do not evaluate the rule.
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfUa1}) {
        ValidationFailures none;
        validate_unicode_names(summary, structure_types, profile, none);
        EXPECT_TRUE(none.empty());
    }
}

}  // namespace
}  // namespace veltra
