// SPDX-License-Identifier: Apache-2.0
// Facts of the raw byte-level syntax scan, made before any repair of the input.
//
// PDF/A forbids many things a tolerant object reader smooths away (a header not at
// byte 0, blanks in xref subsection headers, missing EOL markers, odd hexadecimal
// strings, data after %%EOF), so the file's bytes are read a second time here by a
// scanner of our own. The scanner never fails on malformed input: what it cannot
// parse it records or skips. Its only hard stop is the object-count limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "reader/input_file.hpp"

namespace veltra {

struct PdfToken;
struct ValidationFailures;

using RawBytes = std::vector<std::uint8_t>;
// A signed 128-bit integer (a compiler extension; __extension__ keeps -Wpedantic quiet).
__extension__ typedef __int128 RawInteger;

// ---------------------------------------------------------------------------
// Parsed values (ISO 32000-1, 7.3)

struct RawValue;

struct RawNull {
    friend bool operator==(const RawNull&, const RawNull&) = default;
};
// A name object with its #xx escapes resolved (ISO 32000-1, 7.3.5).
struct RawName {
    RawBytes bytes;
    friend bool operator==(const RawName&, const RawName&) = default;
};
// A literal (...) or hexadecimal <...> string (ISO 32000-1, 7.3.4).
struct RawString {
    RawBytes bytes;                  // decoded bytes
    std::uint64_t decoded_length = 0;  // bytes.size()
    std::uint64_t hex_count = 0;     // hexadecimal digits read (hexadecimal strings only)
    bool is_hex = false;             // written as <...>
    bool contains_only_hex = true;   // no byte inside <...> but hex digits and white space
    friend bool operator==(const RawString&, const RawString&) = default;
};
struct RawArray {
    std::vector<RawValue> items;
};
// One key and its value, defined after RawValue. A struct rather than std::pair: a pair
// of a still incomplete type is undefined, and clang with libstdc++ rejects it here.
struct RawDictionaryEntry;
// Entries in file order; a repeated key is kept as often as it is written.
struct RawDictionary {
    std::vector<RawDictionaryEntry> entries;
};
// "n g R": two unsigned integers and the keyword R (ISO 32000-1, 7.3.10).
struct RawReference {
    RawInteger number = 0;      // never negative
    RawInteger generation = 0;  // never negative
    friend bool operator==(const RawReference&, const RawReference&) = default;
};
// Any other keyword token (obj, endobj, R alone, operators, stray delimiters).
struct RawOther {
    RawBytes keyword;
    friend bool operator==(const RawOther&, const RawOther&) = default;
};

struct RawValue {
    // Integers are kept in 128 bits so that values outside the 32/64-bit ranges a
    // writer may use are still represented exactly (saturating beyond 2^127).
    using Variant = std::variant<RawNull, bool, RawInteger, double, RawName, RawString, RawArray, RawDictionary,
                                 RawReference, RawOther>;
    Variant value;

    bool is_null() const { return std::holds_alternative<RawNull>(value); }
    const bool* as_boolean() const { return std::get_if<bool>(&value); }
    const RawInteger* as_integer() const { return std::get_if<RawInteger>(&value); }
    const double* as_real() const { return std::get_if<double>(&value); }
    const RawName* as_name() const { return std::get_if<RawName>(&value); }
    const RawString* as_string() const { return std::get_if<RawString>(&value); }
    const RawArray* as_array() const { return std::get_if<RawArray>(&value); }
    const RawDictionary* as_dictionary() const { return std::get_if<RawDictionary>(&value); }
    const RawReference* as_reference() const { return std::get_if<RawReference>(&value); }
    const RawOther* as_other() const { return std::get_if<RawOther>(&value); }

