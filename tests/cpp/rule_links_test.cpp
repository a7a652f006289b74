// SPDX-License-Identifier: Apache-2.0
#include "rules/rule_links.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/action_rules.hpp"
#include "rules/annotation_rules.hpp"
#include "rules/catalog_rules.hpp"
#include "rules/colour_rules.hpp"
#include "rules/content_rules.hpp"
#include "rules/document_rules.hpp"
#include "rules/file_spec_rules.hpp"
#include "rules/font_rules.hpp"
#include "rules/form_rules.hpp"
#include "rules/graphics_rules.hpp"
#include "rules/language_rules.hpp"
#include "rules/limit_rules.hpp"
#include "rules/metadata_rules.hpp"
#include "rules/output_intent_rules.hpp"
#include "rules/stream_rules.hpp"
#include "rules/structure_rules.hpp"
#include "rules/syntax_rules.hpp"
#include "rules/xobject_rules.hpp"

namespace veltra {
namespace {

using P = ValidationProfile;

// A summary of two lists, and rules that exist in the table with the scopes the cases
// need: PDFA1B-FONT-TYPE-001 (every PDF/A part), PDFA1B-CMAP-EMBEDDING-001 (every
// part), PDFA1A-UNICODE-MAPPING-001 (levels a and u), PDFUA1-FONT-EMBEDDING-001.
struct TwoLists {
    std::vector<RuleFailure> first;
    std::vector<RuleFailure> second;
    bool no_catalog = false;
    std::optional<PdfObjectId> where;
};

int written_out_calls = 0;
void count_call(std::string_view, const TwoLists&, const ProfileRules&) { ++written_out_calls; }

constexpr RuleLink<TwoLists> links[] = {
    same_list("PDFA1B-FONT-TYPE-001", &TwoLists::first),
    list_per_part("PDFA1B-CMAP-EMBEDDING-001", &TwoLists::first, &TwoLists::second, "a label"),
    part_1_only("PDFA1B-FONT-TYPE-001", &TwoLists::second),
    written_out("PDFA1A-UNICODE-MAPPING-001", count_call),
    same_list("PDFUA1-FONT-EMBEDDING-001", &TwoLists::second),
    when_fact("PDFA1B-CATALOG-001", &TwoLists::no_catalog, &TwoLists::where),
};

std::vector<std::string> reported(P profile, const TwoLists& summary) {
    ValidationFailures failures;
    report_links(links, summary, ProfileRules{failures, profile});
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures.entries) out.push_back(f.rule_id + ": " + f.message);
    return out;
}

TEST(RuleLinks, EachPartReadsItsListInTableOrderAndOnlyRulesItEvaluates) {
    TwoLists summary;
    summary.first = {{"one", std::nullopt}};
    summary.second = {{"two", PdfObjectId{4, 0}}};
    written_out_calls = 0;
    EXPECT_EQ(reported(P::PdfA1b, summary),
              (std::vector<std::string>{"PDFA1B-FONT-TYPE-001: one", "PDFA1B-CMAP-EMBEDDING-001: a label: one",
                                        "PDFA1B-FONT-TYPE-001: two"}));
    EXPECT_EQ(written_out_calls, 0);  // level b does not evaluate the Unicode rule
    EXPECT_EQ(reported(P::PdfA2u, summary),
              (std::vector<std::string>{"PDFA1B-FONT-TYPE-001: one", "PDFA1B-CMAP-EMBEDDING-001: two"}));
    EXPECT_EQ(written_out_calls, 1);
    EXPECT_EQ(reported(P::PdfUa1, summary), (std::vector<std::string>{"PDFUA1-FONT-EMBEDDING-001: two"}));
    EXPECT_EQ(reported(P::PdfA2b, TwoLists{}), std::vector<std::string>{});
}

TEST(RuleLinks, AFactThatHoldsRecordsTheFixedMessageNamingItsObject) {
    TwoLists summary;
    summary.no_catalog = true;
    summary.where = PdfObjectId{7, 0};
    ValidationFailures failures;
    report_links(links, summary, ProfileRules{failures, P::PdfA3b});
    ASSERT_EQ(failures.entries.size(), 1U);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-CATALOG-001");
    EXPECT_EQ(failures.entries[0].message, rule_definition("PDFA1B-CATALOG-001").message);
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{7, 0}));
    ValidationFailures ua;
    report_links(links, summary, ProfileRules{ua, P::PdfUa1});
    EXPECT_TRUE(ua.empty());  // a PDF/A rule
}

// A summary holding its findings in a part, and a content list whose repeats are counted.
struct Part {
    std::vector<RuleFailure> findings;
};
struct WithParts {
    Part part;
    FindingList content;
};

