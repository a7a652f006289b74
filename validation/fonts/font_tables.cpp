// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_tables.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltra::font_tables {

extern const std::array<std::string_view, 391> cff_standard_strings;

namespace {

// Big-endian reads that fail instead of reading past the end.
std::optional<std::uint32_t> read_be(std::string_view bytes, std::size_t offset, std::size_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}
std::optional<std::uint16_t> u16(std::string_view bytes, std::size_t offset) {
    const auto v = read_be(bytes, offset, 2);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}
std::optional<std::uint32_t> u32(std::string_view bytes, std::size_t offset) { return read_be(bytes, offset, 4); }
std::optional<std::uint8_t> u8(std::string_view bytes, std::size_t offset) {
    if (offset >= bytes.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes[offset]);
}

// FreeType's verdict on the bytes: does the first face open? A library per call, so
// nothing is shared between runs.
bool freetype_opens(std::string_view data, bool require_sfnt) {
    if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                                              static_cast<FT_Long>(data.size()), 0, &face);
    bool ok = error == 0 && face != nullptr;
    if (ok && require_sfnt) ok = FT_IS_SFNT(face);
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------
// sfnt

std::optional<SfntFont> SfntFont::open(std::string_view data) {
    // OpenType, "Organization of an OpenType font": sfntVersion, numTables, three search
    // fields, then numTables records of (tag, checksum, offset, length).
    const auto version = u32(data, 0);
    const auto count = u16(data, 4);
    if (!version || !count) return std::nullopt;
    if (*version == 0x74746366) return std::nullopt;  // 'ttcf': a collection, not one font
    const std::size_t directory_end = 12 + static_cast<std::size_t>(*count) * 16;
    if (directory_end > data.size()) return std::nullopt;
    SfntFont font;
    font.tables_.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t at = 12 + i * 16;
        TableRecord record{{data[at], data[at + 1], data[at + 2], data[at + 3]}, *u32(data, at + 8), *u32(data, at + 12)};
        if (record.offset > data.size() || record.length > data.size() - record.offset) return std::nullopt;
        font.tables_.push_back(record);
    }
    if (!freetype_opens(data, true)) return std::nullopt;
    font.data_ = std::make_shared<const std::string>(data);
    return font;
}

