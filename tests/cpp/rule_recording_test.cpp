#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "rule_catalogue.hpp"
#include "rule_recording.hpp"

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
    EXPECT_EQ(optional_quoted(std::nullopt), "None");
    EXPECT_EQ(optional_quoted(std::string("B")), "Some(\"B\")");
}

TEST(Rendering, SingleDeclaredValue) {
    const std::vector<std::string> one = {"2"};
    EXPECT_FALSE(require_single_declared_value("PDFA1B-ID-PART-001", one, "pdfaid:part", "2"));
    const std::vector<std::string> twice = {"2", "2"};
    const auto failure = require_single_declared_value("PDFA1B-ID-PART-001", twice, "pdfaid:part", "2");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "XMP declares pdfaid:part values [\"2\", \"2\"], expected exactly 2");
    EXPECT_EQ(failure->category, FailureCategory::Metadata);
    EXPECT_TRUE(require_single_declared_value("PDFA1B-ID-PART-001", std::vector<std::string>{}, "pdfaid:part", "2"));
}

TEST(RuleCatalogue, IdsAreUniqueSortedAndWellFormed) {
    const auto rules = rule_catalogue();
    ASSERT_FALSE(rules.empty());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string_view id = rules[i].id;
        SCOPED_TRACE(std::string(id));
        if (i > 0) {
            EXPECT_LT(rules[i - 1].id, id);
        }
        EXPECT_TRUE(id.starts_with("PDFA1B-") || id.starts_with("PDFA1A-") || id.starts_with("PDFUA1-"));
        // PREFIX-NAME-NNN: upper-case name words and a three-digit number.
        const auto last_dash = id.rfind('-');
        ASSERT_EQ(id.size() - last_dash, 4u);
        for (char c : id.substr(last_dash + 1)) EXPECT_TRUE(c >= '0' && c <= '9');
        for (char c : id.substr(7, last_dash - 7)) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
        EXPECT_FALSE(rules[i].message.empty());
        EXPECT_EQ(&rule_definition(id), &rules[i]);
    }
    EXPECT_THROW(rule_definition("PDFA1B-NOT-A-RULE-001"), std::logic_error);
}

}  // namespace
}  // namespace veltra
