// SPDX-License-Identifier: Apache-2.0
#include "model/object_resolution.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limits.hpp"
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

// A file loaded the way a run loads it: raw scan, bare-reference index, reader document.
struct Loaded : test::LoadedDocument {
    explicit Loaded(std::string text, const SafetyLimits& run_limits = {})
        : LoadedDocument(std::move(text), run_limits, test::LoadLimits::Run) {}
};

SafetyLimits with_reference_depth(std::uint64_t depth) {
    SafetyLimits limits;
    limits.max_reference_depth = depth;
    return limits;
}

void expect_reference_depth(const PdfError& error, std::uint64_t limit) {
    const auto* depth = error.get_if<pdf_error::ReferenceDepth>();
    ASSERT_NE(depth, nullptr) << error.message();
    EXPECT_EQ(depth->limit, limit);
}

void expect_missing(const PdfError& error) {
    const auto* unexpected = error.get_if<pdf_error::UnexpectedObject>();
    ASSERT_NE(unexpected, nullptr) << error.message();
    EXPECT_EQ(unexpected->description, "missing indirect object");
}

// Object 1 holds one entry per case; the objects behind them:
//   2: a dictionary; 3 -> 4 -> 2 a chain of bare references; 5 -> 6 -> 5 a cycle of
//   bare references; 7 -> 7 itself; 8 -> 99 a bare reference to a missing object;
//   9: a string; 10 -> 9.
TestPdf graph_pdf() {
    TestPdf pdf;
    pdf.add(1,
            "<< /Type /Catalog /Pages 20 0 R /Dict 2 0 R /Chain 3 0 R /Cycle 5 0 R /Self 7 0 R /ToMissing 8 0 R "
            "/Missing 99 0 R /Items [2 0 R 99 0 R 8 0 R 5 0 R] "
            "/True true /Int 42 /Name /Abc /Text (x) /Empty () /Real 1.5 /TextRef 10 0 R /IntRef 11 0 R >>");
    pdf.add(2, "<< /Kind /Target /Flag true /Count 7 /Label /Here /Title (Hello) /Blank () /Cyclic 5 0 R >>");
    pdf.add(3, "4 0 R");
    pdf.add(4, "2 0 R");
    pdf.add(5, "6 0 R");
    pdf.add(6, "5 0 R");
    pdf.add(7, "7 0 R");
    pdf.add(8, "99 0 R");
    pdf.add(9, "(referenced text)");
    pdf.add(10, "9 0 R");
    pdf.add(11, "-3");
    pdf.add(20, "<< /Type /Pages /Kids [] /Count 0 >>");
    return pdf;
}

// A chain of `length` references: object 1's /Start names 100, 100 .. 100+length-2
// are bare references to the next, and 100+length-1 is a dictionary.
std::string chain_pdf(int length) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Start 100 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int i = 0; i + 1 < length; ++i) pdf.add(100 + i, std::to_string(101 + i) + " 0 R");
    pdf.add(100 + length - 1, "<< /End true >>");
    return pdf.with_xref_table("/Root 1 0 R");
}

// ---------------------------------------------------------------------------
// Visited

TEST(VisitedTest, KeepsEightIdsInPlaceThenSpills) {
    Visited visited;
    for (std::uint32_t n = 1; n <= Visited::inline_capacity; ++n) {
        EXPECT_TRUE(visited.insert({n, 0})) << n;
        EXPECT_FALSE(visited.insert({n, 0})) << n;
    }
    EXPECT_FALSE(visited.is_spilled());
    EXPECT_EQ(visited.size(), Visited::inline_capacity);
    EXPECT_FALSE(visited.contains({1, 1}));  // the generation is part of the id

    EXPECT_TRUE(visited.insert({9, 0}));
    EXPECT_TRUE(visited.is_spilled());
    EXPECT_EQ(visited.size(), Visited::inline_capacity + 1);
    for (std::uint32_t n = 1; n <= 9; ++n) {
        EXPECT_TRUE(visited.contains({n, 0})) << n;
        EXPECT_FALSE(visited.insert({n, 0})) << n;
    }
    EXPECT_TRUE(visited.insert({1, 1}));
    EXPECT_EQ(visited.size(), 10u);
}

// ---------------------------------------------------------------------------
// ResourceKey

