// SPDX-License-Identifier: Apache-2.0
#include "structure/tables.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "structure/document_features.hpp"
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
using test::TestPdf;

constexpr FeatureDemand kUa1{0x0333};

struct Loaded : test::LoadedDocument {
    using LoadedDocument::LoadedDocument;

    TableFindings walk() const { return inspect_structure_tree(resolver, catalog(), kUa1).tables; }
};

template <class F> std::optional<PdfError> error_of(F&& body) {
    try {
        body();
    } catch (const PdfError& error) {
        return error;
    }
    return std::nullopt;
}

// One cell of a table description.
struct Cell {
    std::string type = "TD";
    std::uint64_t row_span = 0;  // 0: no /RowSpan
    std::uint64_t col_span = 0;
    std::string id;              // /ID when not empty
    std::string headers;         // /Headers value as written, when not empty
    std::string scope;           // /Scope name when not empty
};
using Row = std::vector<Cell>;

Cell th(std::string scope = "", std::string id = "") { return Cell{"TH", 0, 0, std::move(id), "", std::move(scope)}; }
Cell td(std::string headers = "") { return Cell{"TD", 0, 0, "", std::move(headers), ""}; }
Cell spanning(std::uint64_t rows, std::uint64_t columns) { return Cell{"TD", rows, columns, "", "", ""}; }

// Catalog 1, structure tree root 2, Table 3 (kids: `extra_kids` placeholders around
// the rows), rows from object 100, cells from object 1000 in row order.
std::string table_pdf(const std::vector<Row>& rows, const std::string& before = "", const std::string& after = "") {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /MarkInfo << /Marked true >> /StructTreeRoot 2 0 R >>");
    pdf.add(2, "<< /Type /StructTreeRoot /K [3 0 R] >>");
    std::string table_kids = before;
    int cell_number = 1000;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row_number = 100 + static_cast<int>(r);
        table_kids += " " + std::to_string(row_number) + " 0 R";
        std::string row_kids;
        for (const Cell& cell : rows[r]) {
            std::string attributes;
            if (cell.row_span) attributes += " /RowSpan " + std::to_string(cell.row_span);
            if (cell.col_span) attributes += " /ColSpan " + std::to_string(cell.col_span);
            if (!cell.headers.empty()) attributes += " /Headers " + cell.headers;
            if (!cell.scope.empty()) attributes += " /Scope /" + cell.scope;
            std::string body = "<< /S /" + cell.type + " /P " + std::to_string(row_number) + " 0 R";
            if (!cell.id.empty()) body += " /ID (" + cell.id + ")";
            if (!attributes.empty()) body += " /A << /O /Table" + attributes + " >>";
            pdf.add(cell_number, body + " >>");
            row_kids += " " + std::to_string(cell_number) + " 0 R";
            ++cell_number;
        }
        pdf.add(row_number, "<< /S /TR /P 3 0 R /K [" + row_kids + "] >>");
    }
    pdf.add(3, "<< /S /Table /P 2 0 R /K [" + table_kids + " " + after + "] >>");
    pdf.add(4, "<< /S /Caption /P 3 0 R >>");
    pdf.add(5, "<< /S /Caption /P 3 0 R >>");
    return pdf.with_xref_table("/Root 1 0 R");
}

std::vector<std::optional<PdfObjectId>> ids(const std::vector<RuleFailure>& failures) {
    std::vector<std::optional<PdfObjectId>> out;
    for (const RuleFailure& failure : failures) out.push_back(failure.object_id);
    return out;
}

PdfObjectId cell_id(int index) { return PdfObjectId{static_cast<std::uint32_t>(1000 + index), 0}; }

// ---------------------------------------------------------------------------------
// Grids: spans, intersections and headers

struct GridCase {
    const char* name;
    std::vector<Row> rows;
    bool unequal_column_row_spans;
    bool unequal_row_column_spans;
    std::vector<std::optional<PdfObjectId>> intersections;
    std::vector<std::optional<PdfObjectId>> undetermined;
    std::vector<std::string> undefined;  // the messages
};

class TableGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(TableGridTest, Findings) {
    const GridCase& c = GetParam();
    const TableFindings found = Loaded(table_pdf(c.rows)).walk();
    EXPECT_EQ(!found.table_elements_with_unequal_column_row_spans.empty(), c.unequal_column_row_spans);
    EXPECT_EQ(!found.table_elements_with_unequal_row_column_spans.empty(), c.unequal_row_column_spans);
    EXPECT_EQ(ids(found.table_cells_with_intersections), c.intersections);
    EXPECT_EQ(ids(found.table_cells_with_undetermined_headers), c.undetermined);
    std::vector<std::string> undefined;
    for (const RuleFailure& failure : found.table_cells_with_undefined_headers) undefined.push_back(failure.description);
    EXPECT_EQ(undefined, c.undefined);
    for (const auto& failure : found.table_cells_with_intersections) {
        EXPECT_EQ(failure.description, "a table cell has an intersection with another table cell");
    }
}

const std::string kScopeMessage = "a TD has no /Headers attribute and its headers cannot be determined algorithmically";

INSTANTIATE_TEST_SUITE_P(
    Tables, TableGridTest,
    ::testing::Values(
        GridCase{"rectangular", {{th("Column"), th("Column")}, {td(), td()}}, false, false, {}, {}, {}},
        GridCase{"ragged", {{td(), td(), td()}, {td(), td()}}, true, true, {}, {}, {}},
        // Widths 4 and 3; the spanned columns end one row early.
        GridCase{"colspan-widens-first-row", {{spanning(0, 2), td(), td()}, {td(), td(), td()}}, true, true, {}, {}, {}},
        // The last row's RowSpan reaches below the table in one column only.
        GridCase{"rowspan-in-last-row", {{td(), td()}, {spanning(2, 0), td()}}, true, false, {}, {}, {}},
        GridCase{"rowspan-filled-below", {{spanning(2, 0), td()}, {td()}}, false, false, {}, {}, {}},
        // A, then B spanning two rows; C spanning two columns lands on B.
        GridCase{"overlapping-spans",
                 {{td(), spanning(2, 0)}, {spanning(0, 2)}},
                 true, true, {cell_id(1), cell_id(2)}, {}, {}},
        GridCase{"second-row-wider-stops-intersection", {{td()}, {td(), td()}}, false, true, {}, {}, {}},
        // Headers by ID: the known one passes, an unknown one is named.
        GridCase{"headers-by-id-known", {{td(), th("", "h1")}, {td("[(h1)]"), td("[(h1)]")}}, false, false, {}, {}, {}},
        GridCase{"headers-by-id-unknown",
                 {{td(), th("", "h1")}, {td("[(h1) (zz)]"), td("[(h1)]")}},
                 false, false, {}, {}, {"a TD references undefined header(s) zz and its headers cannot be "
                                         "determined algorithmically"}},
        // Headers by scope: a Column TH above connects, an unscoped TH does not.
        GridCase{"headers-by-scope", {{th("Column"), th()}, {td(), td()}}, false, false, {}, {cell_id(3)}, {}},
        GridCase{"scope-row-does-not-cover-column", {{th("Row"), th()}, {td(), td()}}, false, false, {}, {cell_id(2), cell_id(3)}, {}},
        GridCase{"scope-row-to-the-left", {{th(), th()}, {th("Row"), td()}}, false, false, {}, {}, {}},
        GridCase{"scope-both", {{th("Both"), th()}, {td(), td()}}, false, false, {}, {cell_id(3)}, {}},
        // TDs below the nearest header run are passed over.
        GridCase{"td-between-header-and-td", {{th("Column")}, {td()}, {td()}, {th()}}, false, false, {}, {}, {}},
        // An unscoped TH, then a TD, then a scoped TH further up: the walk ends at the TD.
        GridCase{"walk-ends-at-td-after-run", {{th("Column")}, {td()}, {th()}, {td()}}, false, false, {}, {cell_id(3)}, {}},
        GridCase{"td-at-origin-never-reported", {{td()}, {th()}}, false, false, {}, {}, {}},
        GridCase{"td-below-unscoped-th", {{th()}, {td()}}, false, false, {}, {cell_id(1)}, {}},
        GridCase{"no-th-no-header-findings", {{td(), td()}, {td(), td()}}, false, false, {}, {}, {}},
        GridCase{"all-th-scoped-no-findings", {{th("Row"), th("Row")}, {td(), td("[(x)]")}}, false, false, {}, {}, {}},
        // A grid with a hole is not judged for headers.
        GridCase{"incomplete-grid-skips-headers", {{th(), th()}, {td()}}, true, true, {}, {}, {}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) if (c == '-') c = '_';
        return name;
    });