std::optional<std::string_view> SfntFont::table(std::string_view tag) const {
    if (tag.size() != 4) return std::nullopt;
    for (const TableRecord& record : tables_) {
        if (std::string_view(record.tag.data(), 4) == tag) {
            return std::string_view(*data_).substr(record.offset, record.length);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<CmapEncodingRecord>> cmap_encoding_records(std::string_view cmap) {
    const auto count = u16(cmap, 2);
    if (!count || cmap.size() < 4 + static_cast<std::size_t>(*count) * 8) return std::nullopt;
    std::vector<CmapEncodingRecord> records;
    records.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t at = 4 + i * 8;
        records.push_back({*u16(cmap, at), *u16(cmap, at + 2), *u32(cmap, at + 4)});
    }
    return records;
}

std::optional<CmapSubtable> CmapSubtable::read(std::string_view cmap, std::uint32_t offset) {
    if (offset >= cmap.size()) return std::nullopt;
    const std::string_view rest = cmap.substr(offset);
    const auto format = u16(rest, 0);
    if (!format) return std::nullopt;
    std::optional<std::uint32_t> length;
    switch (*format) {
        case 0:
        case 4:
        case 6: length = u16(rest, 2); break;
        case 10:
        case 12:
        case 13: length = u32(rest, 4); break;
        default: return std::nullopt;
    }
    if (!length || *length > rest.size()) return std::nullopt;
    CmapSubtable table;
    table.format_ = *format;
    table.bytes_ = rest.substr(0, *length);
    const std::string_view b = table.bytes_;
    // The arrays each format declares must lie inside the declared length.
    switch (*format) {
        case 0:
            if (b.size() < 6 + 256) return std::nullopt;
            break;
        case 4: {
            const auto seg_x2 = u16(b, 6);
            if (!seg_x2 || *seg_x2 % 2 != 0 || b.size() < 16 + static_cast<std::size_t>(*seg_x2) * 4) return std::nullopt;
            break;
        }
        case 6: {
            const auto count = u16(b, 8);
            if (!count || b.size() < 10 + static_cast<std::size_t>(*count) * 2) return std::nullopt;
            break;
        }
        case 10: {
            const auto count = u32(b, 16);
            if (!count || (b.size() - std::min<std::size_t>(b.size(), 20)) / 2 < *count) return std::nullopt;
            break;
        }
        default: {  // 12, 13
            const auto groups = u32(b, 12);
            if (!groups || (b.size() - std::min<std::size_t>(b.size(), 16)) / 12 < *groups) return std::nullopt;
            break;
        }
    }
    return table;
}

std::uint16_t CmapSubtable::glyph_id(std::uint32_t code) const {
    const std::string_view b = bytes_;
    switch (format_) {
        case 0: return code < 256 ? *u8(b, 6 + code) : 0;
        case 4: {
            if (code > 0xFFFF) return 0;
            const std::size_t segments = *u16(b, 6) / 2;
            const std::size_t ends = 14, starts = 16 + segments * 2, deltas = starts + segments * 2,
                              range_offsets = deltas + segments * 2;
            // Segments are sorted by end code: binary search for the first end >= code.
            std::size_t low = 0, high = segments;
            while (low < high) {
                const std::size_t mid = (low + high) / 2;
                if (*u16(b, ends + mid * 2) < code) low = mid + 1; else high = mid;
            }
            if (low == segments) return 0;
            const std::uint16_t start = *u16(b, starts + low * 2);
            if (code < start) return 0;
            const std::uint16_t delta = *u16(b, deltas + low * 2);
            const std::uint16_t range_offset = *u16(b, range_offsets + low * 2);
            if (range_offset == 0) return static_cast<std::uint16_t>(code + delta);
            const std::size_t at = range_offsets + low * 2 + range_offset + (code - start) * 2;
            const auto glyph = u16(b, at);
            if (!glyph || *glyph == 0) return 0;
            return static_cast<std::uint16_t>(*glyph + delta);
        }
        case 6: {
            const std::uint32_t first = *u16(b, 6), count = *u16(b, 8);
            if (code < first || code - first >= count) return 0;
            return *u16(b, 10 + (code - first) * 2);
        }
        case 10: {
            const std::uint32_t first = *u32(b, 12), count = *u32(b, 16);
            if (code < first || code - first >= count) return 0;
            return u16(b, 20 + static_cast<std::size_t>(code - first) * 2).value_or(0);
        }
        case 12:
        case 13: {
            const std::uint32_t groups = *u32(b, 12);
            std::size_t low = 0, high = groups;
            while (low < high) {  // groups are sorted by start code
                const std::size_t mid = low + (high - low) / 2;
                const std::size_t at = 16 + mid * 12;
                const std::uint32_t start = *u32(b, at), end = *u32(b, at + 4);
                if (code < start) high = mid;
                else if (code > end) low = mid + 1;
                else {
                    const std::uint32_t glyph = *u32(b, at + 8);
                    const std::uint32_t id = format_ == 12 ? glyph + (code - start) : glyph;
                    return id > 0xFFFF ? 0 : static_cast<std::uint16_t>(id);
                }
            }
            return 0;
        }
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------
// CFF structures

namespace {

// A CFF INDEX (Technical Note #5176, section 5): its items, and the offset after it.
struct CffIndex {
    std::vector<std::string_view> items;
    std::size_t end = 0;
};

std::optional<CffIndex> read_index(std::string_view data, std::size_t offset) {
    const auto count = u16(data, offset);
    if (!count) return std::nullopt;
    CffIndex index;
    if (*count == 0) {
        index.end = offset + 2;
        return index;
    }
    const auto off_size = u8(data, offset + 2);
    if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
    const std::size_t offsets_at = offset + 3;
    // The offset array alone must fit in the data before any item is looked at, so a
    // huge count over a short buffer fails here without allocating.
    const std::size_t offsets_size = (static_cast<std::size_t>(*count) + 1) * *off_size;
    if (offsets_at > data.size() || offsets_size > data.size() - offsets_at) return std::nullopt;
    const std::size_t base = offsets_at + offsets_size - 1;  // offsets count from 1
    index.items.reserve(*count);
    std::uint32_t previous = *read_be(data, offsets_at, *off_size);
    if (previous != 1) return std::nullopt;
    for (std::size_t i = 1; i <= *count; ++i) {
        const std::uint32_t next = *read_be(data, offsets_at + i * *off_size, *off_size);
        if (next < previous || next > data.size() - base) return std::nullopt;
        index.items.push_back(data.substr(base + previous, next - previous));
        previous = next;
    }
    index.end = base + previous;
    return index;
}

// A DICT (section 4): operator -> operands. Escaped operators are 1200 + second byte.
using CffDict = std::map<int, std::vector<double>>;

std::optional<double> read_real(std::string_view data, std::size_t& pos) {
    std::string text;
    while (pos < data.size()) {
        const unsigned char byte = static_cast<unsigned char>(data[pos++]);
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble <= 9) text += static_cast<char>('0' + nibble);
            else if (nibble == 0xA) text += '.';
            else if (nibble == 0xB) text += 'E';
            else if (nibble == 0xC) text += "E-";
            else if (nibble == 0xE) text += '-';
            else if (nibble == 0xF) {
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
                return value;
            } else {
                return std::nullopt;  // 0xD is reserved
            }
            if (text.size() > 64) return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<CffDict> read_dict(std::string_view data) {
    CffDict dict;
    std::vector<double> operands;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const unsigned char b0 = static_cast<unsigned char>(data[pos]);
        if (b0 <= 21) {
            int op = b0;
            ++pos;
            if (b0 == 12) {
                const auto b1 = u8(data, pos++);
                if (!b1) return std::nullopt;
                op = 1200 + *b1;
            }
            dict[op] = std::move(operands);
            operands.clear();
            continue;
        }
        if (operands.size() >= 48) return std::nullopt;  // the DICT operand stack limit
        if (b0 == 28) {
            const auto v = u16(data, pos + 1);
            if (!v) return std::nullopt;
            operands.push_back(static_cast<std::int16_t>(*v));
            pos += 3;
        } else if (b0 == 29) {
            const auto v = u32(data, pos + 1);
            if (!v) return std::nullopt;
            operands.push_back(static_cast<std::int32_t>(*v));
            pos += 5;
        } else if (b0 == 30) {
            ++pos;
            const auto v = read_real(data, pos);
            if (!v) return std::nullopt;
            operands.push_back(*v);
        } else if (b0 >= 32 && b0 <= 246) {
            operands.push_back(static_cast<int>(b0) - 139);
            ++pos;
        } else if (b0 >= 247 && b0 <= 254) {
            const auto b1 = u8(data, pos + 1);
            if (!b1) return std::nullopt;
            operands.push_back(b0 <= 250 ? (b0 - 247) * 256 + *b1 + 108 : -(b0 - 251) * 256 - *b1 - 108);
            pos += 2;
        } else {
            return std::nullopt;  // 22-27, 31 and 255 are reserved
        }
    }
    return dict;
}

std::optional<std::size_t> dict_offset(const CffDict& dict, int op, std::size_t index = 0) {
    const auto it = dict.find(op);
    if (it == dict.end() || it->second.size() <= index) return std::nullopt;
    const double value = it->second[index];
    if (!(value >= 0) || value > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return static_cast<std::size_t>(value);
}

}  // namespace

// Reads the Private DICT (size, offset) and its local Subrs INDEX.
static bool read_private(std::string_view data, const CffDict& top, CffPrivateDict& out,
                         std::vector<std::string_view>& subrs) {
    const auto size = dict_offset(top, 18, 0);
    const auto offset = dict_offset(top, 18, 1);
    if (!size || !offset) return top.find(18) == top.end();  // no Private DICT: defaults
    if (*offset > data.size() || *size > data.size() - *offset) return false;
    const auto dict = read_dict(data.substr(*offset, *size));
    if (!dict) return false;
    out.values = *dict;
    if (auto it = dict->find(20); it != dict->end() && !it->second.empty()) out.default_width_x = it->second.back();
    if (auto it = dict->find(21); it != dict->end() && !it->second.empty()) out.nominal_width_x = it->second.back();
    if (const auto subrs_offset = dict_offset(*dict, 19)) {
        if (*subrs_offset > data.size() - *offset) return false;
        const auto index = read_index(data, *offset + *subrs_offset);
        if (!index) return false;
        subrs = index->items;
    }
    return true;
}

std::optional<CffFont> CffFont::open(std::string_view bytes) {
    CffFont font;
    font.data_ = std::make_shared<const std::string>(bytes);
    const std::string_view data = *font.data_;
    // Header: major, minor, hdrSize, offSize.
    const auto major = u8(data, 0);
    const auto header_size = u8(data, 2);
    if (!major || *major != 1 || !header_size || *header_size < 4) return std::nullopt;
    const auto names = read_index(data, *header_size);
    if (!names || names->items.empty()) return std::nullopt;
    const auto top_dicts = read_index(data, names->end);
    if (!top_dicts || top_dicts->items.empty()) return std::nullopt;
    const auto strings = read_index(data, top_dicts->end);
    if (!strings) return std::nullopt;
    const auto global_subrs = read_index(data, strings->end);
    if (!global_subrs) return std::nullopt;
    font.strings_ = strings->items;
    font.global_subrs_ = global_subrs->items;

    const auto top = read_dict(top_dicts->items.front());
    if (!top) return std::nullopt;
    font.cid_keyed_ = top->contains(1230);  // ROS
    if (auto it = top->find(1207); it != top->end() && it->second.size() == 6) {
        std::copy(it->second.begin(), it->second.end(), font.font_matrix_.begin());
    }
    const auto charstrings_offset = dict_offset(*top, 17);
    if (!charstrings_offset) return std::nullopt;
    const auto charstrings = read_index(data, *charstrings_offset);
    if (!charstrings || charstrings->items.empty()) return std::nullopt;
    font.charstrings_ = charstrings->items;
    const std::size_t glyphs = font.charstrings_.size();

    // Private DICT(s).
    if (font.cid_keyed_) {
        const auto fd_array_offset = dict_offset(*top, 1236);
        if (!fd_array_offset) return std::nullopt;
        const auto fd_array = read_index(data, *fd_array_offset);
        if (!fd_array || fd_array->items.empty()) return std::nullopt;
        for (const std::string_view item : fd_array->items) {
            const auto fd = read_dict(item);
            if (!fd) return std::nullopt;
            FontDict entry;
            if (!read_private(data, *fd, entry.private_dict, entry.local_subrs)) return std::nullopt;
            font.font_dicts_.push_back(std::move(entry));
        }
        if (const auto fd_select_offset = dict_offset(*top, 1237)) {
            const auto format = u8(data, *fd_select_offset);
            std::vector<std::uint8_t> select;
            if (format == 0) {
                if (*fd_select_offset + 1 > data.size() || glyphs > data.size() - *fd_select_offset - 1) return std::nullopt;
                for (std::size_t g = 0; g < glyphs; ++g) select.push_back(*u8(data, *fd_select_offset + 1 + g));
            } else if (format == 3) {
                const auto ranges = u16(data, *fd_select_offset + 1);
                if (!ranges) return std::nullopt;
                select.assign(glyphs, 0);
                for (std::size_t r = 0; r < *ranges; ++r) {
                    const std::size_t at = *fd_select_offset + 3 + r * 3;
                    const auto first = u16(data, at);
                    const auto fd = u8(data, at + 2);
                    const auto next = u16(data, at + 3);
                    if (!first || !fd || !next || *next < *first) return std::nullopt;
                    for (std::size_t g = *first; g < *next && g < glyphs; ++g) select[g] = *fd;
                }
            } else {
                return std::nullopt;
            }
            for (const std::uint8_t fd : select) {
                if (fd >= font.font_dicts_.size()) return std::nullopt;
            }
            font.fd_select_ = std::move(select);
        }
    } else {
        FontDict entry;
        if (!read_private(data, *top, entry.private_dict, entry.local_subrs)) return std::nullopt;
        font.font_dicts_.push_back(std::move(entry));
    }

    // Charset (section 13): glyph 0 is .notdef and not stored.
    const std::size_t charset_offset = dict_offset(*top, 15).value_or(0);
    if (charset_offset == 0) {  // ISOAdobe: glyph i has SID i
        if (!font.cid_keyed_) {
            for (std::size_t g = 0; g < glyphs && g <= 228; ++g) font.charset_.push_back(static_cast<std::uint16_t>(g));
        }
    } else if (charset_offset > 2) {
        std::vector<std::uint16_t> charset{0};
        const auto format = u8(data, charset_offset);
        std::size_t pos = charset_offset + 1;
        bool ok = format.has_value();
        while (ok && charset.size() < glyphs) {
            if (format == 0) {
                const auto id = u16(data, pos);
                ok = id.has_value();
                if (ok) charset.push_back(*id), pos += 2;
            } else if (format == 1 || format == 2) {
                const auto first = u16(data, pos);
                const auto left = read_be(data, pos + 2, format == 1 ? 1 : 2);
                ok = first && left;
                if (!ok) break;
                pos += format == 1 ? 3 : 4;
                for (std::uint32_t i = 0; i <= *left && charset.size() < glyphs; ++i) {
                    charset.push_back(static_cast<std::uint16_t>(*first + i));
                }
            } else {
                ok = false;
            }
        }
        if (ok) font.charset_ = std::move(charset);
    }

    // Own encoding (section 12), for name-keyed fonts only.
    const std::size_t encoding_offset = dict_offset(*top, 16).value_or(0);
    if (!font.cid_keyed_ && encoding_offset > 1 && !font.charset_.empty()) {
        std::map<std::uint8_t, std::uint16_t> encoding;
        const auto format = u8(data, encoding_offset);
        bool ok = format.has_value();
        std::size_t pos = encoding_offset + 1;
        if (ok) {
            const auto count = u8(data, pos++);
            ok = count.has_value();
            const int base = *format & 0x7F;
            if (ok && base == 0) {
                for (std::size_t g = 1; ok && g <= *count; ++g) {
                    const auto code = u8(data, pos++);
                    ok = code.has_value();
                    if (ok && g < font.charset_.size()) encoding[*code] = font.charset_[g];
                }
            } else if (ok && base == 1) {
                std::size_t g = 1;
                for (std::size_t r = 0; ok && r < *count; ++r) {
                    const auto first = u8(data, pos);
                    const auto left = u8(data, pos + 1);
                    ok = first && left;
                    pos += 2;
                    for (std::size_t i = 0; ok && i <= *left; ++i, ++g) {
                        if (*first + i <= 255 && g < font.charset_.size()) {
                            encoding[static_cast<std::uint8_t>(*first + i)] = font.charset_[g];
                        }
                    }
                }
            } else {
                ok = false;
            }
            if (ok && (*format & 0x80) != 0) {  // supplements: code -> SID
                const auto supplements = u8(data, pos++);
                ok = supplements.has_value();
                for (std::size_t s = 0; ok && s < *supplements; ++s) {
                    const auto code = u8(data, pos);
                    const auto sid = u16(data, pos + 1);
                    ok = code && sid;
                    pos += 3;
                    if (ok) encoding[*code] = *sid;
                }
            }
        }
        if (ok) font.own_encoding_ = std::move(encoding);
    }

    if (!freetype_opens(data, false)) return std::nullopt;
    return font;
}

std::optional<std::uint16_t> CffFont::charset_id(std::uint16_t glyph_id) const {
    if (glyph_id >= charstrings_.size() || glyph_id >= charset_.size()) return std::nullopt;
    return charset_[glyph_id];
}

std::optional<std::string> CffFont::string_for_sid(std::uint16_t sid) const {
    if (sid < cff_standard_strings.size()) return std::string(cff_standard_strings[sid]);
    const std::size_t index = sid - cff_standard_strings.size();
    if (index >= strings_.size()) return std::nullopt;
    return std::string(strings_[index]);
}

std::optional<std::string> CffFont::glyph_name(std::uint16_t glyph_id) const {
    if (cid_keyed_) return std::nullopt;
    const auto sid = charset_id(glyph_id);
    return sid ? string_for_sid(*sid) : std::nullopt;
}

std::optional<std::uint16_t> CffFont::glyph_for_charset_id(std::uint16_t id) const {
    for (std::size_t g = 0; g < charset_.size() && g < charstrings_.size(); ++g) {
        if (charset_[g] == id) return static_cast<std::uint16_t>(g);
    }
    return std::nullopt;
}

std::optional<std::map<std::uint8_t, std::uint16_t>> CffFont::own_encoding() const { return own_encoding_; }

const CffPrivateDict& CffFont::private_dict(std::uint16_t glyph_id) const {
    const std::size_t fd = glyph_id < fd_select_.size() ? fd_select_[glyph_id] : 0;
    return font_dicts_[fd].private_dict;
}

std::optional<std::string_view> CffFont::charstring(std::uint16_t glyph_id) const {
    if (glyph_id >= charstrings_.size()) return std::nullopt;
    return charstrings_[glyph_id];
}

// ---------------------------------------------------------------------------------
// Type 2 charstrings (Technical Note #5177)

class CharstringEvaluator {
public:
    CharstringEvaluator(const CffFont& font, std::uint16_t glyph_id, CharstringSink& sink)
        : font_(font), sink_(sink) {
        const std::size_t fd = glyph_id < font.fd_select_.size() ? font.fd_select_[glyph_id] : 0;
        local_subrs_ = &font.font_dicts_[fd].local_subrs;
        nominal_width_ = font.font_dicts_[fd].private_dict.nominal_width_x;
    }

    std::optional<CharstringResult> run(std::string_view charstring) {
        if (!execute(charstring, 0)) return std::nullopt;
        if (!ended_) return std::nullopt;  // every charstring ends with endchar
        return CharstringResult{width_};
    }

private:
    static constexpr std::size_t max_stack = 48;
    static constexpr int max_call_depth = 10;
    static constexpr std::size_t max_operations = 100000;  // bounds loops and subroutine fan-out

    static int bias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

    bool push(double value) {
        if (stack_.size() >= max_stack) return false;
        stack_.push_back(value);
        return true;
    }

    // The first stack-clearing operator may carry the width before its arguments.
    void take_width(bool has_extra) {
        if (width_seen_) return;
        width_seen_ = true;
        if (has_extra && !stack_.empty()) {
            width_ = nominal_width_ + stack_.front();
            stack_.erase(stack_.begin());
        }
    }

    void close_if_open() {
        if (open_) sink_.close_path();
        open_ = false;
    }
    void move(double dx, double dy) {
        close_if_open();
        x_ += dx, y_ += dy;
        sink_.move_to(x_, y_);
        open_ = true;
    }
    void line(double dx, double dy) {
        x_ += dx, y_ += dy;
        sink_.line_to(x_, y_);
    }
    void curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
        const double x1 = x_ + dx1, y1 = y_ + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
        x_ = x2 + dx3, y_ = y2 + dy3;
        sink_.curve_to(x1, y1, x2, y2, x_, y_);
    }

    bool stems() {
        take_width(stack_.size() % 2 == 1);
        stem_count_ += stack_.size() / 2;
        stack_.clear();
        return true;
    }

    bool execute(std::string_view code, int depth) {
        if (depth > max_call_depth) return false;
        std::size_t pos = 0;
        while (pos < code.size()) {
            if (ended_) return true;
            if (++operations_ > max_operations) return false;
            const unsigned char b0 = static_cast<unsigned char>(code[pos++]);
            if (b0 >= 32) {
                double value = 0;
                if (b0 <= 246) {
                    value = static_cast<int>(b0) - 139;
                } else if (b0 <= 254) {
                    const auto b1 = u8(code, pos++);
                    if (!b1) return false;
                    value = b0 <= 250 ? (b0 - 247) * 256 + *b1 + 108 : -(b0 - 251) * 256 - *b1 - 108;
                } else {
                    const auto v = u32(code, pos);
                    if (!v) return false;
                    value = static_cast<std::int32_t>(*v) / 65536.0;  // 16.16 fixed
                    pos += 4;
                }
                if (!push(value)) return false;
                continue;
            }
            if (b0 == 28) {
                const auto v = u16(code, pos);
                if (!v) return false;
                pos += 2;
                if (!push(static_cast<std::int16_t>(*v))) return false;
                continue;
            }
            std::vector<double>& s = stack_;
            switch (b0) {
                case 1:    // hstem
                case 3:    // vstem
                case 18:   // hstemhm
                case 23:   // vstemhm
                    stems();
                    break;
                case 19:   // hintmask
                case 20: { // cntrmask
                    // Arguments left here are an implied vstem.
                    if (!s.empty()) stems();
                    take_width(false);
                    const std::size_t mask_bytes = (stem_count_ + 7) / 8;
                    if (mask_bytes > code.size() - pos) return false;
                    pos += mask_bytes;
                    s.clear();
                    break;
                }
                case 21:  // rmoveto
                    take_width(s.size() > 2);
                    if (s.size() < 2) return false;
                    move(s[0], s[1]);
                    s.clear();
                    break;
                case 22:  // hmoveto
                case 4:   // vmoveto
                    take_width(s.size() > 1);
                    if (s.empty()) return false;
                    b0 == 22 ? move(s[0], 0) : move(0, s[0]);
                    s.clear();
                    break;
                case 5:  // rlineto
                    for (std::size_t i = 0; i + 1 < s.size(); i += 2) line(s[i], s[i + 1]);
                    s.clear();
                    break;
                case 6:  // hlineto
                case 7:  // vlineto
                    for (std::size_t i = 0; i < s.size(); ++i) {
                        const bool horizontal = (i % 2 == 0) == (b0 == 6);
                        horizontal ? line(s[i], 0) : line(0, s[i]);
                    }
                    s.clear();
                    break;
                case 8:  // rrcurveto
                    for (std::size_t i = 0; i + 5 < s.size(); i += 6) curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                    s.clear();
                    break;
                case 24: {  // rcurveline
                    std::size_t i = 0;
                    for (; i + 7 < s.size(); i += 6) curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                    if (i + 1 < s.size()) line(s[i], s[i + 1]);
                    s.clear();
                    break;
                }
                case 25: {  // rlinecurve
                    std::size_t i = 0;
                    for (; i + 7 < s.size(); i += 2) line(s[i], s[i + 1]);
                    if (i + 5 < s.size()) curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                    s.clear();
                    break;
                }
                case 26:    // vvcurveto
                case 27: {  // hhcurveto
                    std::size_t i = 0;
                    double first = 0;
                    if (s.size() % 4 == 1) first = s[i++];
                    for (; i + 3 < s.size(); i += 4) {
                        if (b0 == 26) curve(first, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
                        else curve(s[i], first, s[i + 1], s[i + 2], s[i + 3], 0);
                        first = 0;
                    }
                    s.clear();
                    break;
                }
                case 30:    // vhcurveto
                case 31: {  // hvcurveto
                    bool horizontal = b0 == 31;
                    for (std::size_t i = 0; i + 3 < s.size(); i += 4) {
                        const double last = (s.size() - i == 5) ? s[i + 4] : 0;
                        if (horizontal) curve(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
                        else curve(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
                        horizontal = !horizontal;
                    }
                    s.clear();
                    break;
                }
                case 10:    // callsubr
                case 29: {  // callgsubr
                    if (s.empty()) return false;
                    const std::vector<std::string_view>& subrs = b0 == 10 ? *local_subrs_ : font_.global_subrs_;
                    const double index = s.back() + bias(subrs.size());
                    s.pop_back();
                    if (!(index >= 0) || index >= static_cast<double>(subrs.size())) return false;
                    if (!execute(subrs[static_cast<std::size_t>(index)], depth + 1)) return false;
                    break;
                }
                case 11:  // return
                    return depth > 0;
                case 14:  // endchar (four extra arguments: the deprecated seac form)
                    take_width(s.size() == 1 || s.size() == 5);
                    close_if_open();
                    s.clear();
                    ended_ = true;
                    return true;
                case 12: {
                    const auto b1 = u8(code, pos++);
                    if (!b1 || !escaped(*b1)) return false;
                    break;
                }
                default:
                    return false;  // reserved operators
            }
        }
        // A subroutine may end without return; the top-level charstring must reach endchar.
        return depth > 0;
    }

    // Escaped operators: flex and the arithmetic/storage operators.
    bool escaped(std::uint8_t op) {
        std::vector<double>& s = stack_;
        auto need = [&](std::size_t n) { return s.size() >= n; };
        switch (op) {
            case 0:  // dotsection (deprecated): ignored
                s.clear();
                return true;
            case 35:  // flex
                if (!need(13)) return false;
                curve(s[0], s[1], s[2], s[3], s[4], s[5]);
                curve(s[6], s[7], s[8], s[9], s[10], s[11]);
                s.clear();
                return true;
            case 34:  // hflex
                if (!need(7)) return false;
                curve(s[0], 0, s[1], s[2], s[3], 0);
                curve(s[4], 0, s[5], -s[2], s[6], 0);
                s.clear();
                return true;
            case 36:  // hflex1
                if (!need(9)) return false;
                curve(s[0], s[1], s[2], s[3], s[4], 0);
                curve(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
                s.clear();
                return true;
            case 37:  // flex1
                if (!need(11)) return false;
                curve(s[0], s[1], s[2], s[3], s[4], s[5]);
                curve(s[6], s[7], s[8], s[9], s[10], 0);
                s.clear();
                return true;
            case 3: case 4: case 10: case 11: case 12: case 15: case 18: case 24: case 26: case 27: case 28: case 29:
            case 30: case 5: case 9: case 14: case 23: case 20: case 21: case 22:
                return arithmetic(op);
            default:
                return false;
        }
    }

    bool arithmetic(std::uint8_t op) {
        std::vector<double>& s = stack_;
        auto pop = [&]() { const double v = s.back(); s.pop_back(); return v; };
        const std::size_t needed = (op == 5 || op == 9 || op == 14 || op == 26 || op == 27 || op == 21 || op == 18) ? 1
                                   : op == 22 ? 4 : op == 23 ? 0 : op == 29 ? 1 : op == 30 ? 2 : 2;
        if (s.size() < needed) return false;
        switch (op) {
            case 3: { const double b = pop(), a = pop(); return push(a != 0 && b != 0); }        // and
            case 4: { const double b = pop(), a = pop(); return push(a != 0 || b != 0); }        // or
            case 5: { const double a = pop(); return push(a == 0); }                             // not
            case 9: { const double a = pop(); return push(std::fabs(a)); }                       // abs
            case 10: { const double b = pop(), a = pop(); return push(a + b); }                  // add
            case 11: { const double b = pop(), a = pop(); return push(a - b); }                  // sub
            case 12: { const double b = pop(), a = pop(); return push(b == 0 ? 0 : a / b); }     // div
            case 14: { const double a = pop(); return push(-a); }                                // neg
            case 15: { const double b = pop(), a = pop(); return push(a == b); }                 // eq
            case 18: pop(); return true;                                                         // drop
            case 20: {                                                                           // put
                const double index = pop(), value = pop();
                if (!(index >= 0) || index >= 32) return false;
                transient_[static_cast<std::size_t>(index)] = value;
                return true;
            }
            case 21: {                                                                           // get
                const double index = pop();
                if (!(index >= 0) || index >= 32) return false;
                return push(transient_[static_cast<std::size_t>(index)]);
            }
            case 22: {                                                                           // ifelse
                const double v2 = pop(), v1 = pop(), s2 = pop(), s1 = pop();
                return push(v1 <= v2 ? s1 : s2);
            }
            case 23: return push(0.5);                                                           // random
            case 24: { const double b = pop(), a = pop(); return push(a * b); }                  // mul
            case 26: { const double a = pop(); return push(a < 0 ? 0 : std::sqrt(a)); }          // sqrt
            case 27: { const double a = pop(); return push(a) && push(a); }                      // dup
            case 28: { const double b = pop(), a = pop(); return push(b) && push(a); }           // exch
            case 29: {                                                                           // index
                double i = pop();
                if (s.empty()) return false;
                if (i < 0) i = 0;
                if (i >= static_cast<double>(s.size())) return false;
                return push(s[s.size() - 1 - static_cast<std::size_t>(i)]);
            }
            case 30: {                                                                           // roll
                const double j = pop(), n = pop();
                if (!(n >= 0) || n > static_cast<double>(s.size()) || !std::isfinite(j)) return false;
                const std::size_t count = static_cast<std::size_t>(n);
                if (count == 0) return true;
                const long long shift = static_cast<long long>(std::fmod(j, static_cast<double>(count)));
                const std::size_t right = static_cast<std::size_t>((shift + static_cast<long long>(count)) %
                                                                   static_cast<long long>(count));
                std::rotate(s.end() - static_cast<std::ptrdiff_t>(count),
                            s.end() - static_cast<std::ptrdiff_t>(right), s.end());
                return true;
            }
            default: return false;
        }
    }

    const CffFont& font_;
    CharstringSink& sink_;
    const std::vector<std::string_view>* local_subrs_ = nullptr;
    double nominal_width_ = 0;
    std::vector<double> stack_;
    std::array<double, 32> transient_{};
    std::size_t stem_count_ = 0;
    std::size_t operations_ = 0;
    bool width_seen_ = false;
    std::optional<double> width_;
    bool ended_ = false;
    bool open_ = false;
    double x_ = 0, y_ = 0;
};

std::optional<CharstringResult> evaluate_type2_charstring(const CffFont& font, std::uint16_t glyph_id,
                                                          CharstringSink& sink) {
    const auto code = font.charstring(glyph_id);
    if (!code) return std::nullopt;
    CharstringEvaluator evaluator(font, glyph_id, sink);
    return evaluator.run(*code);
}

std::optional<double> cff_advance_width(const CffFont& font, std::uint16_t glyph_id) {
    CharstringSink discard;
    const auto result = evaluate_type2_charstring(font, glyph_id, discard);
    if (!result) return std::nullopt;
    return result->width ? *result->width : font.private_dict(glyph_id).default_width_x;
}

}  // namespace veltra::font_tables
