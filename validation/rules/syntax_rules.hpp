// SPDX-License-Identifier: Apache-2.0
// The header rules: the header facts of the document-level summary reported for a run's
// profile.
#pragma once

#include <span>

#include "document/catalog.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDFA1B-HEADER-001, -HEADER-BINARY-COMMENT-001, -POST-EOF-DATA-001 (PDF/A profiles).
void validate_header(const DocumentLevelSummary& summary, ValidationProfile profile, ValidationFailures& failures);
// PDFUA1-HEADER-001.
void validate_pdfua_header(const DocumentLevelSummary& summary, ValidationFailures& failures);

// The links behind the two functions above, for the checks that every rule is linked.
std::span<const RuleLink<DocumentLevelSummary>> syntax_rule_links();

}  // namespace veltra
