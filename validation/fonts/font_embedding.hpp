// SPDX-License-Identifier: Apache-2.0
// Fonts used by content: dictionaries, embedding, CMaps, programs, widths and Unicode mapping.
//
// The font inspector takes the fonts the content executor saw used by text-showing
// operators and records, per font, the facts ISO 19005 (PDF/A-1 6.3, PDF/A-2/3 6.2.11)
// and ISO 14289-1 (7.21) ask about: the font dictionary (ISO 32000-1, 9.6 and 9.7), the
// embedded program, TrueType encodings and cmaps, Type0 descendants, CMaps and
// CIDSystemInfo. Fonts that no content uses are not inspected.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "content/content_support.hpp"
#include "content/font_encodings.hpp"
#include "model/object_resolution.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

class CmapDecoder;  // the byte-to-CID decoder of a Type0 font's CMap (predefined_cmaps.hpp)

// Findings of the font inspector; every finding names its font by description and
// object id.
struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;  // visible fonts without an embedded program
    // ISO 32000-1, 9.6.2: /Type missing or not /Font.
    std::vector<RuleFailure> invalid_types;
    // ISO 32000-1, 9.5: /Subtype missing or not a font type.
    std::vector<RuleFailure> invalid_subtypes;
    // ISO 32000-1, 9.6.2: /BaseFont missing on a font that needs it.
    std::vector<RuleFailure> invalid_base_fonts;
    // ISO 19005-1, 6.3.2: a simple font without /FirstChar.
    std::vector<RuleFailure> invalid_first_chars;
    // ISO 19005-1, 6.3.2: a simple font without /LastChar.
    std::vector<RuleFailure> invalid_last_chars;
    // ISO 19005-1, 6.3.2: /Widths missing or of the wrong length.
    std::vector<RuleFailure> invalid_widths;
    // ISO 19005-1, 6.3.5: a /FontFile3 /Subtype other than Type1C or CIDFontType0C.
    std::vector<RuleFailure> invalid_font_file_subtypes;
    // ISO 19005-2, 6.2.11.4.1: as above, OpenType allowed.
    std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
    // ISO 19005-1, 6.3.3.1: CIDFont and CMap Registry or Ordering differ.
    std::vector<RuleFailure> incompatible_type0_system_info;
    // ISO 19005-2, 6.2.11.3.1: ... or the CMap's Supplement is lower.
    std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
    // ISO 14289-1, 7.21.3.1: the PDF/A-2 test.
    std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
    // ISO 19005-1, 6.3.3.2: a used Type 2 CIDFont without Identity or a stream.
    std::vector<RuleFailure> invalid_cid_to_gid_maps;
    // ISO 19005-2, 6.2.11.3.2: the same for every such CIDFont.
    std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
    // ISO 19005-2, 6.2.11.3.3: a CMap neither embedded nor predefined (ISO 32000-1,
    // Table 118); reported for PDF/A-2 and 3.
    std::vector<RuleFailure> unembedded_cmaps;
    // ISO 19005-1, 6.3.3.3: a predefined non-Identity CMap that is not embedded;
    // reported for PDF/A-1.
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    // ISO 19005-1, 6.3.3.3: an embedded CMap's /WMode differs from its program.
    std::vector<RuleFailure> invalid_cmap_wmodes;
    // ISO 32000-1, Annex C: a CID above 65535 in a rendered code.
    std::vector<RuleFailure> invalid_cmap_cids;
    // ISO 19005-1, 6.3.3.3: usecmap names a CMap that is not predefined.
    std::vector<RuleFailure> invalid_cmap_references;
    // ISO 32000-1, Annex C: an embedded CMap maps a CID above 65535.
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> type1_subsets_without_charset;  // PDF/A-1 only
    // ISO 19005-1, 6.3.5: a Type 1 subset without /CharSet.
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    // ISO 14289-1, 7.21.4.2: /CharSet omits a glyph of the program.
    std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
    // ISO 19005-2, 6.2.11.4.2: /CIDSet omits a CID of the program.
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    // ISO 14289-1, 7.21.4.2: the same test.
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
    // ISO 19005-1, 6.3.5: a CIDFont subset without /CIDSet.
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    // ISO 19005-1, 6.3.7: non-symbolic TrueType without MacRoman/WinAnsi.
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
    // ISO 19005-2, 6.2.11.6: the same, Differences to AGL names allowed.
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
    // ISO 14289-1, 7.21.6: encoding and (3,1) cmap.
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
    // ISO 19005-2, 6.2.11.6: the program's cmap subtables.
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    // ISO 19005-1, 6.3.7: a symbolic TrueType font with /Encoding.
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    // ISO 19005-1, 6.3.7: a symbolic program without exactly one cmap.
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
    // ISO 19005-2, 6.2.11.6: ... and no (3,0) subtable.
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
    // ISO 19005-1, 6.3.8 (level a/u): a shown code without Unicode.
    std::vector<RuleFailure> invalid_unicode_mappings;
    // Type 3 fonts whose codes are exempt from the mapping rule.
    std::vector<RuleFailure> unicode_mapping_type3_exemptions;
    // ISO 19005-2, 6.2.11.7.2: a mapping to 0, FEFF or FFFE.
    std::vector<RuleFailure> invalid_unicode_values;
    // ISO 14289-1, 7.21.7: the same test.
    std::vector<RuleFailure> invalid_unicode_values_pdfua1;
    // ISO 19005-2, 6.2.11.7.3 (level a): PUA text without /ActualText.
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    // ISO 19005-2, 6.2.11.8: a shown code selects .notdef.
    std::vector<RuleFailure> notdef_glyphs;
    // ISO 14289-1, 7.21.8: the same test.
    std::vector<RuleFailure> notdef_glyphs_pdfua1;
    // ISO 19005-1, 6.3.4: a shown glyph the TrueType program lacks.
    std::vector<RuleFailure> missing_truetype_glyphs;
    // ISO 19005-1, 6.3.4: a shown glyph the Type 1 or CFF program lacks.
    std::vector<RuleFailure> missing_type1_glyphs;
    // ISO 19005-1, 6.3.6: /Widths differ from the program's advances.
    std::vector<RuleFailure> inconsistent_truetype_widths;
    FindingList excessive_graphics_state_nesting;  // copied from the content summary
};

