// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_programs.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "content/font_encodings.hpp"
#include "reader/lexer.hpp"
#include "core/text.hpp"

namespace veltra::font_programs {

namespace {

std::uint16_t be16_at(std::string_view data, std::size_t offset) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(data[offset]) << 8) |
                                      static_cast<std::uint8_t>(data[offset + 1]));
}

std::uint32_t be32_at(std::string_view data, std::size_t offset) {
    return (static_cast<std::uint32_t>(be16_at(data, offset)) << 16) | be16_at(data, offset + 2);
}

// PostScript's white space and delimiters (PostScript Language Reference, 3.2.2) are
// the characters of ISO 32000-1, 7.2.2: Type 1 programs are read with the lexer's classes.

}  // namespace

// ---------------------------------------------------------------------------------
// TrueType / OpenType

std::optional<RawTrueType> RawTrueType::parse(std::string_view data) {
    if (data.size() < 12) return std::nullopt;
    const std::uint32_t version = be32_at(data, 0);
    if (version != 0x00010000 && data.substr(0, 4) != "OTTO" && data.substr(0, 4) != "true") return std::nullopt;
    const std::size_t tables = be16_at(data, 4);
    if (12 + tables * 16 > data.size()) return std::nullopt;
    RawTrueType font;
    font.data_ = std::make_shared<const std::string>(data);
    const std::string_view bytes = *font.data_;
    std::map<std::string, std::string_view, std::less<>> found;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + i * 16;
        const std::uint64_t offset = be32_at(bytes, record + 8);
        const std::uint64_t length = be32_at(bytes, record + 12);
        if (offset + length > bytes.size()) continue;
        found.emplace(std::string(bytes.substr(record, 4)), bytes.substr(offset, length));
    }
    if (auto it = found.find("head"); it != found.end() && it->second.size() >= 20) {
        if (const std::uint16_t upem = be16_at(it->second, 18); upem != 0) font.units_per_em = upem;
    }
    if (auto it = found.find("hhea"); it != found.end() && it->second.size() >= 36) {
        if (const std::uint16_t metrics = be16_at(it->second, 34); metrics != 0) font.number_of_h_metrics = metrics;
    }
    if (auto it = found.find("hmtx"); it != found.end() && font.number_of_h_metrics) {
        const std::string_view hmtx = it->second;
        if (hmtx.size() % 2 == 0 && hmtx.size() >= 4 * *font.number_of_h_metrics) {
            font.hmtx_ = hmtx;
            font.glyph_count = *font.number_of_h_metrics + (hmtx.size() - 4 * *font.number_of_h_metrics) / 2;
        }
    }
    if (!font.glyph_count) {
        if (auto it = found.find("maxp"); it != found.end() && it->second.size() >= 6) {
            font.glyph_count = be16_at(it->second, 4);
        }
    }
    if (auto it = found.find("cmap"); it != found.end()) {
        if (auto records = font_tables::cmap_encoding_records(it->second)) {
            font.cmap_ = it->second;
            font.records_ = std::move(*records);
        }
    }
    return font;
}

