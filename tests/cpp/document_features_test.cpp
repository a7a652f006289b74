// SPDX-License-Identifier: Apache-2.0
#include "structure/document_features.hpp"
#include "rules/content_rules.hpp"
#include "rules/document_rules.hpp"
#include "rules/structure_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "structure/actions.hpp"
#include "content/content_support.hpp"
#include "core/error.hpp"
#include "core/limits.hpp"
#include "model/model.hpp"
#include "model/run_context.hpp"
#include "model/object_resolution.hpp"
#include "reader/pdf_reader.hpp"
#include "syntax/syntax.hpp"
#include "loaded_document.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::expect_pdf_error;
using test::TestPdf;

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
constexpr FeatureDemand kUa1{0x0333};

// A file loaded the way a run loads it; the walk gets `run_limits`.
struct Loaded : test::LoadedDocument {
    using LoadedDocument::LoadedDocument;

    StructureTreeSummary walk(FeatureDemand demand = kUa1) const {
        return inspect_structure_tree(resolver, catalog(), demand);
    }
};

SafetyLimits limits_with(std::uint64_t max_reference_depth, std::uint64_t max_object_count) {
    SafetyLimits limits;
    limits.max_reference_depth = max_reference_depth;
    limits.max_object_count = max_object_count;
    return limits;
}

// Catalog 1, structure tree root 2 with `root_entries`, then the given objects.
std::string tagged_pdf(const std::string& root_entries, const std::vector<std::pair<int, std::string>>& objects) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /MarkInfo << /Marked true >> /StructTreeRoot 2 0 R >>");
    pdf.add(2, "<< /Type /StructTreeRoot " + root_entries + " >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

// A chain of `count` nested Div elements, objects 3 onwards, each the only kid of the last.
std::string nested_chain(int count) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /StructTreeRoot 2 0 R >>");
    pdf.add(2, "<< /Type /StructTreeRoot /K 3 0 R >>");
    for (int i = 0; i < count; ++i) {
        const int number = 3 + i;
        std::string body = "<< /S /Div /P " + std::to_string(number - 1) + " 0 R";
        if (i + 1 < count) body += " /K " + std::to_string(number + 1) + " 0 R";
        pdf.add(number, body + " >>");
    }
    return pdf.with_xref_table("/Root 1 0 R");
}

// ---------------------------------------------------------------------------------
// Standard types and the role map

struct StandardTypeCase {
    const char* name;
    bool standard;
};

class StandardTypeTest : public ::testing::TestWithParam<StandardTypeCase> {};

TEST_P(StandardTypeTest, ExactBytes) { EXPECT_EQ(is_standard_structure_type(GetParam().name), GetParam().standard); }

INSTANTIATE_TEST_SUITE_P(Names, StandardTypeTest,
                         ::testing::Values(StandardTypeCase{"Document", true}, StandardTypeCase{"Form", true},
                                           StandardTypeCase{"WP", true}, StandardTypeCase{"H6", true},
                                           StandardTypeCase{"H7", false}, StandardTypeCase{"Artifact", false},
                                           StandardTypeCase{"p", false}, StandardTypeCase{"", false},
                                           StandardTypeCase{"Figure ", false}));

// The literal definition: one step per name, at most `max_steps` of them.
std::optional<std::string> literal_resolution(const std::string& source, const RoleMappings& mappings,
                                              std::uint64_t max_steps) {
    if (max_steps == 0) return std::nullopt;
    if (mappings.empty()) return is_standard_structure_type(source) ? std::optional(source) : std::nullopt;
    // Past as many steps as there are names plus one, the chain repeats forever: stop there.
    const std::uint64_t bound = std::min<std::uint64_t>(max_steps, 2 * mappings.size() + 2);
    std::string current = source;
    for (std::uint64_t step = 1; step <= bound; ++step) {
        if (is_standard_structure_type(current)) return current;
        const auto next = mappings.find(current);
        if (next == mappings.end()) return std::nullopt;
        current = next->second;
    }
    return std::nullopt;
}

// The literal cycle search: from each key, at most `max_steps` names; a standard type
// mapped to itself ends the walk like an unmapped name.
bool literal_cycle(const RoleMappings& mappings, std::uint64_t max_steps) {
    if (max_steps == 0) return false;
    for (const auto& entry : mappings) {
        std::set<std::string> visited;
        std::string current = entry.first;
        for (std::uint64_t step = 1;; ++step) {
            if (!visited.insert(current).second) return true;
            const auto next = mappings.find(current);
            if (next == mappings.end() || step >= max_steps) break;
            if (next->second == current && is_standard_structure_type(current)) break;  // an identity
            current = next->second;
        }
    }
    return false;
}

