// SPDX-License-Identifier: Apache-2.0
// The rule table against itself and against the library's sources: every id the rule
// functions record has a row, every row is recorded somewhere, each row's clauses name
// exactly the parts whose profiles evaluate it, and a fixed message exists only in its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/rule_recording.hpp"
#include "core/rule_table.hpp"

namespace veltra {
namespace {

using P = ValidationProfile;

// The library's sources other than the table itself: validation/*.cpp and data/*.cpp.
std::vector<std::filesystem::path> library_sources() {
    const std::filesystem::path root(VELTRA_VALIDATION_DIR);
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".cpp" && entry.path().filename() != "rule_table.cpp") {
            sources.push_back(entry.path());
        }
    }
    return sources;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool in_table(std::string_view id) {
    try {
        rule_definition(id);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

TEST(RuleTable, IdsAreUniqueSortedAndWellFormed) {
    const auto rules = rule_table();
    ASSERT_FALSE(rules.empty());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string_view id = rules[i].id;
        SCOPED_TRACE(std::string(id));
        if (i > 0) {
            EXPECT_LT(rules[i - 1].id, id);
        }
        // PREFIX-NAME-NNN; one stored name, ICCBased, keeps the spelling of the colour space.
        EXPECT_TRUE(std::regex_match(std::string(id), std::regex("PDF(A1[AB]|UA1)(-[A-Z][A-Za-z0-9]*)+-[0-9]{3}")));
        EXPECT_EQ(&rule_definition(id), &rules[i]);
    }
    EXPECT_THROW(rule_definition("PDFA1B-NOT-A-RULE-001"), std::logic_error);
    EXPECT_THROW(rule_applies("PDFA1B-NOT-A-RULE-001", P::PdfA1b), std::logic_error);
}

// Which standard a clause entry names for each profile.
std::string_view standard_of(P profile) {
    switch (pdfa_part(profile).value_or(0)) {
        case 1: return "19005-1";
        case 2: return "19005-2";
        case 3: return "19005-3";
        default: return "14289-1";
    }
}

TEST(RuleTable, RowsHaveClausesOfTheirPartsADescriptionAndAMessageUnlessFindingsGiveIt) {
    const std::regex entry("(19005-[123]|14289-1) [0-9]+(\\.[0-9]+)*(, [0-9]+(\\.[0-9]+)*)*");
    for (const RuleDefinition& rule : rule_table()) {
        SCOPED_TRACE(std::string(rule.id));
        EXPECT_FALSE(rule.description.empty());
        EXPECT_TRUE(rule.description.ends_with("."));
        // A findings rule has no message of its own: the domain tables link its findings.
        EXPECT_EQ(rule.message.empty(), rule.message_kind == MessageKind::Findings);
        // PDF/UA rules are evaluated by the PDF/UA profile alone, PDF/A rules by PDF/A profiles.
        if (rule.id.starts_with("PDFUA1-")) {
            EXPECT_EQ(rule.profiles, profile_bit(P::PdfUa1));
        } else {
            EXPECT_NE(rule.profiles, 0);
            EXPECT_FALSE(rule.evaluated_for(P::PdfUa1));
        }
        // One entry per part whose profiles evaluate the rule, in part order.
        std::set<std::string> standards;
        std::string clauses(rule.clauses);
        std::vector<std::string> order;
        for (std::size_t start = 0; start <= clauses.size();) {
            const std::size_t end = std::min(clauses.find("; ", start), clauses.size());
            const std::string part = clauses.substr(start, end - start);
            EXPECT_TRUE(std::regex_match(part, entry)) << "'" << part << "'";
            order.push_back(part.substr(0, 7));
            standards.insert(part.substr(0, 7));
            start = end + 2;
        }
        EXPECT_EQ(standards.size(), order.size()) << "a standard named twice";
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        std::set<std::string> expected;
        for (P profile : all_profiles) {
            if (rule.evaluated_for(profile)) expected.insert(std::string(standard_of(profile)));
        }
        EXPECT_EQ(standards, expected);
    }
}

// Every string literal of rule-id shape in the library is a row, and every row is
// recorded by some rule function: the table holds the rules that exist, no more.
TEST(RuleTable, EveryRecordedIdHasARowAndEveryRowIsRecorded) {
    const std::regex literal("\"(PDF(A1[AB]|UA1)-[A-Za-z0-9-]+-[0-9]{3})\"");
    std::set<std::string> recorded;
    const std::vector<std::filesystem::path> sources = library_sources();
    ASSERT_GT(sources.size(), 19u);
    for (const std::filesystem::path& source : sources) {
        const std::string text = read_text(source);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
            const std::string id = (*it)[1];
            recorded.insert(id);
            EXPECT_TRUE(in_table(id)) << id << " in " << source.filename();
        }
    }
    for (const RuleDefinition& rule : rule_table()) {
        EXPECT_TRUE(recorded.contains(std::string(rule.id))) << rule.id << " is recorded nowhere";
    }
    EXPECT_EQ(recorded.size(), rule_table().size());
}

// A fixed message is written once, in the table: no rule function spells it out.
TEST(RuleTable, FixedMessagesAppearOnlyInTheTable) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::filesystem::path& source : library_sources()) {
        texts.emplace_back(source.filename().string(), read_text(source));
    }
    std::size_t fixed = 0;
    for (const RuleDefinition& rule : rule_table()) {
        if (rule.message_kind != MessageKind::Fixed && rule.message_kind != MessageKind::FixedOrFindings) continue;
        ++fixed;
        const std::string quoted = "\"" + std::string(rule.message) + "\"";
        for (const auto& [name, text] : texts) {
            EXPECT_EQ(text.find(quoted), std::string::npos) << rule.id << "'s message is repeated in " << name;
        }
    }
    EXPECT_GT(fixed, 0u);
}