constexpr RuleLink<WithParts> part_links[] = {
    list_at<&WithParts::part, &Part::findings>("PDFA1B-FONT-TYPE-001"),
    list_at<&WithParts::content>("PDFA1B-CMAP-EMBEDDING-001"),
    list_at<&WithParts::part, &Part::findings>("PDFUA1-FONT-EMBEDDING-001"),
};

TEST(RuleLinks, AListInAPartOfTheSummaryIsReportedLikeAListOfItsOwn) {
    WithParts summary;
    summary.part.findings = {{"in a part", PdfObjectId{3, 0}}, {"in a part", PdfObjectId{3, 0}}};
    summary.content.push_back({"in content", std::nullopt});
    summary.content.repeated = 4;  // the same finding met four more times in nested content
    ValidationFailures failures;
    report_links(part_links, summary, ProfileRules{failures, P::PdfA2b});
    ASSERT_EQ(failures.entries.size(), 2U);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-FONT-TYPE-001");
    EXPECT_EQ(failures.entries[0].message, "in a part");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{3, 0}));
    EXPECT_EQ(failures.entries[1].rule_id, "PDFA1B-CMAP-EMBEDDING-001");
    EXPECT_EQ(failures.entries[1].message, "in content");
    EXPECT_EQ(failures.failed_checks, 2U + 5U);
    ValidationFailures ua;
    report_links(part_links, summary, ProfileRules{ua, P::PdfUa1});
    ASSERT_EQ(ua.entries.size(), 1U);
    EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-FONT-EMBEDDING-001");
    ValidationFailures none;
    report_links(part_links, WithParts{}, ProfileRules{none, P::PdfA2b});
    EXPECT_TRUE(none.empty());
}

TEST(RuleLinks, ATableIsCutBeforeTheFirstLinkOfARule) {
    const std::span<const RuleLink<TwoLists>> all(links);
    // PDFA1B-FONT-TYPE-001 is linked twice: the cut is at its first link.
    EXPECT_EQ(links_before(all, "PDFA1B-FONT-TYPE-001").size(), 0U);
    EXPECT_EQ(links_from(all, "PDFA1B-FONT-TYPE-001").size(), all.size());
    const auto before = links_before(all, "PDFA1A-UNICODE-MAPPING-001");
    const auto from = links_from(all, "PDFA1A-UNICODE-MAPPING-001");
    ASSERT_EQ(before.size(), 3U);
    ASSERT_EQ(from.size(), all.size() - 3U);
    EXPECT_EQ(from.front().rule_id, "PDFA1A-UNICODE-MAPPING-001");
    // A rule the table does not link: everything comes before it.
    EXPECT_EQ(links_before(all, "PDFUA1-NOTDEF-GLYPH-001").size(), all.size());
    EXPECT_TRUE(links_from(all, "PDFUA1-NOTDEF-GLYPH-001").empty());
}

// A list of objects and a fact of the file as a whole, with rules of a fixed message:
// PDFA1B-STREAM-LENGTH-001 (every PDF/A part) and PDFA1B-XREF-STREAM-001 (PDF/A-1).
struct ObjectsAndFact {
    std::vector<PdfObjectId> objects;
    bool holds = false;
};

constexpr RuleLink<ObjectsAndFact> object_links[] = {
    fixed_for_objects<&ObjectsAndFact::objects>("PDFA1B-STREAM-LENGTH-001"),
    when_file_fact<&ObjectsAndFact::holds>("PDFA1B-XREF-STREAM-001"),
};