// Random role maps over a small vocabulary, standard names included, so chains,
// cycles through standard names, self-mappings and dead ends all occur.
std::vector<RoleMappings> random_role_maps() {
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "P", "Span", "H1", "Sect"};
    std::mt19937 random(5);
    std::vector<RoleMappings> maps;
    for (int i = 0; i < 400; ++i) {
        RoleMappings mappings;
        const int entries = static_cast<int>(random() % 8);
        for (int e = 0; e < entries; ++e) mappings[names[random() % names.size()]] = names[random() % names.size()];
        maps.push_back(std::move(mappings));
    }
    return maps;
}

TEST(RoleMapTest, RememberedResolutionAgreesWithTheLiteralOne) {
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "P", "Span", "H1", "Sect", "Zed"};
    for (const RoleMappings& mappings : random_role_maps()) {
        for (std::uint64_t max_steps : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
                                        std::uint64_t{5}, kUnlimited}) {
            const StandardTypeResolver remembered(mappings, max_steps);
            // Resolve in two orders, so answers reused from earlier names are checked too.
            for (int pass = 0; pass < 2; ++pass) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const std::string& name = pass == 0 ? names[i] : names[names.size() - 1 - i];
                    const std::optional<std::string_view> got = remembered.resolve(name);
                    const std::optional<std::string> want = literal_resolution(name, mappings, max_steps);
                    ASSERT_EQ(got.has_value(), want.has_value()) << name << " steps " << max_steps;
                    if (got) {
                        EXPECT_EQ(*got, *want);
                    }
                    EXPECT_EQ(resolved_standard_type(name, mappings, max_steps), remembered.resolve(name));
                }
            }
        }
    }
}

std::string role_map_entries(const RoleMappings& mappings) {
    std::string out = "/RoleMap <<";
    for (const auto& [key, value] : mappings) out += " /" + key + " /" + value;
    return out + " >>";
}

TEST(RoleMapTest, CycleSearchAgreesWithTheLiteralOne) {
    const std::vector<RoleMappings> maps = random_role_maps();
    for (std::size_t i = 0; i < maps.size(); i += 7) {
        for (std::uint64_t max_steps : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{4},
                                        std::uint64_t{1000}}) {
            const Loaded loaded(tagged_pdf(role_map_entries(maps[i]), {}), limits_with(256, max_steps));
            const RoleMapSummary summary = inspect_role_map(loaded.resolver, loaded.document.object({2, 0}).get("RoleMap"));
            // At most max_object_count entries are read, in key order.
            RoleMappings read;
            for (const auto& entry : maps[i]) {
                if (read.size() >= max_steps) break;
                read.insert(entry);
            }
            EXPECT_EQ(summary.mappings, read);
            EXPECT_EQ(summary.has_cycle, literal_cycle(read, max_steps)) << role_map_entries(maps[i]);
        }
    }
}

struct RoleMapCase {
    const char* id;
    const char* entries;
    bool cycle;
    bool standard_remap;
    bool standard_self_map;
    bool unmapped;  // with one element /S /Foo
};

class RoleMapCaseTest : public ::testing::TestWithParam<RoleMapCase> {};

