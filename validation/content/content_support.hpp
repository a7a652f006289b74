// SPDX-License-Identifier: Apache-2.0
// Content streams (ISO 32000-1, 7.8 and 8-9): the tokenizer and syntax measurements over
// decoded content bytes, the capped and cached decode of content streams, and the
// executor that runs every page's content, without rendering, to record what the
// content uses and its content-level findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/language.hpp"
#include "reader/lexer.hpp"
#include "model/object_resolution.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

struct ContentObjectLimitFindings;  // object_limits.hpp

// ---------------------------------------------------------------------------------
// Tokens (ISO 32000-1, 7.2 lexical conventions, as content streams use them)

enum class ContentTokenKind : std::uint8_t {
    Name,        // "/" and the run after it; `text` is the run before #-decoding
    Bare,        // any other run up to a token end: numbers, operators, keywords
    OpenArray,   // [
    CloseArray,  // ]
    Other,       // literal and hexadecimal strings, lone < ) > { }: only the span counts
};

// One token: a view into the scanned bytes, never a copy.
struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    std::string_view text;  // Name: the bytes after the slash; Bare: the run; else the span
    std::size_t start = 0;  // offset of the first byte of the token
    std::size_t end = 0;    // offset after its last byte
};

// The token starting at or after `pos`; none at the end of the bytes (a comment that
// runs to the end also ends the stream). Never fails: unterminated strings end at the
// end of the bytes.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t pos);

// As next_content_token reads the lexer's token `token` (a comment gives an Other span);
// "<<" and ">>" read as one-byte Other tokens, so after "<<" the next token is the
// hexadecimal-string span from the second '<' to the first '>'.
ContentToken content_token(const PdfToken& token);

// True when literal strings, hexadecimal strings, arrays and dictionaries of the
// content are all closed and never closed more often than opened.
bool content_syntax_is_balanced(std::string_view bytes);

// ISO 32000-1, 8.9.7: the facts of one inline image dictionary.
struct InlineImage {
    std::optional<std::string> color_space;       // /CS or /ColorSpace when a name
    std::optional<std::string> rendering_intent;  // /Intent when a name
    bool has_lzw = false;                         // a filter /LZW or /LZWDecode
    bool has_invalid_pdfa2_filter = false;        // a filter outside ISO 19005-2, 6.1.10's list
    bool has_interpolate = false;                 // /I or /Interpolate true
};

// The inline images of a content stream, and the content with each image from BI to
// its EI replaced by " BI ". `rewritten` is empty when there was no image, so the
// common case copies nothing: use content() to read the result.
struct InlineImageTokenization {
    std::vector<InlineImage> images;
    std::optional<std::string> rewritten;

    std::string_view content(std::string_view original) const { return rewritten ? *rewritten : original; }
};
InlineImageTokenization tokenize_inline_images(std::string_view bytes);

// ISO 19005-2, 6.1.10: the filters PDF/A-2 and PDF/A-3 permit on inline images.
bool is_pdfa2_inline_filter(std::string_view name);

// ---------------------------------------------------------------------------------
// Summary

// A font selected by Tf (ISO 32000-1, 9.3.1).
struct SelectedFont {
    ResourceKey key;          // the font object, or "{context}/Font" for a direct font
    PdfObject object;         // the /Font resource entry as stored
    std::string description;  // "font object n g" or "direct font /Name in {context}"
};

// One text-showing operation that showed at least one byte (ISO 32000-1, 9.4.3).
struct FontTextRun {
    std::string shown_bytes;
    bool actual_text_present = false;              // an open marked-content sequence has /ActualText
    std::optional<PdfObjectId> page_object_id;     // the page being executed
    std::optional<std::int64_t> marked_content_id;  // MCID of the innermost sequence that has one
};

// A font selected by content and the text shown with it.
struct FontUse {
    ResourceKey key;
    PdfObject object;
    std::string description;
    std::int64_t rendering_mode = 0;  // Tr in force at the first use; not updated later
    std::string shown_bytes;          // all bytes shown with this font outside rendering mode 3
    std::vector<FontTextRun> text_runs;
};

// How an XObject was reached (ISO 32000-1, 8.8, 8.9.6, 11.6.5 and 12.5.5).
enum class XObjectUseKind : std::uint8_t { Painted, Appearance, Alternate, ExplicitMask, SoftMask };

// An XObject reached from content: painted by Do, or reached as an appearance stream,
// an alternate image, an explicit mask or a soft mask.
struct XObjectUse {
    ResourceKey key;             // the object, or the context of a direct object
    PdfObject object;            // copy of the resolved object
    bool painted = false;
    bool alternate = false;
    bool explicit_mask = false;
    bool soft_mask = false;
    bool appearance = false;
    std::uint64_t occurrences = 0;  // times it was reached
    std::optional<std::uint32_t> first_page{};  // 1-based page of the first use, if on a page
};

