// SPDX-License-Identifier: Apache-2.0
// The annotation rules (ISO 19005-1, 6.5; ISO 19005-2 and -3, 6.3; ISO 14289-1, 7.18):
// which lists of the annotation inspector's summary feed which rule.
#include "rules/annotation_rules.hpp"

namespace veltra {
namespace {

using A = AnnotationSummary;

// In evaluation order: PDF/UA-1, then PDF/A.
constexpr RuleLink<A> annotation_links[] = {
    same_list("PDFUA1-ANNOTATION-ANNOT-TAG-001", &A::annotations_not_nested_in_annot),
    same_list("PDFUA1-LINK-LINK-TAG-001", &A::links_not_nested_in_link),
    same_list("PDFUA1-LINK-CONTENTS-001", &A::links_missing_contents),
    same_list("PDFUA1-ANNOTATION-CONTENTS-ALT-001", &A::annotations_missing_contents_or_alt),
    same_list("PDFUA1-TRAPNET-ANNOTATION-001", &A::trapnet_annotations),
    same_list("PDFUA1-PRINTER-MARK-ARTIFACT-001", &A::printer_mark_annotations),
    same_list("PDFUA1-PAGE-TABS-001", &A::pages_missing_tabs),
    list_per_part("PDFA1B-ANNOTATION-SUBTYPE-001", &A::invalid_subtypes, &A::invalid_subtypes_pdfa2),
    same_list("PDFA1B-ANNOTATION-OPACITY-001", &A::invalid_opacities),
    list_per_part("PDFA1B-ANNOTATION-FLAGS-001", &A::invalid_flags, &A::invalid_flags_pdfa2),
    same_list("PDFA1B-ANNOTATION-FLAGS-PRESENT-001", &A::missing_flags_pdfa2),
    same_list("PDFA1B-ANNOTATION-AP-REQUIRED-001", &A::missing_appearances_pdfa2),
    same_list("PDFA1B-ANNOTATION-AP-ENTRIES-001", &A::invalid_appearance_entries),
    same_list("PDFA1B-WIDGET-BUTTON-APPEARANCE-001", &A::invalid_button_appearances),
    same_list("PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", &A::invalid_other_appearances),
};

}  // namespace

std::span<const RuleLink<AnnotationSummary>> annotation_rule_links() { return annotation_links; }

void validate_annotations(const AnnotationSummary& summary, ValidationProfile profile, ValidationFailures& failures,
                          std::optional<std::string_view> output_color_space) {
    const ProfileRules rules{failures, profile};
    report_links(annotation_links, summary, rules);
    // ISO 19005-1, 6.5.3: annotation colours need an RGB output intent, which is not a
    // fact of the annotations.
    if (output_color_space != "RGB ") rules.aggregate("PDFA1B-ANNOTATION-COLOR-001", summary.color_uses);
}

void validate_pdfua_annotation_contents_language(const AnnotationSummary& summary, ValidationFailures& failures) {
    aggregate_failures(failures, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", summary.contents_language_failures);
}

}  // namespace veltra
