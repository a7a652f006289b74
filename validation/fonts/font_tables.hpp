// SPDX-License-Identifier: Apache-2.0
// Reading embedded font programs: sfnt (TrueType / OpenType) table directories and
// cmap subtables, bare CFF font sets (Adobe Technical Note #5176) and Type 2
// charstrings (Technical Note #5177).
//
// Every operation treats the bytes as hostile and answers "not available" (an empty
// optional) for anything malformed; nothing here throws on font data. FreeType decides
// whether a program opens at all; the structures the callers read (tables by tag, cmap
// records as stored, CFF charset, strings, DICT values, charstrings) are read by the
// small bounded readers of this module, since FreeType does not expose them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::font_tables {

// ---------------------------------------------------------------------------------
// sfnt

// An opened TrueType or OpenType font file (the first font of a collection is not
// read: PDF embeds single fonts). Owns a copy of the bytes.
class SfntFont {
public:
    // Success when FreeType opens the data as an sfnt font and every record of the
    // table directory lies inside the data.
    static std::optional<SfntFont> open(std::string_view data);

    // The bytes of the table `tag` (four bytes, e.g. "cmap"); none when absent.
    std::optional<std::string_view> table(std::string_view tag) const;
    std::size_t table_count() const { return tables_.size(); }

private:
    struct TableRecord {
        std::array<char, 4> tag;
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::shared_ptr<const std::string> data_;
    std::vector<TableRecord> tables_;
};

// One encoding record of a 'cmap' table, as stored.
struct CmapEncodingRecord {
    std::uint16_t platform_id = 0;
    std::uint16_t encoding_id = 0;
    std::uint32_t offset = 0;  // from the start of the 'cmap' table

    friend bool operator==(const CmapEncodingRecord&, const CmapEncodingRecord&) = default;
};

// The encoding records of 'cmap' bytes; none when the table is shorter than its
// header and records (4 + 8 x numTables bytes).
std::optional<std::vector<CmapEncodingRecord>> cmap_encoding_records(std::string_view cmap);

// A cmap subtable of format 0, 4, 6, 10, 12 or 13, read at an offset of the 'cmap'
// table. Holds a view into the table's bytes, which must outlive it.
class CmapSubtable {
public:
    // None when the offset lies outside the table, the format is another one, or the
    // subtable's declared length or arrays run past the table.
    static std::optional<CmapSubtable> read(std::string_view cmap, std::uint32_t offset);

    std::uint16_t format() const { return format_; }
    // The glyph id of `code`; 0 when unmapped.
    std::uint16_t glyph_id(std::uint32_t code) const;

private:
    std::uint16_t format_ = 0;
    std::string_view bytes_;  // the subtable, bounded by its declared length
};

// ---------------------------------------------------------------------------------
// CFF

// Values of a Private DICT (CFF, Table 23) the callers use; every operator's operands
// are kept in `values` as well (escaped operators as 1200 + the second byte).
struct CffPrivateDict {
    double default_width_x = 0;
    double nominal_width_x = 0;
    std::map<int, std::vector<double>> values;
};

// The first font of a bare CFF font set (the data of /FontFile3 /Type1C or
// /CIDFontType0C).
class CffFont {
public:
    // Success when FreeType opens the data and the header, Name, Top DICT, String and
    // Global Subr INDEXes, the CharStrings INDEX and the Private DICT are well formed.
    static std::optional<CffFont> open(std::string_view data);

    std::size_t glyph_count() const { return charstrings_.size(); }
    // True for a CID-keyed font (Top DICT has ROS): the charset then holds CIDs.
    bool is_cid_keyed() const { return cid_keyed_; }
    // The charset entry of a glyph: its string id, or its CID for a CID-keyed font.
    // Glyph 0 is .notdef (SID 0 / CID 0). None when the glyph or charset is unreadable.
    std::optional<std::uint16_t> charset_id(std::uint16_t glyph_id) const;
    // The string of a string id: standard strings (0-390) then the String INDEX.
    std::optional<std::string> string_for_sid(std::uint16_t sid) const;
    // charset_id then string_for_sid, for fonts that are not CID-keyed.
    std::optional<std::string> glyph_name(std::uint16_t glyph_id) const;
    // The glyph whose charset entry is `id` (a SID, or a CID for CID-keyed fonts).
    std::optional<std::uint16_t> glyph_for_charset_id(std::uint16_t id) const;
    // The font's own encoding (Top DICT Encoding offset beyond 1): code -> SID of the
    // glyph it selects, supplements included. None for the predefined Standard (0) or
    // Expert (1) encodings, for CID-keyed fonts, and when unreadable.
    std::optional<std::map<std::uint8_t, std::uint16_t>> own_encoding() const;
    // Top DICT FontMatrix (default 0.001 0 0 0.001 0 0).
    const std::array<double, 6>& font_matrix() const { return font_matrix_; }
    // The Private DICT that applies to a glyph (for CID-keyed fonts through FDSelect).
    const CffPrivateDict& private_dict(std::uint16_t glyph_id) const;
    std::optional<std::string_view> charstring(std::uint16_t glyph_id) const;

private:
    friend class CharstringEvaluator;
    struct FontDict {
        CffPrivateDict private_dict;
        std::vector<std::string_view> local_subrs;
    };
    std::shared_ptr<const std::string> data_;
    bool cid_keyed_ = false;
    std::vector<std::string_view> strings_;
    std::vector<std::string_view> global_subrs_;
    std::vector<std::string_view> charstrings_;
    std::vector<std::uint16_t> charset_;          // glyph id -> SID / CID; empty when unreadable
    std::optional<std::map<std::uint8_t, std::uint16_t>> own_encoding_;
    std::array<double, 6> font_matrix_{0.001, 0, 0, 0.001, 0, 0};
    std::vector<FontDict> font_dicts_;            // one for name-keyed fonts, FDArray otherwise
    std::vector<std::uint8_t> fd_select_;         // glyph id -> font dict; empty: all use 0
};

// Receives the outline of a Type 2 charstring; the default discards everything.
class CharstringSink {
public:
    virtual ~CharstringSink() = default;
    virtual void move_to(double /*x*/, double /*y*/) {}
    virtual void line_to(double /*x*/, double /*y*/) {}
    virtual void curve_to(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/, double /*x3*/, double /*y3*/) {}
    virtual void close_path() {}
};

// What evaluating a charstring reports: the advance width when the charstring gives
// one (nominalWidthX plus its width operand), none when it relies on defaultWidthX.
struct CharstringResult {
    std::optional<double> width;
};

// Evaluates the charstring of `glyph_id`, subroutines included (at most 10 nested
// calls, and a fixed budget of operators so that loops and fan-out stay bounded).
// None when the charstring is missing or malformed or a bound is exceeded.
std::optional<CharstringResult> evaluate_type2_charstring(const CffFont& font, std::uint16_t glyph_id,
                                                          CharstringSink& sink);

// The advance width of a glyph in glyph-space units: the width the charstring reports
// or the Private DICT defaultWidthX. None when evaluation fails.
std::optional<double> cff_advance_width(const CffFont& font, std::uint16_t glyph_id);

}  // namespace veltra::font_tables
