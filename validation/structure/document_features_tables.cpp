// SPDX-License-Identifier: Apache-2.0
// The table checks of the structure walk (ISO 32000-1, 14.8.4.3.4 and 14.8.5.7;
// ISO 14289-1, 7.5): where table elements sit, what they contain, and the cell grid
// on which the span, intersection and header checks rest.
//
// Memory: a grid slot holds a 32-bit index into the table's interned cell metadata,
// never a copy of the cell, and /Headers lists are shared between every cell (and every
// slot) that reads them, so a file of a few MB whose cells list 10^5 header IDs each
// cannot make the grid grow beyond a few bytes per slot. Rows and sections that appear
// more than once in a table (shared indirect objects) are read once per check.
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "structure/document_features.hpp"
#include "core/error.hpp"
#include "structure/tables.hpp"
#include "core/text.hpp"

namespace veltra::tables {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void grid_limit(std::uint64_t rows, std::uint64_t columns, const SafetyLimits& limits) {
    throw PdfError(pdf_error::TableGridLimit{rows, columns, limits.max_table_grid_rows,
                                             limits.max_table_grid_columns, limits.max_table_grid_cells});
}

std::uint64_t checked_add(std::uint64_t a, std::uint64_t b, std::uint64_t rows_for_error, const SafetyLimits& limits,
                          bool sum_is_rows) {
    if (b > kMax - a) {
        if (sum_is_rows) grid_limit(kMax, 1, limits);
        grid_limit(rows_for_error, kMax, limits);
    }
    return a + b;
}

// Appending to a list that already holds max_table_grid_rows items fails.
template <class T> void push_table_grid_item(std::vector<T>& list, T item, const SafetyLimits& limits) {
    if (list.size() >= limits.max_table_grid_rows) {
        const std::uint64_t count = list.size();
        grid_limit(count == kMax ? kMax : count + 1, 1, limits);
    }
    list.push_back(std::move(item));
}

std::uint64_t entries_to_examine(const PdfObject& array, std::uint64_t max_object_count) {
    return std::min<std::uint64_t>(array.array_size(), max_object_count);
}

// Calls `visit` on /K (an array's first max_object_count entries, else the only value),
// each entry resolved.
template <class F> void for_each_kid_entry(const Resolver& resolver, const PdfObject& element, F&& visit) {
    const std::optional<PdfObject> kids = resolve_optional(resolver, element.get("K"));
    if (!kids) return;
    if (!kids->is_array()) {
        visit(*kids, std::optional<PdfObjectId>{});
        return;
    }
    const std::uint64_t count = entries_to_examine(*kids, resolver.limits().max_object_count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const PdfObject entry = kids->array_item(static_cast<std::size_t>(i));
        const std::optional<PdfObjectId> id = entry.is_indirect() ? entry.object_id() : std::nullopt;
        if (const std::optional<PdfObject> kid = resolve_optional(resolver, entry)) visit(*kid, id);
    }
}

// A structure kid: a dictionary with a name /S; its type resolved through the role map.
struct Kid {
    PdfObject dictionary;
    std::optional<std::string_view> standard_type;
    std::optional<PdfObjectId> object_id;
};

std::vector<Kid> structure_kids(const Resolver& resolver, const PdfObject& element, const StandardTypeResolver& types) {
    std::vector<Kid> kids;
    for_each_kid_entry(resolver, element, [&](const PdfObject& kid, std::optional<PdfObjectId> id) {
        // A /K that is itself an indirect element keeps the id of its reference.
        if (!id && kid.is_indirect()) id = kid.object_id();
        if (!kid.is_dictionary()) return;
        const std::optional<std::string> type = resolved_name(resolver, kid, "S");
        if (!type) return;
        kids.push_back(Kid{kid, types.resolve(*type), id});
    });
    return kids;
}

// Only the kids whose type resolves (table_structure_kids).
std::vector<Kid> typed_kids(std::vector<Kid> kids) {
    std::erase_if(kids, [](const Kid& kid) { return !kid.standard_type; });
    return kids;
}

bool is_one_of(std::optional<std::string_view> type, std::initializer_list<std::string_view> names) {
    return type && std::find(names.begin(), names.end(), *type) != names.end();
}

bool is_cell(std::optional<std::string_view> type) { return type == "TH" || type == "TD"; }

// ISO 32000-1, 14.8.5.7: attribute dictionaries owned by Table.
std::vector<PdfObject> table_attribute_dictionaries(const Resolver& resolver, const PdfObject& cell) {
    std::vector<PdfObject> found;
    const std::optional<PdfObject> attributes = resolve_optional(resolver, cell.get("A"));
    if (!attributes) return found;
    const auto examine = [&](const PdfObject& entry) {
        const std::optional<PdfObject> object = resolve_optional(resolver, entry);
        if (object && object->is_dictionary() && resolved_name(resolver, *object, "O") == "Table") {
            found.push_back(*object);
        }
    };
    if (!attributes->is_array()) {
        examine(*attributes);
        return found;
    }
    const std::uint64_t count = entries_to_examine(*attributes, resolver.limits().max_object_count);
    for (std::uint64_t i = 0; i < count; ++i) examine(attributes->array_item(static_cast<std::size_t>(i)));
    return found;
}

using HeaderList = std::vector<std::string>;

// What the header check needs of a cell, shared by every slot and every repetition of
// the cell.
struct CellMetadata {
    bool is_header = false;                  // TH
    std::optional<PdfObjectId> object_id;
    std::optional<std::string> id;           // /ID as a string
    std::shared_ptr<const HeaderList> headers;  // string entries of /Headers (never null)
    std::optional<std::string> scope;        // first /Scope name
};

struct CellInfo {
    Kid kid;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> spans;  // read on first use
    std::optional<std::uint32_t> metadata;                         // index, read on first use
};

struct RowInfo {
    std::vector<CellInfo> cells;  // the TH and TD structure kids, in order
    std::uint64_t typed_kid_count = 0;
};

// One table's data, rebuilt for each check that needs it; repeated rows, sections and
// cells (the same indirect object met again) are read once.
class TableModel {
public:
    TableModel(const Resolver& resolver, const StandardTypeResolver& types)
        : resolver_(resolver), limits_(resolver.limits()), types_(types) {}

