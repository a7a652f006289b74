// SPDX-License-Identifier: Apache-2.0
// The header rules (ISO 19005-1, 6.1.2 and 6.1.3; ISO 19005-2 and -3, 6.1.2 and 6.1.3;
// ISO 14289-1, 6.1): which header facts feed which rule.
#include "rules/syntax_rules.hpp"

namespace veltra {
namespace {

using D = DocumentLevelSummary;

// PDF/A-1 accepts any %PDF-n.m; the later parts accept %PDF-1.0 to %PDF-1.7 only.
void report_header(std::string_view rule, const D& s, const ProfileRules& rules) {
    if (pdfa_part(rules.profile) == 1 ? s.invalid_header : s.invalid_header_pdfa2) record_rule(rules.failures, rule);
}

// In evaluation order: PDF/A, then PDF/UA-1.
constexpr RuleLink<D> syntax_links[] = {
    written_out("PDFA1B-HEADER-001", report_header),
    when_file_fact<&D::missing_binary_comment>("PDFA1B-HEADER-BINARY-COMMENT-001"),
    when_file_fact<&D::post_eof_data>("PDFA1B-POST-EOF-DATA-001"),
    // ISO 14289-1, 6.1 builds on PDF 1.7: the header is %PDF-1.0 to %PDF-1.7.
    when_file_fact<&D::invalid_header_pdfa2>("PDFUA1-HEADER-001"),
};

constexpr std::span<const RuleLink<D>> all_links{syntax_links};

}  // namespace

std::span<const RuleLink<DocumentLevelSummary>> syntax_rule_links() { return syntax_links; }

void validate_header(const DocumentLevelSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(all_links.first(3), summary, ProfileRules{failures, profile});
}

void validate_pdfua_header(const DocumentLevelSummary& summary, ValidationFailures& failures) {
    report_links(all_links.subspan(3), summary, ProfileRules{failures, ValidationProfile::PdfUa1});
}

}  // namespace veltra
