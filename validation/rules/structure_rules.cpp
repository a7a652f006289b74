// SPDX-License-Identifier: Apache-2.0
// The structure rules (ISO 19005-1, 6.8.2.2 and 6.8.3.4; ISO 19005-2 and -3, 6.7.2.2 and
// 6.7.3.4; ISO 14289-1, 7.1 and 7.3-7.10): which facts of the document-feature summary and which
// lists of its structure walk feed which rule.
#include "rules/structure_rules.hpp"

#include "structure/file_spec.hpp"
#include "rules/file_spec_rules.hpp"

namespace veltra {
namespace {

using D = DocumentFeatureSummary;
using S = StructureTreeSummary;
using T = TableFindings;

// A list of the structure walk, and one of its table checks.
template <std::vector<RuleFailure> S::*List>
constexpr RuleLink<D> element_list(std::string_view rule_id) {
    return list_at<&D::structure, List>(rule_id);
}
template <std::vector<RuleFailure> T::*List>
constexpr RuleLink<D> table_list(std::string_view rule_id) {
    return list_at<&D::structure, &S::tables, List>(rule_id);
}

// In evaluation order: PDF/A (level a), then PDF/UA-1.
constexpr RuleLink<D> structure_links[] = {
    // ISO 19005-1, 6.8.2.2: a level-a file is a tagged PDF with a structure tree.
    when_fact("PDFA1A-TAGGED-DOCUMENT-001", &D::unmarked, &D::mark_info_or_catalog_id),
    when_fact("PDFA1A-STRUCT-TREE-ROOT-001", &D::struct_tree_root_unusable, &D::struct_tree_root_or_catalog_id),
    // ISO 19005-1, 6.8.3.4: every type maps to a standard one, without cycles or remaps.
    when_fact("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", &D::struct_tree_role_map_has_cycle,
              &D::struct_tree_root_or_catalog_id),
    when_fact("PDFA1A-STRUCT-TREE-ROLE-MAP-001", &D::struct_tree_has_unmapped_type,
              &D::struct_tree_root_or_catalog_id),
    when_fact("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", &D::struct_tree_role_map_has_standard_remap,
              &D::struct_tree_root_object_id),
    // ISO 14289-1, 7.1: the title bar shows the document title, not the file name.
    when_fact("PDFUA1-VIEWER-PREFERENCES-001", &D::doc_title_not_displayed, &D::viewer_preferences_or_catalog_id),
    // ISO 14289-1, 7.1: tagged, not suspect, with a structure tree whose role map is sound;
    // standard types are not remapped, not even onto themselves.
    when_fact("PDFUA1-TAGGED-DOCUMENT-001", &D::unmarked, &D::mark_info_or_catalog_id),
    when_fact("PDFUA1-SUSPECTS-001", &D::marked_suspect, &D::mark_info_or_catalog_id),
    when_fact("PDFUA1-STRUCT-TREE-ROOT-001", &D::struct_tree_root_missing, &D::struct_tree_root_or_catalog_id),
    when_fact("PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", &D::struct_tree_role_map_has_cycle,
              &D::struct_tree_root_or_catalog_id),
    when_fact("PDFUA1-STRUCT-TREE-ROLE-MAP-001", &D::struct_tree_has_unmapped_type,
              &D::struct_tree_root_or_catalog_id),
    when_fact("PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", &D::role_map_maps_standard_type,
              &D::struct_tree_root_or_catalog_id),
    // ISO 14289-1, 7.1, 7.5, 7.6 and 7.18.4: the parents and kids of structure elements.
    element_list<&S::structure_elements_missing_parent>("PDFUA1-STRUCT-ELEMENT-PARENT-001"),
    element_list<&S::form_elements_without_role_with_invalid_children>("PDFUA1-FORM-CHILDREN-001"),
    element_list<&S::toci_elements_not_contained_in_toc>("PDFUA1-TOCI-PARENT-001"),
    table_list<&T::tr_elements_not_contained_in_table_section>("PDFUA1-TR-PARENT-001"),
    element_list<&S::li_elements_not_contained_in_list>("PDFUA1-LI-PARENT-001"),
    element_list<&S::lbody_elements_not_contained_in_li>("PDFUA1-LBODY-PARENT-001"),
    table_list<&T::thead_elements_not_contained_in_table>("PDFUA1-THEAD-PARENT-001"),
    table_list<&T::tbody_elements_not_contained_in_table>("PDFUA1-TBODY-PARENT-001"),
    table_list<&T::tfoot_elements_not_contained_in_table>("PDFUA1-TFOOT-PARENT-001"),
    table_list<&T::th_elements_not_contained_in_tr>("PDFUA1-TH-PARENT-001"),
    table_list<&T::td_elements_not_contained_in_tr>("PDFUA1-TD-PARENT-001"),
    table_list<&T::tr_elements_with_invalid_children>("PDFUA1-TR-KIDS-001"),
    element_list<&S::toc_elements_with_invalid_children>("PDFUA1-TOC-KIDS-001"),
    element_list<&S::toc_elements_with_caption_not_first>("PDFUA1-TOC-CAPTION-001"),
    element_list<&S::list_elements_with_caption_not_first>("PDFUA1-L-CAPTION-001"),
    element_list<&S::list_elements_with_invalid_children>("PDFUA1-L-KIDS-001"),
    element_list<&S::list_items_with_invalid_children>("PDFUA1-LI-KIDS-001"),
    // ISO 14289-1, 7.5: table structure and headers.
    table_list<&T::table_elements_with_invalid_children>("PDFUA1-TABLE-KIDS-001"),
    table_list<&T::thead_elements_with_invalid_children>("PDFUA1-THEAD-KIDS-001"),
    table_list<&T::tbody_elements_with_invalid_children>("PDFUA1-TBODY-KIDS-001"),
    table_list<&T::tfoot_elements_with_invalid_children>("PDFUA1-TFOOT-KIDS-001"),
    table_list<&T::table_elements_with_multiple_captions>("PDFUA1-TABLE-CAPTION-COUNT-001"),
    table_list<&T::table_elements_with_caption_not_first_or_last>("PDFUA1-TABLE-CAPTION-POSITION-001"),
    table_list<&T::table_elements_with_multiple_theads>("PDFUA1-TABLE-THEAD-COUNT-001"),
    table_list<&T::table_elements_with_multiple_tfoots>("PDFUA1-TABLE-TFOOT-COUNT-001"),
    table_list<&T::table_elements_with_tfoot_without_tbody>("PDFUA1-TABLE-TFOOT-TBODY-001"),
    table_list<&T::table_elements_with_thead_without_tbody>("PDFUA1-TABLE-THEAD-TBODY-001"),
    table_list<&T::table_elements_with_unequal_column_row_spans>("PDFUA1-TABLE-COLUMN-ROWSPAN-001"),
    table_list<&T::table_elements_with_unequal_row_column_spans>("PDFUA1-TABLE-ROW-COLUMNSPAN-001"),
    table_list<&T::table_cells_with_intersections>("PDFUA1-TABLE-CELL-INTERSECTION-001"),
    table_list<&T::table_cells_with_undetermined_headers>("PDFUA1-TABLE-HEADERS-SCOPE-001"),
    table_list<&T::table_cells_with_undefined_headers>("PDFUA1-TABLE-HEADERS-UNDEFINED-001"),
    // ISO 14289-1, 7.3, 7.7 and 7.9: alternative texts of figures and formulas; note ids.
    element_list<&S::figure_elements_missing_alternative_text>("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"),
    element_list<&S::formula_elements_missing_alternative_text>("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"),
    element_list<&S::note_elements_missing_id>("PDFUA1-NOTE-ID-001"),
    element_list<&S::note_elements_with_duplicate_id>("PDFUA1-NOTE-ID-UNIQUE-001"),
    // ISO 14289-1, 7.10: optional-content configurations are named and have no /AS.
    same_list("PDFUA1-OPTIONAL-CONTENT-NAME-001", &D::optional_content_missing_names),
    same_list("PDFUA1-OPTIONAL-CONTENT-AS-001", &D::optional_content_as_entries),
    // The file-specification rule (ISO 14289-1, 7.11) is reported here, between the
    // table's two runs. ISO 14289-1, 7.4.2 and 7.4.4: headings.
    element_list<&S::heading_elements_with_invalid_nesting>("PDFUA1-HEADING-NESTING-001"),
    element_list<&S::structure_elements_with_multiple_h_children>("PDFUA1-HEADING-CHILD-COUNT-001"),
    element_list<&S::heading_elements_with_h_in_presence_of_hn>("PDFUA1-HEADING-STRUCTURE-001"),
};

// Where the PDF/UA-1 file-specification rule is reported: the rule reads the action
// summary as well, so it stays outside this table.
constexpr std::string_view after_file_specs = "PDFUA1-HEADING-NESTING-001";

}  // namespace

std::span<const RuleLink<DocumentFeatureSummary>> structure_rule_links() { return structure_links; }

void validate_pdfa_structure(const DocumentFeatureSummary& summary, ValidationProfile profile,
                             ValidationFailures& failures) {
    report_links(structure_links, summary, ProfileRules{failures, profile});
}

void validate_pdfua_structure(const DocumentFeatureSummary& summary, const ActionSummary& actions,
                              ValidationProfile profile, ValidationFailures& failures) {
    const ProfileRules rules{failures, profile};
    report_links(links_before(structure_rule_links(), after_file_specs), summary, rules);
    validate_pdfua_file_specs(summary.file_specs, actions, failures);
    report_links(links_from(structure_rule_links(), after_file_specs), summary, rules);
}

}  // namespace veltra