    // table_rows (`direct`: from direct_structure_kids, which bound each kid list by
    // max_table_grid_rows) -> the rows' infos.
    std::vector<RowInfo*> rows(const PdfObject& table, bool direct) {
        std::vector<RowInfo*> result;
        const std::vector<Kid> kids = typed_kids(structure_kids(resolver_, table, types_));
        if (direct) check_direct_count(kids.size());
        for (const Kid& kid : kids) {
            if (kid.standard_type == "TR") {
                push_table_grid_item(result, row(kid), limits_);
            } else if (is_one_of(kid.standard_type, {"THead", "TBody", "TFoot"})) {
                for (RowInfo* section_row : section_rows(kid, direct)) push_table_grid_item(result, section_row, limits_);
            }
        }
        return result;
    }

    // The row's cells, bounded like direct_structure_kids when `direct`.
    std::vector<CellInfo>& cells(RowInfo& row, bool direct) {
        if (direct) check_direct_count(row.typed_kid_count);
        return row.cells;
    }

    std::pair<std::uint64_t, std::uint64_t> spans(CellInfo& cell) {
        if (!cell.spans) {
            if (cell.kid.object_id) {
                const auto known = spans_by_id_.find(*cell.kid.object_id);
                if (known != spans_by_id_.end()) {
                    cell.spans = known->second;
                    return *cell.spans;
                }
            }
            cell.spans = table_cell_spans(resolver_, cell.kid.dictionary);
            if (cell.kid.object_id) spans_by_id_.emplace(*cell.kid.object_id, *cell.spans);
        }
        return *cell.spans;
    }

    std::uint32_t metadata_index(CellInfo& cell) {
        if (cell.metadata) return *cell.metadata;
        if (cell.kid.object_id) {
            if (const auto known = metadata_by_id_.find(*cell.kid.object_id); known != metadata_by_id_.end()) {
                cell.metadata = known->second;
                return known->second;
            }
        }
        CellMetadata metadata = read_metadata(cell.kid);
        const auto index = static_cast<std::uint32_t>(metadata_.size());
        metadata_.push_back(std::move(metadata));
        if (cell.kid.object_id) metadata_by_id_.emplace(*cell.kid.object_id, index);
        cell.metadata = index;
        return index;
    }

    const CellMetadata& metadata(std::uint32_t index) const { return metadata_[index]; }

private:
    void check_direct_count(std::uint64_t count) const {
        if (count > limits_.max_table_grid_rows) grid_limit(limits_.max_table_grid_rows + 1, 1, limits_);
    }

