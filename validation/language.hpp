// Natural-language facts of tagged PDF: the language tags (/Lang) of structure
// elements and whether their alternative texts (/Alt, /ActualText, /E) have a language.
#pragma once

#include <optional>
#include <vector>

#include "object_id.hpp"
#include "object_resolution.hpp"
#include "rule_recording.hpp"

namespace veltra {

// Language findings made on structure elements during the structure walk.
struct StructureLanguageFindings {
    std::vector<RuleFailure> language_failures;           // /Lang values failing the PDF/A-1 grammar
    std::vector<RuleFailure> language_failures_pdfa23;    // /Lang values failing the PDF/A-2/3 check
    std::vector<RuleFailure> language_failures_pdfua1;    // /Lang values failing the PDF/UA-1 check
    std::vector<RuleFailure> actual_text_language_failures;     // /ActualText without a language
    std::vector<RuleFailure> alt_text_language_failures;        // /Alt without a language
    std::vector<RuleFailure> expansion_text_language_failures;  // /E without a language
};

namespace language {

// The language-tag checks on one structure element's /Lang: the PDF/A form when
// `pdfa_checks`, the PDF/UA form when `pdfua_checks`. Findings are appended to
// `findings`; resolution errors propagate. Until the language-tag grammar exists this
// records nothing.
void check_structure_element_language(const Resolver& resolver, const PdfObject& element,
                                      std::optional<PdfObjectId> element_id, bool pdfa_checks, bool pdfua_checks,
                                      StructureLanguageFindings& findings);

// ISO 14289-1, 7.2: alternative texts (/Alt, /ActualText, /E) of a structure element
// need a language from the element (`element_has_lang`) or an ancestor
// (`ancestor_has_lang`). Until the language rules exist this records nothing.
void check_alternative_text_language(const Resolver& resolver, const PdfObject& element,
                                     std::optional<PdfObjectId> element_id, bool element_has_lang,
                                     bool ancestor_has_lang, StructureLanguageFindings& findings);

}  // namespace language

}  // namespace veltra
