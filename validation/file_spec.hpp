// File specifications and embedded files: the EmbeddedFiles name tree, /F and /UF,
// embedded-file streams, associated files (/AF) and their relationships.
#pragma once

#include <cstdint>
#include <vector>

#include "object_resolution.hpp"
#include "rule_recording.hpp"

namespace veltra {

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
};

namespace file_spec {

// ISO 32000-1, 7.7.4 and 7.11: the catalog's /Names and its EmbeddedFiles name tree.
// `demand_bits` are the run's document-feature demand. Records nothing yet: the
// embedded-file checks fill it in.
void inspect_embedded_files_name_tree(const Resolver& resolver, const PdfObject& catalog, std::uint16_t demand_bits,
                                      FileSpecFindings& findings);

// ISO 19005-3, 6.8: /AF associations, then the scan of every object for /FS dictionaries
// with /EF. Records nothing yet: the embedded-file checks fill it in.
void inspect_document_file_specs(const Resolver& resolver, const PdfObject& catalog, std::uint16_t demand_bits,
                                 FileSpecFindings& findings);

}  // namespace file_spec

}  // namespace veltra
