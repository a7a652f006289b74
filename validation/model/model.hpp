// SPDX-License-Identifier: Apache-2.0
// The prepared document: the document-level facts every stage reads and the
// preparation that produces them. The inspectors' summaries are in
// inspection_summary.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "model/metadata.hpp"
#include "core/object_id.hpp"
#include "syntax/object_limits.hpp"
#include "model/object_resolution.hpp"
#include "model/output_intents.hpp"
#include "model/page_tree.hpp"
#include "reader/pdf_reader.hpp"
#include "core/profile.hpp"
#include "syntax/syntax.hpp"

namespace veltra {

// The Info dictionary's values for Title, Author, Subject, Keywords, Creator,
// Producer, CreationDate, ModDate and Trapped, those present, by key.
struct DocumentMetadata {
    std::map<std::string, std::string> values;
};

// Font objects of the document; zero when the run did not ask for them.
struct FontSummary {
    std::uint64_t total = 0;     // objects whose /Type is /Font
    std::uint64_t embedded = 0;  // of those, with /FontFile, /FontFile2 or /FontFile3 in the descriptor
};

struct PdfDocument {
    std::string version;                                 // header version as the reader reports it
    bool encrypted = false;                              // the trailer has /Encrypt
    std::optional<std::uint64_t> encryption_permissions; // /P of the encryption dictionary, an integer
    std::optional<PdfObjectId> encryption_dictionary_object;
    bool encrypted_content_unavailable = false;          // encrypted, and the content could not be decrypted
    std::optional<PdfObjectId> catalog_reference;        // the trailer's /Root reference
    bool catalog_present = false;                        // /Root resolves to a /Type /Catalog dictionary
    std::uint64_t page_count = 0;                        // leaves of the page tree
    std::vector<std::string> trailer_keys;
    std::optional<std::vector<std::string>> trailer_id;  // the elements of the trailer's /ID array
    DocumentMetadata info;
    std::optional<PdfObjectId> info_object;
    std::optional<XmpMetadata> xmp;
    std::optional<PdfObjectId> xmp_object;
    std::optional<std::string> xmp_parse_error;
    CatalogMetadataStream catalog_metadata;
    OutputIntentsSummary output_intents_summary;
    FontSummary fonts;
    std::uint64_t object_count = 0;                      // objects in the reader's cross-reference table
};

// What a run asks of preparation.
struct PreparationOptions {
    // The profile the caller chose; without one, the profiles the document declares (a
    // malformed declaration ends the run).
    std::optional<ValidationProfile> profile;
    // Count the document's fonts for the report's figures (a compliance run skips it).
    bool font_summary = true;
    // Without a chosen profile, the one for a document that declares none; without it
    // such a document ends the run.
    std::optional<ValidationProfile> fallback_profile = std::nullopt;
    // The paging of an input mapped from a file, which the passes over the whole input
    // use to give mapped pages back behind them; none for bytes the caller holds.
    const InputPaging* paging = nullptr;
};

// Everything preparation produces. The reader reads the caller's input in place (it
// must outlive the preparation) and owns a repaired copy only when it needed one.
struct ValidationPreparation {
    // The profiles to run, never empty: the one chosen, else those declared (PDF/A
    // before PDF/UA), else the fallback. Nothing below depends on the profile, so one
    // preparation serves a run per profile.
    std::vector<ValidationProfile> profiles;
    PdfDocument normalized;
    PdfReaderDocument document;
    RawScanIndex raw_scan;                        // without its value trees, released before loading
    SyntaxSummary syntax;                         // the raw scan's findings
    BareReferenceIndex bare_references;           // objects whose body is a bare reference
    std::optional<std::vector<PageEntry>> pages;  // absent when there is no catalog to walk from
    ObjectLimitsSummary object_limits;
    const InputPaging* paging = nullptr;  // from the options: the runs give pages back between stages

    // Bounded resolution over this document, for one run's limits.
    Resolver resolver(const SafetyLimits& limits) const { return Resolver(document, bare_references, limits); }
    // The resolver keeps a reference to the limits: a temporary would dangle.
    Resolver resolver(const SafetyLimits&& limits) const = delete;
};

// Reads, repairs and loads `input`, gathers the document-level facts, settles the run's
// profiles and checks the object limits, in that order: a declaration error is reported
// before an exceeded object limit. Throws PdfError and ValidationError.
ValidationPreparation prepare_for_validation(std::span<const std::uint8_t> input, const SafetyLimits& limits,
                                             const PreparationOptions& options);

// The text form of an Info value, as compared with XMP values.
std::string info_object_string(const PdfObject& value);

// Document-level facts of a loaded document, and its page list (absent without a
// catalog). Page-tree errors end the run.
PdfDocument normalize(const Resolver& resolver, bool with_font_summary,
                      std::optional<std::vector<PageEntry>>& pages);

}  // namespace veltra