    // The value of the last entry with this key when this is a dictionary, else none.
    const RawValue* dictionary_value(std::string_view key) const;
    // True for a name whose bytes equal `text`.
    bool is_name(std::string_view text) const;
};

struct RawDictionaryEntry {
    RawBytes first;   // the key, #xx escapes resolved
    RawValue second;  // the value
};

// Receives the values of the object bodies the scan parses (not those of trailers or
// cross-reference streams), for checks that judge values one at a time. A container
// is reported when it closes, with the number of items it kept; a dictionary's keys
// are reported as names, each with its entry. Values the parser skips (too deep, over
// the node budget) and values it drops (a dictionary item that is not a key) are not
// reported, as they are not part of the value the parser returns.
class RawValueVisitor {
public:
    virtual ~RawValueVisitor() = default;
    // An object body starts at `offset` (the object number's first digit); objects the
    // cross-reference data marks free are not visited.
    virtual void begin_object(std::uint64_t number, std::uint64_t generation, std::uint64_t offset) = 0;
    // The body ends; `parsed` is false when no value was parsed (and none was reported).
    virtual void end_object(bool parsed) = 0;
    virtual void integer(RawInteger value) = 0;
    virtual void real(double value) = 0;
    virtual void string(std::uint64_t decoded_bytes) = 0;
    virtual void name(std::uint64_t decoded_bytes) = 0;
    virtual void array(std::uint64_t items) = 0;
    virtual void dictionary(std::uint64_t entries) = 0;
};

// What the scan keeps of a parsed object body instead of its value tree: whether a
// value was parsed, the value when it is an integer or a reference alone, and for a
// dictionary the facts the stream and cross-reference checks read.
struct RawBodyFacts {
    // An integer (kept in `number`) or a reference; none for any other value.
    enum class Form : std::uint8_t { None, Integer, Reference };

    bool parsed = false;
    bool type_is_xref = false;    // its last /Type entry is the name XRef
    bool has_linearized = false;  // it has a /Linearized entry
    Form body_form = Form::None;
    Form length_form = Form::None;  // the last /Length entry of a dictionary body
    RawReference body_value;
    RawReference length_value;

    std::optional<RawInteger> integer() const { return number_of(body_form, body_value); }
    std::optional<RawReference> reference() const { return reference_of(body_form, body_value); }
    std::optional<RawInteger> length() const { return number_of(length_form, length_value); }
    std::optional<RawReference> length_reference() const { return reference_of(length_form, length_value); }

private:
    static std::optional<RawInteger> number_of(Form form, const RawReference& value) {
        if (form != Form::Integer) return std::nullopt;
        return value.number;
    }
    static std::optional<RawReference> reference_of(Form form, const RawReference& value) {
        if (form != Form::Reference) return std::nullopt;
        return value;
    }
};

// A cursor over the file's bytes that parses values. Nesting deeper than
// `maximum_depth` and any value after `maximum_nodes` values have been parsed are
// skipped without being parsed (the caller sees no value), so hostile input costs
// bounded work and memory, and never recursion deeper than `nesting_ceiling`.
class RawParser {
public:
    // Fixed ceiling on the nesting parsed, whatever the limits say: parsing and
    // destroying values recurses once per level, so even SafetyLimits::unlimited()
    // must not let a file of nested '[' exhaust the native stack.
    static constexpr std::uint64_t nesting_ceiling = 1000;

    RawParser(std::span<const std::uint8_t> bytes, std::uint64_t maximum_depth, std::uint64_t maximum_nodes);

    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
    std::uint64_t maximum_depth = 0;
    std::uint64_t maximum_nodes = 0;
    std::uint64_t nodes = 0;

    // Facts of the hexadecimal strings parsed so far (ISO 19005-1, 6.1.6).
    bool saw_odd_hex_string = false;
    bool saw_non_hex_character = false;

    // Parses the value at `position` (after white space and comments) and moves past
    // it. Returns none when there is no value left or the value was skipped.
    std::optional<RawValue> parse_value();
    // Reads the same value as parse_value, with the same bounds and facts, but builds
    // nothing: it keeps what an object body's checks need and hands every value to
    // `visitor` when one is given. Nothing is allocated per value.
    RawBodyFacts examine_value(RawValueVisitor* visitor);
    // Moves past white space and comments.
    void skip_whitespace();
    // True when `keyword` is at `position` followed by a delimiter or the end.
    bool at_keyword(std::string_view keyword) const;

private:
    // How a literal or hexadecimal string was written.
    struct StringForm {
        std::uint64_t hex_count = 0;
        bool is_hex = false;
        bool contains_only_hex = true;
    };