TEST(ResourceKeyTest, OrdersIndirectFirstThenPathsByteByByte) {
    const std::vector<ResourceKey> ascending = {
        ResourceKey::indirect({1, 0}),  ResourceKey::indirect({1, 2}), ResourceKey::indirect({2, 0}),
        ResourceKey::direct(""),        ResourceKey::direct("Page 1"), ResourceKey::direct("Page 1/Font"),
        ResourceKey::direct("page 1"),  ResourceKey::direct("\xC3\xA9"),  // 0xC3 sorts after ASCII
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(ascending[i], ascending[i + 1]) << i;
        EXPECT_GT(ascending[i + 1], ascending[i]) << i;
    }
    std::map<ResourceKey, int> keyed;
    for (std::size_t i = ascending.size(); i-- > 0;) keyed[ascending[i]] = static_cast<int>(i);
    int expected = 0;
    for (const auto& [key, index] : keyed) EXPECT_EQ(index, expected++);
}

// ---------------------------------------------------------------------------
// Bare references from the raw scan

TEST(BareReferenceIndexTest, LaterDefinitionWinsAndOutOfRangeTargetsAreKept) {
    // Object 3 is first a bare reference, then redefined as a dictionary; object 4 the
    // other way round; object 5 names an object number beyond 32 bits.
    const std::string file =
        "%PDF-1.7\n"
        "3 0 obj\n6 0 R\nendobj\n"
        "4 0 obj\n<< >>\nendobj\n"
        "5 0 obj\n4294967296 0 R\nendobj\n"
        "3 0 obj\n<< /Now /Dictionary >>\nendobj\n"
        "4 0 obj\n7 2 R\nendobj\n"
        "%%EOF\n";
    SyntaxSummary syntax;
    const RawScanIndex raw = scan_raw_syntax(bytes_of(file), SafetyLimits{}, syntax);
    const BareReferenceIndex bare(raw);

    EXPECT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare.find({3, 0}), nullptr);
    const auto* four = bare.find({4, 0});
    ASSERT_NE(four, nullptr);
    ASSERT_TRUE(four->target.has_value());
    EXPECT_EQ(*four->target, (PdfObjectId{7, 2}));
    const auto* five = bare.find({5, 0});
    ASSERT_NE(five, nullptr);
    EXPECT_FALSE(five->target.has_value());
    EXPECT_EQ(bare.find({4, 1}), nullptr);
}

// ---------------------------------------------------------------------------
// resolve and resolve_optional

enum class Expect { Dictionary2, Text9, Missing, Depth };

struct ResolveCase {
    const char* name;
    const char* key;       // entry of object 1 (or /Items when index >= 0)
    int index;             // element of /Items, or -1
    Expect expect;
};

class ResolveTest : public testing::TestWithParam<ResolveCase> {
protected:
    static const Loaded& loaded() {
        static const Loaded instance(graph_pdf().with_xref_table("/Root 1 0 R"));
        return instance;
    }
    static PdfObject start(const ResolveCase& c) {
        const PdfObject root = loaded().object(1);
        if (c.index < 0) return root.get(c.key);
        return root.get(c.key).array_item(static_cast<std::size_t>(c.index));
    }
};

