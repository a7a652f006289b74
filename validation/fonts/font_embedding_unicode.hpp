// SPDX-License-Identifier: Apache-2.0
// Unicode mapping of shown text (ISO 19005-1, 6.3.8; ISO 19005-2, 6.2.11.7; ISO
// 14289-1, 7.21.7): ToUnicode CMaps, the fonts that need none, reserved values and
// Private Use Area text without /ActualText. Passes of the font inspector's driver.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/font_embedding.hpp"

namespace veltra::font_embedding {

// A character code of 1 to 4 bytes as its big-endian value and its length: a key that
// costs no allocation, ordered by length then value.
struct CharCode {
    std::uint32_t value = 0;
    std::uint8_t length = 0;

    // None for codes of no byte or more than 4 bytes.
    static std::optional<CharCode> of(std::string_view bytes);
    friend auto operator<=>(const CharCode&, const CharCode&) = default;
};

// A ToUnicode CMap (ISO 32000-1, 9.10.3): character codes mapped to UTF-16BE text by
// bfchar and bfrange entries. Ranges are kept as ranges and their destinations computed
// on lookup, so a map costs memory in proportion to its text, never to the number of
// codes it covers; that number is still charged against max_unicode_cmap_mappings.
class UnicodeCmap {
public:
    // Parses the program text. None when a bfchar or bfrange section cannot be read.
    // Throws PdfError UnicodeCmapMappingLimit as soon as the mappings counted so far (a
    // range counting one per code) exceed limits.max_unicode_cmap_mappings.
    static std::optional<UnicodeCmap> parse(std::string_view text, const SafetyLimits& limits);

    // The UTF-16BE destination of a code of 1 to 4 bytes; none when the code is unmapped.
    // When entries overlap, the one written last wins.
    std::optional<std::string> destination(std::string_view code) const;
    // The code maps to text that is well-formed UTF-16BE.
    bool maps_usable(std::string_view code) const;
    bool maps_usable(CharCode code) const;
    // The code maps to text with a code point in a Private Use Area (U+E000..U+F8FF,
    // U+F0000..U+FFFFD, U+100000..U+10FFFD).
    bool maps_pua(std::string_view code) const;
    bool maps_pua(CharCode code) const;
    // False only when no code of the map can reach a Private Use Area, which lets the
    // PUA pass skip the shown text of most fonts. Exact for bfchar entries, arrays and
    // ranges whose last UTF-16 unit does not carry; true for the ranges it cannot rule out.
    bool may_map_pua() const { return may_map_pua_; }
    // Some destination holds the 16-bit unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_reserved_values() const { return has_reserved_values_; }
    // The number of mappings the entries stand for (ranges expanded, not stored).
    std::uint64_t mapping_count() const { return mapping_count_; }
    // The code intervals actually stored: at most two per entry of the text, whatever
    // the ranges cover.
    std::size_t stored_intervals() const {
        std::size_t n = 0;
        for (const auto& m : segments_) n += m.size();
        return n;
    }

private:
    struct Entry {
        std::uint32_t low = 0;
        std::string destination;                // a string destination, incremented per code
        std::vector<std::string> destinations;  // an array destination: one per code
        bool is_array = false;
    };
    struct Segment {
        std::uint32_t high = 0;
        std::uint32_t entry = 0;
    };
    void paint(std::uint8_t bytes, std::uint32_t low, std::uint32_t high, std::uint32_t entry);
    // Calls `use` with the destination of `code` (incremented in a local buffer, not
    // allocated, for the short destinations of real maps); false when unmapped.
    template <typename Use>
    bool with_destination(CharCode code, Use&& use) const;

    std::vector<Entry> entries_;
    // Per code length (1 to 4 bytes): disjoint code intervals by their low code, each
    // pointing at the entry that maps it.
    std::array<std::map<std::uint32_t, Segment>, 4> segments_;
    bool has_reserved_values_ = false;
    bool may_map_pua_ = false;
    std::uint64_t mapping_count_ = 0;
};

// True when `bytes` is a non-empty, even-length, well-formed UTF-16BE sequence (every
// high surrogate followed by a low surrogate, no lone low surrogate).
bool valid_unicode_bytes(std::string_view bytes);

// The ToUnicode stream `stream` (reached through `source`, the font's /ToUnicode entry)
// decoded with cached_font_stream and parsed once per object id; null when malformed.
// Throws the decode-limit errors and UnicodeCmapMappingLimit.
std::shared_ptr<const UnicodeCmap> cached_unicode_cmap(Scanner& scanner, const PdfObject& source,
                                                       const PdfObject& stream);

// The code-to-glyph-name table a Type 1 program sets up in its clear-text part
// (ISO 32000-1, 9.6.6.1: the font's built-in encoding): "/Encoding StandardEncoding def"
// or "dup <code> /<name> put" entries. None when the program declares neither.
std::optional<std::map<std::uint8_t, std::string>> type1_builtin_encoding(std::string_view program);

// Whether `font` (a resolved font dictionary) needs no ToUnicode map (ISO 19005-1,
// 6.3.8; ISO 19005-2, 6.2.11.7.2): a Type0 font on an Adobe GB1, CNS1, Japan1 or Korea1
// character collection; a simple font on MacRoman, MacExpert or WinAnsi encoding without
// differences; a Type 1 font whose /CharSet names only standard or only symbol glyphs,
// or whose rendered glyph names are all symbol names. `program_encoding` gives the
// embedded Type 1 program's built-in encoding; it is called only for that last test.
using ProgramEncoding = std::optional<std::map<std::uint8_t, std::string>>;
bool unicode_mapping_exception(const Resolver& resolver, const PdfObject& font,
                               const std::set<std::uint8_t>& shown_bytes,
                               const std::function<ProgramEncoding()>& program_encoding);

void inspect_rendered_unicode_mappings(Scanner& scanner);
void inspect_unicode_values(Scanner& scanner);
void inspect_unicode_pua_actual_text(Scanner& scanner);

}  // namespace veltra::font_embedding
