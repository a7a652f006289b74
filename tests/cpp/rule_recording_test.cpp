// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/rule_recording.hpp"

namespace veltra {
namespace {

constexpr PdfObjectId object12{12, 0};
constexpr PdfObjectId object13{13, 0};

TEST(Aggregation, AgreeingFindingsKeepTheirObjectAndCountEveryCheck) {
    ValidationFailures failures;
    const std::vector<RuleFailure> findings(3, RuleFailure{"font object 12 0: widths differ", object12});
    aggregate_failures(failures, "PDFA1B-FONT-WIDTHS-001", findings);
    ASSERT_EQ(failures.entries.size(), 1u);
    const std::vector<FailureOccurrence> each(3, FailureOccurrence{"font object 12 0: widths differ", object12});
    EXPECT_EQ(failures.entries[0],
              (ValidationFailure{"PDFA1B-FONT-WIDTHS-001", "font object 12 0: widths differ", object12,
                                 FailureCategory::Conformance, each}));
    EXPECT_EQ(failures.failed_checks, 3u);
}

TEST(Aggregation, DisagreeingFindingsReportTheFirstFindingsObject) {
    struct Case {
        const char* name;
        std::vector<RuleFailure> findings;
        std::optional<PdfObjectId> expected_object;
    };
    const Case cases[] = {
        {"different descriptions", {{"first", object12}, {"second", object12}}, object12},
        {"different objects", {{"first", object12}, {"first", object13}}, object12},
        {"first without object", {{"first", std::nullopt}, {"first", object13}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures failures;
        aggregate_failures(failures, "PDFA1B-X-001", c.findings);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0].message, "first");
        EXPECT_EQ(failures.entries[0].object_id, c.expected_object);
        ASSERT_EQ(failures.entries[0].occurrences.size(), 2u);
        EXPECT_EQ(failures.entries[0].occurrences[1].object_id, c.findings[1].object_id);
        EXPECT_EQ(failures.failed_checks, 2u);
    }
}

TEST(Aggregation, EmptyListRecordsNothing) {
    ValidationFailures failures;
    aggregate_failures(failures, "PDFA1B-X-001", {});
    aggregate_failures_with_location(failures, "PDFA1B-X-002", "direct profile", {});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(failures.failed_checks, 0u);
}

TEST(Aggregation, LabelNamesFindingsWithoutAnObject) {
    ValidationFailures failures;
    const std::vector<RuleFailure> direct = {{"the profile header is invalid", std::nullopt}};
    aggregate_failures_with_location(failures, "PDFA1B-ICC-001", "direct profile", direct);
    const std::vector<RuleFailure> indirect = {{"the profile header is invalid", object12}};
    aggregate_failures_with_location(failures, "PDFA1B-ICC-001", "direct profile", indirect);
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[0].message, "direct profile: the profile header is invalid");
    EXPECT_EQ(failures.entries[1].message, "the profile header is invalid");
    EXPECT_EQ(failures.entries[1].object_id, object12);
}

// Every finding is an occurrence, in order, with its own message and place, even when
// the failure's own message and object are the first finding's.
TEST(Occurrences, KeepEveryFindingInOrderWithItsPlace) {
    RuleFailure on_page{"a Figure has no alternative text", object12};
    on_page.page = 3;
    on_page.location = "Figure";
    RuleFailure in_form{"page 1/Fm0 reaches graphics-state nesting depth 29", object13};
    in_form.page = 1;
    in_form.location = "page 1/Fm0";
    in_form.repeated = 41;
    const RuleFailure nowhere{"the document has no place for this"};
    ValidationFailures failures;
    aggregate_failures(failures, "PDFA1B-X-001", std::vector<RuleFailure>{on_page, in_form, nowhere});
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, "a Figure has no alternative text");
    EXPECT_EQ(failures.entries[0].object_id, object12);
    EXPECT_EQ(failures.entries[0].occurrences,
              (std::vector<FailureOccurrence>{
                  {"a Figure has no alternative text", object12, 3, "Figure", 1},
                  {"page 1/Fm0 reaches graphics-state nesting depth 29", object13, 1, "page 1/Fm0", 42},
                  {"the document has no place for this", std::nullopt, std::nullopt, "", 1},
              }));
}

// How each way of recording a rule turns into occurrences.
TEST(Occurrences, EachRecordingGivesItsOccurrences) {
    struct Case {
        const char* name;
        void (*record)(ValidationFailures&);
        std::vector<FailureOccurrence> expected;
        std::uint64_t checks;
    };
    const Case cases[] = {
        {"a fixed message for one object",
         [](ValidationFailures& f) { record_rule(f, "PDFA1B-HEADER-001", object12); },
         {{fixed_message(rule_definition("PDFA1B-HEADER-001"), std::nullopt), object12}}, 1},
        {"a composed message",
         [](ValidationFailures& f) { f.push(failure("PDFA1B-X-001", "composed", std::nullopt, FailureCategory::Metadata)); },
         {{"composed", std::nullopt}}, 1},
        {"labelled findings without an object",
         [](ValidationFailures& f) {
             aggregate_failures_with_location(f, "PDFA1B-ICC-001", "direct profile",
                                              std::vector<RuleFailure>{{"bad header"}, {"bad header", object13}});
         },
         {{"direct profile: bad header", std::nullopt}, {"bad header", object13}}, 2},
        {"content findings with repeats",
         [](ValidationFailures& f) {
             FindingList list;
             list.push_back(RuleFailure{"page 1/Fm0 is bad", object12});
             list.back().repeated = 99999;
             list.push_back(RuleFailure{"page 2 is bad", object13});
             list.repeated = 99999;
             aggregate_content_findings(f, "PDFA1B-X-001", std::nullopt, list);
         },
         {{"page 1/Fm0 is bad", object12, std::nullopt, "", 100000}, {"page 2 is bad", object13}}, 100001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures failures;
        c.record(failures);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0].occurrences, c.expected);
        EXPECT_EQ(failures.failed_checks, c.checks);
        std::uint64_t counted = 0;
        for (const FailureOccurrence& occurrence : failures.entries[0].occurrences) counted += occurrence.count;
        EXPECT_EQ(counted, c.checks);  // the occurrences account for every failed check
    }
}

TEST(ValidationFailures, CheckCountSaturates) {
    ValidationFailures failures;
    failures.add_failed_checks(std::numeric_limits<std::uint64_t>::max() - 1);
    failures.push(failure("PDFA1B-X-001", "m", std::nullopt, FailureCategory::Metadata));
    failures.push(failure("PDFA1B-X-001", "m", std::nullopt, FailureCategory::Metadata));
    EXPECT_EQ(failures.failed_checks, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(failures.entries.size(), 2u);
}

TEST(Rendering, QuotedTextsListsAndOptionals) {
    EXPECT_EQ(quoted_text("plain"), "\"plain\"");
    EXPECT_EQ(quoted_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted_text("t\tr\rn\n"), "\"t\\tr\\rn\\n\"");
    EXPECT_EQ(quoted_text(std::string("nul\0bell\x07" "del\x7f", 13)), "\"nul\\u{0}bell\\u{7}del\\u{7f}\"");
    EXPECT_EQ(quoted_text("c1\xC2\x85 \xC3\xA9"), "\"c1\\u{85} \xC3\xA9\"");
    EXPECT_EQ(quoted_list(std::vector<std::string>{}), "[]");
    EXPECT_EQ(quoted_list(std::vector<std::string>{"1", "2"}), "[\"1\", \"2\"]");
}

}  // namespace
}  // namespace veltra
