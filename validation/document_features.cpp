#include "document_features.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "content_support.hpp"
#include "forms.hpp"
#include "model.hpp"

namespace veltra {

FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) {
    // Composed from: 0x000B for the level-a profiles; 0x0011 and 0x0322 for PDF/UA-1;
    // 0x0664 for every PDF/A-2 and PDF/A-3 profile; 0x0080 for PDF/A-1; 0x0800 for
    // PDF/A-2; 0x1000 for PDF/A-3.
    constexpr std::array<std::uint16_t, 9> by_profile = {
        0x0080, 0x008B,          // 1b, 1a
        0x0E64, 0x0E6F, 0x0E64,  // 2b, 2a, 2u
        0x1664, 0x166F, 0x1664,  // 3b, 3a, 3u
        0x0333,                  // ua1
    };
    return FeatureDemand{by_profile.at(static_cast<std::size_t>(profile))};
}

namespace document_features {

namespace {

std::optional<PdfObjectId> indirect_id(const PdfObject& value) {
    return value.is_indirect() ? value.object_id() : std::nullopt;
}

}  // namespace

DocumentFeatureSummary inspect(const RunContext& run, FeatureDemand demand) {
    const Resolver resolver = run.preparation.resolver(run.limits);
    DocumentFeatureSummary summary;
    summary.catalog_id = indirect_id(resolver.document().trailer().get("Root"));
    const std::optional<PdfObject> found = resolve_catalog(resolver);
    if (!found) return summary;
    const PdfObject& catalog = *found;

    // ISO 32000-1, 14.7.1: /MarkInfo /Marked says the document is tagged; /Suspects
    // that the tags may be unreliable.
    const PdfObject mark_info_entry = catalog.get("MarkInfo");
    summary.mark_info_object_id = indirect_id(mark_info_entry);
    if (const std::optional<PdfObject> mark_info = resolve_optional(resolver, mark_info_entry);
        mark_info && mark_info->is_dictionary()) {
        summary.mark_info_is_dictionary = true;
        summary.marked = resolved_bool(resolver, *mark_info, "Marked");
        summary.suspects = resolved_bool(resolver, *mark_info, "Suspects");
    }

    summary.structure = inspect_structure_tree(resolver, catalog, demand);
    summary.struct_tree_root_object_id = summary.structure.root_object_id;
    summary.struct_tree_root_present = summary.structure.present;
    summary.struct_tree_root_valid = summary.structure.valid;
    summary.struct_tree_role_map_has_cycle = summary.structure.role_map_has_cycle;
    summary.struct_tree_has_unmapped_type = summary.structure.has_unmapped_type;
    summary.struct_tree_role_map_has_standard_remap = summary.structure.role_map_has_standard_remap;

    summary.catalog_contains_lang = contains_key(catalog, "Lang");
    summary.catalog_has_acro_form = contains_key(catalog, "AcroForm");
    summary.catalog_has_action_candidates = summary.catalog_has_acro_form || contains_key(catalog, "AA") ||
                                            contains_key(catalog, "OpenAction") || contains_key(catalog, "Outlines");

    file_spec::inspect_embedded_files_name_tree(resolver, catalog, demand.bits, summary.file_specs);
    if (std::optional<RuleFailure> xfa = forms::acro_form_xfa_finding(resolver, catalog)) {
        summary.acro_forms_with_xfa.push_back(std::move(*xfa));
    }
    file_spec::inspect_document_file_specs(resolver, catalog, demand.bits, summary.file_specs);
    return summary;
}

}  // namespace document_features

namespace {

// The object of the tagged-document and Suspects rules: /MarkInfo when indirect, else the catalog.
std::optional<PdfObjectId> mark_info_or_catalog(const DocumentFeatureSummary& summary) {
    return summary.mark_info_object_id ? summary.mark_info_object_id : summary.catalog_id;
}

std::optional<PdfObjectId> root_or_catalog(const DocumentFeatureSummary& summary) {
    return summary.struct_tree_root_object_id ? summary.struct_tree_root_object_id : summary.catalog_id;
}

bool is_marked(const DocumentFeatureSummary& summary) {
    return summary.mark_info_is_dictionary && summary.marked == true;
}

}  // namespace

