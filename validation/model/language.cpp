// SPDX-License-Identifier: Apache-2.0
#include "model/language.hpp"

#include "core/text.hpp"

namespace veltra::language {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// RFC 1766: Language-Tag = Primary-tag *( "-" Subtag ), each of 1 to 8 characters.
// `later_digits` admits digits in subtags after the first.
bool is_rfc1766_tag(std::string_view text, bool empty_valid, bool later_digits) {
    if (text.empty()) return empty_valid;
    bool first = true;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = text.find('-', start);
        const std::string_view subtag = text.substr(start, dash == std::string_view::npos ? text.npos : dash - start);
        if (subtag.empty() || subtag.size() > 8) return false;
        for (const char c : subtag) {
            if (!(is_ascii_letter(c) || (!first && later_digits && is_ascii_digit(c)))) return false;
        }
        if (dash == std::string_view::npos) return true;
        first = false;
        start = dash + 1;
    }
}

}  // namespace

bool is_language_tag(std::string_view text) { return is_rfc1766_tag(text, true, false); }
bool is_language_tag_pdfa23(std::string_view text) { return is_rfc1766_tag(text, true, true); }
bool is_language_tag_pdfua1(std::string_view text) { return is_rfc1766_tag(text, false, true); }

std::optional<RuleFailure> inspect_dictionary_with(const Resolver& resolver, const PdfObject& dictionary,
                                                   std::optional<PdfObjectId> id, std::string_view context,
                                                   LanguageTagPredicate predicate) {
    if (!dictionary.has_key("Lang")) return std::nullopt;
    std::optional<PdfObject> value;
    try {
        value = resolve_optional(resolver, dictionary.get("Lang"));
    } catch (const PdfError&) {
        return std::nullopt;  // an unresolvable /Lang declares nothing to check
    }
    if (!value) return std::nullopt;
    const std::optional<std::string> bytes = value->as_string();
    if (!bytes) return std::nullopt;
    if (predicate(decode_info_pdf_string(*bytes))) return std::nullopt;
    return RuleFailure{std::string(context) + " /Lang is not an RFC 1766 language identifier", id};
}

std::optional<RuleFailure> inspect_dictionary(const Resolver& resolver, const PdfObject& dictionary,
                                              std::optional<PdfObjectId> id, std::string_view context) {
    return inspect_dictionary_with(resolver, dictionary, id, context, is_language_tag);
}
std::optional<RuleFailure> inspect_dictionary_pdfa23(const Resolver& resolver, const PdfObject& dictionary,
                                                     std::optional<PdfObjectId> id, std::string_view context) {
    return inspect_dictionary_with(resolver, dictionary, id, context, is_language_tag_pdfa23);
}
std::optional<RuleFailure> inspect_dictionary_pdfua1(const Resolver& resolver, const PdfObject& dictionary,
                                                     std::optional<PdfObjectId> id, std::string_view context) {
    return inspect_dictionary_with(resolver, dictionary, id, context, is_language_tag_pdfua1);
}

namespace {

void append(std::vector<RuleFailure>& list, std::optional<RuleFailure> finding) {
    if (finding) list.push_back(std::move(*finding));
}

}  // namespace

void check_dictionary_language(const Resolver& resolver, const PdfObject& dictionary, std::optional<PdfObjectId> id,
                               std::string_view context, LanguageTagFindings& findings) {
    if (!dictionary.has_key("Lang")) return;
    append(findings.language_failures, inspect_dictionary(resolver, dictionary, id, context));
    append(findings.language_failures_pdfa23, inspect_dictionary_pdfa23(resolver, dictionary, id, context));
    append(findings.language_failures_pdfua1, inspect_dictionary_pdfua1(resolver, dictionary, id, context));
}

void check_structure_element_language(const Resolver& resolver, const PdfObject& element,
                                      std::optional<PdfObjectId> element_id, bool pdfa_checks, bool pdfua_checks,
                                      StructureLanguageFindings& findings) {
    if (!element.has_key("Lang")) return;
    constexpr std::string_view context = "structure element";
    if (pdfa_checks) {
        append(findings.language_failures, inspect_dictionary(resolver, element, element_id, context));
        append(findings.language_failures_pdfa23, inspect_dictionary_pdfa23(resolver, element, element_id, context));
    }
    if (pdfua_checks) {
        append(findings.language_failures_pdfua1, inspect_dictionary_pdfua1(resolver, element, element_id, context));
    }
}

void check_alternative_text_language(const Resolver& resolver, const PdfObject& element,
                                     std::optional<PdfObjectId> element_id, bool element_has_lang,
                                     bool ancestor_has_lang, StructureLanguageFindings& findings) {
    if (element_has_lang || ancestor_has_lang) return;
    const auto is_string = [&](std::string_view key) {
        const std::optional<PdfObject> value = resolve_optional(resolver, element.get(key));
        return value && value->as_string().has_value();
    };
    if (is_string("ActualText")) {
        findings.actual_text_language_failures.push_back(
            {"a structure element /ActualText string has no local, inherited, or catalog /Lang", element_id});
    }
    if (is_string("Alt")) {
        findings.alt_text_language_failures.push_back(
            {"a structure element /Alt string has no local, inherited, or catalog /Lang", element_id});
    }
    if (is_string("E")) {
        findings.expansion_text_language_failures.push_back(
            {"a structure element /E string has no local, inherited, or catalog /Lang", element_id});
    }
}

}  // namespace veltra::language