// ---------------------------------------------------------------------------------
// Element placement, kids and captions

struct CaptionCase {
    const char* name;
    std::string before;  // kids before the rows of the table
    std::string after;   // kids after them
    bool multiple;
    bool misplaced;
};

class TableCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(TableCaptionTest, Findings) {
    const CaptionCase& c = GetParam();
    const TableFindings found = Loaded(table_pdf({{th("Column")}, {td()}}, c.before, c.after)).walk();
    EXPECT_EQ(found.table_elements_with_multiple_captions.size(), c.multiple ? 1U : 0U);
    EXPECT_EQ(found.table_elements_with_caption_not_first_or_last.size(), c.misplaced ? 1U : 0U);
    EXPECT_TRUE(found.table_elements_with_invalid_children.empty());
    if (c.misplaced) {
        EXPECT_EQ(found.table_elements_with_caption_not_first_or_last[0].description,
                  "a Table structure element contains a Caption child that is neither first nor last");
        EXPECT_EQ(found.table_elements_with_caption_not_first_or_last[0].object_id, (PdfObjectId{3, 0}));
    }
}

// The rows are objects 100 and 101; 4 and 5 are captions.
INSTANTIATE_TEST_SUITE_P(Captions, TableCaptionTest,
                         ::testing::Values(CaptionCase{"first", "4 0 R", "", false, false},
                                           CaptionCase{"last", "", "4 0 R", false, false},
                                           CaptionCase{"between_rows", "100 0 R 4 0 R", "", false, true},
                                           CaptionCase{"two_first_and_last", "4 0 R", "5 0 R", true, false},
                                           CaptionCase{"two_at_the_start", "4 0 R 5 0 R", "", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Structure trees given as objects; object 3 is the root's only kid.
std::string tree_pdf(const std::vector<std::pair<int, std::string>>& objects, const std::string& role_map = "") {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /StructTreeRoot 2 0 R >>");
    pdf.add(2, "<< /Type /StructTreeRoot /K 3 0 R " + role_map + " >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

TEST(TableElementTest, TrUnderTheRootFailsTrUnderTBodyPasses) {
    const TableFindings root = Loaded(tree_pdf({{3, "<< /S /TR /P 2 0 R >>"}})).walk();
    ASSERT_EQ(root.tr_elements_not_contained_in_table_section.size(), 1U);
    EXPECT_EQ(root.tr_elements_not_contained_in_table_section[0].description,
              "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element");
    EXPECT_EQ(root.tr_elements_not_contained_in_table_section[0].object_id, (PdfObjectId{3, 0}));

    const TableFindings body = Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"},
                                                {4, "<< /S /TBody /P 3 0 R /K [5 0 R] >>"},
                                                {5, "<< /S /TR /P 4 0 R /K [6 0 R] >>"},
                                                {6, "<< /S /TD /P 5 0 R >>"}}))
                                      .walk();
    EXPECT_TRUE(body.tr_elements_not_contained_in_table_section.empty());
    EXPECT_TRUE(body.tbody_elements_not_contained_in_table.empty());
    EXPECT_TRUE(body.td_elements_not_contained_in_tr.empty());
    EXPECT_TRUE(body.tbody_elements_with_invalid_children.empty());
}

TEST(TableElementTest, SectionsAndCellsOutsideTheirParents) {
    const TableFindings found = Loaded(tree_pdf({{3, "<< /S /Sect /P 2 0 R /K [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>"},
                                                 {4, "<< /S /THead /P 3 0 R >>"},
                                                 {5, "<< /S /TBody /P 3 0 R >>"},
                                                 {6, "<< /S /TFoot /P 3 0 R >>"},
                                                 {7, "<< /S /TH /P 3 0 R >>"},
                                                 {8, "<< /S /TD /P 3 0 R >>"}}))
                                    .walk();
    EXPECT_EQ(ids(found.thead_elements_not_contained_in_table), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{4, 0}}));
    EXPECT_EQ(ids(found.tbody_elements_not_contained_in_table), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{5, 0}}));
    EXPECT_EQ(ids(found.tfoot_elements_not_contained_in_table), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{6, 0}}));
    EXPECT_EQ(ids(found.th_elements_not_contained_in_tr), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{7, 0}}));
    EXPECT_EQ(ids(found.td_elements_not_contained_in_tr), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{8, 0}}));
}

