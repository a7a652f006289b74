// SPDX-License-Identifier: Apache-2.0
// The structure rules: the document-feature inspector's tagging facts and the structure
// walk's findings reported for a run's profile.
#pragma once

#include <span>

#include "structure/actions.hpp"
#include "structure/document_features.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// The level-a structure rules of PDF/A (ISO 19005-1, 6.8.2.2 and 6.8.3.4; ISO 19005-2
// and -3, 6.7.2.2 and 6.7.3.4): tagged document, structure tree root, role map. Records
// nothing for other profiles.
void validate_pdfa_structure(const DocumentFeatureSummary& summary, ValidationProfile profile,
                             ValidationFailures& failures);

// The PDF/UA-1 document-level structure rules (ISO 14289-1, 7.1-7.11): /DisplayDocTitle,
// tagged document, Suspects, structure tree root, role map, the structure-element
// rules, optional content, the file specifications (those of the name tree, then those
// actions refer to) and headings. Before the action inspector has run, `actions` is
// empty and only the name tree's specifications are judged.
void validate_pdfua_structure(const DocumentFeatureSummary& summary, const ActionSummary& actions,
                              ValidationProfile profile, ValidationFailures& failures);

// The links behind validate_pdfa_structure and validate_pdfua_structure, in evaluation
// order, for the checks that every rule is linked.
std::span<const RuleLink<DocumentFeatureSummary>> structure_rule_links();

}  // namespace veltra