void validate_pdfa_structure(const DocumentFeatureSummary& summary, ValidationProfile profile,
                             ValidationFailures& failures) {
    if (!requires_tagged_structure(profile)) return;
    // ISO 19005-1, 6.8.2.2: a level-a file is a tagged PDF with a structure tree.
    if (!is_marked(summary)) record_rule(failures, "PDFA1A-TAGGED-DOCUMENT-001", mark_info_or_catalog(summary));
    if (!summary.struct_tree_root_present || !summary.struct_tree_root_valid) {
        record_rule(failures, "PDFA1A-STRUCT-TREE-ROOT-001", root_or_catalog(summary));
    }
    // ISO 19005-1, 6.8.3.4: every type maps to a standard one, without cycles or remaps.
    if (summary.struct_tree_role_map_has_cycle) {
        record_rule(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", root_or_catalog(summary));
    }
    if (summary.struct_tree_has_unmapped_type) {
        record_rule(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-001", root_or_catalog(summary));
    }
    if (summary.struct_tree_role_map_has_standard_remap) {
        record_rule(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", summary.struct_tree_root_object_id);
    }
}

void validate_pdfua_structure(const DocumentFeatureSummary& summary, ValidationFailures& failures) {
    // ISO 14289-1, 7.1: tagged, not suspect, with a structure tree whose role map is sound.
    if (!is_marked(summary)) record_rule(failures, "PDFUA1-TAGGED-DOCUMENT-001", mark_info_or_catalog(summary));
    if (summary.suspects == true) record_rule(failures, "PDFUA1-SUSPECTS-001", mark_info_or_catalog(summary));
    if (!summary.struct_tree_root_present) {
        record_rule(failures, "PDFUA1-STRUCT-TREE-ROOT-001", root_or_catalog(summary));
    }
    if (summary.struct_tree_role_map_has_cycle) {
        record_rule(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", root_or_catalog(summary));
    }
    if (summary.struct_tree_has_unmapped_type) {
        record_rule(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-001", root_or_catalog(summary));
    }
    if (summary.struct_tree_role_map_has_standard_remap) {
        record_rule(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", root_or_catalog(summary));
    }

    const StructureTreeSummary& s = summary.structure;
    const auto report = [&](std::string_view rule_id, const std::vector<RuleFailure>& findings) {
        aggregate_failures_with_location(failures, rule_id, std::nullopt, findings);
    };
    report("PDFUA1-STRUCT-ELEMENT-PARENT-001", s.structure_elements_missing_parent);
    report("PDFUA1-FORM-CHILDREN-001", s.form_elements_without_role_with_invalid_children);
    report("PDFUA1-TOCI-PARENT-001", s.toci_elements_not_contained_in_toc);
    report("PDFUA1-LI-PARENT-001", s.li_elements_not_contained_in_list);
    report("PDFUA1-LBODY-PARENT-001", s.lbody_elements_not_contained_in_li);
    report("PDFUA1-TOC-KIDS-001", s.toc_elements_with_invalid_children);
    report("PDFUA1-TOC-CAPTION-001", s.toc_elements_with_caption_not_first);
    report("PDFUA1-L-CAPTION-001", s.list_elements_with_caption_not_first);
    report("PDFUA1-L-KIDS-001", s.list_elements_with_invalid_children);
    report("PDFUA1-LI-KIDS-001", s.list_items_with_invalid_children);
    report("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", s.figure_elements_missing_alternative_text);
    report("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", s.formula_elements_missing_alternative_text);
    report("PDFUA1-NOTE-ID-001", s.note_elements_missing_id);
    report("PDFUA1-NOTE-ID-UNIQUE-001", s.note_elements_with_duplicate_id);
    report("PDFUA1-HEADING-NESTING-001", s.heading_elements_with_invalid_nesting);
    report("PDFUA1-HEADING-CHILD-COUNT-001", s.structure_elements_with_multiple_h_children);
    report("PDFUA1-HEADING-STRUCTURE-001", s.heading_elements_with_h_in_presence_of_hn);
}

void validate_pdfua_content_tagging(const ContentExecutionSummary& content, ValidationFailures& failures) {
    // ISO 14289-1, 7.1: marked content in a form XObject drawn more than once would have
    // several semantic parents.
    for (const auto& [id, use] : content.form_xobjects) {
        if (!use.contains_mcid || use.references <= 1) continue;
        failures.push(failure("PDFUA1-FORM-STRUCTURE-001",
                              "Form XObject (" + std::to_string(id.object_number) + ", " +
                                  std::to_string(id.generation) + ") contains marked content with MCIDs and is "
                                  "referenced " + std::to_string(use.references) +
                                  " times; its semantic parent is not unique",
                              id, FailureCategory::Conformance));
    }
    // ISO 14289-1, 7.1: content is either real content (tagged) or an artifact, never both.
    aggregate_failures(failures, "PDFUA1-ARTIFACT-NESTED-001", content.artifacts_inside_tagged_content);
    aggregate_failures(failures, "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", content.tagged_content_inside_artifacts);
    aggregate_failures(failures, "PDFUA1-CONTENT-TAGGING-001", content.untagged_content);
}

void validate_document_features(const DocumentFeatureSummary&, ValidationProfile, ValidationFailures&) {}

}  // namespace veltra
