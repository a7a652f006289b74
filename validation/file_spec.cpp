#include "file_spec.hpp"

namespace veltra::file_spec {

void inspect_embedded_files_name_tree(const Resolver&, const PdfObject&, std::uint16_t, FileSpecFindings&) {}

void inspect_document_file_specs(const Resolver&, const PdfObject&, std::uint16_t, FileSpecFindings&) {}

}  // namespace veltra::file_spec