// ISO 32000-1, 9.7.3: a CIDSystemInfo dictionary's Registry, Ordering and Supplement.
struct CidSystemInfo {
    std::string registry;
    std::string ordering;
    std::optional<std::int64_t> supplement;
};

namespace font_embedding {

// One text-showing run of a font: shown bytes, ActualText enclosing it, page, MCID.
using ShownText = std::tuple<std::string, bool, std::optional<PdfObjectId>, std::optional<std::int64_t>>;

// CIDs of a font's shown bytes decoded through its CMap: not yet computed, not
// computable, or the list.
struct RenderedCidsUnset {};
struct RenderedCidsUnavailable {};
using RenderedCids = std::variant<RenderedCidsUnset, RenderedCidsUnavailable, std::vector<std::uint16_t>>;

// The inspector's record of one font key.
struct FontUse {
    PdfObject object;                         // the font entry (reference or direct dictionary)
    std::optional<PdfObjectId> object_id;     // set when the key is an indirect object
    std::string description;
    std::optional<std::string> subtype;
    bool embedded = false;                    // a valid program is embedded (never for Type0/Type3)
    bool visible = false;                     // rendering mode of the first use was not 3
    std::string shown_bytes;
    std::set<std::uint8_t> unique_shown_bytes;
    std::vector<ShownText> shown_text_actual_text;
    RenderedCids rendered_cids;
    std::set<std::uint16_t> unique_rendered_cids;
};

struct UnicodeCmap;  // a parsed ToUnicode CMap (font_embedding_unicode.hpp)

// The inspector's state for one run.
struct Scanner {
    const Resolver& resolver;
    RunResources& resources;  // decoded font streams, program verdicts, the decoded-bytes total
    const SafetyLimits& limits;
    // Parsed ToUnicode CMaps by stream id; null when the CMap is malformed.
    std::map<PdfObjectId, std::shared_ptr<const UnicodeCmap>> unicode_cmaps;
    // Byte-to-CID decoders of Type0 /Encoding entries given by reference, by object id.
    std::map<PdfObjectId, std::shared_ptr<const CmapDecoder>> cmap_decoders;
    // Advance widths (1/1000 text space) of glyphs of embedded CFF programs by program
    // stream and glyph id, each charstring evaluated once per run however many fonts and
    // pages show it; none when the charstring gives none. Only shown glyphs are entered.
    std::map<std::pair<PdfObjectId, std::uint16_t>, std::optional<double>> cff_glyph_widths;
    std::map<ResourceKey, FontUse> uses;
    std::set<ResourceKey> active_descendant_fonts;  // Type0 fonts whose descendant is being recorded
    std::set<ResourceKey> invalid_subtype_fonts;    // fonts already reported for their /Subtype
    FontEmbeddingSummary found;                     // the lists of findings, filled as facts arise

