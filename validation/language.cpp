#include "language.hpp"

namespace veltra::language {

void check_structure_element_language(const Resolver&, const PdfObject&, std::optional<PdfObjectId>, bool, bool,
                                      StructureLanguageFindings&) {}

void check_alternative_text_language(const Resolver&, const PdfObject&, std::optional<PdfObjectId>, bool, bool,
                                     StructureLanguageFindings&) {}

}  // namespace veltra::language