TEST_P(ResolveTest, FollowsTheChain) {
    const ResolveCase& c = GetParam();
    const Loaded& file = loaded();
    const PdfObject object = start(c);
    switch (c.expect) {
        case Expect::Dictionary2: {
            const PdfObject resolved = resolve(file.resolver, object);
            EXPECT_EQ(resolved.object_id(), (PdfObjectId{2, 0}));
            EXPECT_EQ(resolved.get("Kind").as_name(), "Target");
            ASSERT_TRUE(resolve_optional(file.resolver, object).has_value());
            break;
        }
        case Expect::Text9:
            EXPECT_EQ(resolve(file.resolver, object).as_string(), "referenced text");
            break;
        case Expect::Missing:
            expect_missing(expect_pdf_error([&] { resolve(file.resolver, object); }));
            EXPECT_FALSE(resolve_optional(file.resolver, object).has_value());
            break;
        case Expect::Depth:
            expect_reference_depth(expect_pdf_error([&] { resolve(file.resolver, object); }),
                                   SafetyLimits::default_max_reference_depth);
            expect_reference_depth(expect_pdf_error([&] { resolve_optional(file.resolver, object); }),
                                   SafetyLimits::default_max_reference_depth);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ResolveTest,
    testing::Values(ResolveCase{"reference-to-dictionary", "Dict", -1, Expect::Dictionary2},
                    ResolveCase{"bare-reference-chain", "Chain", -1, Expect::Dictionary2},
                    ResolveCase{"bare-reference-to-string", "TextRef", -1, Expect::Text9},
                    ResolveCase{"array-element-reference", "Items", 0, Expect::Dictionary2},
                    ResolveCase{"array-element-missing", "Items", 1, Expect::Missing},
                    ResolveCase{"bare-reference-to-missing", "ToMissing", -1, Expect::Missing},
                    ResolveCase{"array-element-to-bare-missing", "Items", 2, Expect::Missing},
                    ResolveCase{"cycle-of-two", "Cycle", -1, Expect::Depth},
                    ResolveCase{"array-element-into-cycle", "Items", 3, Expect::Depth},
                    ResolveCase{"self-reference", "Self", -1, Expect::Depth}),
    [](const testing::TestParamInfo<ResolveCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(ResolveBasicsTest, DirectObjectComesBackAsItIs) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"));
    const PdfObject value = file.object(1).get("Int");
    const PdfObject resolved = resolve(file.resolver, value);
    EXPECT_FALSE(resolved.is_indirect());
    EXPECT_EQ(resolved.as_integer(), 42);
    // A direct null is a value, not a missing object.
    const std::optional<PdfObject> null = resolve_optional(file.resolver, PdfObject());
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->is_null());
}

TEST(ResolveBasicsTest, ResolvesFromAnId) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"));
    EXPECT_EQ(resolve_id(file.resolver, {3, 0}).object_id(), (PdfObjectId{2, 0}));
    expect_missing(expect_pdf_error([&] { resolve_id(file.resolver, {99, 0}); }));
    expect_reference_depth(expect_pdf_error([&] { resolve_id(file.resolver, {6, 0}); }),
                           SafetyLimits::default_max_reference_depth);
}

// A chain of n references resolves with max_reference_depth = n and fails with n - 1.
struct DepthCase {
    int chain_length;
    std::uint64_t max_reference_depth;
    bool resolves;
};

class ReferenceDepthTest : public testing::TestWithParam<DepthCase> {};

TEST_P(ReferenceDepthTest, BoundsTheChain) {
    const DepthCase& c = GetParam();
    SafetyLimits limits = with_reference_depth(c.max_reference_depth);
    const Loaded file(chain_pdf(c.chain_length), limits);
    const PdfObject start = file.object(1).get("Start");
    if (c.resolves) {
        const PdfObject end = resolve(file.resolver, start);
        EXPECT_EQ(end.object_id(), (PdfObjectId{static_cast<std::uint32_t>(100 + c.chain_length - 1), 0}));
        EXPECT_EQ(end.get("End").as_bool(), true);
    } else {
        expect_reference_depth(expect_pdf_error([&] { resolve(file.resolver, start); }), c.max_reference_depth);
        expect_reference_depth(expect_pdf_error([&] { resolve_optional(file.resolver, start); }),
                               c.max_reference_depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ReferenceDepthTest,
                         testing::Values(DepthCase{1, 1, true}, DepthCase{1, 0, false}, DepthCase{12, 12, true},
                                         DepthCase{12, 11, false},
                                         // longer than the default limit of 256
                                         DepthCase{257, SafetyLimits::default_max_reference_depth, false},
                                         DepthCase{256, SafetyLimits::default_max_reference_depth, true},
                                         // unlimited: a long chain spills the visited set and still ends
                                         DepthCase{600, kUnlimited, true}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                             const DepthCase& c = info.param;
                             return "chain_" + std::to_string(c.chain_length) + "_limit_" +
                                    (c.max_reference_depth == kUnlimited ? std::string("unlimited")
                                                                         : std::to_string(c.max_reference_depth));
                         });

TEST(ReferenceCycleTest, CycleEndsEvenWhenUnlimited) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"), SafetyLimits::unlimited());
    expect_reference_depth(expect_pdf_error([&] { resolve(file.resolver, file.object(1).get("Cycle")); }),
                           kUnlimited);
}

// ---------------------------------------------------------------------------
// Typed entries

TEST(TypedEntryTest, ReadsResolvedKinds) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"));
    const Resolver& r = file.resolver;
    const PdfObject root = file.object(1);
    const PdfObject target = file.object(2);

    EXPECT_EQ(resolved_bool(r, root, "True"), true);
    EXPECT_EQ(resolved_integer(r, root, "Int"), 42);
    EXPECT_EQ(resolved_integer(r, root, "IntRef"), -3);
    EXPECT_EQ(resolved_name(r, root, "Name"), "Abc");
    // Through a reference and a chain of bare references.
    EXPECT_EQ(resolved_name(r, target, "Label"), "Here");
    EXPECT_EQ(resolved_integer(r, resolve(r, root.get("Chain")), "Count"), 7);

    // Another kind, absent, dangling: none.
    EXPECT_EQ(resolved_bool(r, root, "Int"), std::nullopt);
    EXPECT_EQ(resolved_integer(r, root, "Real"), std::nullopt);
    EXPECT_EQ(resolved_name(r, root, "Text"), std::nullopt);
    EXPECT_EQ(resolved_integer(r, root, "Absent"), std::nullopt);
    EXPECT_EQ(resolved_name(r, root, "Missing"), std::nullopt);
    EXPECT_EQ(resolved_name(r, root, "ToMissing"), std::nullopt);

    // Depth errors propagate.
    expect_reference_depth(expect_pdf_error([&] { resolved_integer(r, root, "Cycle"); }),
                           SafetyLimits::default_max_reference_depth);
    expect_reference_depth(expect_pdf_error([&] { resolved_bool(r, target, "Cyclic"); }),
                           SafetyLimits::default_max_reference_depth);
}