    // Values are read from the tokens of the lexical layer (lexer.hpp); `token` is the
    // first token of the value, at `position`.
    template <class Builder>
    std::optional<typename Builder::Value> parse_with(Builder& builder, const PdfToken& token, std::uint64_t depth);
    template <class Builder>
    std::optional<typename Builder::Value> parse_array(Builder& builder, std::uint64_t depth);
    template <class Builder>
    std::optional<typename Builder::Value> parse_dictionary(Builder& builder, std::uint64_t depth);
    template <class Builder>
    typename Builder::Value parse_number(Builder& builder, const PdfToken& token);
    // When the integer token `number` starts "n g R", moves past the R and returns the reference.
    std::optional<RawReference> reference_after(const PdfToken& number);
    // The decoded bytes: the token's own body when it has no escapes, else `scratch_`.
    std::string_view decode_string(const PdfToken& token, StringForm& form);
    std::string_view decode_name(const PdfToken& token);
    void skip_value(const PdfToken& first);
    // The next token after white space and comments, with `position` moved to its
    // start; false (and `position` at the end) when none is left.
    bool peek_token(PdfToken& token);
    static bool is_container_stop(std::string_view keyword);
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

    // The decoded bytes of the last name or string with escapes, reused so that reading
    // one allocates nothing once the buffer has grown.
    std::string scratch_;
};

// ---------------------------------------------------------------------------
// The index of the raw scan

// One entry of a cross-reference section (ISO 32000-1, 7.5.4 and 7.5.8.3).
struct RawXrefEntry {
    enum class Kind : std::uint8_t {
        Free,        // "f" in a table, type 0 in a stream
        InUse,       // "n" in a table, type 1 in a stream: `offset` is the object's byte offset
        Compressed,  // type 2: the object lies in an object stream
    };
    std::uint64_t object_number = 0;
    Kind kind = Kind::InUse;
    std::uint64_t offset = 0;
};

// One cross-reference section reached from the last startxref (ISO 32000-1, 7.5.4,
// 7.5.8).
struct Revision {
    std::uint64_t offset = 0;                   // byte offset of the section
    std::optional<std::uint64_t> previous;      // the trailer's /Prev
    std::optional<std::uint64_t> xref_stream;   // a cross-reference stream: its offset, or /XRefStm
    std::optional<RawValue> trailer;            // trailer dictionary (the stream dictionary for a stream)
    std::uint64_t object_count = 0;             // entries declared (saturating)
    bool spacing_compliant = true;              // ISO 19005-1, 6.1.4: "n m" with one SPACE in subsection headers
    bool eol_compliant = true;                  // ISO 19005-1, 6.1.4: exactly one EOL marker after "xref"
    // The section's entries, in the order they take effect: a hybrid file's /XRefStm
    // stream first (its entries override the table's), then the table or stream rows.
    std::vector<RawXrefEntry> entries;
};

// Where a stream's data lies (ISO 32000-1, 7.3.8).
struct RawStreamLocation {
    std::uint64_t data_start = 0;                  // first data byte, after the EOL following "stream"
    std::optional<RawInteger> declared_length;       // /Length when a direct integer
    std::optional<std::uint64_t> endstream;        // offset of the first "endstream" at or after data_start

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

struct RawObjectLocation {
    std::uint64_t object_number = 0;  // saturating
    std::uint64_t generation = 0;     // saturating
    // Where the body's value starts (after "obj" and white space); parse_object_body
    // reads the value from there when a check needs it whole.
    std::uint64_t body_start = 0;
    RawBodyFacts body;  // what the scan kept of the body (no value tree)
    std::optional<RawStreamLocation> stream;
    std::optional<std::uint64_t> endobj;  // offset of this object's endobj keyword
    bool header_valid = false;            // ISO 19005-1, 6.1.8: "n g obj" spacing and EOLs
    bool endobj_valid = false;            // ISO 19005-1, 6.1.8: endobj present, EOL before and after
    // The final cross-reference data marks this object number free: the bytes are not
    // part of the document, and no object-level rule looks at them.
    bool is_free = false;
};

// The stream index: locations, the byte range of each stream's data, and lookups by
// content hash (identical data is matched without comparing every pair) and by start.
struct RawStreamIndex {
    std::vector<RawStreamLocation> locations;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // [start, end) per location; end == start when open