TEST(RuleLinks, AListOfObjectsIsOneFixedFailureNamingTheFirstObjectWithAnOccurrenceEach) {
    struct Case {
        const char* name;
        std::vector<PdfObjectId> objects;
        std::size_t failures;
        std::optional<PdfObjectId> object;
        std::uint64_t checks;
    };
    const Case cases[] = {
        {"none", {}, 0, std::nullopt, 0},
        {"one", {{4, 0}}, 1, PdfObjectId{4, 0}, 1},
        {"one object twice", {{4, 0}, {4, 0}}, 1, PdfObjectId{4, 0}, 2},
        {"two objects", {{4, 0}, {5, 0}, {5, 0}}, 1, PdfObjectId{4, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectsAndFact summary;
        summary.objects = c.objects;
        ValidationFailures failures;
        report_links(object_links, summary, ProfileRules{failures, P::PdfA2b});
        ASSERT_EQ(failures.entries.size(), c.failures);
        EXPECT_EQ(failures.failed_checks, c.checks);
        if (c.failures == 0) continue;
        EXPECT_EQ(failures.entries[0].message, rule_definition("PDFA1B-STREAM-LENGTH-001").message);
        EXPECT_EQ(failures.entries[0].object_id, c.object);
        ASSERT_EQ(failures.entries[0].occurrences.size(), c.objects.size());
        EXPECT_EQ(failures.entries[0].occurrences.back().object_id, c.objects.back());
    }
}

TEST(RuleLinks, AFactOfTheFileNamesNoObjectAndFollowsTheRuleTable) {
    ObjectsAndFact summary;
    summary.holds = true;
    ValidationFailures pdfa1;
    report_links(object_links, summary, ProfileRules{pdfa1, P::PdfA1b});
    ASSERT_EQ(pdfa1.entries.size(), 1U);
    EXPECT_EQ(pdfa1.entries[0].rule_id, "PDFA1B-XREF-STREAM-001");
    EXPECT_EQ(pdfa1.entries[0].object_id, std::nullopt);
    ValidationFailures pdfa2;
    report_links(object_links, summary, ProfileRules{pdfa2, P::PdfA2b});
    EXPECT_TRUE(pdfa2.empty());  // a PDF/A-1 rule
}

// Two summaries whose lists feed the same rules.
struct Left {
    std::vector<RuleFailure> found;
};
struct Right {
    std::vector<RuleFailure> found;
};

constexpr PairLink<Left, Right> pair_links[] = {
    {.rule_id = "PDFA1B-FONT-TYPE-001", .first = &Left::found, .second = &Right::found},
    {.rule_id = "PDFA1B-CMAP-EMBEDDING-001", .first = &Left::found, .second = &Right::found, .merged = true},
    {.rule_id = "PDFUA1-FONT-EMBEDDING-001", .second = &Right::found},
};

std::vector<std::string> reported_pairs(P profile, const Left& left, const Right& right) {
    ValidationFailures failures;
    report_pair_links(pair_links, left, right, ProfileRules{failures, profile});
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures.entries) out.push_back(f.rule_id + ": " + f.message);
    out.push_back(std::to_string(failures.failed_checks) + " checks");
    return out;
}

TEST(RuleLinks, PairLinksReportEachListOrBothMergedInTableOrder) {
    const Left left{{{"left", PdfObjectId{3, 0}}}};
    const Right right{{{"right", std::nullopt}, {"right again", std::nullopt}}};
    EXPECT_EQ(reported_pairs(P::PdfA2b, left, right),
              (std::vector<std::string>{"PDFA1B-FONT-TYPE-001: left", "PDFA1B-FONT-TYPE-001: right",
                                        "PDFA1B-CMAP-EMBEDDING-001: left", "6 checks"}));
    // Merged lists whose first is empty read the second's first finding.
    EXPECT_EQ(reported_pairs(P::PdfA1b, Left{}, right),
              (std::vector<std::string>{"PDFA1B-FONT-TYPE-001: right", "PDFA1B-CMAP-EMBEDDING-001: right",
                                        "4 checks"}));
    EXPECT_EQ(reported_pairs(P::PdfUa1, left, right),
              (std::vector<std::string>{"PDFUA1-FONT-EMBEDDING-001: right", "2 checks"}));
}

// Every linked rule is a row of the table; a rule fed straight from a list reports its
// findings' descriptions, so its row says its message comes from findings.
template <class Summary>
std::size_t check_links(std::span<const RuleLink<Summary>> links) {
    std::set<std::string_view> ids;
    for (const RuleLink<Summary>& link : links) {
        const RuleDefinition& rule = rule_definition(link.rule_id);  // throws for an unknown id
        ids.insert(rule.id);
        if (link.fact != nullptr) {
            EXPECT_TRUE(rule.message_kind == MessageKind::Fixed) << rule.id;
        } else if (link.written_out == nullptr) {
            EXPECT_TRUE(rule.message_kind == MessageKind::Findings ||
                        rule.message_kind == MessageKind::FixedOrFindings)
                << rule.id;
            EXPECT_TRUE(link.part_1 != nullptr || link.later_parts != nullptr) << rule.id;
        }
    }
    return ids.size();
}

// The same for links over two summaries: every list they name reports its findings.
template <class First, class Second>
std::size_t check_pair_links(std::span<const PairLink<First, Second>> links) {
    std::set<std::string_view> ids;
    for (const PairLink<First, Second>& link : links) {
        const RuleDefinition& rule = rule_definition(link.rule_id);
        ids.insert(rule.id);
        EXPECT_TRUE(rule.message_kind == MessageKind::Findings) << rule.id;
        EXPECT_TRUE(link.first != nullptr || link.second != nullptr) << rule.id;
        EXPECT_TRUE(!link.merged || (link.first != nullptr && link.second != nullptr)) << rule.id;
    }
    return ids.size();
}

TEST(RuleLinks, DomainLinksNameRowsWhoseMessagesComeFromFindings) {
    EXPECT_GT(check_links(font_rule_links()), 40U);
    EXPECT_EQ(check_links(annotation_rule_links()), 15U);
    EXPECT_EQ(check_links(action_rule_links()), 9U);
    EXPECT_EQ(check_links(xobject_rule_links()), 14U);
    EXPECT_EQ(check_links(form_rule_links()), 6U);
    EXPECT_EQ(check_links(colour_rule_links()), 5U);
    EXPECT_EQ(check_links(graphics_rule_links()), 13U);
    EXPECT_EQ(check_links(document_rule_links()), 14U);
    EXPECT_EQ(check_links(structure_rule_links()), 53U);
    EXPECT_EQ(check_links(content_rule_links()), 14U);
    EXPECT_EQ(check_links(language_tag_rule_links()), 2U);
    EXPECT_EQ(check_links(outline_language_rule_links()), 1U);
    EXPECT_EQ(check_links(alternative_text_language_rule_links()), 3U);
    EXPECT_EQ(check_links(stream_rule_links()), 6U);
    EXPECT_EQ(check_links(stream_syntax_rule_links()), 8U);
    EXPECT_EQ(check_links(limit_rule_links()), 8U);
    EXPECT_EQ(check_pair_links(file_spec_rule_links()), 7U);
    EXPECT_EQ(check_links(syntax_rule_links()), 4U);
    EXPECT_EQ(check_links(catalog_rule_links()), 42U);
    EXPECT_EQ(check_links(metadata_rule_links()), 9U);
    EXPECT_EQ(check_links(info_rule_links()), 8U);
    EXPECT_EQ(check_links(output_intent_rule_links()), 3U);
}

// The ids every domain table links, each table's ids counted once.
template <class Summary>
void add_ids(std::multiset<std::string_view>& ids, std::span<const RuleLink<Summary>> links) {
    const std::set<std::string_view> distinct = [&] {
        std::set<std::string_view> out;
        for (const RuleLink<Summary>& link : links) out.insert(link.rule_id);
        return out;
    }();
    ids.insert(distinct.begin(), distinct.end());
}

std::multiset<std::string_view> every_linked_rule() {
    std::multiset<std::string_view> ids;
    add_ids(ids, font_rule_links());
    add_ids(ids, annotation_rule_links());
    add_ids(ids, action_rule_links());
    add_ids(ids, xobject_rule_links());
    add_ids(ids, form_rule_links());
    add_ids(ids, colour_rule_links());
    add_ids(ids, graphics_rule_links());
    add_ids(ids, document_rule_links());
    add_ids(ids, structure_rule_links());
    add_ids(ids, content_rule_links());
    add_ids(ids, language_tag_rule_links());
    add_ids(ids, outline_language_rule_links());
    add_ids(ids, alternative_text_language_rule_links());
    add_ids(ids, stream_rule_links());
    add_ids(ids, stream_syntax_rule_links());
    add_ids(ids, limit_rule_links());
    add_ids(ids, syntax_rule_links());
    add_ids(ids, catalog_rule_links());
    add_ids(ids, metadata_rule_links());
    add_ids(ids, info_rule_links());
    add_ids(ids, output_intent_rule_links());
    for (const FileSpecLink& link : file_spec_rule_links()) ids.insert(link.rule_id);
    return ids;
}

// The domain tables are where a rule's findings are linked, so the rule table keeps no
// second account of them: every rule whose message comes from findings is linked by a
// table, but for the few reported by code beside a table, each for the reason given.
TEST(RuleLinks, EveryRuleFedByFindingsIsLinkedByATable) {
    const std::set<std::string_view> written_beside_a_table = {
        "PDFA1B-ANNOTATION-COLOR-001",       // only without an RGB output intent
        "PDFA1B-TRANSPARENCY-GROUP-CS-001",  // only without a PDF/A output intent
        "PDFA1B-UNICODE-NAME-001",           // two inspectors' lists merged into one failure
        "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001",  // only without a catalog /Lang
    };
    // Image XObjects and inline images each report under the image rule.
    const std::set<std::string_view> linked_by_two_tables = {"PDFA1B-IMAGE-INTERPOLATE-001"};
    const std::multiset<std::string_view> linked = every_linked_rule();
    for (const RuleDefinition& rule : rule_table()) {
        const std::size_t tables = linked.count(rule.id);
        EXPECT_EQ(tables > 1, linked_by_two_tables.contains(rule.id)) << rule.id << " is linked by " << tables;
        if (rule.message_kind == MessageKind::Findings || rule.message_kind == MessageKind::FixedOrFindings) {
            EXPECT_EQ(tables == 0, written_beside_a_table.contains(rule.id)) << rule.id << " is linked by " << tables;
        }
    }
}

}  // namespace
}  // namespace veltra
