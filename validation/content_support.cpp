// The rules fed by the content executor's findings (ISO 19005-1/-2, ISO 14289-1).
#include "content_support.hpp"

#include "object_limits.hpp"

namespace veltra {

void validate_pdfa_content_operators(const ContentExecutionSummary& content, ValidationProfile profile,
                                     ValidationFailures& failures) {
    // ISO 19005-1, 6.2.10: only operators PDF 1.4 defines.
    if (content.undefined_operators.empty() || !rule_applies("PDFA1B-CONTENT-OPERATOR-001", profile)) return;
    std::string entries;
    for (const auto& [name, context] : content.undefined_operators) {
        if (!entries.empty()) entries += "; ";
        entries += context + ": " + name;
    }
    failures.push(failure("PDFA1B-CONTENT-OPERATOR-001", "content uses operators not defined by PDF 1.4: " + entries,
                          std::nullopt, FailureCategory::Conformance));
}

void validate_pdfa_content_overprint_and_resources(const ContentExecutionSummary& content,
                                                   ValidationProfile profile, ValidationFailures& failures) {
    // ISO 19005-2, 6.2.4.2: ICC-based CMYK painted with overprint mode 1.
    if (rule_applies("PDFA1B-ICCBased-CMYK-OVERPRINT-001", profile)) {
        aggregate_content_findings(failures, "PDFA1B-ICCBased-CMYK-OVERPRINT-001", std::nullopt,
                                   content.icc_cmyk_overprint);
    }
    // ISO 19005-2, 6.2.2: names resolved only through the page's inherited resources.
    if (rule_applies("PDFA1B-CONTENT-RESOURCES-001", profile)) {
        aggregate_content_findings(failures, "PDFA1B-CONTENT-RESOURCES-001", std::nullopt,
                                   content.inherited_resources);
    }
}

void validate_pdfa_inline_images(const ContentExecutionSummary& content, ValidationProfile profile,
                                 ValidationFailures& failures) {
    // ISO 19005-1, 6.1.10 and 6.2.4; ISO 19005-2, 6.1.10: inline images.
    if (content.inline_image_lzw_context && rule_applies("PDFA1B-INLINE-IMAGE-LZW-001", profile)) {
        failures.push(failure("PDFA1B-INLINE-IMAGE-LZW-001",
                              *content.inline_image_lzw_context + " declares the forbidden LZW inline-image filter",
                              std::nullopt, FailureCategory::Conformance));
    }
    if (content.inline_image_interpolate_context && rule_applies("PDFA1B-IMAGE-INTERPOLATE-001", profile)) {
        failures.push(failure("PDFA1B-IMAGE-INTERPOLATE-001",
                              *content.inline_image_interpolate_context +
                                  " sets the forbidden true inline-image interpolation flag",
                              std::nullopt, FailureCategory::Conformance));
    }
}

void validate_pdfa_inline_image_filters(const ContentExecutionSummary& content, ValidationProfile profile,
                                        ValidationFailures& failures) {
    // ISO 19005-2, 6.1.10: the filters an inline image may declare.
    if (content.inline_image_invalid_filter_context && rule_applies("PDFA1B-INLINE-IMAGE-FILTER-001", profile)) {
        failures.push(failure("PDFA1B-INLINE-IMAGE-FILTER-001",
                              *content.inline_image_invalid_filter_context +
                                  " declares a filter that " + std::string(part_name(profile)) + " does not permit",
                              std::nullopt, FailureCategory::Conformance));
    }
}

void validate_pdfua_content_language(const ContentExecutionSummary& content, bool catalog_contains_lang,
                                     ValidationFailures& failures) {
    // ISO 14289-1, 7.2: a catalog /Lang gives every text a language, valid or not (an
    // invalid one is the language-tag rule's to report).
    if (catalog_contains_lang) return;
    aggregate_content_findings(failures, "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", std::nullopt,
                               content.span_actual_text_language_failures);
    aggregate_content_findings(failures, "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", std::nullopt,
                               content.span_alt_text_language_failures);
    aggregate_content_findings(failures, "PDFUA1-SPAN-E-TEXT-LANGUAGE-001", std::nullopt,
                               content.span_expansion_text_language_failures);
    aggregate_content_findings(failures, "PDFUA1-TEXT-LANGUAGE-001", std::nullopt, content.text_language_failures);
}

ContentObjectLimitFindings content_object_limit_findings(const ContentExecutionSummary& content) {
    ContentObjectLimitFindings findings;
    const auto counted = [](const FindingList& list) { return CountedFindings(list, list.repeated); };
    findings.out_of_range_integers = counted(content.out_of_range_integers);
    findings.out_of_range_reals = counted(content.out_of_range_reals);
    findings.out_of_range_reals_pdfa_2 = counted(content.out_of_range_reals_pdfa_2);
    findings.underflow_reals_pdfa_2 = counted(content.underflow_reals_pdfa_2);
    findings.overlong_strings = counted(content.overlong_strings);
    findings.overlong_strings_pdfa_2 = counted(content.overlong_strings_pdfa_2);
    findings.overlong_names = counted(content.overlong_names);
    return findings;
}

}  // namespace veltra
