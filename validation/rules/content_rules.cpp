// SPDX-License-Identifier: Apache-2.0
// The content rules (ISO 19005-1, 6.1.10, 6.2.4 and 6.2.10; ISO 19005-2 and -3, 6.1.10,
// 6.2.2 and 6.2.4.2; ISO 14289-1, 7.1 and 7.2): which lists of the content execution's
// summary feed which rule, and the rules whose messages are composed from its facts.
#include "rules/content_rules.hpp"

#include <string>

namespace veltra {
namespace {

using C = ContentExecutionSummary;

// The message names every undefined operator with the first content it was met in; each
// operator is one occurrence at that place.
void report_undefined_operators(std::string_view rule, const C& content, const ProfileRules& rules) {
    if (content.undefined_operators.empty()) return;
    std::string entries;
    ValidationFailure reported = failure(rule, "", std::nullopt, FailureCategory::Conformance);
    for (const auto& [name, use] : content.undefined_operators) {
        if (!entries.empty()) entries += "; ";
        entries += use.context + ": " + name;
        reported.occurrences.push_back({"content uses the operator " + name + " not defined by PDF 1.4",
                                        use.place.object_id, use.place.page, use.context});
    }
    reported.message = "content uses operators not defined by PDF 1.4: " + entries;
    reported.object_id = reported.occurrences.front().object_id;
    rules.failures.push(std::move(reported));
}

// Inline images are judged while content runs, which keeps only the first content that
// breaks each rule; the messages name it.
void report_inline_image_lzw(std::string_view rule, const C& content, const ProfileRules& rules) {
    if (!content.inline_image_lzw) return;
    record_composed(rules.failures, rule, content.inline_image_lzw->context + " declares the forbidden LZW inline-image filter",
                    content.inline_image_lzw->place);
}

void report_inline_image_interpolation(std::string_view rule, const C& content, const ProfileRules& rules) {
    if (!content.inline_image_interpolate) return;
    record_composed(rules.failures, rule,
                    content.inline_image_interpolate->context + " sets the forbidden true inline-image interpolation flag",
                    content.inline_image_interpolate->place);
}

// The message also names the part whose filter list was applied.
void report_inline_image_filter(std::string_view rule, const C& content, const ProfileRules& rules) {
    if (!content.inline_image_invalid_filter) return;
    record_composed(rules.failures, rule,
                    content.inline_image_invalid_filter->context + " declares a filter that " +
                        std::string(part_name(rules.profile)) + " does not permit",
                    content.inline_image_invalid_filter->place);
}

// ISO 14289-1, 7.1: marked content in a form XObject drawn more than once would have
// several semantic parents; one failure per such form, naming how often it is drawn.
void report_reused_marked_forms(std::string_view rule, const C& content, const ProfileRules& rules) {
    for (const auto& [id, use] : content.form_xobjects) {
        if (!use.contains_mcid || use.references <= 1) continue;
        rules.failures.push(failure(rule,
                                    "Form XObject (" + std::to_string(id.object_number) + ", " +
                                        std::to_string(id.generation) + ") contains marked content with MCIDs and is "
                                        "referenced " + std::to_string(use.references) +
                                        " times; its semantic parent is not unique",
                                    id, FailureCategory::Conformance));
    }
}

// In evaluation order, one run of the table per rule group (see the functions below).
constexpr RuleLink<C> content_links[] = {
    // PDF/A, with the output intents.
    written_out("PDFA1B-CONTENT-OPERATOR-001", report_undefined_operators),
    // PDF/A, among the graphics-state rules.
    list_at<&C::icc_cmyk_overprint>("PDFA1B-ICCBased-CMYK-OVERPRINT-001"),
    list_at<&C::inherited_resources>("PDFA1B-CONTENT-RESOURCES-001"),
    written_out("PDFA1B-INLINE-IMAGE-LZW-001", report_inline_image_lzw),
    written_out("PDFA1B-IMAGE-INTERPOLATE-001", report_inline_image_interpolation),
    // PDF/A, with the stream filters.
    written_out("PDFA1B-INLINE-IMAGE-FILTER-001", report_inline_image_filter),
    // PDF/UA-1 content tagging: content is either real content (tagged) or an artifact,
    // never both.
    written_out("PDFUA1-FORM-STRUCTURE-001", report_reused_marked_forms),
    list_at<&C::artifacts_inside_tagged_content>("PDFUA1-ARTIFACT-NESTED-001"),
    list_at<&C::tagged_content_inside_artifacts>("PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"),
    list_at<&C::untagged_content>("PDFUA1-CONTENT-TAGGING-001"),
    // PDF/UA-1 content language.
    list_at<&C::span_actual_text_language_failures>("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"),
    list_at<&C::span_alt_text_language_failures>("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001"),
    list_at<&C::span_expansion_text_language_failures>("PDFUA1-SPAN-E-TEXT-LANGUAGE-001"),
    list_at<&C::text_language_failures>("PDFUA1-TEXT-LANGUAGE-001"),
};

// The links of one rule group.
std::span<const RuleLink<C>> group_links(std::string_view first, std::string_view next) {
    return links_between(std::span<const RuleLink<C>>(content_links), first, next);
}

}  // namespace

std::span<const RuleLink<ContentExecutionSummary>> content_rule_links() { return content_links; }

void validate_pdfa_content_operators(const ContentExecutionSummary& content, ValidationProfile profile,
                                     ValidationFailures& failures) {
    report_links(group_links("PDFA1B-CONTENT-OPERATOR-001", "PDFA1B-ICCBased-CMYK-OVERPRINT-001"), content,
                 ProfileRules{failures, profile});
}

void validate_pdfa_graphics_content(const ContentExecutionSummary& content, ValidationProfile profile,
                                    ValidationFailures& failures) {
    report_links(group_links("PDFA1B-ICCBased-CMYK-OVERPRINT-001", "PDFA1B-INLINE-IMAGE-FILTER-001"), content,
                 ProfileRules{failures, profile});
}

void validate_pdfa_inline_image_filters(const ContentExecutionSummary& content, ValidationProfile profile,
                                        ValidationFailures& failures) {
    report_links(group_links("PDFA1B-INLINE-IMAGE-FILTER-001", "PDFUA1-FORM-STRUCTURE-001"), content,
                 ProfileRules{failures, profile});
}

void validate_pdfua_content_tagging(const ContentExecutionSummary& content, ValidationProfile profile,
                                    ValidationFailures& failures) {
    report_links(group_links("PDFUA1-FORM-STRUCTURE-001", "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"), content,
                 ProfileRules{failures, profile});
}

void validate_pdfua_content_language(const ContentExecutionSummary& content, bool catalog_contains_lang,
                                     ValidationProfile profile, ValidationFailures& failures) {
    // ISO 14289-1, 7.2: a catalog /Lang gives every text a language, valid or not (an
    // invalid one is the language-tag rule's to report). The catalog is no fact of content.
    if (catalog_contains_lang) return;
    report_links(links_from(content_rule_links(), "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"), content,
                 ProfileRules{failures, profile});
}

}  // namespace veltra
