// SPDX-License-Identifier: Apache-2.0
// File specifications and embedded files: the EmbeddedFiles name tree, /F and /UF,
// embedded-file streams, associated files (/AF) and their relationships, and the
// nested compliance runs on embedded PDF files.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "model/object_resolution.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

struct ActionSummary;
struct FeatureDemand;  // document_features.hpp: the checks a run gathers

// Facts about /FS dictionaries and embedded files, gathered during the document-feature
// inspection.
struct FileSpecFindings {
    bool contains_embedded_files_name = false;  // the /Names dictionary has /EmbeddedFiles
    std::vector<RuleFailure> file_specs_with_embedded_files;      // PDF/A-1: specifications with /EF
    std::vector<RuleFailure> embedded_files_with_invalid_mime;    // PDF/A-3: /Subtype not a MIME type
    std::vector<RuleFailure> embedded_files_not_pdfa;             // PDF/A-2: embedded file not PDF/A
    std::vector<RuleFailure> file_specs_missing_f_or_uf;          // PDF/A-2/3: /F or /UF missing
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf; // PDF/UA-1: /F or /UF missing or empty
    std::vector<RuleFailure> file_specs_missing_af_relationship;  // PDF/A-3: no /AFRelationship
    std::vector<RuleFailure> file_specs_not_associated;           // PDF/A-3: not reached through /AF
    std::uint64_t nested_runs = 0;  // nested compliance runs started for embedded files
};

namespace file_spec {

// ISO 32000-1, 7.11.3: a dictionary (or a stream's dictionary) whose /EF exists with a
// value that is not null specifies an embedded file.
bool is_embedded_file_spec(const PdfObject& value);

// One file specification: "{context} contains an EF entry" (with the value's id when
// it is a reference) when it resolves to an embedded-file specification, else none.
// ReferenceDepth propagates.
std::optional<RuleFailure> inspect(const Resolver& resolver, const PdfObject& value, std::string_view context);

// RFC 2046 shape "type/subtype", each part of letters, digits and + - . _ only.
bool is_mime_type(std::string_view bytes);

// ISO 19005-3, 6.8: the ids an /AF value refers to (the value itself when it is a
// reference; the references among its array elements).
void collect_associated_file_spec_ids(const Resolver& resolver, const std::optional<PdfObject>& value,
                                      std::set<PdfObjectId>& associated);

// ISO 19005-2, 6.8: whether one embedded-file stream is a PDF/A-1 or PDF/A-2 document,
// by nested compliance runs under the resolver's limits. Throws ContentDecodeLimit when
// decoding exceeds the cap, ReferenceDepth when the nesting is deeper than
// max_reference_depth or the bytes are the input of an enclosing run, and any
// safety-limit error a nested run met. `nested_runs` counts the runs started.
bool embedded_pdf_is_pdfa(const RunContext& run, const Resolver& resolver, const PdfObject& stream,
                          std::uint64_t& nested_runs);

// ISO 32000-1, 7.7.4 and 7.11: the catalog's /Names and its EmbeddedFiles name tree.
// `demand` is the run's document-feature demand.
void inspect_embedded_files_name_tree(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                                      FileSpecFindings& findings);

// ISO 19005-2/3, 6.8: /AF associations, then the scan of every object for embedded-file
// specifications, with the checks of their embedded-file streams.
void inspect_document_file_specs(const RunContext& run, const Resolver& resolver, const PdfObject& catalog,
                                 FeatureDemand demand, FileSpecFindings& findings);

}  // namespace file_spec

}  // namespace veltra
