#include "document_features.hpp"
#include "tables.hpp"

namespace veltra::tables {

void check_table_element_parent(std::string_view, std::optional<std::string_view>, std::optional<PdfObjectId>,
                                TableFindings&) {}

void check_table_row_kids(const Resolver&, const PdfObject&, const StandardTypeResolver&,
                          std::optional<PdfObjectId>, TableFindings&) {}

void check_table_structure(const Resolver&, const PdfObject&, std::string_view, const StandardTypeResolver&,
                           std::optional<PdfObjectId>, TableFindings&) {}

}  // namespace veltra::tables