TEST(TableElementTest, UnresolvedKidPassesTrButFailsTableAndTBody) {
    const std::string role_map = "/RoleMap << /Custom /Unknown >>";
    const TableFindings in_row = Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"},
                                                  {4, "<< /S /TR /P 3 0 R /K [5 0 R] >>"},
                                                  {5, "<< /S /Custom /P 4 0 R >>"}},
                                                 role_map))
                                     .walk();
    EXPECT_TRUE(in_row.tr_elements_with_invalid_children.empty());
    const TableFindings in_table = Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [5 0 R] >>"},
                                                    {5, "<< /S /Custom /P 3 0 R >>"}},
                                                   role_map))
                                       .walk();
    EXPECT_EQ(in_table.table_elements_with_invalid_children.size(), 1U);
    const TableFindings in_body = Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"},
                                                   {4, "<< /S /TBody /P 3 0 R /K [5 0 R] >>"},
                                                   {5, "<< /S /Custom /P 4 0 R >>"}},
                                                  role_map))
                                      .walk();
    ASSERT_EQ(in_body.tbody_elements_with_invalid_children.size(), 1U);
    EXPECT_EQ(in_body.tbody_elements_with_invalid_children[0].description,
              "a TBody structure element contains a child other than TR");
    // A P inside a row is a resolved type other than TH and TD.
    const TableFindings p_in_row = Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"},
                                                    {4, "<< /S /TR /P 3 0 R /K [5 0 R] >>"},
                                                    {5, "<< /S /P /P 4 0 R >>"}}))
                                       .walk();
    EXPECT_EQ(ids(p_in_row.tr_elements_with_invalid_children), (std::vector<std::optional<PdfObjectId>>{PdfObjectId{4, 0}}));
}

TEST(TableElementTest, SectionCountsAndOrder) {
    const auto walk = [](const std::string& kids) {
        return Loaded(tree_pdf({{3, "<< /S /Table /P 2 0 R /K [" + kids + "] >>"},
                                {4, "<< /S /THead /P 3 0 R >>"},
                                {5, "<< /S /TBody /P 3 0 R >>"},
                                {6, "<< /S /TFoot /P 3 0 R >>"}}))
            .walk();
    };
    const TableFindings ok = walk("4 0 R 5 0 R 6 0 R");
    EXPECT_TRUE(ok.table_elements_with_multiple_theads.empty());
    EXPECT_TRUE(ok.table_elements_with_thead_without_tbody.empty());
    const TableFindings two_heads = walk("4 0 R 4 0 R 5 0 R 6 0 R 6 0 R");
    EXPECT_EQ(two_heads.table_elements_with_multiple_theads.size(), 1U);
    EXPECT_EQ(two_heads.table_elements_with_multiple_tfoots.size(), 1U);
    const TableFindings no_body = walk("4 0 R 6 0 R");
    EXPECT_EQ(no_body.table_elements_with_thead_without_tbody.size(), 1U);
    EXPECT_EQ(no_body.table_elements_with_tfoot_without_tbody.size(), 1U);
}

// ---------------------------------------------------------------------------------
// Limits

TEST(TableLimitTest, SpanAtTheLimitPassesOneOverFails) {
    EXPECT_FALSE(error_of([] { Loaded(table_pdf({{spanning(1024, 0)}})).walk(); }));
    const std::optional<PdfError> error = error_of([] { Loaded(table_pdf({{spanning(1025, 0)}})).walk(); });
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->is<pdf_error::TableSpanLimit>());
    EXPECT_EQ(error->message(), "table cell span 1025 exceeds the configured 1024 span limit");
    const std::optional<PdfError> columns = error_of([] { Loaded(table_pdf({{spanning(0, 1025)}})).walk(); });
    ASSERT_TRUE(columns);
    EXPECT_TRUE(columns->is<pdf_error::TableSpanLimit>());
}

SafetyLimits grid_limits(std::uint64_t rows, std::uint64_t columns, std::uint64_t cells) {
    SafetyLimits limits;
    limits.max_table_grid_rows = rows;
    limits.max_table_grid_columns = columns;
    limits.max_table_grid_cells = cells;
    return limits;
}

