#include <gtest/gtest.h>

#include <limits>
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
    EXPECT_EQ(failures.entries[0],
              (ValidationFailure{"PDFA1B-FONT-WIDTHS-001", "font object 12 0: widths differ", object12,
                                 FailureCategory::Conformance}));
    EXPECT_EQ(failures.failed_checks, 3u);
}

TEST(Aggregation, DisagreeingFindingsDropTheObject) {
    struct Case {
        const char* name;
        std::vector<RuleFailure> findings;
    };
    const Case cases[] = {
        {"different descriptions", {{"first", object12}, {"second", object12}}},
        {"different objects", {{"first", object12}, {"first", object13}}},
        {"first without object", {{"first", std::nullopt}, {"first", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures failures;
        aggregate_failures(failures, "PDFA1B-X-001", c.findings);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0].message, "first");
        EXPECT_EQ(failures.entries[0].object_id, std::nullopt);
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