std::optional<std::uint16_t> cmap_glyph_index(const font_tables::CmapSubtable& subtable, std::uint32_t code) {
    const std::uint16_t glyph = subtable.glyph_id(code);
    return glyph != 0 ? std::optional<std::uint16_t>(glyph) : std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index(char32_t character) const {
    if (!cmap_) return std::nullopt;
    for (const auto& record : records_) {
        const bool unicode = (record.platform_id == 3 && (record.encoding_id == 1 || record.encoding_id == 10)) ||
                             record.platform_id == 0;
        if (!unicode) continue;
        const auto subtable = font_tables::CmapSubtable::read(*cmap_, record.offset);
        if (!subtable) continue;
        if (auto glyph = cmap_glyph_index(*subtable, static_cast<std::uint32_t>(character))) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index_for_symbolic_byte(std::uint8_t byte) const {
    if (!cmap_) return std::nullopt;
    for (const auto& record : records_) {
        const auto subtable = font_tables::CmapSubtable::read(*cmap_, record.offset);
        if (!subtable) continue;
        if (record.platform_id == 3 && record.encoding_id == 0) {
            if (auto glyph = cmap_glyph_index(*subtable, 0xF000u + byte)) return glyph;
        }
        if (auto glyph = cmap_glyph_index(*subtable, byte)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index_for_mac_roman_code(std::uint8_t code) const {
    if (!cmap_) return std::nullopt;
    for (const auto& record : records_) {
        if (record.platform_id != 1 || record.encoding_id != 0) continue;
        const auto subtable = font_tables::CmapSubtable::read(*cmap_, record.offset);
        if (!subtable) continue;
        if (auto glyph = cmap_glyph_index(*subtable, code)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint64_t glyph) const {
    if (!hmtx_ || !number_of_h_metrics || !glyph_count || glyph >= *glyph_count) return std::nullopt;
    const std::uint64_t index = std::min<std::uint64_t>(glyph, *number_of_h_metrics - 1);
    return be16_at(*hmtx_, static_cast<std::size_t>(4 * index));
}

std::optional<double> RawTrueType::glyph_width(std::uint64_t glyph) const {
    const auto advance = glyph_hor_advance(glyph);
    if (!advance || !units_per_em) return std::nullopt;
    return static_cast<double>(*advance) * 1000.0 / *units_per_em;
}

// ---------------------------------------------------------------------------------
// Type 1

std::string type1_pfb_payload(std::string_view data) {
    if (data.size() < 2 || static_cast<std::uint8_t>(data[0]) != 0x80 || data[1] != 0x01) return std::string(data);
    std::string out;
    std::size_t pos = 0;
    while (pos + 6 <= data.size() && static_cast<std::uint8_t>(data[pos]) == 0x80) {
        const std::uint8_t type = static_cast<std::uint8_t>(data[pos + 1]);
        if (type != 1 && type != 2) break;
        const std::uint64_t length = static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[pos + 2])) |
                                     static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[pos + 3])) << 8 |
                                     static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[pos + 4])) << 16 |
                                     static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[pos + 5])) << 24;
        pos += 6;
        // A segment claiming more than the file holds contributes what is there.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, data.size() - pos));
        out.append(data.substr(pos, take));
        pos += take;
    }
    return out;
}

std::optional<std::string> type1_eexec_ciphertext(std::string_view program) {
    const std::size_t keyword = program.find("eexec");
    if (keyword == std::string_view::npos) return std::nullopt;
    std::size_t pos = keyword + 5;
    while (pos < program.size() && is_pdf_whitespace(program[pos]) && program[pos] != '\0') ++pos;
    const std::string_view rest = program.substr(pos);
    const bool hex = rest.size() >= 4 && std::all_of(rest.begin(), rest.begin() + 4, is_pdf_hex_digit);
    if (!hex) return std::string(rest);
    std::string out;
    int high = -1;
    for (const char c : rest) {
        if (is_pdf_whitespace(c)) continue;
        if (!is_pdf_hex_digit(c)) break;
        if (high < 0) {
            high = pdf_hex_value(c);
        } else {
            out.push_back(static_cast<char>(high * 16 + pdf_hex_value(c)));
            high = -1;
        }
    }
    return out;
}

std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip) {
    std::string out;
    out.reserve(cipher.size() > skip ? cipher.size() - skip : 0);
    std::uint16_t r = key;
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(cipher[i]);
        const auto plain = static_cast<std::uint8_t>(c ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        if (i >= skip) out.push_back(static_cast<char>(plain));
    }
    return out;
}

namespace {

// A cursor over PostScript-like text with binary charstring data in it.
class PsCursor {
public:
    explicit PsCursor(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

    std::size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }

    // The next token: a name with its slash, or a run of regular characters, or one
    // delimiter; comments are skipped. Empty at the end.
    std::string_view token() {
        for (;;) {
            while (pos_ < text_.size() && is_pdf_whitespace(text_[pos_])) ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
                continue;
            }
            break;
        }
        if (pos_ >= text_.size()) return {};
        const std::size_t start = pos_;
        if (text_[pos_] == '/') ++pos_;
        else if (is_pdf_delimiter(text_[pos_])) return text_.substr(pos_++, 1);
        while (pos_ < text_.size() && !is_pdf_whitespace(text_[pos_]) && !is_pdf_delimiter(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // `length` bytes after exactly one separator byte (what follows RD or -|); none when
    // the data is shorter.
    std::optional<std::string_view> binary(std::uint64_t length) {
        if (pos_ >= text_.size()) return std::nullopt;
        const std::size_t start = pos_ + 1;
        if (length > text_.size() - start) return std::nullopt;
        pos_ = start + static_cast<std::size_t>(length);
        return text_.substr(start, static_cast<std::size_t>(length));
    }

private:
    std::string_view text_;
    std::size_t pos_;
};

std::optional<std::int64_t> ps_integer(std::string_view token) {
    if (token.empty() || token.size() > 18) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (token[0] == '-' || token[0] == '+') {
        negative = token[0] == '-';
        i = 1;
    }
    if (i == token.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return std::nullopt;
        value = value * 10 + (token[i] - '0');
    }
    return negative ? -value : value;
}

// Evaluates a Type 1 charstring up to its hsbw or sbw command (Adobe Type 1 Font
// Format, 6.4) for the width operand. Subroutine calls nest at most 10 deep and the
// whole evaluation has a fixed budget of bytes, so self-calling subroutines end.
class Type1WidthEvaluator {
public:
    // `decrypted` caches decrypted subroutines for every glyph of the program;
    // `program_budget` is the bytes left for the whole program, charged as they run.
    Type1WidthEvaluator(const std::map<std::int64_t, std::string_view>& subrs, int len_iv,
                        std::map<std::int64_t, std::string>& decrypted, std::uint64_t& program_budget)
        : subrs_(subrs), len_iv_(len_iv), decrypted_(decrypted), program_budget_(program_budget) {}

    std::optional<double> width(std::string_view encrypted) {
        const std::string plain = decrypt(encrypted);
        run(plain, 0);
        return width_;
    }

private:
    static constexpr std::size_t max_depth = 10;
    static constexpr std::size_t max_stack = 48;
    static constexpr std::uint64_t byte_budget = 65536;

    std::string decrypt(std::string_view data) const {
        if (len_iv_ < 0) return std::string(data);
        return type1_decrypt(data, charstring_key, static_cast<std::size_t>(len_iv_));
    }

    const std::string& subr(std::int64_t index) {
        if (auto it = decrypted_.find(index); it != decrypted_.end()) return it->second;
        auto found = subrs_.find(index);
        return decrypted_.emplace(index, found == subrs_.end() ? std::string() : decrypt(found->second)).first->second;
    }

    // False when evaluation must stop (width found, endchar, error or budget spent).
    bool run(std::string_view code, std::size_t depth) {
        std::size_t i = 0;
        while (i < code.size()) {
            if (++spent_ > byte_budget || program_budget_ == 0) return false;
            --program_budget_;
            const auto v = static_cast<std::uint8_t>(code[i++]);
            if (v >= 32) {
                double number = 0;
                if (v <= 246) {
                    number = v - 139;
                } else if (v <= 250) {
                    if (i >= code.size()) return false;
                    number = (v - 247) * 256 + static_cast<std::uint8_t>(code[i++]) + 108;
                } else if (v <= 254) {
                    if (i >= code.size()) return false;
                    number = -(v - 251) * 256 - static_cast<std::uint8_t>(code[i++]) - 108;
                } else {
                    if (i + 4 > code.size()) return false;
                    number = static_cast<std::int32_t>(be32_at(code, i));
                    i += 4;
                }
                if (stack_.size() >= max_stack) return false;
                stack_.push_back(number);
                continue;
            }
            if (v == 13) {  // hsbw: sbx wx
                if (stack_.size() < 2) return false;
                width_ = stack_[stack_.size() - 1];
                return false;
            }
            if (v == 12) {
                if (i >= code.size()) return false;
                const auto escaped = static_cast<std::uint8_t>(code[i++]);
                if (escaped == 7) {  // sbw: sbx sby wx wy
                    if (stack_.size() < 4) return false;
                    width_ = stack_[stack_.size() - 2];
                    return false;
                }
                if (escaped == 12) {  // div
                    if (stack_.size() < 2 || stack_.back() == 0) return false;
                    const double b = stack_.back();
                    stack_.pop_back();
                    stack_.back() /= b;
                    continue;
                }
                if (escaped == 17) {  // pop: a value from the PostScript stack
                    if (stack_.size() >= max_stack) return false;
                    stack_.push_back(0);
                    continue;
                }
                stack_.clear();
                continue;
            }
            if (v == 10) {  // callsubr
                if (stack_.empty() || depth >= max_depth) return false;
                const double index = stack_.back();
                stack_.pop_back();
                if (!(index >= 0 && index < 1e9)) return false;
                const std::string& routine = subr(static_cast<std::int64_t>(index));
                if (!run(routine, depth + 1)) return false;
                continue;
            }
            if (v == 11) return true;   // return
            if (v == 14) return false;  // endchar before any width
            stack_.clear();
        }
        return true;
    }

    const std::map<std::int64_t, std::string_view>& subrs_;
    int len_iv_;
    std::map<std::int64_t, std::string>& decrypted_;
    std::uint64_t& program_budget_;
    std::vector<double> stack_;
    std::uint64_t spent_ = 0;
    std::optional<double> width_;
};

Type1ProgramEncoding clear_text_encoding(std::string_view clear) {
    Type1ProgramEncoding encoding;
    const std::size_t at = clear.find("/Encoding");
    if (at == std::string_view::npos) return encoding;
    PsCursor cursor(clear, at + 9);
    std::string_view token = cursor.token();
    if (token == "StandardEncoding") {
        encoding.standard_base = true;
        return encoding;
    }
    while (!token.empty() && token != "def") {
        if (token == "dup") {
            const auto code = ps_integer(cursor.token());
            const std::string_view name = cursor.token();
            if (code && *code >= 0 && *code <= 255 && name.size() > 1 && name[0] == '/' && cursor.token() == "put") {
                encoding.names[static_cast<std::uint8_t>(*code)] = std::string(name.substr(1));
            }
        }
        token = cursor.token();
    }
    return encoding;
}

}  // namespace

std::optional<Type1Program> parse_type1_program(std::string_view data) {
    const std::string payload = type1_pfb_payload(data);
    const std::size_t keyword = payload.find("eexec");
    if (keyword == std::string::npos) return std::nullopt;
    const auto cipher = type1_eexec_ciphertext(payload);
    if (!cipher) return std::nullopt;
    const std::string priv = type1_decrypt(*cipher, eexec_key, 4);
    const std::string_view text = priv;

    int len_iv = 4;
    if (const std::size_t at = text.find("/lenIV"); at != std::string_view::npos) {
        PsCursor cursor(text, at + 6);
        if (const auto value = ps_integer(cursor.token()); value && *value >= -1 && *value <= 1000) {
            len_iv = static_cast<int>(*value);
        }
    }

    // /Subrs N array, then "dup index length RD <bytes> NP" entries.
    std::map<std::int64_t, std::string_view> subrs;
    std::size_t search_from = 0;
    if (const std::size_t at = text.find("/Subrs"); at != std::string_view::npos) {
        PsCursor cursor(text, at + 6);
        for (;;) {
            const std::size_t before = cursor.position();
            const std::string_view token = cursor.token();
            if (token.empty() || token == "/CharStrings" || token == "end" || cursor.position() == before) break;
            if (token != "dup") continue;
            const auto index = ps_integer(cursor.token());
            const auto length = ps_integer(cursor.token());
            cursor.token();  // RD or -|
            if (!index || !length || *length < 0) break;
            const auto bytes = cursor.binary(static_cast<std::uint64_t>(*length));
            if (!bytes) break;
            subrs.emplace(*index, *bytes);
        }
        search_from = cursor.position();
    }

    std::size_t charstrings = text.find("/CharStrings", search_from);
    if (charstrings == std::string_view::npos) charstrings = text.find("/CharStrings");
    if (charstrings == std::string_view::npos) return std::nullopt;

    Type1Program program;
    std::map<std::int64_t, std::string> decrypted_subrs;
    // Well-formed charstrings reach hsbw within a few bytes; this bounds the total
    // work of hostile ones by the size of the program.
    std::uint64_t budget = (std::uint64_t{1} << 22) + 4 * static_cast<std::uint64_t>(text.size());
    PsCursor cursor(text, charstrings + 12);
    for (;;) {
        const std::size_t before = cursor.position();
        const std::string_view token = cursor.token();
        if (token.empty() || token == "end" || cursor.position() == before) break;
        if (token.size() < 2 || token[0] != '/') continue;
        const auto length = ps_integer(cursor.token());
        cursor.token();  // RD or -|
        if (!length || *length < 0) break;
        const auto bytes = cursor.binary(static_cast<std::uint64_t>(*length));
        if (!bytes) break;
        std::string name(token.substr(1));
        Type1WidthEvaluator evaluator(subrs, len_iv, decrypted_subrs, budget);
        if (const auto width = evaluator.width(*bytes)) program.charstring_widths.emplace(name, *width);
        program.char_names.insert(std::move(name));
    }
    program.encoding = clear_text_encoding(std::string_view(payload).substr(0, keyword));
    return program;
}

std::set<std::string, std::less<>> type1_charset_names(std::string_view charset) {
    std::set<std::string, std::less<>> names;
    auto separator = [](char c) { return c == '/' || is_pdf_whitespace(c); };
    std::size_t pos = 0;
    while (pos < charset.size()) {
        while (pos < charset.size() && separator(charset[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < charset.size() && !separator(charset[pos])) ++pos;
        // Each name is written as a PDF name, so #xx escapes stand for their byte.
        if (pos > start) names.emplace(decode_pdf_name(charset.substr(start, pos - start)));
    }
    return names;
}

// ---------------------------------------------------------------------------------
// CFF

void CachedCffProgram::open() {
    if (opened_) return;
    opened_ = true;
    const std::string_view data = *bytes_;
    if (data.starts_with("OTTO") || data.starts_with(std::string_view("\0\1\0\0", 4))) {
        // An OpenType file (/FontFile3 /OpenType): its 'CFF ' table is the program.
        if (const auto sfnt = font_tables::SfntFont::open(data)) {
            if (const auto table = sfnt->table("CFF ")) font_ = font_tables::CffFont::open(*table);
        }
        return;
    }
    font_ = font_tables::CffFont::open(data);
}

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() {
    if (opened_) return parsed_;
    open();
    if (!font_) return parsed_;
    ParsedCffProgram out;
    out.cid_keyed = font_->is_cid_keyed();
    const std::size_t count = std::min<std::size_t>(font_->glyph_count(), 65536);
    for (std::size_t g = 0; g < count; ++g) {
        const auto glyph = static_cast<std::uint16_t>(g);
        if (out.cid_keyed) {
            out.glyph_names.emplace_back();
            if (const auto cid = font_->charset_id(glyph)) out.glyph_by_cid.emplace(*cid, glyph);
        } else {
            auto name = font_->glyph_name(glyph);
            if (name) out.glyph_by_name.emplace(*name, glyph);
            out.glyph_names.push_back(std::move(name));
        }
    }
    if (!out.cid_keyed) {
        if (const auto encoding = font_->own_encoding()) {
            out.glyph_by_byte.assign(256, std::nullopt);
            for (const auto& [code, sid] : *encoding) out.glyph_by_byte[code] = font_->glyph_for_charset_id(sid);
        }
    }
    parsed_ = std::move(out);
    return parsed_;
}

std::optional<double> CachedCffProgram::glyph_width(std::uint16_t glyph) {
    open();
    if (!font_ || glyph >= font_->glyph_count()) return std::nullopt;
    const auto width = font_tables::cff_advance_width(*font_, glyph);
    if (!width) return std::nullopt;
    const double scaled = *width * font_->font_matrix()[0] * 1000.0;
    return std::isfinite(scaled) ? std::optional<double>(scaled) : std::nullopt;
}

// ---------------------------------------------------------------------------------
// CIDFonts

std::optional<std::uint16_t> CidToGidMap::glyph_for(std::uint16_t cid) const {
    if (std::holds_alternative<Identity>(map)) return cid;
    if (const auto* table = std::get_if<std::string>(&map)) {
        const std::size_t at = static_cast<std::size_t>(cid) * 2;
        if (at + 1 < table->size()) return be16_at(*table, at);
    }
    return std::nullopt;
}

std::optional<float> CidWidths::width_for(std::uint16_t cid) const {
    for (const auto& group : groups) {
        if (const auto* singles = std::get_if<Singles>(&group)) {
            if (cid >= singles->first && static_cast<std::size_t>(cid - singles->first) < singles->widths.size()) {
                return singles->widths[cid - singles->first];
            }
        } else {
            const auto& range = std::get<Range>(group);
            if (cid >= range.first && cid <= range.last) return range.width;
        }
    }
    return default_width;
}

CidWidths parse_cid_widths(const Resolver& resolver, const PdfObject& cid_font) {
    CidWidths out;
    if (const auto dw = resolve_optional(resolver, cid_font.get("DW"));
        dw && (dw->kind() == PdfObjectKind::Integer || dw->kind() == PdfObjectKind::Real)) {
        if (const auto value = dw->as_number()) out.default_width = static_cast<float>(*value);
    }
    const auto w = resolve_optional(resolver, cid_font.get("W"));
    if (!w || !w->is_array()) return out;
    auto number = [&](const PdfObject& item) -> std::optional<double> {
        const auto value = resolve_optional(resolver, item);
        if (!value || (value->kind() != PdfObjectKind::Integer && value->kind() != PdfObjectKind::Real)) return std::nullopt;
        return value->as_number();
    };
    auto cid_of = [](std::optional<double> value) -> std::optional<std::uint16_t> {
        if (!value || !(*value >= 0 && *value <= 65535) || *value != std::floor(*value)) return std::nullopt;
        return static_cast<std::uint16_t>(*value);
    };
    const std::size_t size = w->array_size();
    std::size_t i = 0;
    while (i < size) {
        const auto first = cid_of(number(w->array_item(i)));
        if (!first || i + 1 >= size) {
            out.truncated = true;
            break;
        }
        const auto second = resolve_optional(resolver, w->array_item(i + 1));
        if (second && second->is_array()) {
            CidWidths::Singles singles{*first, {}};
            const std::size_t count = second->array_size();
            singles.widths.reserve(count);
            for (std::size_t k = 0; k < count; ++k) {
                const auto value = number(second->array_item(k));
                singles.widths.push_back(value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt);
            }
            out.groups.emplace_back(std::move(singles));
            i += 2;
            continue;
        }
        const auto last = cid_of(number(w->array_item(i + 1)));
        const auto width = i + 2 < size ? number(w->array_item(i + 2)) : std::nullopt;
        if (!last || !width) {
            out.truncated = true;
            break;
        }
        out.groups.emplace_back(CidWidths::Range{*first, *last, static_cast<float>(*width)});
        i += 3;
    }
    return out;
}

bool cid_set_contains(std::string_view cid_set, std::uint16_t cid) {
    if (cid == 0) return true;
    const std::size_t byte = cid / 8;
    if (byte >= cid_set.size()) return false;
    return (static_cast<std::uint8_t>(cid_set[byte]) >> (7 - cid % 8)) & 1;
}

// ---------------------------------------------------------------------------------
// Simple-font glyph names

std::optional<char32_t> single_encoded_character(std::string_view glyph_name) {
    if (const auto text = adobe_glyph_list_unicode(glyph_name)) {
        // One UTF-8 sequence and nothing after it.
        if (text->empty()) return std::nullopt;
        const Utf8Sequence sequence = decode_utf8(*text, 0);
        if (!sequence.valid || sequence.length != text->size()) return std::nullopt;
        return sequence.code_point;
    }
    // uniXXXX and uXXXX to uXXXXXX, the Adobe Glyph List naming rules for any code point.
    auto hex = [](std::string_view digits) -> std::optional<char32_t> {
        char32_t value = 0;
        for (const char c : digits) {
            if (!is_pdf_hex_digit(c) || (c >= 'a' && c <= 'f')) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(pdf_hex_value(c));
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
        return value;
    };
    if (glyph_name.size() == 7 && glyph_name.starts_with("uni")) return hex(glyph_name.substr(3));
    if (glyph_name.size() >= 5 && glyph_name.size() <= 7 && glyph_name[0] == 'u') return hex(glyph_name.substr(1));
    return std::nullopt;
}

std::optional<double> type3_charproc_width(std::string_view procedure) {
    // Operands before d0 or d1: numbers by value, any other operand as NaN.
    constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> operands;
    PdfLexer lexer(procedure);
    PdfToken token;
    while (lexer.next_significant(token)) {
        switch (token.kind) {
            case PdfTokenKind::Name:
            case PdfTokenKind::LiteralString:
            case PdfTokenKind::ArrayOpen: operands.push_back(not_a_number); break;
            case PdfTokenKind::HexString:
            case PdfTokenKind::DictionaryOpen:
                // A '<' is one operand and the bytes after it are read on as tokens.
                operands.push_back(not_a_number);
                lexer.seek(token.start + 1);
                break;
            case PdfTokenKind::Integer:
            case PdfTokenKind::Real:
            case PdfTokenKind::Keyword: {
                const std::string_view text = token.text;
                const char first = text[0];
                if (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.') {
                    // Read as strtod reads it: exponents and the like count as numbers here.
                    const std::string copy(text);
                    char* end = nullptr;
                    const double value = std::strtod(copy.c_str(), &end);
                    operands.push_back(end != nullptr && *end == '\0' ? value : not_a_number);
                    break;
                }
                const std::size_t needed = text == "d0" ? 2 : text == "d1" ? 6 : 0;
                if (needed != 0) {
                    if (operands.size() < needed) return std::nullopt;
                    const double wx = operands[operands.size() - needed];
                    return std::isfinite(wx) ? std::optional<double>(wx) : std::nullopt;
                }
                operands.clear();
                break;
            }
            default: break;  // closing delimiters and braces
        }
    }
    return std::nullopt;
}

}  // namespace veltra::font_programs