    RowInfo* row(const Kid& kid) {
        if (kid.object_id) {
            if (const auto known = rows_by_id_.find(*kid.object_id); known != rows_by_id_.end()) return known->second;
        }
        auto info = std::make_unique<RowInfo>();
        std::vector<Kid> kids = typed_kids(structure_kids(resolver_, kid.dictionary, types_));
        info->typed_kid_count = kids.size();
        for (Kid& cell : kids) {
            if (is_cell(cell.standard_type)) info->cells.push_back(CellInfo{std::move(cell), {}, {}});
        }
        RowInfo* result = info.get();
        owned_rows_.push_back(std::move(info));
        if (kid.object_id) rows_by_id_.emplace(*kid.object_id, result);
        return result;
    }

    struct SectionInfo {
        std::vector<RowInfo*> rows;
        std::uint64_t typed_kid_count = 0;
    };

    const std::vector<RowInfo*>& section_rows(const Kid& kid, bool direct) {
        SectionInfo* section = nullptr;
        if (kid.object_id) {
            if (const auto known = sections_by_id_.find(*kid.object_id); known != sections_by_id_.end()) {
                section = known->second;
            }
        }
        if (!section) {
            auto info = std::make_unique<SectionInfo>();
            const std::vector<Kid> kids = typed_kids(structure_kids(resolver_, kid.dictionary, types_));
            info->typed_kid_count = kids.size();
            if (direct) check_direct_count(info->typed_kid_count);
            for (const Kid& row_kid : kids) {
                if (row_kid.standard_type == "TR") info->rows.push_back(row(row_kid));
            }
            section = info.get();
            owned_sections_.push_back(std::move(info));
            if (kid.object_id) sections_by_id_.emplace(*kid.object_id, section);
        }
        if (direct) check_direct_count(section->typed_kid_count);
        return section->rows;
    }

    std::shared_ptr<const HeaderList> header_list(const PdfObject& attributes) {
        const PdfObject stored = attributes.get("Headers");
        const std::optional<PdfObjectId> id = stored.is_indirect() ? stored.object_id() : std::nullopt;
        if (id) {
            if (const auto known = headers_by_id_.find(*id); known != headers_by_id_.end()) return known->second;
        }
        auto list = std::make_shared<HeaderList>();
        const std::optional<PdfObject> headers = resolve_optional(resolver_, stored);
        if (headers && headers->is_array()) {
            const std::uint64_t count = entries_to_examine(*headers, limits_.max_object_count);
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::optional<PdfObject> entry =
                    resolve_optional(resolver_, headers->array_item(static_cast<std::size_t>(i)));
                if (std::optional<std::string> text = entry ? entry->as_string() : std::nullopt) {
                    list->push_back(std::move(*text));
                }
            }
        }
        std::shared_ptr<const HeaderList> shared = std::move(list);
        if (id) headers_by_id_.emplace(*id, shared);
        return shared;
    }

    CellMetadata read_metadata(const Kid& kid) {
        CellMetadata metadata;
        metadata.is_header = kid.standard_type == "TH";
        metadata.object_id = kid.object_id;
        if (const std::optional<PdfObject> id = resolve_optional(resolver_, kid.dictionary.get("ID"))) {
            metadata.id = id->as_string();
        }
        std::vector<std::shared_ptr<const HeaderList>> parts;
        for (const PdfObject& attributes : table_attribute_dictionaries(resolver_, kid.dictionary)) {
            std::shared_ptr<const HeaderList> part = header_list(attributes);
            if (!part->empty()) parts.push_back(std::move(part));
            if (!metadata.scope) metadata.scope = resolved_name(resolver_, attributes, "Scope");
        }
        metadata.headers = joined_headers(parts);
        return metadata;
    }

