// SPDX-License-Identifier: Apache-2.0
// Graphics-state parameters, halftones, transfer functions, rendering intents and
// transparency (ISO 19005-1, 6.2.8-6.2.9 and 6.4; ISO 19005-2, 6.2.5, 6.2.6 and 6.4):
// the ExtGStates, XObjects and pages that the content actually uses, plus a scan of
// every dictionary of the document for halftone and /HTP entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_support.hpp"
#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

// The graphics findings of one run; every list is filled whatever the profile, in the
// order the findings were made. The rule layer picks the lists per profile.
struct GraphicsSummary {
    std::vector<RuleFailure> transfer_functions;                  // used ExtGStates with /TR
    std::vector<RuleFailure> transfer_functions_2;                // used ExtGStates with /TR2 other than /Default
    std::vector<RuleFailure> rendering_intents;                   // non-standard intents: content, ExtGStates, images
    std::vector<RuleFailure> extgstate_soft_masks;                // used ExtGStates with /SMask other than /None
    std::vector<RuleFailure> xobject_soft_masks;                  // reached XObjects with /SMask
    std::vector<RuleFailure> transparency_groups;                 // reached forms and pages with /Group /S /Transparency
    std::vector<RuleFailure> pages_with_transparency_missing_cs;  // transparent pages without a group /CS
    std::vector<RuleFailure> blend_modes;                         // /BM outside /Normal and /Compatible
    std::vector<RuleFailure> blend_modes_pdfa2;                   // /BM outside the 17 standard blend modes
    std::vector<RuleFailure> stroke_alpha;                        // used ExtGStates whose /CA is not 1
    std::vector<RuleFailure> fill_alpha;                          // used ExtGStates whose /ca is not 1
    std::vector<RuleFailure> extgstate_htp;                       // /HTP in used ExtGStates and in any dictionary
    std::vector<RuleFailure> halftone_types;                      // /HalftoneType neither 1 nor 5
    std::vector<RuleFailure> halftone_names;                      // halftones with /HalftoneName
    std::vector<RuleFailure> halftone_transfer_functions;         // /TransferFunction wrong for the halftone's place
};

namespace graphics {

// Runs the five passes over `content` and the run's document: content rendering intents,
// used ExtGStates, reached XObjects, pages, then every dictionary of the document.
// Throws PdfError(ReferenceDepth) from resolution; values of unexpected types are
// passed over, never errors.
GraphicsSummary inspect(const RunContext& run, const ContentExecutionSummary& content);

// The inspection steps, each appending to `summary`. `id` is the object the findings
// name (none for a direct object).
void inspect_extgstate(const Resolver& resolver, const PdfObject& extgstate, std::optional<PdfObjectId> id,
                       GraphicsSummary& summary);
void inspect_extgstate_halftone(const Resolver& resolver, const PdfObject& extgstate,
                                std::optional<PdfObjectId> id, GraphicsSummary& summary);
void inspect_halftone_dictionary(const Resolver& resolver, const PdfObject& halftone, std::optional<PdfObjectId> id,
                                 GraphicsSummary& summary);
// `colorant`: none for the halftone itself, else the key of a type 5 component.
void inspect_halftone_transfer_function(const Resolver& resolver, const PdfObject& halftone,
                                        std::optional<PdfObjectId> id, const std::optional<std::string>& colorant,
                                        GraphicsSummary& summary);
// `kind` is "stroke" or "fill"; findings go to `target`.
void inspect_alpha(const Resolver& resolver, const PdfObject& dictionary, std::string_view key,
                   std::optional<PdfObjectId> id, std::string_view kind, std::vector<RuleFailure>& target);
void inspect_group(const Resolver& resolver, const PdfObject& owner, std::optional<PdfObjectId> id,
                   std::string_view context, GraphicsSummary& summary);
void inspect_rendering_intent(const Resolver& resolver, const PdfObject& dictionary, std::optional<PdfObjectId> id,
                              std::string_view context, GraphicsSummary& summary);
// True when the page's /Group is a transparency group dictionary with /CS.
bool page_has_group_cs(const Resolver& resolver, const PdfObject& page);
// Every indirect dictionary of the document (streams not opened), in object-id order.
// Objects whose body is a bare reference are not dictionaries of their own.
void inspect_all_halftones_and_extgstates(const Resolver& resolver, GraphicsSummary& summary);

// Name sets, compared byte for byte.
bool is_pdfa1_blend_mode(std::string_view name);
bool is_standard_blend_mode(std::string_view name);
bool is_standard_rendering_intent(std::string_view name);

}  // namespace graphics

}  // namespace veltra
