// SPDX-License-Identifier: Apache-2.0
// Reading embedded font programs for the glyphs a document shows (ISO 32000-1, 9.9):
// TrueType and OpenType files, CFF font sets (Adobe Technical Note #5176) and Type 1
// programs (Adobe Type 1 Font Format: clear text, eexec-encrypted private part and
// charstrings), plus the PDF-side structures the glyph checks read with them: CIDFont
// /W and /DW widths, /CIDToGIDMap, Type 3 glyph procedures and descriptor /CharSet.
//
// Font data is hostile: every reader here is bounded by the size of its input and
// answers "not available" (an empty optional) for anything malformed; nothing throws on
// font bytes. Errors of the PDF layer (resolution, decode limits) propagate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fonts/font_tables.hpp"
#include "model/object_resolution.hpp"

namespace veltra::font_programs {

// ---------------------------------------------------------------------------------
// TrueType / OpenType

// A TrueType or OpenType font file opened for glyph and advance lookups.
class RawTrueType {
public:
    // Data of at least 12 bytes, version 0x00010000, "OTTO" or "true", whose table
    // directory lies inside the data.
    static std::optional<RawTrueType> parse(std::string_view data);

    std::optional<std::uint64_t> number_of_h_metrics;
    std::optional<std::uint64_t> glyph_count;
    std::optional<std::uint16_t> units_per_em;
    bool has_cmap() const { return cmap_.has_value(); }
    bool has_hmtx() const { return hmtx_.has_value(); }

    // The glyph of a Unicode character in the (3,1), (3,10) and (0,*) subtables.
    std::optional<std::uint16_t> glyph_index(char32_t character) const;
    // The glyph of a byte of a symbolic font: in a (3,0) subtable 0xF000 + byte and then
    // the byte, in any other subtable the byte; records in order, first non-zero glyph.
    std::optional<std::uint16_t> glyph_index_for_symbolic_byte(std::uint8_t byte) const;
    // The glyph of a Mac OS Roman code in a (1,0) Macintosh Roman subtable.
    std::optional<std::uint16_t> glyph_index_for_mac_roman_code(std::uint8_t code) const;
    // The advance width in font units of a glyph below glyph_count.
    std::optional<std::uint16_t> glyph_hor_advance(std::uint64_t glyph) const;
    // The advance in 1/1000 em (advance x 1000 / unitsPerEm).
    std::optional<double> glyph_width(std::uint64_t glyph) const;

private:
    std::shared_ptr<const std::string> data_;
    std::optional<std::string_view> cmap_;
    std::optional<std::string_view> hmtx_;
    std::vector<font_tables::CmapEncodingRecord> records_;
};

// The glyph id of `code` in one cmap subtable; found only for a non-zero glyph id.
std::optional<std::uint16_t> cmap_glyph_index(const font_tables::CmapSubtable& subtable, std::uint32_t code);

// ---------------------------------------------------------------------------------
// Type 1

// A segmented (PFB) file reduced to its text and binary segments; other data as given.
std::string type1_pfb_payload(std::string_view data);
// The encrypted part after "eexec" and white space, hex-decoded when it starts with
// four hexadecimal digits; none without the keyword.
std::optional<std::string> type1_eexec_ciphertext(std::string_view program);
// Type 1 decryption (r = key, c1 = 52845, c2 = 22719), dropping the first `skip` bytes.
inline constexpr std::uint16_t eexec_key = 55665;
inline constexpr std::uint16_t charstring_key = 4330;
std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip);

struct Type1ProgramEncoding {
    std::map<std::uint8_t, std::string> names;  // dup code /name put
    bool standard_base = false;                  // /Encoding StandardEncoding def
};

struct Type1Program {
    std::set<std::string, std::less<>> char_names;        // /CharStrings keys
    std::map<std::string, double, std::less<>> charstring_widths;  // hsbw / sbw width operand
    Type1ProgramEncoding encoding;
};

// The glyph names, widths and encoding of a Type 1 program (PFB or clear form); none
// when there is no eexec section or no /CharStrings dictionary in it.
std::optional<Type1Program> parse_type1_program(std::string_view data);

// The glyph names of a /CharSet string (ISO 32000-1, Table 122: "/A/B/space"), split at
// "/" and white space, #xx escapes decoded as in PDF names, empty names dropped. Every
// check that reads a CharSet reads it through this function.
std::set<std::string, std::less<>> type1_charset_names(std::string_view charset);

// ---------------------------------------------------------------------------------
// CFF

struct ParsedCffProgram {
    std::vector<std::optional<std::string>> glyph_names;  // by glyph id (name-keyed fonts)
    std::map<std::string, std::uint16_t, std::less<>> glyph_by_name;
    std::vector<std::optional<std::uint16_t>> glyph_by_byte;  // 256 entries when the font has its own encoding
    std::map<std::uint16_t, std::uint16_t> glyph_by_cid;      // CID-keyed fonts
    bool cid_keyed = false;
};

// A CFF program: bare (/Type1C, /CIDFontType0C) or the 'CFF ' table of an OpenType
// file. Parsed at first use.
class CachedCffProgram {
public:
    explicit CachedCffProgram(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    const std::optional<ParsedCffProgram>& parsed();
    // Width in 1/1000 text-space units (charstring width x FontMatrix x scale x 1000).
    std::optional<double> glyph_width(std::uint16_t glyph);

private:
    void open();
    std::shared_ptr<const std::string> bytes_;
    bool opened_ = false;
    std::optional<font_tables::CffFont> font_;
    std::optional<ParsedCffProgram> parsed_;
};

// ---------------------------------------------------------------------------------
// CIDFonts

// /CIDToGIDMap of a CIDFontType2 font (ISO 32000-1, Table 117).
struct CidToGidMap {
    struct Identity {};
    struct Unavailable {};
    std::variant<Identity, std::string, Unavailable> map;

    std::optional<std::uint16_t> glyph_for(std::uint16_t cid) const;
};

// /W and /DW of a CIDFont (ISO 32000-1, 9.7.4.3).
struct CidWidths {
    struct Singles {
        std::uint16_t first = 0;
        std::vector<std::optional<float>> widths;
    };
    struct Range {
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        float width = 0;
    };
    std::optional<float> default_width;
    std::vector<std::variant<Singles, Range>> groups;
    bool truncated = false;  // the array ended inside a group or held something else

    std::optional<float> width_for(std::uint16_t cid) const;
};

CidWidths parse_cid_widths(const Resolver& resolver, const PdfObject& cid_font);

// ISO 32000-1, 9.7.4.1: CID c is present when bit 7 - (c mod 8) of byte c / 8 is set;
// CID 0 always counts as present.
bool cid_set_contains(std::string_view cid_set, std::uint16_t cid);

// ---------------------------------------------------------------------------------
// Simple-font glyph names

// The one Unicode character a glyph name stands for (Adobe Glyph List, uniXXXX,
// uXXXX[XX]); none for unknown names and names of several characters.
std::optional<char32_t> single_encoded_character(std::string_view glyph_name);

// The first operand of the first d0 or d1 operator of a Type 3 glyph procedure.
std::optional<double> type3_charproc_width(std::string_view procedure);

}  // namespace veltra::font_programs