TEST(TypedEntryTest, NonEmptyStringEntry) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"));
    const Resolver& r = file.resolver;
    const PdfObject root = file.object(1);
    EXPECT_TRUE(has_non_empty_string_entry(r, root, "Text"));
    EXPECT_TRUE(has_non_empty_string_entry(r, root, "TextRef"));
    EXPECT_FALSE(has_non_empty_string_entry(r, root, "Empty"));
    EXPECT_FALSE(has_non_empty_string_entry(r, root, "Name"));
    EXPECT_FALSE(has_non_empty_string_entry(r, root, "Absent"));
    EXPECT_FALSE(has_non_empty_string_entry(r, root, "ToMissing"));
    EXPECT_TRUE(has_non_empty_string_entry(r, file.object(2), "Title"));
    EXPECT_FALSE(has_non_empty_string_entry(r, file.object(2), "Blank"));
}

TEST(TypedEntryTest, PlainLookups) {
    const Loaded file(graph_pdf().with_xref_table("/Root 1 0 R"));
    const PdfObject root = file.object(1);
    EXPECT_TRUE(contains_key(root, "Dict"));
    EXPECT_FALSE(contains_key(root, "Absent"));
    EXPECT_FALSE(contains_key(root, "Missing"));  // a dangling reference counts as absent
    EXPECT_EQ(object_number(root.get("Dict")), 2u);
    EXPECT_EQ(object_number(root), 1u);
    EXPECT_EQ(object_number(root.get("Int")), std::nullopt);
}

// ---------------------------------------------------------------------------
// resolve_catalog

struct CatalogCase {
    const char* name;
    std::string trailer;
    bool found;
};

class CatalogTest : public testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogTest, AcceptsOnlyACatalogDictionary) {
    const CatalogCase& c = GetParam();
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(3, "<< /Pages 2 0 R >>");
    pdf.add(4, "1 0 R");
    pdf.add(5, "[1 0 R]");
    pdf.add(6, "<< /Type 7 0 R /Pages 2 0 R >>");
    pdf.add(7, "/Catalog");
    const Loaded file(pdf.with_xref_table(c.trailer));
    const std::optional<PdfObject> catalog = resolve_catalog(file.resolver);
    ASSERT_EQ(catalog.has_value(), c.found);
    if (c.found) {
        EXPECT_TRUE(catalog->has_key("Pages"));
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, CatalogTest,
                         testing::Values(CatalogCase{"catalog", "/Root 1 0 R", true},
                                         CatalogCase{"through-bare-reference", "/Root 4 0 R", true},
                                         CatalogCase{"type-by-reference", "/Root 6 0 R", true},
                                         CatalogCase{"no-type", "/Root 3 0 R", false},
                                         CatalogCase{"pages-type", "/Root 2 0 R", false},
                                         CatalogCase{"array", "/Root 5 0 R", false},
                                         CatalogCase{"dangling", "/Root 98 0 R", false}),
                         [](const testing::TestParamInfo<CatalogCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(CatalogCycleTest, RootInACycleEndsWithReferenceDepth) {
    TestPdf pdf;
    pdf.add(1, "2 0 R");
    pdf.add(2, "1 0 R");
    const Loaded file(pdf.with_xref_table("/Root 1 0 R"));
    expect_reference_depth(expect_pdf_error([&] { resolve_catalog(file.resolver); }),
                           SafetyLimits::default_max_reference_depth);
}

}  // namespace
}  // namespace veltra
