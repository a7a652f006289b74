// SPDX-License-Identifier: Apache-2.0
// CMaps of composite (Type0) fonts (ISO 32000-1, 9.7.5): the tokenizer and section
// parser for CMap program text, `usecmap` inheritance, Adobe's predefined CMap
// resources carried as data, the byte-to-CID decoder, and the facts the CMap rules of
// ISO 19005-2/3, 6.2.11.3.3 (and ISO 19005-1, 6.3.3.3; ISO 14289-1, 7.21.3.3) read.
//
// Malformed CMap text never fails: invalid entries are dropped and a CMap left with
// nothing is "absent". Work is bounded by the text size: ranges are kept as ranges
// (never expanded), `usecmap` chains stop at a fixed depth and on cycles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/object_resolution.hpp"
#include "core/rule_recording.hpp"

namespace veltra {

// The /CIDSystemInfo triple of a CMap program text (ISO 32000-1, 9.7.3), as the CMap
// reader finds it; the font inspector compares it with the CIDFont's.
struct CmapSystemInfo {
    std::string registry;
    std::string ordering;
    std::optional<std::int64_t> supplement;

    friend bool operator==(const CmapSystemInfo&, const CmapSystemInfo&) = default;
};

namespace predefined_cmaps {

// The program text of the predefined CMap resource of exactly that name (Adobe's
// published CMap files), rebuilt from the compact tables, or none.
std::optional<std::string> get(std::string_view name);

// Every resource name carried, sorted byte-wise.
std::vector<std::string_view> names();

}  // namespace predefined_cmaps

// True exactly for the predefined CMap names of ISO 32000-1:2008, Table 118 (Identity-H
// and Identity-V included): the set PDF/A-2 and PDF/A-3 allow without embedding.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

// One code-space range: codes of `bytes` bytes (1 to 4) whose big-endian value lies in
// start..end.
struct CmapCodeSpace {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

// Codes start..end map to first_cid + (code - start).
struct CmapCidRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t first_cid = 0;

    friend bool operator==(const CmapCidRange&, const CmapCidRange&) = default;
};

// Every code of start..end maps to `cid`.
struct CmapNotDefRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapNotDefRange&, const CmapNotDefRange&) = default;
};

// A single-code mapping (cidchar / notdefchar), ordered by (byte length, code).
struct CmapChar {
    std::uint8_t bytes = 0;
    std::uint32_t code = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapChar&, const CmapChar&) = default;
};

struct ParsedCmap {
    std::vector<CmapCodeSpace> code_spaces;  // sorted by byte length, stable
    std::vector<CmapCidRange> ranges;        // in text order
    std::vector<CmapNotDefRange> notdef_ranges;
    std::vector<CmapChar> chars;         // sorted by (bytes, code), one entry per code (the last written wins)
    std::vector<CmapChar> notdef_chars;  // the same

    // Takes over `base` (the CMap named by `usecmap`): its code spaces are added
    // (duplicates removed), its single mappings only for codes this CMap does not map
    // itself, its ranges after this CMap's own.
    void inherit(const ParsedCmap& base);

    friend bool operator==(const ParsedCmap&, const ParsedCmap&) = default;
};

// "<" 2, 4, 6 or 8 hex digits ">": (byte length, value).
std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(std::string_view token);
// An optional "+" and decimal digits, without overflow.
std::optional<std::uint64_t> parse_cmap_integer(std::string_view token);

// `usecmap` inheritance is followed this deep at most: a parse at this depth is absent.
inline constexpr std::size_t max_cmap_usecmap_depth = 17;

// Parses a CMap program text, inheriting from the predefined CMap its `usecmap` names.
// `active_names` holds the names being parsed further up the chain (a base among them
// is a cycle, which makes this CMap absent). Absent when nothing was mapped.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view text, std::set<std::string>& active_names,
                                                std::size_t depth);
// The same from depth 0 with no active names.
std::optional<ParsedCmap> parse_cmap(std::string_view text);

// Identity-H / Identity-V: two-byte codes 0000..FFFF mapping to the same CID.
ParsedCmap identity_parsed_cmap();

