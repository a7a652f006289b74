// SPDX-License-Identifier: Apache-2.0
// The file-specification rules (ISO 19005-1, 6.1.11; ISO 19005-2 and -3, 6.8; ISO
// 14289-1, 7.11): which lists of the document-feature inspection's file specifications
// and of the action inspector's feed which rule. The second list comes from actions.
#include "rules/file_spec_rules.hpp"

namespace veltra {
namespace {

using Fs = FileSpecFindings;
using Act = ActionSummary;

// In evaluation order: PDF/A-1, the later PDF/A parts, PDF/UA-1. Each rule group reports
// the links of its family.
constexpr FileSpecLink file_spec_links[] = {
    // ISO 19005-1, 6.1.11: no embedded files wherever a file specification stands.
    {.rule_id = "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
     .first = &Fs::file_specs_with_embedded_files,
     .second = &Act::file_specs_with_embedded_files,
     .merged = true},
    {.rule_id = "PDFA1B-FILE-SPEC-F-AND-UF-001",
     .first = &Fs::file_specs_missing_f_or_uf,
     .second = &Act::file_specs_missing_f_or_uf},
    {.rule_id = "PDFA1B-EMBEDDED-FILE-MIME-001", .first = &Fs::embedded_files_with_invalid_mime},
    {.rule_id = "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", .first = &Fs::file_specs_missing_af_relationship},
    {.rule_id = "PDFA1B-FILE-SPEC-ASSOCIATION-001", .first = &Fs::file_specs_not_associated},
    {.rule_id = "PDFA1B-EMBEDDED-FILE-PDFA-001", .first = &Fs::embedded_files_not_pdfa},
    {.rule_id = "PDFUA1-FILE-SPEC-F-AND-UF-001",
     .first = &Fs::file_specs_missing_or_empty_f_or_uf,
     .second = &Act::file_specs_missing_or_empty_f_or_uf},
};

// The PDF/A-1 rule, the rules of the later PDF/A parts, and the PDF/UA-1 rule: the rule
// groups evaluate them at different points.
constexpr std::span<const FileSpecLink> all_links{file_spec_links};
constexpr std::span<const FileSpecLink> pdfa_1_links = links_before(all_links, "PDFA1B-FILE-SPEC-F-AND-UF-001");
constexpr std::span<const FileSpecLink> pdfa_2_3_links =
    links_between(all_links, "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFUA1-FILE-SPEC-F-AND-UF-001");
constexpr std::span<const FileSpecLink> pdfua_links = links_from(all_links, "PDFUA1-FILE-SPEC-F-AND-UF-001");
static_assert(pdfa_1_links.size() == 1 && pdfa_2_3_links.size() == 5 && pdfua_links.size() == 1);

}  // namespace

std::span<const FileSpecLink> file_spec_rule_links() { return file_spec_links; }

void validate_pdf_specifications(ValidationProfile profile, const FileSpecFindings& findings,
                                 const ActionSummary& actions, ValidationFailures& failures) {
    report_pair_links(pdfa_1_links, findings, actions, ProfileRules{failures, profile});
}

void validate_pdfa_file_specs(ValidationProfile profile, const FileSpecFindings& findings,
                              const ActionSummary& actions, ValidationFailures& failures) {
    report_pair_links(pdfa_2_3_links, findings, actions, ProfileRules{failures, profile});
}

void validate_pdfua_file_specs(const FileSpecFindings& findings, const ActionSummary& actions,
                               ValidationFailures& failures) {
    // Called only by PDF/UA-1's structure rules.
    report_pair_links(pdfua_links, findings, actions, ProfileRules{failures, ValidationProfile::PdfUa1});
}

}  // namespace veltra
