// SPDX-License-Identifier: Apache-2.0
#include "model/page_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limits.hpp"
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

// A file loaded the way a run loads it. The raw scan and the reader use default limits;
// each test hands the walk the limits it examines.
struct Loaded : test::LoadedDocument {
    using LoadedDocument::LoadedDocument;

    std::vector<PageEntry> pages() const { return collect_pages(resolver, catalog(), limits); }
};

SafetyLimits limits_with(std::uint64_t max_reference_depth, std::uint64_t max_object_count) {
    SafetyLimits limits;
    limits.max_reference_depth = max_reference_depth;
    limits.max_object_count = max_object_count;
    return limits;
}

// "P<n>" for a page entry with id n, "D:<tag>" for a direct page dictionary whose
// /Tag is <tag>.
std::vector<std::string> describe(const Loaded& file, const std::vector<PageEntry>& pages) {
    std::vector<std::string> out;
    for (const PageEntry& page : pages) {
        if (std::optional<PdfObjectId> id = page.id()) {
            EXPECT_TRUE(page.is_indirect());
            EXPECT_TRUE(page.resolve(file.resolver).is_dictionary());
            out.push_back("P" + std::to_string(id->object_number));
        } else {
            out.push_back("D:" + page.resolve(file.resolver).get("Tag").as_name().value_or("?"));
        }
    }
    return out;
}

// A file with catalog 1 whose /Pages is `pages_value` plus the given objects.
std::string tree_pdf(const std::string& pages_value, const std::vector<std::pair<int, std::string>>& objects) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog" + (pages_value.empty() ? std::string() : " /Pages " + pages_value) + " >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

const std::string kPage = "<< /Type /Page /Parent 2 0 R >>";

// ---------------------------------------------------------------------------
// The page list

struct PageListCase {
    const char* name;
    std::string pages_value;
    std::vector<std::pair<int, std::string>> objects;
    std::vector<std::string> expected;
};

class PageListTest : public testing::TestWithParam<PageListCase> {};