    // The locations by the hash of their data in `bytes` (the scanned input), made when
    // asked for: it reads every stream's data, which a run otherwise never does for
    // streams no rule reads (the image data of a scan).
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_content_hash(
        std::span<const std::uint8_t> bytes) const;

    // The location whose data starts at `start`. Streams are indexed in file order, so
    // the ranges ascend and a binary search over them serves as the map by start.
    std::optional<std::size_t> by_start(std::uint64_t start) const;
};

class RawStreamIndexBuilder {
public:
    explicit RawStreamIndexBuilder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    void add(const RawStreamLocation& location);
    RawStreamIndex build() && { return std::move(index_); }

    // The standard library's string hash (64 bits, several bytes a step): cheap, and a
    // collision only costs a byte comparison later.
    static std::uint64_t content_hash(std::span<const std::uint8_t> data);

private:
    std::span<const std::uint8_t> bytes_;
    RawStreamIndex index_;
};

// The indexed objects in file order, found by the offset of their object number. The
// scan meets the objects with ascending offsets, so one sorted array holds them: no
// node per object, and a lookup is a binary search.
class RawObjectTable {
public:
    using Entry = std::pair<std::uint64_t, RawObjectLocation>;  // offset, location
    using const_iterator = std::vector<Entry>::const_iterator;

