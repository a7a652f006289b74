// SPDX-License-Identifier: Apache-2.0
// The file-specification rules: the file specifications and embedded files found in the
// document's objects and in actions, reported for a run's profile.
#pragma once

#include <span>

#include "structure/actions.hpp"
#include "structure/file_spec.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// PDF/A-1 (ISO 19005-1, 6.1.11): file specifications with /EF, from the name tree and
// from actions, as one aggregated rule.
void validate_pdf_specifications(ValidationProfile profile, const FileSpecFindings& findings,
                                 const ActionSummary& actions, ValidationFailures& failures);

// PDF/A-2 and PDF/A-3 (ISO 19005-2/3, 6.8): /F and /UF, MIME types, /AFRelationship,
// associations and embedded PDF/A documents, in that order.
void validate_pdfa_file_specs(ValidationProfile profile, const FileSpecFindings& findings,
                              const ActionSummary& actions, ValidationFailures& failures);

// PDF/UA-1 (ISO 14289-1, 7.11): non-empty /F and /UF on embedded-file specifications.
void validate_pdfua_file_specs(const FileSpecFindings& findings, const ActionSummary& actions,
                               ValidationFailures& failures);

using FileSpecLink = PairLink<FileSpecFindings, ActionSummary>;

// The links behind the three functions above, for the checks that every rule is linked.
std::span<const FileSpecLink> file_spec_rule_links();

}  // namespace veltra