    Scanner(const Resolver& r, RunResources& run_resources)
        : resolver(r), resources(run_resources), limits(run_resources.limits()) {}
};

FontEmbeddingSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need);

// Records a used font (and a Type0 font's first descendant) and runs the dictionary checks.
void record_font(Scanner& scanner, const SelectedFont& font, std::int64_t rendering_mode,
                 const std::string& shown_bytes, const std::vector<FontTextRun>& text_runs);

// ----- typed lookups: none when absent or of another type; resolution errors propagate
std::optional<std::string> resolved_string(const Resolver& resolver, const PdfObject& dictionary,
                                           std::string_view key);
std::optional<PdfObject> resolved_array(const Resolver& resolver, const PdfObject& dictionary, std::string_view key);
std::optional<PdfObject> resolved_dictionary(const Resolver& resolver, const PdfObject& dictionary,
                                             std::string_view key);
std::optional<PdfObject> resolved_stream(const Resolver& resolver, const PdfObject& dictionary, std::string_view key);

std::optional<PdfObject> font_descriptor_dictionary(const Resolver& resolver, const PdfObject& font);
std::optional<PdfObject> first_descendant_dictionary(const Resolver& resolver, const PdfObject& font);
RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description, std::string_view detail);
bool is_subset_font_name(std::string_view name);
bool is_standard_14_font(std::string_view name);
std::optional<CidSystemInfo> cid_system_info(const Resolver& resolver, const PdfObject& dictionary);

// ISO 32000-1, 9.9: whether the program of a /FontFile, /FontFile2 or /FontFile3 entry
// (`key`) is one the reader accepts. Throws FontDecodeLimit.
bool valid_font_program(const Resolver& resolver, std::string_view key, const PdfObject& stream);

// Decoded font data under max_decoded_stream_size; raw data when decoding fails.
// Throws FontDecodeLimit.
std::string decode_font_stream(const PdfObject& stream, std::uint64_t limit);
// The same, once per object id (the run's font_streams), charging the run's total under
// max_total_decoded_content_size (TotalDecodedStreamLimit), which content has charged first. A direct stream is decoded
// every time and not counted.
std::shared_ptr<const std::string> cached_font_stream(Scanner& scanner, const PdfObject& source,
                                                      const PdfObject& stream);

// ISO 32000-1, 9.6.6.4: a TrueType font's encoding name, whether /Differences is
// present, and whether those differences can be mapped to Unicode.
struct TrueTypeEncoding {
    std::optional<std::string> name;
    bool has_differences = false;
    bool differences_unicode_compliant = true;
};
TrueTypeEncoding truetype_encoding(const Resolver& resolver, const PdfObject& font);
// The differences of a TrueType font are usable for a Unicode lookup through the
// Microsoft Unicode cmap. Throws FontDecodeLimit.
bool differences_are_unicode_compliant(const Resolver& resolver, const PdfObject& font, const PdfObject& encoding);
// One of the Symbol font's glyph names that PDF/A-2 accepts in /Differences.
bool is_symbol_glyph_name(std::string_view name);

// ----- seams to the CMap reader (validation/predefined_cmaps): see font_embedding_cmaps.cpp
// True for the predefined CMap names that ISO 19005-2, 6.2.11.3.3 lets a file use unembedded.
bool is_pdfa2_predefined_cmap_name(std::string_view name);
// The CIDSystemInfo of a predefined CMap resource; none when no such resource is known.
std::optional<CidSystemInfo> predefined_cmap_system_info(std::string_view name);
// Checks an embedded CMap stream of a used Type0 font (WMode, CID ranges, /UseCMap),
// adding to invalid_cmap_wmodes, invalid_cmap_cids and invalid_cmap_references.
void inspect_embedded_cmap(Scanner& scanner, const PdfObject& cmap, std::optional<PdfObjectId> font_id,
                           const std::string& description);
// Fills rendered_cids of Type0 uses and scans every embedded CMap of the document;
// returns the oversized-CID findings.
std::vector<RuleFailure> cache_rendered_cids_and_scan_cmaps(Scanner& scanner);

// ----- seams to the glyph, width and Unicode passes (font_embedding_passes.cpp)
void run_glyph_and_unicode_passes(Scanner& scanner);
// Glyph names of a valid Type 1 program (/FontFile); none when it cannot be read.
std::optional<std::vector<std::string>> type1_program_glyph_names(const std::string& program);

}  // namespace font_embedding

}  // namespace veltra