    // Several attribute dictionaries with /Headers: their lists joined, interned by the
    // lists they join so repeated cells share one copy.
    std::shared_ptr<const HeaderList> joined_headers(const std::vector<std::shared_ptr<const HeaderList>>& parts) {
        if (parts.empty()) return empty_headers_;
        if (parts.size() == 1) return parts.front();
        std::vector<const HeaderList*> key;
        for (const auto& part : parts) key.push_back(part.get());
        if (const auto known = joined_.find(key); known != joined_.end()) return known->second;
        auto list = std::make_shared<HeaderList>();
        for (const auto& part : parts) list->insert(list->end(), part->begin(), part->end());
        std::shared_ptr<const HeaderList> shared = std::move(list);
        keep_alive_.insert(keep_alive_.end(), parts.begin(), parts.end());
        joined_.emplace(std::move(key), shared);
        return shared;
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    const StandardTypeResolver& types_;
    std::vector<std::unique_ptr<RowInfo>> owned_rows_;
    std::vector<std::unique_ptr<SectionInfo>> owned_sections_;
    std::map<PdfObjectId, RowInfo*> rows_by_id_;
    std::map<PdfObjectId, SectionInfo*> sections_by_id_;
    std::map<PdfObjectId, std::pair<std::uint64_t, std::uint64_t>> spans_by_id_;
    std::map<PdfObjectId, std::uint32_t> metadata_by_id_;
    std::vector<CellMetadata> metadata_;
    std::map<PdfObjectId, std::shared_ptr<const HeaderList>> headers_by_id_;
    std::map<std::vector<const HeaderList*>, std::shared_ptr<const HeaderList>> joined_;
    std::vector<std::shared_ptr<const HeaderList>> keep_alive_;
    std::shared_ptr<const HeaderList> empty_headers_ = std::make_shared<HeaderList>();
};

// table_grid_spans: the width of each row and, per column, the largest row end of the
// cells covering it.
struct GridSpans {
    std::vector<std::uint64_t> row_widths;
    std::vector<std::uint64_t> column_ends;
};

GridSpans table_grid_spans(TableModel& model, const PdfObject& table, const SafetyLimits& limits) {
    const std::vector<RowInfo*> rows = model.rows(table, /*direct=*/true);
    ensure_table_grid_dimensions(rows.size(), 1, limits);
    GridSpans spans;
    std::vector<std::uint64_t>& ends = spans.column_ends;
    for (std::uint64_t r = 0; r < rows.size(); ++r) {
        std::uint64_t width = 0;
        for (std::uint64_t c = ends.size(); c > 0; --c) {
            if (ends[c - 1] > r) {
                width = c;
                break;
            }
        }
        // Columns before `free_from` are known to be covered in this row.
        std::uint64_t free_from = 0;
        for (CellInfo& cell : model.cells(*rows[r], /*direct=*/true)) {
            const auto [row_span, column_span] = model.spans(cell);
            const std::uint64_t row_end = checked_add(r, row_span, r, limits, /*sum_is_rows=*/true);
            if (row_end > limits.max_table_grid_rows) grid_limit(row_end, std::max<std::uint64_t>(ends.size(), 1), limits);
            // Candidates from `wide` on break a limit: c + span > max columns, or
            // r x (c + span) or row_end x (c + span) > max cells.
            std::uint64_t widest = limits.max_table_grid_columns;
            if (r > 0) widest = std::min(widest, limits.max_table_grid_cells / r);
            widest = std::min(widest, limits.max_table_grid_cells / row_end);
            const std::optional<std::uint64_t> first_bad =
                column_span > widest ? std::optional<std::uint64_t>(0)
                                     : (widest - column_span == kMax ? std::nullopt
                                                                     : std::optional(widest - column_span + 1));
            const auto is_free = [&](std::uint64_t c) { return c >= ends.size() || ends[c] <= r; };
            while (free_from < ends.size() && !is_free(free_from)) ++free_from;
            std::uint64_t candidate = free_from;
            for (;;) {
                if (first_bad && candidate >= *first_bad) {
                    const std::uint64_t c = *first_bad;
                    const std::uint64_t end_column = column_span > kMax - c ? kMax : c + column_span;
                    if (end_column > limits.max_table_grid_columns || end_column == kMax) {
                        grid_limit(row_end, end_column, limits);
                    }
                    if (r > 0 && end_column > limits.max_table_grid_cells / r) grid_limit(r, end_column, limits);
                    grid_limit(row_end, end_column, limits);
                }
                // The first covered column in candidate .. candidate + span - 1, if any.
                std::optional<std::uint64_t> blocked;
                const std::uint64_t stop = std::min<std::uint64_t>(ends.size(), candidate + column_span);
                for (std::uint64_t c = candidate; c < stop; ++c) {
                    if (!is_free(c)) {
                        blocked = c;
                        break;
                    }
                }
                if (!blocked) break;
                candidate = *blocked + 1;
            }
            const std::uint64_t end_column = candidate + column_span;
            if (ends.size() < end_column) ends.resize(end_column, 0);
            for (std::uint64_t c = candidate; c < end_column; ++c) ends[c] = std::max(ends[c], row_end);
            width = std::max(width, end_column);
        }
        spans.row_widths.push_back(width);
    }
    return spans;
}

bool all_equal(const std::vector<std::uint64_t>& values) {
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The column count of the first row and the rows of a table, for the intersection and
// header checks; none when there is nothing to place.
struct Layout {
    std::vector<RowInfo*> rows;
    std::uint64_t columns = 0;
};

std::optional<Layout> table_layout(TableModel& model, const PdfObject& table, const SafetyLimits& limits) {
    Layout layout;
    layout.rows = model.rows(table, /*direct=*/false);
    if (layout.rows.empty()) return std::nullopt;
    for (CellInfo& cell : model.cells(*layout.rows.front(), false)) {
        layout.columns = checked_table_grid_columns(layout.rows.size(), layout.columns, model.spans(cell).second, limits);
    }
    if (layout.columns == 0) return std::nullopt;
    return layout;
}

// Placement within one row: for each column, the end row of the last cell covering it,
// and that cell. A slot (r', c) with r' at or below the current row is occupied exactly
// when ends[c] > r': cells never overlap once placed, so the last cell placed in a
// column is the one reaching furthest down.
struct ColumnState {
    std::vector<std::uint64_t> ends;
    std::vector<const CellInfo*> owners;
    explicit ColumnState(std::uint64_t columns) : ends(columns, 0), owners(columns, nullptr) {}
    // The first column at or after `cursor` that is free in row r, or the column count.
    std::uint64_t first_free(std::uint64_t cursor, std::uint64_t r) const {
        while (cursor < ends.size() && ends[cursor] > r) ++cursor;
        return cursor;
    }
};

std::vector<RuleFailure> table_cell_intersection_failures(TableModel& model, const PdfObject& table,
                                                          const SafetyLimits& limits) {
    std::optional<Layout> layout = table_layout(model, table, limits);
    if (!layout) return {};
    const std::uint64_t columns = layout->columns;
    std::uint64_t grid_rows = layout->rows.size();
    for (std::uint64_t r = 0; r < layout->rows.size(); ++r) {
        for (CellInfo& cell : model.cells(*layout->rows[r], false)) {
            const std::uint64_t row_end = checked_add(r, model.spans(cell).first, r, limits, true);
            ensure_table_grid_dimensions(row_end, columns, limits);
            grid_rows = std::max(grid_rows, row_end);
        }
    }
    ensure_table_grid_dimensions(grid_rows, columns, limits);

    ColumnState state(columns);
    for (std::uint64_t r = 0; r < layout->rows.size(); ++r) {
        std::uint64_t cursor = 0;
        for (CellInfo& cell : model.cells(*layout->rows[r], false)) {
            const auto [row_span, column_span] = model.spans(cell);
            const std::uint64_t column = state.first_free(cursor, r);
            if (column_span > columns - column) return {};  // past the last column
            // The first occupied slot of the covered rectangle lies in row r.
            for (std::uint64_t c = column; c < column + column_span; ++c) {
                if (state.ends[c] <= r) continue;
                std::set<std::optional<PdfObjectId>> ids{cell.kid.object_id, state.owners[c]->kid.object_id};
                std::vector<RuleFailure> found;
                for (const std::optional<PdfObjectId>& id : ids) {
                    found.push_back(RuleFailure{"a table cell has an intersection with another table cell", id});
                }
                return found;
            }
            for (std::uint64_t c = column; c < column + column_span; ++c) {
                state.ends[c] = r + row_span;
                state.owners[c] = &cell;
            }
            cursor = column + column_span;
        }
    }
    return {};
}

// A complete grid of metadata indices (index + 1; 0 marks an empty slot while building).
struct Grid {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::vector<std::uint32_t> slots;
    std::uint32_t at(std::uint64_t r, std::uint64_t c) const { return slots[r * columns + c] - 1; }
};

std::optional<Grid> table_grid(TableModel& model, const Layout& layout, const SafetyLimits& limits) {
    Grid grid;
    grid.rows = layout.rows.size();
    grid.columns = layout.columns;
    ensure_table_grid_dimensions(grid.rows, grid.columns, limits);
    grid.slots.assign(grid.rows * grid.columns, 0);
    for (std::uint64_t r = 0; r < grid.rows; ++r) {
        std::vector<CellInfo>& cells = model.cells(*layout.rows[r], false);
        if (cells.empty()) return std::nullopt;
        std::uint64_t cursor = 0;
        for (CellInfo& cell : cells) {
            const auto [row_span, column_span] = model.spans(cell);
            std::uint64_t column = cursor;
            while (column < grid.columns && grid.slots[r * grid.columns + column] != 0) ++column;
            if (row_span > grid.rows - r || column_span > grid.columns - column) return std::nullopt;
            const std::uint32_t value = model.metadata_index(cell) + 1;
            for (std::uint64_t rr = r; rr < r + row_span; ++rr) {
                for (std::uint64_t c = column; c < column + column_span; ++c) {
                    std::uint32_t& slot = grid.slots[rr * grid.columns + c];
                    if (slot != 0) return std::nullopt;
                    slot = value;
                }
            }
            cursor = column + column_span;
        }
    }
    if (std::find(grid.slots.begin(), grid.slots.end(), 0U) != grid.slots.end()) return std::nullopt;
    return grid;
}

bool scope_matches(const std::optional<std::string>& scope, std::string_view direction) {
    return scope && (*scope == direction || *scope == "Both");
}

// For every slot, whether the nearest run of TH slots above it (respectively to its
// left) holds a TH whose scope covers its column (row). TD slots before that run are
// passed over; a TD after it ends the walk. Computed in one sweep each instead of
// walking from every cell.
struct HeaderReach {
    std::vector<bool> from_above;
    std::vector<bool> from_left;
};

HeaderReach header_reach(const TableModel& model, const Grid& grid) {
    HeaderReach reach;
    reach.from_above.assign(grid.slots.size(), false);
    reach.from_left.assign(grid.slots.size(), false);
    std::vector<bool> run_match(grid.columns, false), in_run(grid.columns, false);
    for (std::uint64_t r = 0; r < grid.rows; ++r) {
        bool row_match = false;
        bool row_in_run = false;
        for (std::uint64_t c = 0; c < grid.columns; ++c) {
            const std::uint64_t slot = r * grid.columns + c;
            reach.from_above[slot] = run_match[c];
            reach.from_left[slot] = row_match;
            const CellMetadata& cell = model.metadata(grid.at(r, c));
            if (cell.is_header) {
                const bool column_match = scope_matches(cell.scope, "Column");
                run_match[c] = in_run[c] ? run_match[c] || column_match : column_match;
                in_run[c] = true;
                const bool match = scope_matches(cell.scope, "Row");
                row_match = row_in_run ? row_match || match : match;
                row_in_run = true;
            } else {
                in_run[c] = false;
                row_in_run = false;
            }
        }
    }
    return reach;
}

std::pair<std::vector<RuleFailure>, std::vector<RuleFailure>> table_header_failures(TableModel& model,
                                                                                    const PdfObject& table,
                                                                                    const SafetyLimits& limits) {
    std::pair<std::vector<RuleFailure>, std::vector<RuleFailure>> result;
    const std::optional<Layout> layout = table_layout(model, table, limits);
    if (!layout) return result;
    const std::optional<Grid> grid = table_grid(model, *layout, limits);
    if (!grid) return result;

    // Anchors are met in row, then column order by replaying the placement.
    const auto for_each_anchor = [&](auto&& visit) {
        ColumnState state(grid->columns);
        for (std::uint64_t r = 0; r < grid->rows; ++r) {
            std::uint64_t cursor = 0;
            for (CellInfo& cell : model.cells(*layout->rows[r], false)) {
                const auto [row_span, column_span] = model.spans(cell);
                const std::uint64_t column = state.first_free(cursor, r);
                for (std::uint64_t c = column; c < column + column_span; ++c) state.ends[c] = r + row_span;
                visit(model.metadata(*cell.metadata), r, column, row_span, column_span);
                cursor = column + column_span;
            }
        }
    };

    std::set<std::string, std::less<>> header_ids;
    bool every_header_scoped = true;
    for_each_anchor([&](const CellMetadata& cell, auto, auto, auto, auto) {
        if (!cell.is_header) return;
        if (cell.id) header_ids.insert(*cell.id);
        if (!cell.scope) every_header_scoped = false;
    });
    if (every_header_scoped) return result;

    const HeaderReach reach = header_reach(model, *grid);
    const auto connected = [&](std::uint64_t r, std::uint64_t column, std::uint64_t row_span,
                               std::uint64_t column_span) {
        if (r > 0) {
            for (std::uint64_t c = column; c < column + column_span; ++c) {
                if (reach.from_above[r * grid->columns + c]) return true;
            }
        }
        if (column > 0) {
            for (std::uint64_t rr = r; rr < r + row_span; ++rr) {
                if (reach.from_left[rr * grid->columns + column]) return true;
            }
        }
        return false;
    };
    // The unknown headers of each shared list, worked out once.
    std::map<const HeaderList*, std::string> unknown_by_list;
    for_each_anchor([&](const CellMetadata& cell, std::uint64_t r, std::uint64_t column, std::uint64_t row_span,
                        std::uint64_t column_span) {
        if (cell.is_header || (r == 0 && column == 0)) return;
        if (cell.headers->empty()) {
            if (!connected(r, column, row_span, column_span)) {
                result.first.push_back(RuleFailure{
                    "a TD has no /Headers attribute and its headers cannot be determined algorithmically",
                    cell.object_id});
            }
            return;
        }
        auto known = unknown_by_list.find(cell.headers.get());
        if (known == unknown_by_list.end()) {
            std::string unknown;
            for (const std::string& header : *cell.headers) {
                if (header_ids.contains(header)) continue;
                if (!unknown.empty()) unknown += ", ";
                unknown += utf8_lossy(header);
            }
            known = unknown_by_list.emplace(cell.headers.get(), std::move(unknown)).first;
        }
        if (known->second.empty() || connected(r, column, row_span, column_span)) return;
        result.second.push_back(RuleFailure{"a TD references undefined header(s) " + known->second +
                                                " and its headers cannot be determined algorithmically",
                                            cell.object_id});
    });
    return result;
}

void append(std::vector<RuleFailure>& list, std::vector<RuleFailure> more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

void ensure_table_grid_dimensions(std::uint64_t rows, std::uint64_t columns, const SafetyLimits& limits) {
    if (rows > limits.max_table_grid_rows || columns > limits.max_table_grid_columns) {
        grid_limit(rows, columns, limits);
    }
    if (columns != 0 && rows > kMax / columns) grid_limit(rows, columns, limits);
    if (rows * columns > limits.max_table_grid_cells) grid_limit(rows, columns, limits);
}

std::uint64_t checked_table_grid_columns(std::uint64_t rows, std::uint64_t columns, std::uint64_t additional,
                                         const SafetyLimits& limits) {
    const std::uint64_t sum = checked_add(columns, additional, rows, limits, /*sum_is_rows=*/false);
    ensure_table_grid_dimensions(rows, sum, limits);
    return sum;
}

std::pair<std::uint64_t, std::uint64_t> table_cell_spans(const Resolver& resolver, const PdfObject& cell) {
    std::pair<std::uint64_t, std::uint64_t> spans{1, 1};
    const std::uint64_t limit = resolver.limits().max_table_span;
    const auto read = [&](const PdfObject& attributes, std::string_view key, std::uint64_t& span) {
        const std::optional<std::int64_t> value = resolved_integer(resolver, attributes, key);
        if (!value || *value <= 0) return;
        const auto positive = static_cast<std::uint64_t>(*value);
        if (positive > limit) throw PdfError(pdf_error::TableSpanLimit{positive, limit});
        span = positive;
    };
    for (const PdfObject& attributes : table_attribute_dictionaries(resolver, cell)) {
        read(attributes, "RowSpan", spans.first);
        read(attributes, "ColSpan", spans.second);
    }
    return spans;
}

void check_table_element_parent(std::string_view standard_type, std::optional<std::string_view> parent,
                                std::optional<PdfObjectId> id, TableFindings& findings) {
    const auto report = [&](std::vector<RuleFailure>& list, const char* message) {
        list.push_back(RuleFailure{message, id});
    };
    if (standard_type == "TR" && !is_one_of(parent, {"Table", "THead", "TBody", "TFoot"})) {
        report(findings.tr_elements_not_contained_in_table_section,
               "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element");
    } else if (standard_type == "THead" && parent != "Table") {
        report(findings.thead_elements_not_contained_in_table,
               "a THead structure element is not contained in a Table structure element");
    } else if (standard_type == "TBody" && parent != "Table") {
        report(findings.tbody_elements_not_contained_in_table,
               "a TBody structure element is not contained in a Table structure element");
    } else if (standard_type == "TFoot" && parent != "Table") {
        report(findings.tfoot_elements_not_contained_in_table,
               "a TFoot structure element is not contained in a Table structure element");
    } else if (standard_type == "TH" && parent != "TR") {
        report(findings.th_elements_not_contained_in_tr,
               "a TH structure element is not contained in a TR structure element");
    } else if (standard_type == "TD" && parent != "TR") {
        report(findings.td_elements_not_contained_in_tr,
               "a TD structure element is not contained in a TR structure element");
    }
}

void check_table_row_kids(const Resolver& resolver, const PdfObject& element, const StandardTypeResolver& types,
                          std::optional<PdfObjectId> id, TableFindings& findings) {
    const std::vector<Kid> kids = structure_kids(resolver, element, types);
    // A kid whose type does not resolve is not judged here (the role-map rules report it).
    if (std::any_of(kids.begin(), kids.end(),
                    [](const Kid& kid) { return kid.standard_type && !is_cell(kid.standard_type); })) {
        findings.tr_elements_with_invalid_children.push_back(
            RuleFailure{"a TR structure element contains a child other than TH or TD", id});
    }
}

void check_table_structure(const Resolver& resolver, const PdfObject& element, std::string_view standard_type,
                           const StandardTypeResolver& types, std::optional<PdfObjectId> id,
                           TableFindings& findings) {
    const SafetyLimits& limits = resolver.limits();
    const std::vector<Kid> kids = structure_kids(resolver, element, types);
    const auto finding = [&](std::vector<RuleFailure>& list, std::string message) {
        list.push_back(RuleFailure{std::move(message), id});
    };
    if (standard_type != "Table") {
        const bool invalid = std::any_of(kids.begin(), kids.end(), [](const Kid& kid) { return kid.standard_type != "TR"; });
        if (!invalid) return;
        const std::string message = "a " + std::string(standard_type) + " structure element contains a child other than TR";
        if (standard_type == "THead") finding(findings.thead_elements_with_invalid_children, message);
        if (standard_type == "TBody") finding(findings.tbody_elements_with_invalid_children, message);
        if (standard_type == "TFoot") finding(findings.tfoot_elements_with_invalid_children, message);
        return;
    }
    const auto count = [&](std::string_view type) {
        return std::count_if(kids.begin(), kids.end(), [&](const Kid& kid) { return kid.standard_type == type; });
    };
    // ISO 32000-1, 14.8.4.3.4: a table holds rows, sections and at most one caption.
    if (std::any_of(kids.begin(), kids.end(), [](const Kid& kid) {
            return !is_one_of(kid.standard_type, {"TR", "THead", "TBody", "TFoot", "Caption"});
        })) {
        finding(findings.table_elements_with_invalid_children,
                "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption");
    }
    if (count("Caption") > 1) {
        finding(findings.table_elements_with_multiple_captions,
                "a Table structure element contains more than one Caption child");
    }
    // The kids with a resolved type, bounded like every list of the grid.
    const std::vector<Kid> typed = typed_kids(kids);
    if (typed.size() > limits.max_table_grid_rows) grid_limit(limits.max_table_grid_rows + 1, 1, limits);
    for (std::size_t i = 1; i + 1 < typed.size(); ++i) {
        if (typed[i].standard_type == "Caption") {
            finding(findings.table_elements_with_caption_not_first_or_last,
                    "a Table structure element contains a Caption child that is neither first nor last");
            break;
        }
    }
    if (count("THead") > 1) {
        finding(findings.table_elements_with_multiple_theads,
                "a Table structure element contains more than one THead child");
    }
    if (count("TFoot") > 1) {
        finding(findings.table_elements_with_multiple_tfoots,
                "a Table structure element contains more than one TFoot child");
    }
    if (count("TFoot") > 0 && count("TBody") == 0) {
        finding(findings.table_elements_with_tfoot_without_tbody,
                "a Table structure element contains a TFoot child but no TBody child");
    }
    if (count("THead") > 0 && count("TBody") == 0) {
        finding(findings.table_elements_with_thead_without_tbody,
                "a Table structure element contains a THead child but no TBody child");
    }
    // ISO 14289-1, 7.5: the grid must be regular, without overlapping cells.
    {
        TableModel model(resolver, types);
        const GridSpans spans = table_grid_spans(model, element, limits);
        if (!spans.column_ends.empty() && !all_equal(spans.column_ends)) {
            finding(findings.table_elements_with_unequal_column_row_spans,
                    "a Table structure element has columns spanning different numbers of rows");
        }
    }
    {
        TableModel model(resolver, types);
        const GridSpans spans = table_grid_spans(model, element, limits);
        if (!spans.row_widths.empty() && !all_equal(spans.row_widths)) {
            finding(findings.table_elements_with_unequal_row_column_spans,
                    "a Table structure element has rows spanning different numbers of columns");
        }
    }
    {
        TableModel model(resolver, types);
        append(findings.table_cells_with_intersections, table_cell_intersection_failures(model, element, limits));
    }
    // ISO 14289-1, 7.5: a TD's headers are named by /Headers or found through /Scope.
    TableModel model(resolver, types);
    auto [undetermined, undefined] = table_header_failures(model, element, limits);
    append(findings.table_cells_with_undetermined_headers, std::move(undetermined));
    append(findings.table_cells_with_undefined_headers, std::move(undefined));
}

}  // namespace veltra::tables
