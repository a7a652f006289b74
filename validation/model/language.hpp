// SPDX-License-Identifier: Apache-2.0
// Natural-language facts of tagged PDF: the language tags (/Lang) of the catalog,
// structure elements and marked content, whether alternative texts (/Alt,
// /ActualText, /E) have a language.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/object_id.hpp"
#include "model/object_resolution.hpp"
#include "core/rule_recording.hpp"

namespace veltra {

// Findings of /Lang values, one list per grammar.
struct LanguageTagFindings {
    std::vector<RuleFailure> language_failures;         // PDF/A-1 grammar
    std::vector<RuleFailure> language_failures_pdfa23;  // PDF/A-2 and PDF/A-3 grammar
    std::vector<RuleFailure> language_failures_pdfua1;  // PDF/UA-1 grammar
};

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

// Language identifiers, checked as RFC 1766 tags: subtags split at "-", each of 1 to 8
// ASCII characters, the first letters only.
// PDF/A-1 (ISO 19005-1, 6.8.4): later subtags letters only; the empty text is valid.
bool is_language_tag(std::string_view text);
// PDF/A-2 and PDF/A-3 (ISO 19005-2, 6.7.4): later subtags letters or digits; empty valid.
bool is_language_tag_pdfa23(std::string_view text);
// PDF/UA-1 (ISO 14289-1, 7.2): as PDF/A-2, but the empty text is invalid.
bool is_language_tag_pdfua1(std::string_view text);

using LanguageTagPredicate = bool (*)(std::string_view);

// The /Lang entry of `dictionary` checked with `predicate`: a finding "{context} /Lang
// is not an RFC 1766 language identifier" when it is a text string the predicate
// rejects. A missing, null, non-string or unresolvable /Lang gives none.
std::optional<RuleFailure> inspect_dictionary_with(const Resolver& resolver, const PdfObject& dictionary,
                                                   std::optional<PdfObjectId> id, std::string_view context,
                                                   LanguageTagPredicate predicate);
std::optional<RuleFailure> inspect_dictionary(const Resolver& resolver, const PdfObject& dictionary,
                                              std::optional<PdfObjectId> id, std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfa23(const Resolver& resolver, const PdfObject& dictionary,
                                                     std::optional<PdfObjectId> id, std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfua1(const Resolver& resolver, const PdfObject& dictionary,
                                                     std::optional<PdfObjectId> id, std::string_view context);

// All three grammars on one dictionary (catalog, marked-content property list), each
// finding appended to the list of its grammar.
void check_dictionary_language(const Resolver& resolver, const PdfObject& dictionary, std::optional<PdfObjectId> id,
                               std::string_view context, LanguageTagFindings& findings);

// The language-tag checks on one structure element's /Lang: the PDF/A grammars when
// `pdfa_checks`, the PDF/UA grammar when `pdfua_checks`.
void check_structure_element_language(const Resolver& resolver, const PdfObject& element,
                                      std::optional<PdfObjectId> element_id, bool pdfa_checks, bool pdfua_checks,
                                      StructureLanguageFindings& findings);

// ISO 14289-1, 7.2: alternative texts (/Alt, /ActualText, /E) of a structure element
// need a language from the element (`element_has_lang`) or an ancestor
// (`ancestor_has_lang`); the catalog's /Lang is weighed by the rule, not here.
void check_alternative_text_language(const Resolver& resolver, const PdfObject& element,
                                     std::optional<PdfObjectId> element_id, bool element_has_lang,
                                     bool ancestor_has_lang, StructureLanguageFindings& findings);

}  // namespace language

}  // namespace veltra
