// SPDX-License-Identifier: Apache-2.0
// The document-feature rules: the document-feature inspector's findings reported for a
// run's profile.
#pragma once

#include <span>

#include "structure/document_features.hpp"
#include "rules/rule_links.hpp"

namespace veltra {

// The PDF/A document-feature rules: the EmbeddedFiles name tree and OCProperties for
// PDF/A-1; page boxes, presentation steps, requirements, alternate presentations,
// NeedsRendering, permissions, XFA, optional content and signature references for
// PDF/A-2 and PDF/A-3. Records nothing for PDF/UA-1.
void validate_document_features(const DocumentFeatureSummary& summary, ValidationProfile profile,
                                ValidationFailures& failures);

// The links behind validate_document_features, for the checks that every rule is linked.
std::span<const RuleLink<DocumentFeatureSummary>> document_rule_links();

}  // namespace veltra