// Turns the bytes shown with a Type0 font into CIDs.
class CmapDecoder {
public:
    struct IdentityBytes {};
    struct Unavailable {};

    static CmapDecoder identity() { return CmapDecoder(IdentityBytes{}); }
    static CmapDecoder unavailable() { return CmapDecoder(Unavailable{}); }
    static CmapDecoder parsed(ParsedCmap cmap);

    bool is_identity() const { return std::holds_alternative<IdentityBytes>(kind_); }
    bool is_unavailable() const { return std::holds_alternative<Unavailable>(kind_); }
    // The parsed CMap, for a decoder built from one.
    const ParsedCmap* parsed_cmap() const;

    // The CIDs of `shown`; none when some position matches no code space with a CID,
    // or the decoder is unavailable.
    std::optional<std::vector<std::uint16_t>> decode(std::string_view shown) const;
    // The character codes `shown` splits into, under the same rules as decode.
    std::optional<std::vector<std::string>> codes(std::string_view shown) const;

private:
    struct Lookup;  // the parsed CMap with its search indexes
    explicit CmapDecoder(std::variant<IdentityBytes, Unavailable, std::shared_ptr<const Lookup>> kind)
        : kind_(std::move(kind)) {}
    template <typename Emit>
    bool split(std::string_view shown, Emit&& emit) const;
    std::variant<IdentityBytes, Unavailable, std::shared_ptr<const Lookup>> kind_;
};

// The decoder for a Type0 font's /Encoding (already resolved). A name selects Identity
// or a predefined resource; a stream is decoded under `max_decoded_stream_size` (a
// limit breach throws PdfError FontDecodeLimit; other decode failures use the raw
// data). Anything else is unavailable.
CmapDecoder resolve_cmap_decoder(const PdfObject& encoding, const SafetyLimits& limits);

// The decoded data of an embedded CMap stream, as resolve_cmap_decoder reads it.
std::string cmap_stream_data(const PdfObject& stream, const SafetyLimits& limits);

// Facts read from a CMap program's own text (no inheritance).
struct CmapMaximalCid {
    bool found = false;        // any cidchar/cidrange/notdefchar/notdefrange entry
    std::uint64_t largest = 0;  // a range counts first CID + (end - start), saturating
};
CmapMaximalCid cmap_maximal_cid(std::string_view text);
// The integer after "/WMode", if any.
std::optional<std::int64_t> cmap_content_wmode(std::string_view text);
// The name before the first "usecmap", without its slash.
std::optional<std::string> cmap_usecmap_name(std::string_view text);
// /Registry (string) /Ordering (string) /Supplement integer of the text; none unless
// both strings are there.
std::optional<CmapSystemInfo> cmap_bytes_system_info(std::string_view text);

// A CMap stream dictionary's /UseCMap: a name gives it, a dictionary or stream its
// /CMapName, anything else none.
std::optional<std::string> resolved_cmap_reference_name(const Resolver& resolver, const PdfObject& cmap_dictionary);

// The checks made on an embedded CMap stream used as a Type0 font's /Encoding.
struct EmbeddedCmapFindings {
    bool outside_reference = false;  // /UseCMap or `usecmap` names a CMap outside Table 118
    bool cid_over_limit = false;     // some CID above 65,535
    std::optional<std::pair<std::int64_t, std::int64_t>> wmode_mismatch;  // (program, dictionary)
};
EmbeddedCmapFindings inspect_embedded_cmap(const Resolver& resolver, const PdfObject& cmap_stream);

// The failure texts of those findings (the detail part, without the font description).
inline constexpr std::string_view cmap_reference_detail =
    "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set";
inline constexpr std::string_view cmap_cid_range_detail = "uses an embedded CMap with a CID greater than 65,535";
std::string cmap_wmode_detail(std::int64_t program_wmode, std::int64_t dictionary_wmode);

// Every stream of the document whose dictionary has /CMapName, in object order, whose
// text holds a CID above 65,535: one failure "embedded CMap stream N G contains a CID
// greater than 65,535" each. Throws PdfError on a decode-limit breach.
std::vector<RuleFailure> inspect_all_embedded_cmap_cids(const Resolver& resolver);

}  // namespace veltra