    void reserve(std::size_t count) { entries_.reserve(count); }
    // `offset` must lie past every offset appended before.
    void append(std::uint64_t offset, RawObjectLocation&& location);
    const_iterator find(std::uint64_t offset) const;
    bool contains(std::uint64_t offset) const { return find(offset) != end(); }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::vector<Entry>::const_reverse_iterator rbegin() const { return entries_.rbegin(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

struct RawKeywordPositions {
    std::vector<std::uint64_t> endobj;     // every "endobj", ascending
    std::vector<std::uint64_t> endstream;  // every "endstream", ascending
};

struct RawScanIndex {
    std::vector<Revision> revisions;  // newest first; empty when the chain was unusable
    RawObjectTable objects;
    RawStreamIndex streams;
    std::uint64_t object_header_count = 0;
    RawKeywordPositions keyword_positions;
};

// ---------------------------------------------------------------------------
// Cross-reference sections as the raw scan reads them, shared with the repair of the
// input (model_repair.hpp), which must find the same sections and rows.

// The position of the section a revision's offset (a startxref value, /Prev) names:
// the offset past white space.
std::uint64_t xref_section_start(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// The position after "n g obj" read forward from `at` (ISO 32000-1, 7.3.10), or none.
std::optional<std::uint64_t> after_object_header(std::span<const std::uint8_t> bytes, std::uint64_t at);

// ISO 32000-1, 7.5.5: the last "startxref" before the last %%EOF, and the digits of
// its value after white space and comments (an empty span when none follow).
struct StartXref {
    std::uint64_t keyword = 0;
    std::uint64_t digits_start = 0;
    std::uint64_t digits_end = 0;
    std::uint64_t value = 0;  // of the digits, saturating at 2^64-1
};
std::optional<StartXref> find_startxref(std::span<const std::uint8_t> bytes);

// One row of a classic cross-reference table (ISO 32000-1, 7.5.4): the white-space
// separated words "first count" of a subsection header or "offset generation type" of
// an entry.
struct XrefTableRow {
    enum class Kind : std::uint8_t { Subsection, Entry };
    using Span = std::pair<std::uint64_t, std::uint64_t>;  // [start, end) in the bytes
    Kind kind = Kind::Entry;
    std::array<Span, 3> words{};            // the third only for an entry: its type
    std::array<std::uint64_t, 2> values{};  // of the first two words, saturating at 2^64-1
    std::uint64_t end = 0;                  // the end of the row's last word
};

// Reads the rows of the table whose "xref" keyword is at `keyword`, up to the
// "trailer" keyword. Rows start with two words of digits; whatever else comes first
// ends the table without a trailer.
class XrefTableReader {
public:
    enum class Layout : std::uint8_t {
        // A row is one line, as ISO 32000-1, 7.5.4 writes it: two words are a subsection
        // header, three an entry whatever its type says; a line of other words ends the
        // table. The raw scan judges the table as written.
        OnePerLine,
        // Rows are read word by word across lines: two words and an "n" or "f" are an
        // entry, two words not followed by one a subsection header. The repair rebuilds
        // tables whose line ends a reader would not accept.
        AnyLayout,
    };

    XrefTableReader(std::span<const std::uint8_t> bytes, std::uint64_t keyword, Layout layout);

    // The EOL markers right after "xref" (CR LF counts once), and the position after them.
    std::uint64_t eol_markers_after_keyword() const { return eol_markers_; }
    std::uint64_t after_eol_markers() const { return after_eol_markers_; }

    // The next row; false once the rows end.
    bool next(XrefTableRow& row);
    // The "trailer" keyword that ended the rows; none before they end, or when
    // something else ended them.
    std::optional<std::uint64_t> trailer() const { return trailer_; }

private:
    std::span<const std::uint8_t> bytes_;
    Layout layout_;
    std::uint64_t eol_markers_ = 0;
    std::uint64_t after_eol_markers_ = 0;
    std::uint64_t position_ = 0;
    bool done_ = false;
    std::optional<std::uint64_t> trailer_;
};

// ---------------------------------------------------------------------------
// Summaries

struct HeaderSummary {
    std::uint64_t offset = 0;              // where the first "%PDF-" is (0 when none)
    bool has_valid_header = false;         // ISO 19005-1, 6.1.2: %PDF-n.m at byte 0, line ends at byte 8
    bool has_valid_pdfa23_header = false;  // ISO 19005-2, 6.1.2: as above with %PDF-1.[0-7]
    bool has_binary_comment = false;       // ISO 19005-1, 6.1.2: next line is % and four bytes >= 128
    bool has_post_eof_data = false;        // ISO 19005-1, 6.1.3: anything but one EOL after the last %%EOF
    bool is_linearized = false;            // first object is a dictionary with /Linearized
    bool has_first_linearized_trailer_id = false;
    std::optional<RawBytes> first_linearized_trailer_id;  // /ID of the first-page trailer
    std::optional<RawBytes> last_trailer_id;              // /ID of the newest trailer
};

struct SyntaxSummary {
    HeaderSummary header;
    std::map<PdfObjectId, RawStreamLocation> raw_stream_locations;  // later offsets win
    bool has_xref_stream = false;             // ISO 19005-1, 6.1.4: cross-reference streams are forbidden
    std::vector<PdfObjectId> xref_stream_objects;  // the xref stream objects known, ascending
    bool has_odd_hex_string = false;          // ISO 19005-1, 6.1.6
    bool has_non_hex_character = false;       // ISO 19005-1, 6.1.6
    bool has_invalid_xref_subsection_spacing = false;  // ISO 19005-1, 6.1.4
    bool has_invalid_xref_eol = false;                 // ISO 19005-1, 6.1.4
    bool has_invalid_indirect_object_syntax = false;   // ISO 19005-1, 6.1.8
};

// Reads the header facts alone (the first bytes and the tail of the file).
HeaderSummary scan_header(std::span<const std::uint8_t> bytes);

// One linear pass over the bytes giving the index and the syntax facts; every value of
// every object body in use is handed to `visitor` when one is given. Throws
// PdfError(pdf_error::TooManyObjects) when the declared or seen object count exceeds
// limits.max_object_count; nothing else stops it. With `paging`, the mapped pages the
// passes have gone by are given back as they go.
RawScanIndex scan_raw_syntax(std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
                             SyntaxSummary& summary, RawValueVisitor* visitor = nullptr,
                             const InputPaging* paging = nullptr);

// The value of an object body the scan indexed, parsed again from the bytes (the scan
// keeps no value trees); none when the scan parsed no value there.
std::optional<RawValue> parse_object_body(std::span<const std::uint8_t> bytes, const RawObjectLocation& location,
                                          const SafetyLimits& limits);

}  // namespace veltra