// A colour space selected by content, an image, a shading or a transparency group,
// resolved through resources and Default colour spaces (ISO 32000-1, 8.6.5.6).
// Selections made inside nested content (forms, patterns, glyph procedures, appearance
// streams) that repeat an earlier nested one exactly are kept once and counted.
struct SelectedColorSpace {
    PdfObject value;
    std::string context;
    std::uint64_t occurrences = 1;  // times this selection was made
    FindingPlace place{};           // the content stream it was made in, its page and path
};

// The first time content did something a rule judges against facts found later (an
// output intent, the part of the profile): how messages name it ("page 1/inline image")
// and where it was met.
struct ContentUse {
    std::string context;
    FindingPlace place;

    friend bool operator==(const ContentUse&, const ContentUse&) = default;
};

// What the colour checks of an operator need to know about a selection.
struct ColorSpaceSelection {
    bool is_pattern = false;
    bool is_icc_cmyk = false;
};

// A form XObject reached from content (ISO 32000-1, 8.10).
struct FormXObjectUse {
    bool contains_mcid = false;     // marked content with an MCID ran while the form was executing
    std::uint64_t references = 0;   // times the form was reached, recursive references included
};

// An ExtGState selected by gs (ISO 32000-1, 8.4.5).
struct ExtGStateUse {
    ResourceKey key;
    PdfObject dictionary;
};

struct ContentExecutionSummary {
    std::uint64_t decoded_content_bytes = 0;      // bytes decoded for content (each stream once)
    std::map<ResourceKey, XObjectUse> xobjects;  // XObjects executed or painted, by identity
    bool has_annotations = false;                 // a page has a non-empty /Annots array
    bool has_widget_annotations = false;          // an annotation has /Subtype /Widget
    bool has_page_or_annotation_actions = false;  // a page /AA, or an annotation /A or /AA
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;  // indirect form XObjects reached, by id
    std::vector<ExtGStateUse> extgstates;         // every gs that found its dictionary, in order
    std::vector<FontUse> fonts;                   // fonts selected by Tf, in order of first use
    // ISO 19005-1, 6.1.12 (Table C.1: 28 nested q): one entry per q beyond the limit.
    FindingList excessive_graphics_state_nesting;
    // ISO 19005-1, 6.2.9: rendering intent -> first use.
    std::map<std::string, ContentUse, std::less<>> invalid_rendering_intents;
    // ISO 19005-1, 6.2.10: operator -> first use.
    std::map<std::string, ContentUse, std::less<>> undefined_operators;
    std::optional<ContentUse> inline_image_lzw;             // ISO 19005-1, 6.1.10
    std::optional<ContentUse> inline_image_invalid_filter;  // ISO 19005-2, 6.1.10
    std::optional<ContentUse> inline_image_interpolate;     // ISO 19005-1, 6.2.4
    bool has_odd_hex_string = false;              // ISO 19005-1, 6.1.6: in content streams
    bool has_non_hex_character = false;           // ISO 19005-1, 6.1.6: in content streams
    // ISO 19005-1, 6.1.12 / ISO 32000-1, Annex C: implementation limits in content.
    FindingList out_of_range_integers;
    FindingList out_of_range_reals;
    FindingList out_of_range_reals_pdfa_2;  // ISO 19005-2, 6.1.13: beyond +/-3.403 x 10^38
    FindingList underflow_reals_pdfa_2;
    FindingList overlong_names;
    FindingList overlong_strings;
    FindingList overlong_strings_pdfa_2;
    // ISO 14289-1, 7.2: text shown without a language from any source.
    // ISO 19005-1, 6.8.4 and ISO 14289-1, 7.2: marked-content property lists' /Lang.
    LanguageTagFindings marked_content_language;
    FindingList text_language_failures;
    // ISO 14289-1, 7.2: Span /ActualText, /Alt, /E without a language.
    FindingList span_actual_text_language_failures;
    FindingList span_alt_text_language_failures;
    FindingList span_expansion_text_language_failures;
    // ISO 14289-1, 7.1: /Artifact marked content opened inside tagged content.
    FindingList artifacts_inside_tagged_content;
    // ISO 14289-1, 7.1: tagged content opened inside /Artifact marked content.
    FindingList tagged_content_inside_artifacts;
    // ISO 14289-1, 7.1: content that is neither an artifact nor tagged real content.
    FindingList untagged_content;
    // Painting or text with no colour space selected (DeviceGray): where first met.
    std::optional<FindingPlace> default_gray_use;
    FindingList inherited_resources;  // ISO 19005-2, 6.2.2: names found only on the page
    FindingList icc_cmyk_overprint;   // ISO 19005-2, 6.2.4.2: ICC CMYK with OPM 1
    std::set<std::uint32_t> pages_with_transparency;  // page numbers (1-based) using transparency
    std::vector<SelectedColorSpace> selected_color_spaces;  // in order of selection
};