TEST_P(RoleMapCaseTest, Flags) {
    const RoleMapCase& c = GetParam();
    const Loaded loaded(tagged_pdf(std::string(c.entries) + " /K 3 0 R", {{3, "<< /S /Foo /P 2 0 R >>"}}));
    const StructureTreeSummary summary = loaded.walk();
    EXPECT_EQ(summary.role_map_has_cycle, c.cycle);
    EXPECT_EQ(summary.role_map_has_standard_remap, c.standard_remap);
    EXPECT_EQ(summary.role_map_has_standard_self_map, c.standard_self_map);
    EXPECT_EQ(summary.has_unmapped_type, c.unmapped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoleMapCaseTest,
    ::testing::Values(RoleMapCase{"two-name-cycle", "/RoleMap << /Foo /Bar /Bar /Foo >>", true, false, false, true},
                      RoleMapCase{"mapped-to-standard", "/RoleMap << /Foo /P >>", false, false, false, false},
                      RoleMapCase{"chain-to-standard", "/RoleMap << /Foo /Bar /Bar /Sect >>", false, false, false,
                                  false},
                      RoleMapCase{"standard-remap", "/RoleMap << /Foo /P /P /Span >>", false, true, false, false},
                      RoleMapCase{"cycle-through-standard", "/RoleMap << /Foo /P /P /Span /Span /P >>", true, true,
                                  false, false},
                      RoleMapCase{"standard-self-maps-are-identities",
                                  "/RoleMap << /Document /Document /Div /Div /Foo /P >>", false, false, true, false},
                      RoleMapCase{"self-map-beside-remap", "/RoleMap << /LI /LI /P /Span /Foo /P >>", false, true,
                                  true, false},
                      RoleMapCase{"non-standard-self-map-is-a-cycle", "/RoleMap << /Foo /Foo >>", true, false, false,
                                  true},
                      RoleMapCase{"no-role-map", "", false, false, false, true},
                      RoleMapCase{"non-name-value-ignored", "/RoleMap << /Foo (P) >>", false, false, false, true},
                      RoleMapCase{"role-map-not-a-dictionary", "/RoleMap [/Foo /P]", false, false, false, true}),
    [](const auto& info) {
        std::string name = info.param.id;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(RoleMapTest, SelfMappedStandardTypeIsNoRemap) {
    const Loaded loaded(tagged_pdf("/RoleMap << /P /P >>", {}));
    EXPECT_FALSE(loaded.walk().role_map_has_standard_remap);
    EXPECT_TRUE(loaded.walk().role_map_has_standard_self_map);
}

TEST(RoleMapTest, LongChainResolvesWithinItsLength) {
    // Foo0 -> Foo1 -> ... -> Foo{n-1} -> P: n + 1 names to reach P from Foo0.
    RoleMappings mappings;
    constexpr int n = 50000;
    for (int i = 0; i < n; ++i) mappings["Foo" + std::to_string(i)] = i + 1 < n ? "Foo" + std::to_string(i + 1) : "P";
    const StandardTypeResolver enough(mappings, n + 1);
    const StandardTypeResolver short_by_one(mappings, n);
    for (int i = n - 1; i >= 0; i -= 997) EXPECT_EQ(enough.resolve("Foo" + std::to_string(i)), "P");
    EXPECT_EQ(enough.resolve("Foo0"), "P");
    EXPECT_EQ(short_by_one.resolve("Foo0"), std::nullopt);
    EXPECT_EQ(short_by_one.resolve("Foo1"), "P");
}

// ---------------------------------------------------------------------------------
// The walk's limits

TEST(StructureWalkLimitTest, DepthJustUnderPassesJustOverFails) {
    // Element i of the chain is visited at depth i.
    constexpr std::uint64_t depth = 10;
    const Loaded passes(nested_chain(depth + 1), limits_with(depth, 1000));
    EXPECT_EQ(passes.walk().structure_types, (std::set<std::string>{"Div"}));
    const Loaded fails(nested_chain(depth + 2), limits_with(depth, 1000));
    const PdfError error = expect_pdf_error([&] { fails.walk(); });
    ASSERT_TRUE(error.is<pdf_error::ReferenceDepth>());
    EXPECT_EQ(error.get_if<pdf_error::ReferenceDepth>()->limit, depth);
}

TEST(StructureWalkLimitTest, KidVisitsJustUnderPassesJustOverFails) {
    constexpr std::uint64_t count = 12;
    const Loaded passes(nested_chain(count), limits_with(256, count));
    EXPECT_NO_THROW(passes.walk());
    const Loaded fails(nested_chain(count), limits_with(256, count - 1));
    const PdfError error = expect_pdf_error([&] { fails.walk(); });
    ASSERT_TRUE(error.is<pdf_error::TooManyObjects>());
    EXPECT_EQ(error.get_if<pdf_error::TooManyObjects>()->actual, count);
    EXPECT_EQ(error.get_if<pdf_error::TooManyObjects>()->limit, count - 1);
}

struct CycleCase {
    const char* id;
    std::vector<std::pair<int, std::string>> objects;
};

class StructureCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(StructureCycleTest, EndsWithReferenceDepthEvenWhenUnlimited) {
    for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
        const Loaded loaded(tagged_pdf("/K 3 0 R", GetParam().objects), limits);
        const PdfError error = expect_pdf_error([&] { loaded.walk(); });
        ASSERT_TRUE(error.is<pdf_error::ReferenceDepth>());
        EXPECT_EQ(error.get_if<pdf_error::ReferenceDepth>()->limit, limits.max_reference_depth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, StructureCycleTest,
    ::testing::Values(CycleCase{"element-lists-itself", {{3, "<< /S /Div /P 2 0 R /K 3 0 R >>"}}},
                      CycleCase{"kid-lists-its-parent",
                                {{3, "<< /S /Div /P 2 0 R /K [4 0 R] >>"}, {4, "<< /S /P /P 3 0 R /K 3 0 R >>"}}},
                      CycleCase{"element-lists-the-root", {{3, "<< /S /Div /P 2 0 R /K 2 0 R >>"}}}),
    [](const auto& info) {
        std::string name = info.param.id;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(StructureWalkLimitTest, SharedKidIsNoCycle) {
    // The same element twice under one parent is visited twice, not reported as a cycle.
    const Loaded loaded(tagged_pdf("/K 3 0 R", {{3, "<< /S /Div /P 2 0 R /K [4 0 R 4 0 R] >>"},
                                                {4, "<< /S /H1 /P 3 0 R >>"}}));
    EXPECT_EQ(loaded.walk().last_heading_level, 1);
}

TEST(StructureWalkLimitTest, DeepTreeWalksWithoutRecursionWhenUnlimited) {
    constexpr int count = 100000;
    const Loaded loaded(nested_chain(count), SafetyLimits::unlimited());
    const StructureTreeSummary summary = loaded.walk();
    EXPECT_EQ(summary.structure_types, (std::set<std::string>{"Div"}));
    EXPECT_TRUE(summary.structure_elements_missing_parent.empty());
}

// ---------------------------------------------------------------------------------
// Facts gathered on the way

TEST(StructureWalkTest, DemandWithoutStructureBitsSkipsTheWalk) {
    const Loaded loaded(tagged_pdf("/K 3 0 R", {{3, "<< /S /Figure >>"}}));
    const StructureTreeSummary summary = loaded.walk(FeatureDemand{0x0080});
    EXPECT_FALSE(summary.present);
    EXPECT_TRUE(summary.structure_types.empty());
    // Without the element checks the types are still recorded, the Figure not judged.
    const StructureTreeSummary names_only = loaded.walk(FeatureDemand{0x0004});
    EXPECT_EQ(names_only.structure_types, (std::set<std::string>{"Figure"}));
    EXPECT_TRUE(names_only.figure_elements_missing_alternative_text.empty());
}

TEST(StructureWalkTest, InvalidUtf8TypeNamesAreFoundWithTheirDemand) {
    const Loaded loaded(tagged_pdf("/K [3 0 R 4 0 R]", {{3, "<< /S /Ab#FF /P 2 0 R >>"}, {4, "<< /S /P /P 2 0 R >>"}}));
    const StructureTreeSummary with = loaded.walk(FeatureDemand{0x0004});
    ASSERT_EQ(with.invalid_unicode_structure_types.size(), 1u);
    EXPECT_EQ(with.invalid_unicode_structure_types[0].object_id, (PdfObjectId{3, 0}));
    EXPECT_TRUE(loaded.walk(kUa1).invalid_unicode_structure_types.empty());
}

TEST(StructureWalkTest, MarkedContentInheritsTheLanguageOfItsElement) {
    // Page 9. Element 3 has /Lang: its MCIDs and those of its descendants and MCRs
    // count; element 6 (no /Lang anywhere on its path) does not.
    const Loaded loaded(tagged_pdf(
        "/K [3 0 R 6 0 R]",
        {{3, "<< /S /P /P 2 0 R /Lang (en) /Pg 9 0 R /K [0 4 0 R << /Type /MCR /MCID 5 >>] >>"},
         {4, "<< /S /Span /P 3 0 R /K 1 >>"},
         {6, "<< /S /P /P 2 0 R /Pg 9 0 R /K [2 << /Type /MCR /MCID 3 /Pg 10 0 R >>] >>"},
         {9, "<< /Type /Page >>"},
         {10, "<< /Type /Page >>"}}));
    const StructureTreeSummary summary = loaded.walk();
    const std::set<std::pair<PdfObjectId, std::int64_t>> expected = {
        {PdfObjectId{9, 0}, 0}, {PdfObjectId{9, 0}, 1}, {PdfObjectId{9, 0}, 5}};
    EXPECT_EQ(summary.tagged_text_language, expected);
}

TEST(StructureWalkTest, ContentTaggingRulesReadTheContentFacts) {
    ContentExecutionSummary content;
    content.form_xobjects[PdfObjectId{7, 0}] = FormXObjectUse{true, 2};
    content.form_xobjects[PdfObjectId{8, 0}] = FormXObjectUse{true, 1};
    content.form_xobjects[PdfObjectId{9, 0}] = FormXObjectUse{false, 5};
    content.untagged_content.push_back(RuleFailure{"page 1 contains text that is neither", PdfObjectId{4, 0}});
    ValidationFailures failures;
    validate_pdfua_content_tagging(content, ValidationProfile::PdfUa1, failures);
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-FORM-STRUCTURE-001");
    EXPECT_EQ(failures.entries[0].message,
              "Form XObject (7, 0) contains marked content with MCIDs and is referenced 2 times; its semantic "
              "parent is not unique");
    EXPECT_EQ(failures.entries[1].rule_id, "PDFUA1-CONTENT-TAGGING-001");
    EXPECT_EQ(failures.failed_checks, 2u);
}

// ---------------------------------------------------------------------------------
// Catalog- and page-level document features

// Catalog 1 with `catalog_entries`, Pages 2 with `pages_entries`, one Page 3 with
// `page_entries`, then `objects`.
std::string feature_pdf(const std::string& catalog_entries, const std::string& page_entries = "/MediaBox [0 0 612 792]",
                        const std::string& pages_entries = "",
                        const std::vector<std::pair<int, std::string>>& objects = {}) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

DocumentFeatureSummary features(const std::string& file, ValidationProfile profile,
                                const SafetyLimits& limits = {}) {
    const ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return document_features::inspect(run, FeatureDemand::for_profile(profile));
}

std::vector<std::string> messages_of(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const ValidationFailure& failure : failures.entries) out.push_back(failure.rule_id);
    return out;
}

struct ViewerCase {
    const char* name;
    std::string catalog;
    std::vector<std::pair<int, std::string>> objects;
    bool fails;
    std::optional<PdfObjectId> object;
};

class ViewerPreferencesTest : public ::testing::TestWithParam<ViewerCase> {};

TEST_P(ViewerPreferencesTest, DisplayDocTitleMustBeTrue) {
    const ViewerCase& c = GetParam();
    const DocumentFeatureSummary summary =
        features(feature_pdf(c.catalog, "/MediaBox [0 0 612 792]", "", c.objects), ValidationProfile::PdfUa1);
    ValidationFailures all;
    validate_pdfua_structure(summary, ActionSummary{}, ValidationProfile::PdfUa1, all);
    std::vector<ValidationFailure> failures;
    std::copy_if(all.entries.begin(), all.entries.end(), std::back_inserter(failures),
                 [](const ValidationFailure& f) { return f.rule_id == "PDFUA1-VIEWER-PREFERENCES-001"; });
    ASSERT_EQ(failures.size(), c.fails ? 1U : 0U);
    if (!c.fails) return;
    // The first rule of the structure rules.
    EXPECT_EQ(all.entries[0].rule_id, "PDFUA1-VIEWER-PREFERENCES-001");
    EXPECT_EQ(failures[0].message,
              "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true");
    EXPECT_EQ(failures[0].object_id, c.object);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerPreferencesTest,
    ::testing::Values(ViewerCase{"missing", "", {}, true, PdfObjectId{1, 0}},
                      ViewerCase{"false_by_reference", "/ViewerPreferences 7 0 R", {{7, "<< /DisplayDocTitle false >>"}},
                                 true, PdfObjectId{7, 0}},
                      ViewerCase{"not_boolean", "/ViewerPreferences << /DisplayDocTitle /true >>", {}, true,
                                 PdfObjectId{1, 0}},
                      ViewerCase{"true", "/ViewerPreferences << /DisplayDocTitle true >>", {}, false, std::nullopt},
                      ViewerCase{"true_by_reference", "/ViewerPreferences << /DisplayDocTitle 7 0 R >>",
                                 {{7, "true"}}, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The tagging rules read the facts the inspector settles from the catalog, each failure
// naming /MarkInfo, /StructTreeRoot or /ViewerPreferences when indirect, else the catalog.
struct TaggingCase {
    const char* name;
    std::string catalog;
    std::vector<std::pair<int, std::string>> objects;
    std::vector<std::string> pdfa1a;  // "rule id @ object number"
    std::vector<std::string> pdfua1;
};

class TaggingFactsTest : public ::testing::TestWithParam<TaggingCase> {};

std::vector<std::string> structure_failures(const DocumentFeatureSummary& summary, ValidationProfile profile) {
    ValidationFailures failures;
    if (is_pdfua(profile)) {
        validate_pdfua_structure(summary, ActionSummary{}, profile, failures);
    } else {
        validate_pdfa_structure(summary, profile, failures);
    }
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures.entries) {
        out.push_back(f.rule_id + " @ " + (f.object_id ? std::to_string(f.object_id->object_number) : "none"));
    }
    return out;
}

TEST_P(TaggingFactsTest, RulesNameTheirObjects) {
    const TaggingCase& c = GetParam();
    const std::string file = feature_pdf(c.catalog, "/MediaBox [0 0 612 792]", "", c.objects);
    EXPECT_EQ(structure_failures(features(file, ValidationProfile::PdfA1a), ValidationProfile::PdfA1a), c.pdfa1a);
    EXPECT_EQ(structure_failures(features(file, ValidationProfile::PdfA1b), ValidationProfile::PdfA1b),
              std::vector<std::string>{});  // level b has no tagging rules
    EXPECT_EQ(structure_failures(features(file, ValidationProfile::PdfUa1), ValidationProfile::PdfUa1), c.pdfua1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaggingFactsTest,
    ::testing::Values(
        TaggingCase{"untagged", "", {},
                    {"PDFA1A-TAGGED-DOCUMENT-001 @ 1", "PDFA1A-STRUCT-TREE-ROOT-001 @ 1"},
                    {"PDFUA1-VIEWER-PREFERENCES-001 @ 1", "PDFUA1-TAGGED-DOCUMENT-001 @ 1",
                     "PDFUA1-STRUCT-TREE-ROOT-001 @ 1"}},
        // A standard type mapped onto itself is a remap for PDF/UA-1 only.
        TaggingCase{"suspect_with_self_mapped_type",
                    "/MarkInfo 7 0 R /StructTreeRoot 8 0 R /ViewerPreferences << /DisplayDocTitle true >>",
                    {{7, "<< /Marked true /Suspects true >>"},
                     {8, "<< /Type /StructTreeRoot /RoleMap << /P /P >> >>"}},
                    {},
                    {"PDFUA1-SUSPECTS-001 @ 7", "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001 @ 8"}},
        // A /StructTreeRoot that is no dictionary fails PDF/A; PDF/UA-1 asks only for the entry.
        TaggingCase{"root_not_a_dictionary",
                    "/MarkInfo << /Marked true >> /StructTreeRoot 8 0 R /ViewerPreferences 9 0 R",
                    {{8, "[]"}, {9, "<< /DisplayDocTitle false >>"}},
                    {"PDFA1A-STRUCT-TREE-ROOT-001 @ 8"},
                    {"PDFUA1-VIEWER-PREFERENCES-001 @ 9"}}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kOptionalContent =
    "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /Name (Default) /Order [5 0 R] >> "
    "/Configs [<< /Name (Default) /AS [] >>] >>";
const std::vector<std::pair<int, std::string>> kGroups = {{5, "<< /Type /OCG /Name (A) >>"},
                                                          {6, "<< /Type /OCG /Name (B) >>"}};

TEST(OptionalContentTest, PdfA2JudgesNamesOrderAndAs) {
    const DocumentFeatureSummary summary =
        features(feature_pdf(kOptionalContent, "/MediaBox [0 0 612 792]", "", kGroups), ValidationProfile::PdfA2b);
    EXPECT_TRUE(summary.contains_optional_content);
    EXPECT_TRUE(summary.optional_content_missing_names.empty());
    EXPECT_EQ(messages_of(summary.optional_content_duplicate_names),
              std::vector<std::string>{"optional-content configuration 1 duplicates /Name \"Default\""});
    EXPECT_EQ(messages_of(summary.optional_content_invalid_orders),
              std::vector<std::string>{"optional-content configuration 0 /Order omits an OCG"});
    EXPECT_EQ(messages_of(summary.optional_content_as_entries),
              std::vector<std::string>{"optional-content configuration 1 contains /AS"});
    // A direct configuration in direct properties: the catalog holds it.
    ASSERT_TRUE(summary.catalog_id);
    EXPECT_EQ(summary.optional_content_as_entries[0].object_id, summary.catalog_id);
    ValidationFailures failures;
    validate_document_features(summary, ValidationProfile::PdfA2b, failures);
    EXPECT_EQ(rule_ids(failures), (std::vector<std::string>{"PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
                                                            "PDFA1B-OPTIONAL-CONTENT-ORDER-001",
                                                            "PDFA1B-OPTIONAL-CONTENT-AS-001"}));
}

TEST(OptionalContentTest, PdfA1ReportsOCPropertiesOnce) {
    const DocumentFeatureSummary summary =
        features(feature_pdf(kOptionalContent, "/MediaBox [0 0 612 792]", "", kGroups), ValidationProfile::PdfA1b);
    ValidationFailures failures;
    validate_document_features(summary, ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(rule_ids(failures), std::vector<std::string>{"PDFA1B-OPTIONAL-CONTENT-001"});
    EXPECT_EQ(failures.entries[0].message, "the document catalog contains an OCProperties entry");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{1, 0}));
    EXPECT_EQ(failures.failed_checks, 1U);
}

TEST(OptionalContentTest, NamesAndNestedOrders) {
    // Configuration 0 has an empty name, 1 none, 2 a non-string; 3 and 4 share a name
    // under PDF/UA-1 (duplicates are a PDF/A-2/3 matter). Configuration 5 lists the
    // groups inside a nested /Order array.
    const std::string catalog =
        "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /Name () >> /Configs [<< >> << /Name /N >> << /Name (X) >> "
        "<< /Name (X) >> << /Name (Y) /Order [5 0 R [(label) 6 0 R]] >>] >>";
    const DocumentFeatureSummary ua = features(feature_pdf(catalog, "/MediaBox [0 0 612 792]", "", kGroups),
                                               ValidationProfile::PdfUa1);
    EXPECT_EQ(messages_of(ua.optional_content_missing_names),
              (std::vector<std::string>{"optional-content configuration 0 has no nonempty /Name",
                                        "optional-content configuration 1 has no nonempty /Name",
                                        "optional-content configuration 2 has no nonempty /Name"}));
    EXPECT_TRUE(ua.optional_content_duplicate_names.empty());
    const DocumentFeatureSummary a2 = features(feature_pdf(catalog, "/MediaBox [0 0 612 792]", "", kGroups),
                                               ValidationProfile::PdfA2b);
    EXPECT_EQ(messages_of(a2.optional_content_duplicate_names),
              std::vector<std::string>{"optional-content configuration 4 duplicates /Name \"X\""});
    EXPECT_TRUE(a2.optional_content_invalid_orders.empty());
}

struct BoxCase {
    const char* name;
    std::string page;
    std::string pages;
    std::vector<std::string> findings;
};

class PageBoundaryTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(PageBoundaryTest, Sizes) {
    const BoxCase& c = GetParam();
    const DocumentFeatureSummary summary = features(feature_pdf("", c.page, c.pages), ValidationProfile::PdfA2b);
    EXPECT_EQ(messages_of(summary.invalid_page_boundaries), c.findings);
    for (const RuleFailure& finding : summary.invalid_page_boundaries) EXPECT_EQ(finding.object_id, (PdfObjectId{3, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PageBoundaryTest,
    ::testing::Values(
        BoxCase{"too_small", "/MediaBox [0 0 2 2]", "", {"page 1 has an invalid /MediaBox size"}},
        BoxCase{"smallest", "/MediaBox [0 0 3 3]", "", {}},
        BoxCase{"just_under_smallest", "/MediaBox [0 0 2.99 3]", "", {"page 1 has an invalid /MediaBox size"}},
        BoxCase{"largest", "/MediaBox [0 0 14400 14400]", "", {}},
        BoxCase{"too_wide", "/MediaBox [0 0 14401 10]", "", {"page 1 has an invalid /MediaBox size"}},
        BoxCase{"reversed_corners", "/MediaBox [612 792 0 0]", "", {}},
        BoxCase{"three_numbers", "/MediaBox [0 0 100]", "", {"page 1 has an invalid /MediaBox size"}},
        BoxCase{"not_an_array", "/MediaBox 5", "", {"page 1 has an invalid /MediaBox size"}},
        BoxCase{"non_number_not_judged", "/MediaBox [0 0 (a) 100]", "", {}},
        BoxCase{"crop_box_on_the_parent", "/MediaBox [0 0 612 792]", "/CropBox [0 0 1 1]",
                {"page 1 has an invalid /CropBox size"}},
        BoxCase{"every_box_in_order", "/MediaBox [0 0 1 1] /CropBox [0 0 1 1] /BleedBox [0 0 1 1] /TrimBox [0 0 1 1] "
                                      "/ArtBox [0 0 1 1]", "",
                {"page 1 has an invalid /MediaBox size", "page 1 has an invalid /CropBox size",
                 "page 1 has an invalid /BleedBox size", "page 1 has an invalid /TrimBox size",
                 "page 1 has an invalid /ArtBox size"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageBoundaryTest, CyclicParentChainEndsWithReferenceDepth) {
    // The page's /Parent is a node whose own /Parent points back at it.
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 4 0 R >>");
    pdf.add(4, "<< /Type /Pages /Parent 5 0 R >>");
    pdf.add(5, "<< /Type /Pages /Parent 4 0 R >>");
    const std::string file = pdf.with_xref_table("/Root 1 0 R");
    const SafetyLimits unlimited = SafetyLimits::unlimited();
    const PdfError error = expect_pdf_error([&] { features(file, ValidationProfile::PdfA2b, unlimited); });
    EXPECT_TRUE(error.is<pdf_error::ReferenceDepth>());
}

struct CatalogCase {
    const char* name;
    std::string catalog;
    std::vector<std::pair<int, std::string>> objects;
    std::vector<std::string> rules;  // PDF/A-2b document-feature rules that fail
};

class CatalogFeatureTest : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogFeatureTest, Rules) {
    const CatalogCase& c = GetParam();
    const DocumentFeatureSummary summary =
        features(feature_pdf(c.catalog, "/MediaBox [0 0 612 792]", "", c.objects), ValidationProfile::PdfA2b);
    ValidationFailures failures;
    validate_document_features(summary, ValidationProfile::PdfA2b, failures);
    EXPECT_EQ(rule_ids(failures), c.rules);
}

INSTANTIATE_TEST_SUITE_P(
    Catalog, CatalogFeatureTest,
    ::testing::Values(
        CatalogCase{"plain", "", {}, {}},
        CatalogCase{"needs_rendering_false", "/NeedsRendering false", {}, {}},
        CatalogCase{"needs_rendering_true", "/NeedsRendering true", {}, {"PDFA1B-CATALOG-NEEDS-RENDERING-001"}},
        CatalogCase{"needs_rendering_reference", "/NeedsRendering 7 0 R", {{7, "false"}},
                    {"PDFA1B-CATALOG-NEEDS-RENDERING-001"}},
        CatalogCase{"requirements", "/Requirements []", {}, {"PDFA1B-CATALOG-REQUIREMENTS-001"}},
        CatalogCase{"alternate_presentations", "/Names << /AlternatePresentations << >> >>", {},
                    {"PDFA1B-ALTERNATE-PRESENTATIONS-001"}},
        CatalogCase{"perms_allowed", "/Perms << /DocMDP 7 0 R /UR3 8 0 R >>", {{7, "<< >>"}, {8, "<< >>"}}, {}},
        CatalogCase{"perms_with_ur", "/Perms << /DocMDP 7 0 R /UR3 8 0 R /UR 8 0 R >>", {{7, "<< >>"}, {8, "<< >>"}},
                    {"PDFA1B-PERMS-ENTRIES-001"}},
        CatalogCase{"digest_under_docmdp", "/Perms << /DocMDP 7 0 R >>",
                    {{7, "<< /Type /Sig /Reference [<< /Type /SigRef /DigestMethod /MD5 >>] >>"}},
                    {"PDFA1B-SIGNATURE-REFERENCE-001"}},
        CatalogCase{"digest_without_docmdp", "/Perms << /UR3 7 0 R >>",
                    {{7, "<< /Type /Sig /Reference [<< /Type /SigRef /DigestMethod /MD5 >>] >>"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogFeatureTest, FindingsCarryTheirObjects) {
    const DocumentFeatureSummary summary = features(
        feature_pdf("/Perms 9 0 R /NeedsRendering true", "/MediaBox [0 0 612 792] /PresSteps << >>", "",
                    {{9, "<< /DocMDP 7 0 R /UR 8 0 R >>"},
                     {7, "<< /Type /Sig /Reference [<< /DigestValue (x) >> << /DigestLocation [] >> << >>] >>"},
                     {8, "<< >>"}}),
        ValidationProfile::PdfA2b);
    ASSERT_EQ(summary.permissions_with_invalid_keys.size(), 1U);
    EXPECT_EQ(summary.permissions_with_invalid_keys[0].object_id, (PdfObjectId{9, 0}));
    EXPECT_EQ(summary.permissions_with_invalid_keys[0].description,
              "permissions dictionary contains a key other than /UR3 or /DocMDP");
    ASSERT_EQ(summary.signature_refs_with_digest_keys.size(), 2U);
    EXPECT_EQ(summary.signature_refs_with_digest_keys[0].object_id, (PdfObjectId{7, 0}));
    EXPECT_EQ(messages_of(summary.pages_with_pres_steps), std::vector<std::string>{"page 1 contains /PresSteps"});
    EXPECT_EQ(summary.pages_with_pres_steps[0].object_id, (PdfObjectId{3, 0}));
    ASSERT_EQ(summary.catalog_with_needs_rendering.size(), 1U);
    EXPECT_EQ(summary.catalog_with_needs_rendering[0].object_id, (PdfObjectId{1, 0}));
}

TEST(DocumentFeaturesRuleTest, PdfUaReportsTableAndOptionalContentRulesInOrder) {
    DocumentFeatureSummary summary;  // tagged, with a structure tree: no tagging fact holds
    summary.structure.tables.tr_elements_not_contained_in_table_section.push_back(RuleFailure{"tr", std::nullopt});
    summary.structure.li_elements_not_contained_in_list.push_back(RuleFailure{"li", std::nullopt});
    summary.structure.tables.td_elements_not_contained_in_tr.push_back(RuleFailure{"td", std::nullopt});
    summary.structure.tables.tr_elements_with_invalid_children.push_back(RuleFailure{"trk", std::nullopt});
    summary.structure.toc_elements_with_invalid_children.push_back(RuleFailure{"toc", std::nullopt});
    summary.structure.list_items_with_invalid_children.push_back(RuleFailure{"lik", std::nullopt});
    summary.structure.tables.table_cells_with_undefined_headers.push_back(RuleFailure{"u", std::nullopt});
    summary.structure.figure_elements_missing_alternative_text.push_back(RuleFailure{"f", std::nullopt});
    summary.structure.note_elements_with_duplicate_id.push_back(RuleFailure{"n", std::nullopt});
    summary.optional_content_missing_names.push_back(RuleFailure{"o", std::nullopt});
    summary.optional_content_as_entries.push_back(RuleFailure{"a", std::nullopt});
    summary.structure.heading_elements_with_invalid_nesting.push_back(RuleFailure{"h", std::nullopt});
    summary.file_specs.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{"fs", std::nullopt});
    ActionSummary actions;
    // The name tree's and the actions' specifications are two aggregations of the rule.
    actions.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{"afs", std::nullopt});
    ValidationFailures failures;
    validate_pdfua_structure(summary, actions, ValidationProfile::PdfUa1, failures);
    EXPECT_EQ(rule_ids(failures),
              (std::vector<std::string>{"PDFUA1-TR-PARENT-001", "PDFUA1-LI-PARENT-001", "PDFUA1-TD-PARENT-001",
                                        "PDFUA1-TR-KIDS-001", "PDFUA1-TOC-KIDS-001", "PDFUA1-LI-KIDS-001",
                                        "PDFUA1-TABLE-HEADERS-UNDEFINED-001", "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
                                        "PDFUA1-NOTE-ID-UNIQUE-001", "PDFUA1-OPTIONAL-CONTENT-NAME-001",
                                        "PDFUA1-OPTIONAL-CONTENT-AS-001", "PDFUA1-FILE-SPEC-F-AND-UF-001",
                                        "PDFUA1-FILE-SPEC-F-AND-UF-001", "PDFUA1-HEADING-NESTING-001"}));
}

}  // namespace
}  // namespace veltra
