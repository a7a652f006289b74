// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/json.hpp"
#include "report/report.hpp"

namespace veltra {
namespace {

using P = ValidationProfile;

ValidationFailure conformance(std::string id, std::string message,
                              std::optional<PdfObjectId> object = std::nullopt) {
    return failure(id, std::move(message), object, FailureCategory::Conformance);
}

PdfDocument small_document() {
    PdfDocument document;
    document.version = "1.7";
    document.page_count = 1;
    document.object_count = 5;
    return document;
}

TEST(FinishReport, ReprefixesForPdfA2AndPdfA3Only) {
    struct Case {
        P profile;
        const char* lang;
        const char* header;
    };
    const Case cases[] = {
        {P::PdfA1a, "PDFA1A-LANG-001", "PDFA1B-HEADER-001"}, {P::PdfA1b, "PDFA1A-LANG-001", "PDFA1B-HEADER-001"},
        {P::PdfA2a, "PDFA2A-LANG-001", "PDFA2A-HEADER-001"}, {P::PdfA2b, "PDFA2B-LANG-001", "PDFA2B-HEADER-001"},
        {P::PdfA2u, "PDFA2U-LANG-001", "PDFA2U-HEADER-001"}, {P::PdfA3a, "PDFA3A-LANG-001", "PDFA3A-HEADER-001"},
        {P::PdfA3b, "PDFA3B-LANG-001", "PDFA3B-HEADER-001"}, {P::PdfA3u, "PDFA3U-LANG-001", "PDFA3U-HEADER-001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(display_name(c.profile));
        ValidationFailures failures;
        failures.push(conformance("PDFA1A-LANG-001", "PDFA1A- stays in messages"));
        failures.push(conformance("PDFA1B-HEADER-001", "header"));
        const ValidationReport report = finish_report(failures, small_document(), c.profile);
        ASSERT_EQ(report.failures.size(), 2u);
        std::vector<std::string> ids = {report.failures[0].rule_id, report.failures[1].rule_id};
        std::vector<std::string> expected = {c.lang, c.header};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(report.failures[ids[0] == c.lang ? 0 : 1].message, "PDFA1A- stays in messages");
    }
    // Ids of other shapes are never rewritten.
    EXPECT_EQ(reprefixed_rule_id("PDFUA1-HEADER-001", P::PdfA2b), "PDFUA1-HEADER-001");
    EXPECT_EQ(reprefixed_rule_id("PDFA1BX-HEADER-001", P::PdfA2b), "PDFA1BX-HEADER-001");
    EXPECT_EQ(reprefixed_rule_id("PDFA1A-LANG-001", P::PdfUa1), "PDFA1A-LANG-001");
}

TEST(FinishReport, SortsStablyByteWiseMergesEachRuleAndCounts) {
    ValidationFailures failures;
    failures.push(conformance("PDFUA1-FONT-001", "font a", PdfObjectId{7, 0}));
    failures.push(conformance("PDFUA1-ALT-001", "alt"));
    failures.push(conformance("PDFUA1-FONT-001", "font b", PdfObjectId{9, 0}));
    failures.push(conformance("PDFUA1-ALT", "shorter id first"));
    failures.push(conformance("PDFUA1-Alt-001", "lower case after upper case"));
    const ValidationReport report = finish_report(failures, small_document(), P::PdfUa1);
    std::vector<std::string> order;
    for (const auto& f : report.failures) order.push_back(f.rule_id + "/" + f.message);
    // A rule reported twice is one failure: the first report's message and object, and
    // both occurrences in order.
    EXPECT_EQ(order, (std::vector<std::string>{"PDFUA1-ALT/shorter id first", "PDFUA1-ALT-001/alt",
                                               "PDFUA1-Alt-001/lower case after upper case", "PDFUA1-FONT-001/font a"}));
    EXPECT_EQ(report.failures.back().object_id, (PdfObjectId{7, 0}));
    EXPECT_EQ(report.failures.back().occurrences,
              (std::vector<FailureOccurrence>{{"font a", PdfObjectId{7, 0}}, {"font b", PdfObjectId{9, 0}}}));
    EXPECT_EQ(report.rules, (ValidationCounts{104, 100, 4}));
    EXPECT_EQ(report.checks.failed, 5u);
}

TEST(FinishReport, PdfUaCountsTwoRulesSixChecks) {
    ValidationFailures failures;
    const std::vector<RuleFailure> five(5, RuleFailure{"figure without alternate text", PdfObjectId{8, 0}});
    aggregate_failures(failures, "PDFUA1-FIGURE-ALT-001", five);
    failures.push(conformance("PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7"));
    const ValidationReport report = finish_report(failures, small_document(), P::PdfUa1);
    EXPECT_EQ(report.rules, (ValidationCounts{104, 102, 2}));
    EXPECT_EQ(report.checks.failed, 6u);
    EXPECT_FALSE(report.is_compliant);
    EXPECT_EQ(report.source, std::nullopt);
}

TEST(FinishReport, PassedNeverGoesBelowZero) {
    ValidationFailures failures;
    for (int i = 0; i < 140; ++i) failures.push(conformance("PDFA1B-R" + std::to_string(1000 + i) + "-001", "m"));
    const ValidationReport report = finish_report(failures, small_document(), P::PdfA1b);
    EXPECT_EQ(report.rules, (ValidationCounts{135, 0, 140}));
}

TEST(ReportText, ListsFactsAndFailures) {
    ValidationFailures failures;
    failures.push(conformance("PDFA1B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m"));
    failures.push(failure("PDFA1B-XMP-001", "bad packet", PdfObjectId{12, 0}, FailureCategory::Metadata));
    const ValidationReport failed = finish_report(failures, small_document(), P::PdfA1b);
    EXPECT_EQ(to_text(failed),
              "PDF/A validation\n"
              "Profile: PDF/A-1b\n"
              "Result: failed\n"
              "Rules: 133 passed, 2 failed, 135 total\n"
              "Checks: 2 failed\n"
              "Document: PDF 1.7, 1 page(s), 5 object(s)\n"
              "[Conformance] PDFA1B-HEADER-001: the file must start with a PDF header in the form %PDF-n.m\n"
              "[Metadata] PDFA1B-XMP-001: bad packet (object 12 0)\n");

    const ValidationReport compliant = finish_report({}, small_document(), P::PdfUa1);
    EXPECT_EQ(to_text(compliant),
              "PDF/UA validation\n"
              "Profile: PDF/UA-1\n"
              "Result: no failures in implemented checks\n"
              "Rules: 104 passed, 0 failed, 104 total\n"
              "Checks: 0 failed\n"
              "Document: PDF 1.7, 1 page(s), 5 object(s)\n");
}

TEST(ReportJson, CompliantReportFromBytes) {
    const ValidationReport report = finish_report({}, small_document(), P::PdfA2b);
    EXPECT_EQ(write_json(json_report(report)),
              R"({"profile":"2b","compliant":true,"rules":{"total":152,"passed":152,"failed":0},)"
              R"("checks":{"failed":0},"failures":[]})");
}

TEST(ReportJson, ReportFromPathHasFileFirstAndFailuresInOrder) {
    ValidationFailures failures;
    failures.push(conformance("PDFA1B-HEADER-001", "quote \" and \\ and \xC3\xA9"));
    failures.push(failure("PDFA1B-XMP-001", "bad packet", PdfObjectId{4294967295u, 65535}, FailureCategory::Metadata));
    ValidationReport report = finish_report(failures, small_document(), P::PdfA3u);
    report.source = "dir/\xFFname.pdf";  // not UTF-8: shown with a replacement character
    EXPECT_EQ(write_json(json_report(report)),
              "{\"file\":\"dir/\xEF\xBF\xBDname.pdf\",\"profile\":\"3u\",\"compliant\":false,"
              "\"rules\":{\"total\":156,\"passed\":154,\"failed\":2},\"checks\":{\"failed\":2},\"failures\":["
              "{\"rule\":\"PDFA3U-HEADER-001\",\"message\":\"quote \\\" and \\\\ and \xC3\xA9\",\"object_id\":null,"
              "\"category\":\"conformance\",\"occurrences\":[{\"message\":\"quote \\\" and \\\\ and \xC3\xA9\","
              "\"object_id\":null,\"page\":null,\"location\":null,\"count\":1}]},"
              "{\"rule\":\"PDFA3U-XMP-001\",\"message\":\"bad packet\",\"object_id\":{\"object_number\":4294967295,"
              "\"generation\":65535},\"category\":\"metadata\",\"occurrences\":[{\"message\":\"bad packet\","
              "\"object_id\":{\"object_number\":4294967295,\"generation\":65535},\"page\":null,\"location\":null,"
              "\"count\":1}]}]}");
}

// An occurrence's place says each thing once: a content path the message already names,
// or one that is only the page, is left out.
TEST(ReportText, OccurrencePlaceSaysEachThingOnce) {
    struct Case {
        FailureOccurrence occurrence;
        std::string expected;
    };
    const Case cases[] = {
        {{"a Figure lacks text", PdfObjectId{21, 0}, 2u, "Figure"}, "a Figure lacks text (object 21 0, page 2, Figure)"},
        {{"DeviceRGB is selected in page 1/cs", PdfObjectId{4, 0}, 1u, "page 1"},
         "DeviceRGB is selected in page 1/cs (object 4 0, page 1)"},
        {{"DeviceGray is painted", PdfObjectId{4, 0}, 3u, "page 3"}, "DeviceGray is painted (object 4 0, page 3)"},
        {{"content uses bogus", std::nullopt, 3u, "page 3/XObject /Fm0", 2},
         "content uses bogus (page 3, page 3/XObject /Fm0, 2 times)"},
        {{"no place", std::nullopt}, "no place"},
    };
    for (const Case& c : cases) EXPECT_EQ(display(c.occurrence), c.expected);
}

// Occurrences under a failure: the first five, then how many more; a place only when
// known; a single occurrence that adds nothing to its failure's line is not repeated.
TEST(ReportText, ListsTheFirstOccurrencesOfEachFailure) {
    ValidationFailures failures;
    std::vector<RuleFailure> figures;
    for (std::uint32_t page = 1; page <= 7; ++page) {
        RuleFailure figure{"a Figure has no alternative text", PdfObjectId{20 + page, 0}};
        figure.page = page;
        figure.location = "Figure";
        figures.push_back(figure);
    }
    figures[1].repeated = 2;
    aggregate_failures(failures, "PDFUA1-FIGURE-ALT-001", figures);
    failures.push(conformance("PDFUA1-HEADER-001", "bad header", PdfObjectId{1, 0}));
    const std::string text = to_text(finish_report(failures, small_document(), P::PdfUa1));
    EXPECT_NE(text.find("[Conformance] PDFUA1-FIGURE-ALT-001: a Figure has no alternative text (object 21 0)\n"
                        "  - a Figure has no alternative text (object 21 0, page 1, Figure)\n"
                        "  - a Figure has no alternative text (object 22 0, page 2, Figure, 3 times)\n"
                        "  - a Figure has no alternative text (object 23 0, page 3, Figure)\n"
                        "  - a Figure has no alternative text (object 24 0, page 4, Figure)\n"
                        "  - a Figure has no alternative text (object 25 0, page 5, Figure)\n"
                        "  \u2026 and 2 more\n"
                        "[Conformance] PDFUA1-HEADER-001: bad header (object 1 0)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("  - bad header"), std::string::npos);
}

TEST(ReportJson, OccurrencesCarryTheirPlaces) {
    ValidationFailures failures;
    RuleFailure placed{"page 2/Fm0 contains integer value 2147483648 outside the PDF/A range", PdfObjectId{9, 0}};
    placed.page = 2;
    placed.location = "page 2/Fm0";
    placed.repeated = 4;
    const std::vector<RuleFailure> findings = {placed, RuleFailure{"the trailer holds a large integer"}};
    aggregate_failures(failures, "PDFA1B-INTEGER-001", findings);
    const std::string json = write_json(json_report(finish_report(failures, small_document(), P::PdfA1b)));
    EXPECT_NE(json.find("\"occurrences\":[{\"message\":\"page 2/Fm0 contains integer value 2147483648 outside the "
                        "PDF/A range\",\"object_id\":{\"object_number\":9,\"generation\":0},\"page\":2,"
                        "\"location\":\"page 2/Fm0\",\"count\":5},{\"message\":\"the trailer holds a large integer\","
                        "\"object_id\":null,\"page\":null,\"location\":null,\"count\":1}]"),
              std::string::npos)
        << json;
}

TEST(ReportJson, OptionalPartsAndErrors) {
    JsonValidationReport json;
    json.error = JsonError{"PDFA1B-PARSE-001", "unreadable", JsonErrorKind::Operational};
    EXPECT_EQ(write_json(json),
              R"({"profile":null,"compliant":false,"failures":[],)"
              R"("error":{"kind":"operational","rule":"PDFA1B-PARSE-001","message":"unreadable"}})");
    json.failures.push_back(JsonFailure{"R", "\xFF", std::nullopt, FailureCategory::Conformance, {}});
    EXPECT_THROW(write_json(json), JsonWriteError);
}

}  // namespace
}  // namespace veltra
