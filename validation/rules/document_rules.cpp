// SPDX-License-Identifier: Apache-2.0
// The document-feature rules (ISO 19005-1, 6.1.11 and 6.1.13; ISO 19005-2 and -3, 6.1.12,
// 6.2.3, 6.4.1, 6.4.4, 6.9, 6.10 and 6.11): which facts and lists of the document-feature
// summary feed which rule.
#include "rules/document_rules.hpp"

namespace veltra {
namespace {

using D = DocumentFeatureSummary;

// ISO 19005-1, 6.1.11: no embedded files, so no EmbeddedFiles name tree (a fact of the
// file-specification findings the summary holds).
void report_embedded_files_name(std::string_view rule, const D& s, const ProfileRules& rules) {
    if (s.file_specs.contains_embedded_files_name) record_rule(rules.failures, rule, s.catalog_id);
}

constexpr RuleLink<D> document_links[] = {
    written_out("PDFA1B-NAMES-EMBEDDED-FILES-001", report_embedded_files_name),
    // ISO 19005-1, 6.1.13: optional content is not allowed at all.
    when_fact("PDFA1B-OPTIONAL-CONTENT-001", &D::contains_optional_content, &D::catalog_id),
    same_list("PDFA1B-PAGE-BOUNDARY-001", &D::invalid_page_boundaries),
    same_list("PDFA1B-PRES-STEPS-001", &D::pages_with_pres_steps),
    same_list("PDFA1B-CATALOG-REQUIREMENTS-001", &D::catalog_with_requirements),
    same_list("PDFA1B-ALTERNATE-PRESENTATIONS-001", &D::catalog_with_alternate_presentations),
    same_list("PDFA1B-CATALOG-NEEDS-RENDERING-001", &D::catalog_with_needs_rendering),
    same_list("PDFA1B-PERMS-ENTRIES-001", &D::permissions_with_invalid_keys),
    same_list("PDFA1B-ACROFORM-XFA-001", &D::acro_forms_with_xfa),
    same_list("PDFA1B-OPTIONAL-CONTENT-NAME-001", &D::optional_content_missing_names),
    same_list("PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", &D::optional_content_duplicate_names),
    same_list("PDFA1B-OPTIONAL-CONTENT-ORDER-001", &D::optional_content_invalid_orders),
    same_list("PDFA1B-OPTIONAL-CONTENT-AS-001", &D::optional_content_as_entries),
    same_list("PDFA1B-SIGNATURE-REFERENCE-001", &D::signature_refs_with_digest_keys),
};

}  // namespace

std::span<const RuleLink<DocumentFeatureSummary>> document_rule_links() { return document_links; }

void validate_document_features(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures) {
    report_links(document_links, summary, ProfileRules{failures, profile});
}

}  // namespace veltra