TEST_P(PageListTest, ListsPagesInDocumentOrder) {
    const PageListCase& c = GetParam();
    const Loaded file(tree_pdf(c.pages_value, c.objects));
    EXPECT_EQ(describe(file, file.pages()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PageListTest,
    testing::Values(
        PageListCase{"nested-pages-depth-first",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] >>"},
                      {3, kPage},
                      {4, "<< /Type /Pages /Kids [5 0 R 8 0 R 6 0 R] /Parent 2 0 R >>"},
                      {5, kPage},
                      {6, kPage},
                      {7, kPage},
                      {8, "<< /Type /Pages /Kids [9 0 R] /Parent 4 0 R >>"},
                      {9, kPage}},
                     {"P3", "P5", "P9", "P6", "P7"}},
        PageListCase{"direct-page-dictionaries",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [<< /Type /Page /Tag /First >> 3 0 R "
                          "<< /Type /Pages /Kids [<< /Type /Page /Tag /Inner >>] >>] >>"},
                      {3, kPage}},
                     {"D:First", "P3", "D:Inner"}},
        PageListCase{"direct-root",
                     "<< /Type /Pages /Kids [3 0 R] >>",
                     {{3, kPage}},
                     {"P3"}},
        PageListCase{"missing-kid-skipped",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [3 0 R 99 0 R 4 0 R] >>"}, {3, kPage}, {4, kPage}},
                     {"P3", "P4"}},
        PageListCase{"non-dictionary-kids-skipped",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [42 (text) null 5 0 R 3 0 R] >>"}, {3, kPage}, {5, "[1 2]"}},
                     {"P3"}},
        PageListCase{"kids-by-reference", "2 0 R",
                     {{2, "<< /Type /Pages /Kids 5 0 R >>"}, {3, kPage}, {4, kPage}, {5, "[4 0 R 3 0 R]"}},
                     {"P4", "P3"}},
        PageListCase{"kid-through-bare-reference",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [6 0 R] >>"}, {3, kPage}, {6, "3 0 R"}},
                     {"P6"}},
        PageListCase{"type-by-reference",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type 4 0 R >>"}, {4, "/Page"}},
                     {"P3"}},
        // A subtree reached twice is not a cycle: only ancestors are refused.
        PageListCase{"shared-subtree-listed-twice",
                     "2 0 R",
                     {{2, "<< /Type /Pages /Kids [4 0 R 4 0 R] >>"}, {4, "<< /Type /Pages /Kids [3 0 R] >>"},
                      {3, kPage}},
                     {"P3", "P3"}},
        PageListCase{"root-is-a-page", "3 0 R", {{3, kPage}}, {"P3"}},
        PageListCase{"no-pages-entry", "", {}, {}},
        PageListCase{"pages-missing", "99 0 R", {}, {}},
        PageListCase{"pages-not-a-dictionary", "2 0 R", {{2, "[3 0 R]"}, {3, kPage}}, {}},
        PageListCase{"kids-absent", "2 0 R", {{2, "<< /Type /Pages /Count 0 >>"}}, {}},
        PageListCase{"kids-not-an-array", "2 0 R", {{2, "<< /Type /Pages /Kids 3 0 R >>"}, {3, kPage}}, {}}),
    [](const testing::TestParamInfo<PageListCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

// ---------------------------------------------------------------------------
// Errors that end the walk

enum class Fails { ReferenceDepth, UnknownType };

struct WalkErrorCase {
    const char* name;
    std::vector<std::pair<int, std::string>> objects;  // object 2 is the root
    Fails fails;
};

class PageWalkErrorTest : public testing::TestWithParam<WalkErrorCase> {};

TEST_P(PageWalkErrorTest, EndsTheWalk) {
    const WalkErrorCase& c = GetParam();
    for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
        const Loaded file(tree_pdf("2 0 R", c.objects), limits);
        const PdfError error = expect_pdf_error([&] { file.pages(); });
        if (c.fails == Fails::ReferenceDepth) {
            const auto* depth = error.get_if<pdf_error::ReferenceDepth>();
            ASSERT_NE(depth, nullptr) << error.message();
            EXPECT_EQ(depth->limit, limits.max_reference_depth);
        } else {
            const auto* unexpected = error.get_if<pdf_error::UnexpectedObject>();
            ASSERT_NE(unexpected, nullptr) << error.message();
            EXPECT_EQ(unexpected->description, "page tree node has a missing or unrecognized /Type");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, PageWalkErrorTest,
    testing::Values(
        WalkErrorCase{"kid-is-its-own-parent", {{2, "<< /Type /Pages /Kids [2 0 R] >>"}}, Fails::ReferenceDepth},
        WalkErrorCase{"kid-points-to-grandparent",
                      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                       {3, kPage},
                       {4, "<< /Type /Pages /Kids [5 0 R] >>"},
                       {5, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>"}},
                      Fails::ReferenceDepth},
        WalkErrorCase{"kid-through-bare-reference-to-ancestor",
                      {{2, "<< /Type /Pages /Kids [6 0 R] >>"}, {6, "2 0 R"}},
                      Fails::ReferenceDepth},
        WalkErrorCase{"kid-is-a-bare-reference-cycle",
                      {{2, "<< /Type /Pages /Kids [6 0 R] >>"}, {6, "7 0 R"}, {7, "6 0 R"}},
                      Fails::ReferenceDepth},
        WalkErrorCase{"node-without-type",
                      {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Parent 2 0 R >>"}},
                      Fails::UnknownType},
        WalkErrorCase{"node-with-other-type",
                      {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Catalog >>"}},
                      Fails::UnknownType},
        WalkErrorCase{"type-not-a-name",
                      {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type (Page) >>"}},
                      Fails::UnknownType},
        WalkErrorCase{"root-without-type", {{2, "<< /Kids [] >>"}}, Fails::UnknownType}),
    [](const testing::TestParamInfo<WalkErrorCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

// A chain of `levels` /Pages nodes (objects 2 .. levels+1) ending in a page: the page
// lies at depth `levels`.
std::string deep_tree_pdf(int levels) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < levels; ++i) {
        pdf.add(2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] >>");
    }
    pdf.add(2 + levels, "<< /Type /Page >>");
    return pdf.with_xref_table("/Root 1 0 R");
}

TEST(PageWalkLimitTest, DepthJustUnderPassesJustOverFails) {
    const int levels = 5;  // the page at depth 5: depths 0..5 must be below the limit
    const Loaded file(deep_tree_pdf(levels));
    EXPECT_EQ(collect_pages(file.resolver, file.catalog(), limits_with(levels + 1, 1000)).size(), 1u);
    const PdfError error =
        expect_pdf_error([&] { collect_pages(file.resolver, file.catalog(), limits_with(levels, 1000)); });
    const auto* depth = error.get_if<pdf_error::ReferenceDepth>();
    ASSERT_NE(depth, nullptr) << error.message();
    EXPECT_EQ(depth->limit, static_cast<std::uint64_t>(levels));
}

TEST(PageWalkLimitTest, DeepTreeWalksWithoutRecursionWhenUnlimited) {
    const int levels = 3000;
    const Loaded file(deep_tree_pdf(levels));
    const std::vector<PageEntry> pages = collect_pages(file.resolver, file.catalog(), SafetyLimits::unlimited());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].id(), (PdfObjectId{static_cast<std::uint32_t>(2 + levels), 0}));
    // The default depth limit stops the same tree.
    EXPECT_TRUE(expect_pdf_error([&] { collect_pages(file.resolver, file.catalog(), SafetyLimits{}); })
                    .is<pdf_error::ReferenceDepth>());
}

TEST(PageWalkLimitTest, NodeCountJustUnderPassesJustOverFails) {
    // Four nodes are visited: the root, two pages and the missing kid between them.
    const Loaded file(tree_pdf("2 0 R", {{2, "<< /Type /Pages /Kids [3 0 R 99 0 R 4 0 R] >>"}, {3, kPage},
                                         {4, kPage}}));
    EXPECT_EQ(collect_pages(file.resolver, file.catalog(), limits_with(256, 4)).size(), 2u);
    const PdfError error =
        expect_pdf_error([&] { collect_pages(file.resolver, file.catalog(), limits_with(256, 3)); });
    const auto* too_many = error.get_if<pdf_error::TooManyObjects>();
    ASSERT_NE(too_many, nullptr) << error.message();
    EXPECT_EQ(too_many->actual, 4u);
    EXPECT_EQ(too_many->limit, 3u);
}

TEST(PageWalkLimitTest, SharedSubtreesAreBoundedByTheNodeCount) {
    // Each level lists the next twice: 2^16 leaves from 18 objects.
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const int levels = 16;
    for (int i = 0; i < levels; ++i) {
        const std::string next = std::to_string(3 + i) + " 0 R";
        pdf.add(2 + i, "<< /Type /Pages /Kids [" + next + " " + next + "] >>");
    }
    pdf.add(2 + levels, "<< /Type /Page >>");
    const Loaded file(pdf.with_xref_table("/Root 1 0 R"));
    const std::uint64_t nodes = (std::uint64_t{1} << (levels + 1)) - 1;
    EXPECT_EQ(collect_pages(file.resolver, file.catalog(), limits_with(256, nodes)).size(),
              std::size_t{1} << levels);
    const PdfError error =
        expect_pdf_error([&] { collect_pages(file.resolver, file.catalog(), limits_with(256, nodes - 1)); });
    const auto* too_many = error.get_if<pdf_error::TooManyObjects>();
    ASSERT_NE(too_many, nullptr) << error.message();
    EXPECT_EQ(too_many->actual, nodes);
}

// ---------------------------------------------------------------------------
// Inherited attributes (ISO 32000-1, 7.7.3.4)

struct InheritCase {
    const char* name;
    int page;          // object number of the page, or 0 for the direct page in /Kids of 2
    const char* key;
    std::string expected;  // "none", "int:<n>", "array:<size>", "dict:<value of /Tag>"
};

std::string describe_value(const std::optional<PdfObject>& value) {
    if (!value) return "none";
    if (auto integer = value->as_integer()) return "int:" + std::to_string(*integer);
    if (value->is_array()) return "array:" + std::to_string(value->array_size());
    if (value->is_dictionary()) return "dict:" + value->get("Tag").as_name().value_or("?");
    return "other";
}

class InheritedAttributeTest : public testing::TestWithParam<InheritCase> {
protected:
    static const Loaded& loaded() {
        static const Loaded instance(tree_pdf(
            "2 0 R",
            {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R << /Type /Page /Parent 4 0 R >>] /MediaBox [0 0 612 792] "
                 "/Resources 9 0 R /Rotate 180 /Annots [] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 100 100 ] /CropBox 10 0 R >>"},
             {4, "<< /Type /Pages /Kids [5 0 R] /Parent 2 0 R /Resources << /Tag /Middle >> "
                 "/CropBox [0 0 1 1] >>"},
             {5, "<< /Type /Page /Parent 11 0 R >>"},
             {9, "<< /Tag /Top >>"},
             {10, "[1 2 3 4]"},
             {11, "4 0 R"}}));
        return instance;
    }
};

TEST_P(InheritedAttributeTest, LooksUpTheParents) {
    const InheritCase& c = GetParam();
    const Loaded& file = loaded();
    PageEntry page = PageEntry::indirect({static_cast<std::uint32_t>(c.page), 0});
    if (c.page == 0) {
        const std::vector<PageEntry> pages = file.pages();
        ASSERT_EQ(pages.size(), 3u);
        page = pages[2];
        ASSERT_FALSE(page.is_indirect());
    }
    EXPECT_EQ(describe_value(inherited_page_attribute(file.resolver, page, c.key)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, InheritedAttributeTest,
    testing::Values(InheritCase{"own-rotate", 3, "Rotate", "int:90"},
                    InheritCase{"own-entry-by-reference", 3, "CropBox", "array:4"},
                    InheritCase{"resources-from-root", 3, "Resources", "dict:Top"},
                    InheritCase{"nearest-ancestor-wins", 5, "Resources", "dict:Middle"},
                    InheritCase{"through-bare-reference-parent", 5, "Rotate", "int:180"},
                    InheritCase{"media-box-from-root", 5, "MediaBox", "array:4"},
                    InheritCase{"direct-page", 0, "CropBox", "array:4"},
                    InheritCase{"direct-page-rotate", 0, "Rotate", "int:180"},
                    InheritCase{"not-inheritable", 3, "Annots", "none"},
                    InheritCase{"nowhere", 5, "Thumb", "none"}),
    [](const testing::TestParamInfo<InheritCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(InheritedAttributeLimitTest, ParentLoopEndsWithReferenceDepth) {
    for (const SafetyLimits& limits : {SafetyLimits{}, SafetyLimits::unlimited()}) {
        const Loaded file(tree_pdf("2 0 R", {{2, "<< /Type /Pages /Kids [3 0 R] /Parent 3 0 R >>"},
                                             {3, "<< /Type /Page /Parent 2 0 R >>"}}),
                          limits);
        const PdfError error =
            expect_pdf_error([&] { inherited_page_attribute(file.resolver, PageEntry::indirect({3, 0}), "Rotate"); });
        const auto* depth = error.get_if<pdf_error::ReferenceDepth>();
        ASSERT_NE(depth, nullptr) << error.message();
        EXPECT_EQ(depth->limit, limits.max_reference_depth);
    }
}

TEST(InheritedAttributeLimitTest, ParentChainJustUnderPassesJustOverFails) {
    // The page 2+levels has `levels` ancestors; only the top one (object 2) has /Rotate.
    const int levels = 6;
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Rotate 270 >>");
    for (int i = 1; i <= levels; ++i) {
        const bool page = i == levels;
        pdf.add(2 + i, std::string("<< /Type ") + (page ? "/Page" : "/Pages") +
                           (page ? "" : " /Kids [" + std::to_string(3 + i) + " 0 R]") + " /Parent " +
                           std::to_string(1 + i) + " 0 R >>");
    }
    const PageEntry page = PageEntry::indirect({static_cast<std::uint32_t>(2 + levels), 0});
    const Loaded enough(pdf.with_xref_table("/Root 1 0 R"), limits_with(levels, 1000));
    EXPECT_EQ(inherited_page_attribute(enough.resolver, page, "Rotate")->as_integer(), 270);
    const Loaded short_by_one(pdf.with_xref_table("/Root 1 0 R"), limits_with(levels - 1, 1000));
    const PdfError error =
        expect_pdf_error([&] { inherited_page_attribute(short_by_one.resolver, page, "Rotate"); });
    ASSERT_TRUE(error.is<pdf_error::ReferenceDepth>()) << error.message();
}

TEST(InheritedAttributeLimitTest, MissingParentGivesNone) {
    const Loaded file(tree_pdf("2 0 R", {{2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                         {3, "<< /Type /Page /Parent 98 0 R >>"},
                                         {4, "<< /Type /Page /Parent 5 0 R >>"},
                                         {5, "99 0 R"}}));
    EXPECT_FALSE(inherited_page_attribute(file.resolver, PageEntry::indirect({3, 0}), "MediaBox").has_value());
    EXPECT_FALSE(inherited_page_attribute(file.resolver, PageEntry::indirect({4, 0}), "MediaBox").has_value());
}

}  // namespace
}  // namespace veltra
