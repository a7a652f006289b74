// The page list: the leaves of the page tree in page order.
#pragma once

#include <variant>

#include "object_id.hpp"
#include "pdf_reader.hpp"

namespace veltra {

// A page: its object id, or the page dictionary itself when a /Kids element is a
// direct dictionary.
struct PageEntry {
    std::variant<PdfObjectId, PdfObject> page;
};

}  // namespace veltra
