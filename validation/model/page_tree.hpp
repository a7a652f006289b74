// SPDX-License-Identifier: Apache-2.0
// The page list: the leaves of the page tree in page order (ISO 32000-1, 7.7.3).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "model/object_resolution.hpp"
#include "reader/pdf_reader.hpp"

namespace veltra {

// A page: its object id, or the page dictionary itself when a /Kids element is a
// direct dictionary.
struct PageEntry {
    std::variant<PdfObjectId, PdfObject> page;

    static PageEntry indirect(PdfObjectId id) { return PageEntry{id}; }
    static PageEntry direct(PdfObject dictionary) { return PageEntry{std::move(dictionary)}; }

    bool is_indirect() const { return std::holds_alternative<PdfObjectId>(page); }
    // The id the /Kids element referred to; none for a direct page dictionary.
    std::optional<PdfObjectId> id() const;
    // The page dictionary. Entries made by `collect_pages` always resolve; an id that
    // no longer does throws as `resolve_id` does.
    PdfObject resolve(const Resolver& resolver) const;
};

// Walks the page tree from the catalog's /Pages, depth first in /Kids order, and lists
// the /Type /Page leaves. A catalog without /Pages gives no pages. Ends with
// PdfError::ReferenceDepth when a node lies max_reference_depth levels deep or a /Kids
// element refers back to one of its ancestors, PdfError::TooManyObjects when more than
// max_object_count nodes are visited, and PdfError::UnexpectedObject when a node is a
// dictionary without /Type /Page or /Pages. Elements that are missing objects or not
// dictionaries are skipped.
std::vector<PageEntry> collect_pages(const Resolver& resolver, const PdfObject& catalog, const SafetyLimits& limits);

// The value of an inheritable page attribute (ISO 32000-1, 7.7.3.4: /Resources,
// /MediaBox, /CropBox, /Rotate): the page's own entry, else the nearest ancestor's
// reached through /Parent links, resolved. For any other key only the page's own entry
// counts. None when no node on the way has it, or a /Parent is missing or not a
// dictionary. Throws PdfError::ReferenceDepth when the /Parent links loop or run longer
// than max_reference_depth.
std::optional<PdfObject> inherited_page_attribute(const Resolver& resolver, const PageEntry& page,
                                                  std::string_view key);

}  // namespace veltra
