// SPDX-License-Identifier: Apache-2.0
// The interactive form: the /AcroForm dictionary, NeedAppearances, the field tree, XFA
// and widget annotations (ISO 19005-1, 6.9; ISO 19005-2/-3, 6.4.1-6.4.2;
// ISO 14289-1, 7.18.4 and 7.2).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

struct FormSummary {
    // ISO 19005-1, 6.9; ISO 19005-2, 6.4.1: /NeedAppearances present and not false.
    std::vector<RuleFailure> invalid_need_appearances;
    // ISO 19005-2, 6.4.1: a widget of a field without an /AP appearance dictionary.
    std::vector<RuleFailure> widgets_without_appearances;
    // ISO 14289-1, 7.18.1: a field widget with neither /TU nor an /Alt on its Form element.
    std::vector<RuleFailure> widgets_missing_tu_or_alt;
    // ISO 14289-1, 7.18.4: a visible widget not enclosed in a Form element.
    std::vector<RuleFailure> widgets_not_nested_in_form;
    // ISO 14289-1, 7.2: a /TU whose language no source gives.
    std::vector<RuleFailure> tu_language_failures;
    // ISO 14289-1, 7.15: a dynamic XFA form (dynamicRender required).
    std::vector<RuleFailure> dynamic_xfa_forms;
};

namespace forms {

// Inspects the catalog's /AcroForm, then every Widget annotation of the pages. With
// `need` NotApplicable the summary is empty. Throws PdfError for field nesting deeper
// than max_reference_depth, reference-depth errors, and XfaDecodeLimit.
FormSummary inspect(const RunContext& run, InspectionNeed need);

// The two steps of `inspect`.
void inspect_acro_form(const Resolver& resolver, FormSummary& summary);
void inspect_page_widgets(const Resolver& resolver, std::span<const PageEntry> pages, FormSummary& summary);

// Receives a field dictionary, its context ("AcroForm field 0 child 2") and its object
// id (none for a direct field). May throw PdfError, which ends the walk.
using FormFieldVisit =
    std::function<void(const PdfObject& field, const std::string& context, std::optional<PdfObjectId> object_id)>;

// ISO 32000-1, 12.7.3.1: walks the field tree from the /Fields of `acro_form` in
// pre-order. Kids without /T are widgets, not fields, and are not visited; each
// indirect field is visited once (which also stops cycles). Nesting deeper than
// max_reference_depth is ReferenceDepth. Walked with an explicit stack.
void for_each_form_field(const Resolver& resolver, const PdfObject& acro_form, const FormFieldVisit& visit);

// The same walk from one field value (usually an element of /Fields or /Kids) with
// its context and depth, sharing `seen_fields` across calls.
void visit_form_field(const Resolver& resolver, const PdfObject& value, const std::string& context,
                      std::uint64_t depth, bool top_level, std::set<PdfObjectId>& seen_fields,
                      const FormFieldVisit& visit);

// Whether the /XFA value (a stream or an array of packet names and streams) holds a
// dynamic XFA form: the config packet decides when there is one, else any packet.
bool xfa_is_dynamic(const Resolver& resolver, const std::optional<PdfObject>& value);

// Whether one XFA stream declares <dynamicRender>required</dynamicRender>. Streams that
// do not decode, are not UTF-8 or not well-formed XML (DTDs refused, node-capped) are
// not dynamic. Throws XfaDecodeLimit when the decoded size exceeds
// max_decoded_stream_size.
bool xfa_stream_is_dynamic(const PdfObject& stream, const SafetyLimits& limits);

// ISO 32000-1, 12.7.3.1: the field's (inherited) /TU is a non-empty string. Throws
// ReferenceDepth when the /Parent chain loops or exceeds max_reference_depth.
bool widget_has_non_empty_tu(const Resolver& resolver, const PdfObject& widget);

// ISO 19005-2, 6.4.2: the finding for an interactive form dictionary (/AcroForm of
// `catalog`) that carries /XFA, or none.
std::optional<RuleFailure> acro_form_xfa_finding(const Resolver& resolver, const PdfObject& catalog);

}  // namespace forms

}  // namespace veltra
