// SPDX-License-Identifier: Apache-2.0
// Actions, additional actions, named actions, outlines and media clips.
#pragma once

#include <vector>

#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

// Findings of the walk over every place an action can hang (ISO 32000-1, 12.6).
struct ActionSummary {
    std::vector<RuleFailure> invalid_action_types;          // ISO 19005-1, 6.6.1: /S missing or not permitted
    std::vector<RuleFailure> invalid_action_types_pdfa2;    // ISO 19005-2, 6.6.1: the same, GoToE allowed
    std::vector<RuleFailure> invalid_named_actions;         // /N other than Next/Prev/First/LastPage
    std::vector<RuleFailure> widgets_with_actions;          // Widget annotations with /A
    std::vector<RuleFailure> widgets_with_additional_actions;  // Widget annotations with /AA
    std::vector<RuleFailure> fields_with_additional_actions;   // form fields with /AA
    std::vector<RuleFailure> catalog_with_additional_actions;  // the catalog's /AA
    std::vector<RuleFailure> pages_with_additional_actions;    // pages with /AA
    std::vector<RuleFailure> outline_entries;                  // every outline item (ISO 14289-1, 7.2 language)
    std::vector<RuleFailure> file_specs_with_embedded_files;   // /F of GoToR and SubmitForm with /EF
    std::vector<RuleFailure> file_specs_missing_f_or_uf;       // such /F without /F or /UF
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;  // direct such /F without non-empty /F, /UF
    std::vector<RuleFailure> media_clips_missing_ct;           // ISO 14289-1, 7.18.6.2: rendition clip lacks /CT
    std::vector<RuleFailure> media_clips_missing_alt;          // ... lacks a correct /Alt
};

namespace actions {

ActionSummary inspect(const RunContext& run, InspectionNeed need);

}  // namespace actions

}  // namespace veltra
