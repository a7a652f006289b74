// SPDX-License-Identifier: Apache-2.0
// Table structure in tagged PDF: where table elements may sit, what rows and table
// sections may contain, and the consistency of the table grid (ISO 32000-1, 14.8.4.3.4
// and 14.8.5.7; ISO 14289-1, 7.5).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "model/object_resolution.hpp"
#include "core/rule_recording.hpp"

namespace veltra {

class StandardTypeResolver;

// Table findings made during the structure walk, one list per table check; each
// finding is on the element's object id unless stated otherwise.
struct TableFindings {
    std::vector<RuleFailure> tr_elements_not_contained_in_table_section;  // TR outside Table/THead/TBody/TFoot
    std::vector<RuleFailure> thead_elements_not_contained_in_table;       // THead outside Table
    std::vector<RuleFailure> tbody_elements_not_contained_in_table;       // TBody outside Table
    std::vector<RuleFailure> tfoot_elements_not_contained_in_table;       // TFoot outside Table
    std::vector<RuleFailure> th_elements_not_contained_in_tr;             // TH outside TR
    std::vector<RuleFailure> td_elements_not_contained_in_tr;             // TD outside TR
    std::vector<RuleFailure> tr_elements_with_invalid_children;           // TR kid other than TH, TD
    std::vector<RuleFailure> table_elements_with_invalid_children;        // Table kid other than TR, sections, Caption
    std::vector<RuleFailure> thead_elements_with_invalid_children;        // THead kid other than TR
    std::vector<RuleFailure> tbody_elements_with_invalid_children;        // TBody kid other than TR
    std::vector<RuleFailure> tfoot_elements_with_invalid_children;        // TFoot kid other than TR
    std::vector<RuleFailure> table_elements_with_multiple_captions;       // more than one Caption kid
    std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;  // Caption inside the kid list
    std::vector<RuleFailure> table_elements_with_multiple_theads;         // more than one THead kid
    std::vector<RuleFailure> table_elements_with_multiple_tfoots;         // more than one TFoot kid
    std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;     // TFoot kid, no TBody kid
    std::vector<RuleFailure> table_elements_with_thead_without_tbody;     // THead kid, no TBody kid
    std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;  // columns ending at different rows
    std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;  // rows of different widths
    std::vector<RuleFailure> table_cells_with_intersections;              // overlapping cells (cell ids)
    std::vector<RuleFailure> table_cells_with_undetermined_headers;       // TD without /Headers or scoped TH (TD id)
    std::vector<RuleFailure> table_cells_with_undefined_headers;          // TD /Headers naming unknown IDs (TD id)
};

namespace tables {

// The three bounds on every list and grid built for a table. Each throws
// PdfError(TableGridLimit) carrying the offending rows and columns and the maxima.
// `ensure_table_grid_dimensions`: rows, columns and rows x columns within the limits.
void ensure_table_grid_dimensions(std::uint64_t rows, std::uint64_t columns, const SafetyLimits& limits);
// columns + additional (an overflow fails), then the dimensions check on the sum.
std::uint64_t checked_table_grid_columns(std::uint64_t rows, std::uint64_t columns, std::uint64_t additional,
                                         const SafetyLimits& limits);

// ISO 32000-1, 14.8.5.7, Table 349: a cell's /RowSpan and /ColSpan from its Table
// attribute dictionaries (later ones override earlier ones, non-positive values are
// ignored). Throws PdfError(TableSpanLimit) for a span above max_table_span.
std::pair<std::uint64_t, std::uint64_t> table_cell_spans(const Resolver& resolver, const PdfObject& cell);

// ISO 32000-1, 14.8.4.3.4: TR, TH, TD, THead, TBody and TFoot belong inside a table
// or a row. `standard_type` is the element's resolved type, `parent_standard_type`
// its parent's (none when it does not resolve or at the root).
void check_table_element_parent(std::string_view standard_type, std::optional<std::string_view> parent_standard_type,
                                std::optional<PdfObjectId> element_id, TableFindings& findings);

// The kids of a TR element: TH and TD only (kids of a type that does not resolve pass).
void check_table_row_kids(const Resolver& resolver, const PdfObject& element, const StandardTypeResolver& types,
                          std::optional<PdfObjectId> element_id, TableFindings& findings);

// The kids, captions and grid of a Table element, or the kids of a table section
// (THead, TBody, TFoot). Throws TableSpanLimit, TableGridLimit and the resolution
// errors; a grid that cannot be built is skipped silently.
void check_table_structure(const Resolver& resolver, const PdfObject& element, std::string_view standard_type,
                           const StandardTypeResolver& types, std::optional<PdfObjectId> element_id,
                           TableFindings& findings);

}  // namespace tables

}  // namespace veltra