std::vector<Row> grid_of(std::size_t rows, std::size_t columns) { return std::vector<Row>(rows, Row(columns, td())); }

struct GridLimitCase {
    const char* name;
    SafetyLimits limits;
    std::size_t rows, columns;
    const char* message;  // empty: no error
};

class TableGridLimitTest : public ::testing::TestWithParam<GridLimitCase> {};

TEST_P(TableGridLimitTest, ExactError) {
    const GridLimitCase& c = GetParam();
    const std::optional<PdfError> error = error_of([&] { Loaded(table_pdf(grid_of(c.rows, c.columns)), c.limits).walk(); });
    if (std::string(c.message).empty()) {
        EXPECT_FALSE(error) << error->message();
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is<pdf_error::TableGridLimit>());
    EXPECT_EQ(error->message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, TableGridLimitTest,
    ::testing::Values(
        GridLimitCase{"rows_at_limit", grid_limits(3, 1024, 1000000), 3, 2, ""},
        GridLimitCase{"rows_over_limit", grid_limits(3, 1024, 1000000), 4, 2,
                      "table grid dimensions 4x1 violate configured limits: at most 3 rows, 1024 columns, and "
                      "1000000 cells"},
        GridLimitCase{"columns_at_limit", grid_limits(1024, 3, 1000000), 2, 3, ""},
        GridLimitCase{"columns_over_limit", grid_limits(1024, 3, 1000000), 2, 4,
                      "table grid dimensions 1x4 violate configured limits: at most 1024 rows, 3 columns, and "
                      "1000000 cells"},
        GridLimitCase{"cells_at_limit", grid_limits(1024, 1024, 6), 2, 3, ""},
        GridLimitCase{"cells_over_limit", grid_limits(1024, 1024, 6), 2, 4,
                      "table grid dimensions 2x4 violate configured limits: at most 1024 rows, 1024 columns, and 6 "
                      "cells"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableLimitTest, DefaultRowLimitCountsTableRows) {
    EXPECT_FALSE(error_of([] { Loaded(table_pdf(grid_of(1024, 1))).walk(); }));
    const std::optional<PdfError> error = error_of([] { Loaded(table_pdf(grid_of(1025, 1))).walk(); });
    ASSERT_TRUE(error);
    const auto* grid = error->get_if<pdf_error::TableGridLimit>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->rows, 1025U);
    EXPECT_EQ(grid->columns, 1U);
}

TEST(TableLimitTest, DimensionHelpersCheckBeforeMultiplying) {
    const SafetyLimits unlimited = SafetyLimits::unlimited();
    const std::uint64_t big = std::uint64_t{1} << 33;
    EXPECT_NO_THROW(tables::ensure_table_grid_dimensions(big, 1, unlimited));
    const std::optional<PdfError> product = error_of([&] { tables::ensure_table_grid_dimensions(big, big, unlimited); });
    ASSERT_TRUE(product);
    EXPECT_TRUE(product->is<pdf_error::TableGridLimit>());
    const std::optional<PdfError> sum = error_of(
        [&] { tables::checked_table_grid_columns(1, std::numeric_limits<std::uint64_t>::max(), 1, unlimited); });
    ASSERT_TRUE(sum);
    EXPECT_TRUE(sum->is<pdf_error::TableGridLimit>());
}

// ---------------------------------------------------------------------------------
// Hostile tables

// A table of `rows` references to one TR whose /K holds `columns` references to one
// cell object, checked directly (the structure walk would visit every repetition).
TableFindings shared_table(std::size_t rows, std::size_t columns, const std::string& cell,
                           const SafetyLimits& limits, const std::string& first_row = "") {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog >>");
    std::string cells;
    for (std::size_t i = 0; i < columns; ++i) cells += "11 0 R ";
    pdf.add(10, "<< /S /TR /K [" + cells + "] >>");
    pdf.add(11, cell);
    std::string kids;
    if (!first_row.empty()) {
        pdf.add(12, first_row);
        kids += "12 0 R ";
    }
    for (std::size_t i = 0; i < rows; ++i) kids += "10 0 R ";
    pdf.add(3, "<< /S /Table /K [" + kids + "] >>");
    const Loaded loaded(pdf.with_xref_table("/Root 1 0 R"), limits);
    const RoleMappings none;
    const StandardTypeResolver types(none, limits.max_object_count);
    TableFindings findings;
    tables::check_table_structure(loaded.resolver, loaded.document.object(PdfObjectId{3, 0}), "Table", types,
                                  PdfObjectId{3, 0}, findings);
    return findings;
}

TEST(TableHostileTest, TenThousandRowsOfAThousandCellsUnderUnlimitedLimits) {
    // A first row one cell short makes the rows unequal, so the grid checks must reach
    // every row to decide.
    std::string short_row;
    for (int i = 0; i < 999; ++i) short_row += "11 0 R ";
    const TableFindings found = shared_table(10000, 1000, "<< /S /TD >>", SafetyLimits::unlimited(),
                                             "<< /S /TR /K [" + short_row + "] >>");
    EXPECT_EQ(found.table_elements_with_unequal_row_column_spans.size(), 1U);
    EXPECT_TRUE(found.table_cells_with_intersections.empty());
    // Every column ends below the last row.
    EXPECT_TRUE(found.table_elements_with_unequal_column_row_spans.empty());
    EXPECT_TRUE(found.table_cells_with_undetermined_headers.empty());
}

TEST(TableHostileTest, SharedRowsGiveTheSameFindingsAsDistinctOnes) {
    // Rows repeated by reference are read once; the findings are those of distinct rows.
    const TableFindings shared = shared_table(3, 2, "<< /S /TD /A << /O /Table /RowSpan 2 >> >>", SafetyLimits{});
    const TableFindings distinct = Loaded(table_pdf(std::vector<Row>(3, Row(2, spanning(2, 0))))).walk();
    EXPECT_EQ(shared.table_elements_with_unequal_column_row_spans.size(),
              distinct.table_elements_with_unequal_column_row_spans.size());
    EXPECT_EQ(shared.table_elements_with_unequal_row_column_spans.size(),
              distinct.table_elements_with_unequal_row_column_spans.size());
    EXPECT_EQ(shared.table_cells_with_intersections.size(), distinct.table_cells_with_intersections.size());
    // Row 1 finds no free slot left of the last column: widths 2, 4, 4; no intersection.
    EXPECT_EQ(shared.table_elements_with_unequal_row_column_spans.size(), 1U);
    EXPECT_EQ(shared.table_elements_with_unequal_column_row_spans.size(), 1U);
    EXPECT_TRUE(shared.table_cells_with_intersections.empty());
}

TEST(TableHostileTest, CellsListingAHundredThousandHeaderIdsShareOneList) {
    // Row 0: one unscoped TH with /ID (h) spanning every column; then rows of distinct
    // TD objects whose attributes all name the same 10^5-entry /Headers array, ending
    // in an unknown ID.
    constexpr int kColumns = 100;
    constexpr int kRows = 10;
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /StructTreeRoot 2 0 R >>");
    pdf.add(2, "<< /Type /StructTreeRoot /K 3 0 R >>");
    std::string headers;
    for (int i = 0; i < 100000; ++i) headers += "(h) ";
    pdf.add(5, "[" + headers + "(zz)]");
    pdf.add(6, "<< /O /Table /Headers 5 0 R >>");
    pdf.add(7, "<< /S /TH /ID (h) /A << /O /Table /ColSpan " + std::to_string(kColumns) + " >> >>");
    pdf.add(8, "<< /S /TR /K [7 0 R] >>");
    std::string rows = "8 0 R ";
    int number = 100;
    for (int r = 0; r < kRows; ++r) {
        std::string cells;
        const int row_number = number++;
        for (int c = 0; c < kColumns; ++c) {
            pdf.add(number, "<< /S /TD /A [6 0 R] >>");
            cells += std::to_string(number++) + " 0 R ";
        }
        pdf.add(row_number, "<< /S /TR /K [" + cells + "] >>");
        rows += std::to_string(row_number) + " 0 R ";
    }
    pdf.add(3, "<< /S /Table /K [" + rows + "] >>");
    const TableFindings found = Loaded(pdf.with_xref_table("/Root 1 0 R"), SafetyLimits::unlimited()).walk();
    ASSERT_EQ(found.table_cells_with_undefined_headers.size(), static_cast<std::size_t>(kColumns * kRows));
    EXPECT_EQ(found.table_cells_with_undefined_headers.front().description,
              "a TD references undefined header(s) zz and its headers cannot be determined algorithmically");
}

}  // namespace
}  // namespace veltra
