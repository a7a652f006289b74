// Table structure in tagged PDF: where table elements may sit, what rows and table
// sections may contain, and the consistency of the table grid.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "object_id.hpp"
#include "object_resolution.hpp"
#include "rule_recording.hpp"

namespace veltra {

class StandardTypeResolver;

// Table findings made during the structure walk, one list per table check.
struct TableFindings {};

namespace tables {

// ISO 32000-1, 14.8.4.3.4: TR, TH, TD, THead, TBody and TFoot belong inside a table
// or a row. `standard_type` is the element's resolved type, `parent_standard_type`
// its parent's (none when it does not resolve or at the root). Until the table
// checks exist this records nothing.
void check_table_element_parent(std::string_view standard_type, std::optional<std::string_view> parent_standard_type,
                                std::optional<PdfObjectId> element_id, TableFindings& findings);

// The kids of a TR element (TH and TD only). Records nothing until the table checks exist.
void check_table_row_kids(const Resolver& resolver, const PdfObject& element, const StandardTypeResolver& types,
                          std::optional<PdfObjectId> element_id, TableFindings& findings);

// The kids, captions and grid of a Table element and of its sections (THead, TBody,
// TFoot). Records nothing until the table checks exist.
void check_table_structure(const Resolver& resolver, const PdfObject& element, std::string_view standard_type,
                           const StandardTypeResolver& types, std::optional<PdfObjectId> element_id,
                           TableFindings& findings);

}  // namespace tables

}  // namespace veltra