TEST(RuleTable, RecordingNeedsAFixedMessage) {
    ValidationFailures failures;
    record_rule(failures, "PDFA1B-HEADER-001");
    record_rule(failures, "PDFA1B-REAL-RANGE-001");  // fixed for objects, findings for content
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[0].message, rule_definition("PDFA1B-HEADER-001").message);
    EXPECT_EQ(failures.entries[1].message, rule_definition("PDFA1B-REAL-RANGE-001").message);
    EXPECT_THROW(record_rule(failures, "PDFA1B-FONT-TYPE-001"), std::logic_error);
    EXPECT_THROW(record_rule(failures, "PDFA1B-ID-PART-001"), std::logic_error);
}

struct ScopeCase {
    std::string_view id;
    std::vector<P> profiles;
};

// Rules whose scope is narrower than a whole standard, one of each kind of scope.
TEST(RuleTable, ProfilesOfRulesWithANarrowScope) {
    const std::array cases = {
        ScopeCase{"PDFA1B-LINEARIZED-TRAILER-ID-001", {P::PdfA1b, P::PdfA1a}},
        ScopeCase{"PDFA1B-METADATA-FILTER-001", {P::PdfA1b, P::PdfA1a}},
        ScopeCase{"PDFA1B-XMP-ENCODING-001", {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}},
        ScopeCase{"PDFA1B-EMBEDDED-FILE-PDFA-001", {P::PdfA2b, P::PdfA2a, P::PdfA2u}},
        ScopeCase{"PDFA1B-EMBEDDED-FILE-MIME-001", {P::PdfA3b, P::PdfA3a, P::PdfA3u}},
        ScopeCase{"PDFA1A-LANG-001", {P::PdfA1a, P::PdfA2a, P::PdfA3a}},
        ScopeCase{"PDFA1B-ID-CONFORMANCE-001", {P::PdfA1b, P::PdfA2b, P::PdfA2u, P::PdfA3b, P::PdfA3u}},
        ScopeCase{"PDFA1A-UNICODE-MAPPING-001", {P::PdfA1a, P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
        ScopeCase{"PDFA1B-UNICODE-VALUE-001", {P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
        ScopeCase{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", {P::PdfA2a, P::PdfA3a}},
        ScopeCase{"PDFUA1-HEADER-001", {P::PdfUa1}},
    };
    for (const ScopeCase& c : cases) {
        std::set<P> evaluated;
        for (P profile : all_profiles) {
            if (rule_applies(c.id, profile)) evaluated.insert(profile);
        }
        EXPECT_EQ(evaluated, std::set<P>(c.profiles.begin(), c.profiles.end())) << c.id;
    }
}

// A report's rule total is the number of rules its profile evaluates; the expected
// numbers catch a rule whose profiles changed by accident.
TEST(RuleTable, ReportTotalsAreTheRulesEachProfileEvaluates) {
    constexpr std::array<std::size_t, 9> evaluated_by_table = {135, 142, 152, 161, 154, 154, 163, 156, 104};
    for (P profile : all_profiles) {
        std::size_t count = 0;
        for (const RuleDefinition& rule : rule_table()) count += rule.evaluated_for(profile) ? 1 : 0;
        EXPECT_EQ(count, evaluated_by_table.at(static_cast<std::size_t>(profile))) << short_code(profile);
        EXPECT_EQ(evaluated_rule_count(profile), count) << short_code(profile);
    }
}

}  // namespace
}  // namespace veltra