// ---------------------------------------------------------------------------------
// Decoding

// Decodes `stream` under max_decoded_stream_size (ContentDecodeLimit), once per object
// (the run's content_streams), and charges it to the run's total under
// max_total_decoded_content_size (TotalContentDecodeLimit). A stream the reader cannot
// decode is read raw.
std::shared_ptr<const std::string> decode_content_stream_cached(const PdfObject& stream,
                                                                std::optional<PdfObjectId> id,
                                                                RunResources& resources);

// The raw and token measurements of decoded content: literal strings, hexadecimal
// strings, names and underflowing reals. Findings start with `context`.
void inspect_content_syntax_limits(std::string_view bytes, std::optional<PdfObjectId> id,
                                   std::string_view context, ContentExecutionSummary& summary);

// The balance of content (content_syntax_is_balanced) and its raw measurements (literal
// string lengths, hexadecimal digits), from one scan of the bytes.
struct ContentSyntaxScan {
    bool balanced = true;
    bool has_odd_hex_string = false;     // ISO 19005-1, 6.1.6
    bool has_non_hex_character = false;  // ISO 19005-1, 6.1.6
    std::vector<std::size_t> long_literal_strings;  // raw lengths above 32767 of closed strings, in order
};
// With `stop_when_unbalanced` the scan ends at the first sign of imbalance, and its
// measurements are then incomplete.
ContentSyntaxScan scan_content_syntax(std::string_view bytes, bool stop_when_unbalanced);
// The findings of a scan, added to `summary`.
void record_content_syntax_scan(const ContentSyntaxScan& scan, std::optional<PdfObjectId> id,
                                std::string_view context, ContentExecutionSummary& summary);

// The token measurements of inspect_content_syntax_limits (ISO 19005-1, Table C.1:
// names of at most 127 bytes; ISO 19005-2, 6.1.13: reals not nearer to zero than
// 1.175e-38) over the tokens next_content_token reads, fed from another reader's
// PdfLexer tokens of the same bytes so that the bytes are read once: the tokens both
// readings share are measured from the caller's token, and only after "<<" and ">>",
// where the readings differ, are the bytes read again, up to the next shared token.
class ContentTokenMeasurement {
public:
    ContentTokenMeasurement(std::string_view bytes, std::optional<PdfObjectId> id, std::string_view context,
                            ContentExecutionSummary& summary)
        : bytes_(bytes), id_(id), context_(context), summary_(summary) {}

    // Measures the tokens up to the end of `token`; the caller passes every token it
    // reads with PdfLexer from the start of the bytes, in order (comments may be left out).
    void follow(const PdfToken& token);
    // Measures every token not measured yet; later calls do nothing.
    void finish();

private:
    void measure(const ContentToken& token);
    void measure_name(std::string_view raw_name);
    void measure_bare(std::string_view text);

    std::string_view bytes_;
    std::optional<PdfObjectId> id_;
    std::string_view context_;
    ContentExecutionSummary& summary_;
    std::size_t measured_ = 0;       // tokens before this offset are measured
    std::size_t caller_end_ = 0;     // end of the caller's previous token
    bool finished_ = false;
};

// ---------------------------------------------------------------------------------
// Entry points

// ISO 32000-1, 11.6 and ISO 19005-1, 6.4: an ExtGState dictionary that makes its page use
// transparency: /CA or /ca below 1, an /SMask other than /None, or a /BM name other
// than Normal and Compatible.
bool extgstate_has_transparency(const Resolver& resolver, const PdfObject& dictionary);
// ISO 32000-1, 11.6.6: `owner` (a page or form) has a /Group with /S /Transparency.
bool transparency_group_present(const Resolver& resolver, const PdfObject& owner);

// Set of (page object, MCID) whose structure element has a language (ISO 14289-1, 7.2).
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// Runs every page's content without rendering. Throws ContentDecodeLimit,
// TotalContentDecodeLimit, ReferenceDepth, or UnexpectedObject for a page that is not a
// dictionary, FormInvocationLimit when forms, patterns and glyph procedures nested in
// other content execute more than max_form_invocations times.
// `pdfua_findings` asks for the findings only PDF/UA rules read (content neither
// artifact nor tagged, text and spans without a language, artifacts and tagged content
// nested in each other): one per text, path or image shown, so a run of another
// profile leaves them out rather than hold them for nothing.
ContentExecutionSummary execute_content(const RunContext& run, const TaggedTextLanguage& tagged_text_language,
                                        bool pdfua_findings = true);

// Decodes the content streams of every page against the content limits without
// executing them. Throws the limit's PdfError.
void check_content_limits(const RunContext& run);

// The content findings of the object-limit rules, as views into `content`.
ContentObjectLimitFindings content_object_limit_findings(const ContentExecutionSummary& content);

}  // namespace veltra
