// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_embedding_unicode.hpp"

#include <algorithm>
#include <utility>

#include "content/content_support.hpp"
#include "core/error.hpp"
#include "content/font_encodings.hpp"
#include "fonts/font_programs.hpp"
#include "reader/lexer.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace veltra::font_embedding {

namespace {

// ---------------------------------------------------------------------------------
// ToUnicode program text

// The PostScript tokens of a CMap program or a Type 1 font's clear text, comments
// dropped, as views into `text`: PostScript shares PDF's lexical conventions
// (ISO 32000-1, 7.2, and 9.10.3 for ToUnicode CMaps).
std::vector<std::string_view> unicode_cmap_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    PdfLexer lexer(text);
    PdfToken token;
    while (lexer.next_significant(token)) tokens.push_back(token.text);
    return tokens;
}

// A hex string token "<...>" read into bytes (ISO 32000-1, 7.3.4.3: whitespace inside is
// ignored, an odd final digit is followed by an implied 0). None for anything else.
std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>' || token.starts_with("<<")) return std::nullopt;
    std::string out;
    int pending = -1;
    for (const char c : token.substr(1, token.size() - 2)) {
        if (is_pdf_whitespace(c)) continue;
        const int v = pdf_hex_value(c);
        if (v < 0) return std::nullopt;
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<char>(pending * 16 + v));
            pending = -1;
        }
    }
    if (pending >= 0) out.push_back(static_cast<char>(pending * 16));
    return out;
}

// A source code of 1 to 4 bytes as its big-endian value.
std::optional<std::uint32_t> code_value(std::string_view code) {
    if (code.empty() || code.size() > 4) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : code) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

// Adds `offset` to the big-endian number in bytes[0, size) (a carry out of the first
// byte is dropped): the bfrange successor rule of ISO 32000-1, 9.10.3.
void increment_in_place(char* bytes, std::size_t size, std::uint64_t offset) {
    for (std::size_t i = size; i > 0 && offset != 0; --i) {
        const std::uint64_t sum = static_cast<std::uint8_t>(bytes[i - 1]) + (offset & 0xFF);
        bytes[i - 1] = static_cast<char>(sum & 0xFF);
        offset = (offset >> 8) + (sum >> 8);
    }
}

// `destination` plus `offset`, as a big-endian number of the same length.
std::string incremented(std::string destination, std::uint64_t offset) {
    increment_in_place(destination.data(), destination.size(), offset);
    return destination;
}

std::uint16_t unit_at(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[2 * index]) << 8) |
                                      static_cast<std::uint8_t>(bytes[2 * index + 1]));
}

constexpr std::array<std::uint16_t, 3> reserved_units = {0x0000, 0xFEFF, 0xFFFE};

bool has_reserved_unit(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        if (std::find(reserved_units.begin(), reserved_units.end(), unit_at(bytes, i)) != reserved_units.end()) return true;
    }
    return false;
}

// Whether some destination of `destination` + 0..span holds a reserved unit, without
// expanding the range. Counting from the last unit, unit i takes every value of
// u .. u + s (modulo 2^16), where s is the largest carry reaching it; the carry into
// the unit before is (u + s) >> 16 at most, and every smaller carry also occurs.
bool range_has_reserved_unit(const std::string& destination, std::uint64_t span) {
    if (destination.size() % 2 != 0) {
        return has_reserved_unit(destination) || has_reserved_unit(incremented(destination, span));
    }
    std::uint64_t carry = span;
    for (std::size_t i = destination.size() / 2; i > 0; --i) {
        const std::uint16_t u = unit_at(destination, i - 1);
        if (carry >= 0xFFFF) return true;  // every value of the unit occurs
        for (const std::uint16_t r : reserved_units) {
            if (static_cast<std::uint16_t>(r - u) <= carry) return true;
        }
        carry = (u + carry) >> 16;
    }
    return false;
}

bool is_private_use(std::uint32_t cp) {
    return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) || (cp >= 0x100000 && cp <= 0x10FFFD);
}

// Whether UTF-16BE text holds a Private Use Area code point; unpaired surrogates stand
// for themselves (and are no such code point).
bool has_private_use(std::string_view bytes) {
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = unit_at(bytes, i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unit_at(bytes, i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (is_private_use(cp)) return true;
    }
    return false;
}

// Whether some destination of `destination` + 0..span may hold a Private Use Area code
// point. When the last unit takes the values u .. u + span without a carry and stays
// outside the surrogates and the BMP area (U+D800..U+F8FF), only the fixed units before
// it can; every other range is answered "may".
bool range_may_have_private_use(std::string_view destination, std::uint64_t span) {
    if (span == 0) return has_private_use(destination);
    if (destination.size() < 2 || destination.size() % 2 != 0) return true;
    const std::uint64_t u = unit_at(destination, destination.size() / 2 - 1);
    if (u + span > 0xFFFF) return true;
    if (u <= 0xF8FF && u + span >= 0xD800) return true;
    return has_private_use(destination.substr(0, destination.size() - 2));
}

}  // namespace

// ---------------------------------------------------------------------------------
// UnicodeCmap

void UnicodeCmap::paint(std::uint8_t bytes, std::uint32_t low, std::uint32_t high, std::uint32_t entry) {
    auto& m = segments_[bytes - 1];
    // A segment starting before `low` that reaches into it keeps its part below `low`
    // (and its part above `high`, when it spans the whole new interval).
    auto it = m.lower_bound(low);
    if (it != m.begin()) {
        auto before = std::prev(it);
        if (before->second.high >= low) {
            const Segment old = before->second;
            before->second.high = low - 1;
            if (old.high > high) m.emplace(high + 1, Segment{old.high, old.entry});
        }
    }
    // Segments starting inside low..high are covered, except for a tail beyond `high`.
    it = m.lower_bound(low);
    while (it != m.end() && it->first <= high) {
        if (it->second.high > high) {
            const Segment tail = it->second;
            m.erase(it);
            m.emplace(high + 1, tail);
            break;
        }
        it = m.erase(it);
    }
    m.emplace(low, Segment{high, entry});
}

std::optional<UnicodeCmap> UnicodeCmap::parse(std::string_view text, const SafetyLimits& limits) {
    const std::vector<std::string_view> tokens = unicode_cmap_tokens(text);
    UnicodeCmap map;
    const std::uint64_t limit = limits.max_unicode_cmap_mappings;
    auto charge = [&](std::uint64_t count) {
        if (count > limit || map.mapping_count_ > limit - count) {
            const std::uint64_t reached =
                count > UINT64_MAX - map.mapping_count_ ? UINT64_MAX : map.mapping_count_ + count;
            throw PdfError(pdf_error::UnicodeCmapMappingLimit{reached, limit});
        }
        map.mapping_count_ += count;
    };
    const std::size_t n = tokens.size();
    std::size_t i = 0;
    while (i < n) {
        const std::string_view keyword = tokens[i++];
        if (keyword == "beginbfchar") {
            // Pairs (code, destination) up to "endbfchar". The count written before the
            // keyword is not trusted: producers often get it wrong, and reading to the
            // closing keyword keeps such maps readable while bounding the work by the text.
            while (true) {
                if (i >= n) return std::nullopt;
                if (tokens[i] == "endbfchar") { ++i; break; }
                if (i + 1 >= n) return std::nullopt;
                const auto code = parse_cmap_bytes(tokens[i]);
                const auto destination = parse_cmap_bytes(tokens[i + 1]);
                if (!code || !destination) return std::nullopt;
                i += 2;
                charge(1);
                map.has_reserved_values_ = map.has_reserved_values_ || has_reserved_unit(*destination);
                const auto value = code_value(*code);
                if (!value) continue;  // no font shows codes longer than 4 bytes
                map.may_map_pua_ = map.may_map_pua_ || has_private_use(*destination);
                map.entries_.push_back(Entry{*value, std::move(*destination), {}, false});
                map.paint(static_cast<std::uint8_t>(code->size()), *value, *value,
                          static_cast<std::uint32_t>(map.entries_.size() - 1));
            }
        } else if (keyword == "beginbfrange") {
            // Triples (low, high, destination) up to "endbfrange"; the destination is a
            // string or an array of strings, one per code.
            while (true) {
                if (i >= n) return std::nullopt;
                if (tokens[i] == "endbfrange") { ++i; break; }
                if (i + 2 >= n) return std::nullopt;
                const auto low = parse_cmap_bytes(tokens[i]);
                const auto high = parse_cmap_bytes(tokens[i + 1]);
                if (!low || !high) return std::nullopt;
                i += 2;
                Entry entry;
                if (tokens[i] == "[") {
                    ++i;
                    while (true) {
                        if (i >= n) return std::nullopt;
                        if (tokens[i] == "]") { ++i; break; }
                        auto element = parse_cmap_bytes(tokens[i++]);
                        if (!element) return std::nullopt;
                        entry.destinations.push_back(std::move(*element));
                    }
                    entry.is_array = true;
                } else {
                    auto destination = parse_cmap_bytes(tokens[i++]);
                    if (!destination) return std::nullopt;
                    entry.destination = std::move(*destination);
                }
                const auto low_value = code_value(*low);
                const auto high_value = code_value(*high);
                // ISO 32000-1, 9.10.3: both codes have the same length and high >= low;
                // other ranges map nothing and are skipped.
                if (!low_value || !high_value || low->size() != high->size() || *high_value < *low_value) continue;
                const std::uint64_t span = std::uint64_t{*high_value} - *low_value;
                charge(span + 1);
                if (entry.is_array) {
                    const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(span + 1, entry.destinations.size()));
                    for (std::size_t d = 0; d < used; ++d) {
                        map.has_reserved_values_ = map.has_reserved_values_ || has_reserved_unit(entry.destinations[d]);
                        map.may_map_pua_ = map.may_map_pua_ || has_private_use(entry.destinations[d]);
                    }
                } else {
                    map.has_reserved_values_ = map.has_reserved_values_ || range_has_reserved_unit(entry.destination, span);
                    map.may_map_pua_ = map.may_map_pua_ || range_may_have_private_use(entry.destination, span);
                }
                entry.low = *low_value;
                map.entries_.push_back(std::move(entry));
                map.paint(static_cast<std::uint8_t>(low->size()), *low_value, *high_value,
                          static_cast<std::uint32_t>(map.entries_.size() - 1));
            }
        }
    }
    return map;
}

std::optional<CharCode> CharCode::of(std::string_view bytes) {
    const auto value = code_value(bytes);
    if (!value) return std::nullopt;
    return CharCode{*value, static_cast<std::uint8_t>(bytes.size())};
}

template <typename Use>
bool UnicodeCmap::with_destination(CharCode code, Use&& use) const {
    if (code.length == 0 || code.length > segments_.size()) return false;
    const auto& m = segments_[code.length - 1];
    auto it = m.upper_bound(code.value);
    if (it == m.begin()) return false;
    --it;
    if (it->second.high < code.value) return false;
    const Entry& entry = entries_[it->second.entry];
    const std::uint64_t offset = code.value - entry.low;
    if (entry.is_array) {
        if (offset >= entry.destinations.size()) return false;
        use(std::string_view(entry.destinations[static_cast<std::size_t>(offset)]));
        return true;
    }
    const std::string& base = entry.destination;
    std::array<char, 64> buffer;
    if (offset == 0) {
        use(std::string_view(base));
    } else if (base.size() <= buffer.size()) {
        std::copy(base.begin(), base.end(), buffer.begin());
        increment_in_place(buffer.data(), base.size(), offset);
        use(std::string_view(buffer.data(), base.size()));
    } else {
        use(std::string_view(incremented(base, offset)));
    }
    return true;
}

std::optional<std::string> UnicodeCmap::destination(std::string_view code) const {
    const auto key = CharCode::of(code);
    std::optional<std::string> out;
    if (key) with_destination(*key, [&](std::string_view text) { out.emplace(text); });
    return out;
}

bool UnicodeCmap::maps_usable(CharCode code) const {
    bool usable = false;
    with_destination(code, [&](std::string_view text) { usable = valid_unicode_bytes(text); });
    return usable;
}

bool UnicodeCmap::maps_usable(std::string_view code) const {
    const auto key = CharCode::of(code);
    return key && maps_usable(*key);
}

bool UnicodeCmap::maps_pua(CharCode code) const {
    bool pua = false;
    with_destination(code, [&](std::string_view text) { pua = has_private_use(text); });
    return pua;
}

bool UnicodeCmap::maps_pua(std::string_view code) const {
    const auto key = CharCode::of(code);
    return key && maps_pua(*key);
}

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t u = unit_at(bytes, i);
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return false;
            const std::uint16_t low = unit_at(bytes, i + 1);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

std::shared_ptr<const UnicodeCmap> cached_unicode_cmap(Scanner& scanner, const PdfObject& source,
                                                       const PdfObject& stream) {
    const std::optional<PdfObjectId> id = source.is_indirect() ? source.object_id() : std::nullopt;
    if (id) {
        if (auto it = scanner.unicode_cmaps.find(*id); it != scanner.unicode_cmaps.end()) return it->second;
    }
    const std::shared_ptr<const std::string> text = cached_font_stream(scanner, source, stream);
    std::optional<UnicodeCmap> parsed = UnicodeCmap::parse(*text, scanner.limits);
    std::shared_ptr<const UnicodeCmap> map =
        parsed ? std::make_shared<const UnicodeCmap>(std::move(*parsed)) : std::shared_ptr<const UnicodeCmap>();
    if (id) scanner.unicode_cmaps.emplace(*id, map);
    return map;
}

// ---------------------------------------------------------------------------------
// Fonts that need no ToUnicode map

std::optional<std::map<std::uint8_t, std::string>> type1_builtin_encoding(std::string_view program) {
    // Only the clear-text part (before eexec) sets up the encoding.
    const std::size_t eexec = program.find("eexec");
    const std::string_view clear = program.substr(0, eexec);
    const std::size_t at = clear.find("/Encoding");
    if (at == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> tokens = unicode_cmap_tokens(clear.substr(at));
    std::map<std::uint8_t, std::string> out;
    if (tokens.size() >= 2 && tokens[1] == "StandardEncoding") {
        for (int code = 0; code < 256; ++code) {
            const std::string_view name = predefined_encoding_glyph_name(PredefinedEncoding::Standard, static_cast<std::uint8_t>(code));
            if (!name.empty()) out.emplace(static_cast<std::uint8_t>(code), std::string(name));
        }
        return out;
    }
    for (std::size_t i = 1; i + 3 < tokens.size(); ++i) {
        if (tokens[i] == "readonly" || tokens[i] == "def") break;  // end of the encoding array
        if (tokens[i] != "dup" || !tokens[i + 2].starts_with("/") || tokens[i + 3] != "put") continue;
        const auto code = parse_cmap_integer(tokens[i + 1]);
        if (code && *code <= 255) out[static_cast<std::uint8_t>(*code)] = decode_pdf_name(tokens[i + 2].substr(1));
        i += 3;
    }
    return out;
}

namespace {

// "space" and the names StandardEncoding assigns to codes 33 to 254 (ISO 32000-1,
// Annex D.2): the 149 names of StandardEncoding.
bool is_standard_glyph_name(std::string_view name) {
    if (name == "space") return true;
    const auto code = predefined_encoding_code(PredefinedEncoding::Standard, name);
    return code && *code >= 33 && *code <= 254;
}

bool is_adobe_cjk_collection(const CidSystemInfo& info) {
    return info.registry == "Adobe" &&
           (info.ordering == "GB1" || info.ordering == "CNS1" || info.ordering == "Japan1" || info.ordering == "Korea1");
}

template <typename Names, typename Predicate>
bool all_non_empty(const Names& names, Predicate&& accept) {
    return !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& name) { return accept(name); });
}

}  // namespace

bool unicode_mapping_exception(const Resolver& resolver, const PdfObject& font,
                               const std::set<std::uint8_t>& shown_bytes,
                               const std::function<ProgramEncoding()>& program_encoding) {
    const std::optional<std::string> subtype = resolved_name(resolver, font, "Subtype");
    if (!subtype) return false;
    if (*subtype == "Type0") {
        const auto descendant = first_descendant_dictionary(resolver, font);
        const auto info = descendant ? cid_system_info(resolver, *descendant) : std::nullopt;
        return info && is_adobe_cjk_collection(*info);
    }
    const bool type1 = *subtype == "Type1" || *subtype == "MMType1";
    if (!type1 && *subtype != "Type3" && *subtype != "TrueType") return false;
    const SimpleFontEncoding encoding = simple_font_encoding(resolver, font);
    if (encoding.base && encoding.differences.empty() &&
        (*encoding.base == PredefinedEncoding::MacRoman || *encoding.base == PredefinedEncoding::MacExpert ||
         *encoding.base == PredefinedEncoding::WinAnsi)) {
        return true;
    }
    if (!type1) return false;
    const auto descriptor = font_descriptor_dictionary(resolver, font);
    const auto charset = descriptor ? resolved_string(resolver, *descriptor, "CharSet") : std::nullopt;
    if (charset) {
        const auto names = font_programs::type1_charset_names(*charset);
        if (all_non_empty(names, is_standard_glyph_name)) return true;
        if (all_non_empty(names, is_symbol_glyph_name)) return true;
    }
    // The rendered glyph names: Differences, then the base table, then the program's own
    // encoding; bytes that none of them names are left out.
    std::optional<ProgramEncoding> builtin;
    std::vector<std::string> rendered;
    for (const std::uint8_t byte : shown_bytes) {
        const std::string_view name = simple_font_glyph_name(encoding, byte);
        if (!name.empty()) {
            rendered.emplace_back(name);
            continue;
        }
        if (!builtin) builtin = program_encoding ? program_encoding() : ProgramEncoding();
        if (*builtin) {
            if (auto it = (*builtin)->find(byte); it != (*builtin)->end()) rendered.push_back(it->second);
        }
    }
    return all_non_empty(rendered, is_symbol_glyph_name);
}

// ---------------------------------------------------------------------------------
// Passes

namespace {

// CMap decoders of Type0 fonts' /Encoding, built once per pass for each encoding object
// (or predefined CMap name).
class DecoderCache {
public:
    explicit DecoderCache(Scanner& scanner) : scanner_(scanner) {}

    const CmapDecoder& for_font(const PdfObject& font) {
        const PdfObject entry = font.get("Encoding");
        std::string key;
        if (entry.is_indirect() && entry.object_id()) {
            key = "R" + std::to_string(entry.object_id()->object_number) + " " +
                  std::to_string(entry.object_id()->generation);
        } else if (entry.kind() == PdfObjectKind::Name) {
            key = "N" + entry.as_name().value_or(std::string());
        }
        if (!key.empty()) {
            if (auto it = decoders_.find(key); it != decoders_.end()) return it->second;
        }
        const std::optional<PdfObject> encoding = resolve_optional(scanner_.resolver, entry);
        CmapDecoder decoder = encoding ? resolve_cmap_decoder(*encoding, scanner_.limits) : CmapDecoder::unavailable();
        if (key.empty()) {
            direct_ = std::move(decoder);
            return *direct_;
        }
        return decoders_.emplace(key, std::move(decoder)).first->second;
    }

private:
    Scanner& scanner_;
    std::map<std::string, CmapDecoder> decoders_;
    std::optional<CmapDecoder> direct_;
};

// The distinct character codes of a font's shown bytes: the bytes themselves for simple
// fonts, the CMap's codes for Type0 fonts (none when the bytes cannot be split).
std::optional<std::vector<CharCode>> distinct_shown_codes(DecoderCache& decoders, const FontUse& use,
                                                          const PdfObject& font) {
    std::vector<CharCode> out;
    if (use.subtype != "Type0") {
        for (const std::uint8_t byte : use.unique_shown_bytes) out.push_back(CharCode{byte, 1});
        return out;
    }
    const auto codes = decoders.for_font(font).codes(use.shown_bytes);
    if (!codes) return std::nullopt;
    out.reserve(codes->size());
    for (const std::string& code : *codes) {
        // A code the map cannot hold (over 4 bytes) is kept as a code of length 0, which
        // no map entry matches.
        out.push_back(CharCode::of(code).value_or(CharCode{}));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Which codes of one font's text map into a Private Use Area, each code looked up once:
// a table for the single bytes of simple fonts, a map of the codes met for Type0 fonts.
class PuaCodes {
public:
    explicit PuaCodes(const UnicodeCmap& map) : map_(map) {}

    bool any_in_bytes(std::string_view bytes) {
        return std::any_of(bytes.begin(), bytes.end(), [&](char c) {
            std::int8_t& known = by_byte_[static_cast<std::uint8_t>(c)];
            if (known < 0) known = map_.maps_pua(CharCode{static_cast<std::uint8_t>(c), 1}) ? 1 : 0;
            return known == 1;
        });
    }

    bool any_in_codes(const std::vector<std::string>& codes) {
        return std::any_of(codes.begin(), codes.end(), [&](const std::string& code) {
            const auto key = CharCode::of(code);
            if (!key) return false;
            auto [it, inserted] = by_code_.try_emplace(*key, false);
            if (inserted) it->second = map_.maps_pua(*key);
            return it->second;
        });
    }

private:
    const UnicodeCmap& map_;
    std::array<std::int8_t, 256> by_byte_ = make_unknown();
    std::map<CharCode, bool> by_code_;

    static std::array<std::int8_t, 256> make_unknown() {
        std::array<std::int8_t, 256> out;
        out.fill(-1);
        return out;
    }
};

// The font's ToUnicode entry as a parsed map: none when the key is absent; otherwise a
// failure detail or the (possibly null, i.e. malformed) map.
struct ToUnicodeLookup {
    bool present = false;
    std::optional<std::string_view> problem;
    std::shared_ptr<const UnicodeCmap> map;
};

ToUnicodeLookup to_unicode(Scanner& scanner, const PdfObject& font) {
    ToUnicodeLookup out;
    if (!contains_key(font, "ToUnicode")) return out;
    out.present = true;
    const PdfObject entry = font.get("ToUnicode");
    const std::optional<PdfObject> value = resolve_optional(scanner.resolver, entry);
    if (!value || value->kind() == PdfObjectKind::Null) {
        out.problem = "has an unresolved ToUnicode entry";
    } else if (!value->is_stream()) {
        out.problem = "has a ToUnicode entry that is not a CMap stream";
    } else {
        out.map = cached_unicode_cmap(scanner, entry, *value);
        if (!out.map) out.problem = "has a malformed ToUnicode CMap";
    }
    return out;
}

constexpr std::string_view reserved_value_detail = "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";

// Whether the encoding names every shown code with a glyph name that maps to Unicode by
// the Adobe Glyph List: a name of the list, or a uniXXXX / uXXXX[XX] name.
bool glyph_names_map_to_unicode(const SimpleFontEncoding& encoding, const std::set<std::uint8_t>& shown_bytes) {
    return std::all_of(shown_bytes.begin(), shown_bytes.end(), [&](std::uint8_t byte) {
        const std::string_view name = simple_font_glyph_name(encoding, byte);
        return !name.empty() && (adobe_glyph_list_unicode(name) || font_programs::single_encoded_character(name));
    });
}

// The embedded Type 1 program's built-in encoding, read from /FontFile.
ProgramEncoding embedded_type1_encoding(Scanner& scanner, const PdfObject& font) {
    const auto descriptor = font_descriptor_dictionary(scanner.resolver, font);
    if (!descriptor) return std::nullopt;
    const PdfObject entry = descriptor->get("FontFile");
    const std::optional<PdfObject> stream = resolve_optional(scanner.resolver, entry);
    if (!stream || !stream->is_stream()) return std::nullopt;
    return type1_builtin_encoding(*cached_font_stream(scanner, entry, *stream));
}

// (page, MCID) pairs whose structure element, or an ancestor of it, has /ActualText
// (ISO 32000-1, 14.7.2 and 14.9.4). Built by one walk of the structure tree from
// /StructTreeRoot /K: every indirect object is entered once and the nodes visited are
// bounded by max_object_count, so cycles and shared subtrees end.
std::set<std::pair<PdfObjectId, std::int64_t>> structure_actual_text(const Resolver& resolver) {
    std::set<std::pair<PdfObjectId, std::int64_t>> out;
    const std::optional<PdfObject> catalog = resolve_optional(resolver, resolver.document().trailer().get("Root"));
    if (!catalog || !catalog->is_dictionary()) return out;
    const auto root = resolved_dictionary(resolver, *catalog, "StructTreeRoot");
    if (!root) return out;
    struct Item {
        PdfObject node;
        std::optional<PdfObjectId> page;
        bool actual_text;
    };
    std::vector<Item> stack{{root->get("K"), std::nullopt, false}};
    std::set<PdfObjectId> visited;
    std::uint64_t visits = 0;
    const std::uint64_t limit = resolver.limits().max_object_count;
    auto page_of = [](const PdfObject& dictionary, std::optional<PdfObjectId> inherited) {
        const PdfObject pg = dictionary.get("Pg");
        return pg.is_indirect() && pg.object_id() ? pg.object_id() : inherited;
    };
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (!charge_within(visits, 1, limit)) break;
        if (item.node.is_indirect()) {
            const auto id = item.node.object_id();
            if (id && !visited.insert(*id).second) continue;
        }
        const std::optional<PdfObject> node = resolve_optional(resolver, item.node);
        if (!node) continue;
        if (node->kind() == PdfObjectKind::Integer) {
            if (item.actual_text && item.page) out.emplace(*item.page, *node->as_integer());
        } else if (node->kind() == PdfObjectKind::Array) {
            for (std::size_t k = node->array_size(); k > 0; --k) stack.push_back({node->array_item(k - 1), item.page, item.actual_text});
        } else if (node->is_dictionary()) {
            const std::optional<std::string> type = resolved_name(resolver, *node, "Type");
            if (type == "MCR") {
                const auto mcid = resolved_integer(resolver, *node, "MCID");
                const auto page = page_of(*node, item.page);
                if (item.actual_text && mcid && page) out.emplace(*page, *mcid);
            } else if (type != "OBJR") {
                const bool actual = item.actual_text || resolved_string(resolver, *node, "ActualText").has_value();
                stack.push_back({node->get("K"), page_of(*node, item.page), actual});
            }
        }
    }
    return out;
}

}  // namespace

void inspect_rendered_unicode_mappings(Scanner& scanner) {
    DecoderCache decoders(scanner);
    const Resolver& r = scanner.resolver;
    for (const auto& [key, use] : scanner.uses) {
        if (use.shown_bytes.empty()) continue;
        const std::optional<PdfObject> font = resolve_optional(r, use.object);
        if (!font || !font->is_dictionary()) continue;
        const bool exempt = unicode_mapping_exception(r, *font, use.unique_shown_bytes,
                                                      [&] { return embedded_type1_encoding(scanner, *font); });
        if (exempt) continue;
        auto record = [&](std::string_view detail) {
            scanner.found.invalid_unicode_mappings.push_back(font_failure(use.object_id, use.description, detail));
        };
        const ToUnicodeLookup lookup = to_unicode(scanner, *font);
        if (!lookup.present) {
            constexpr std::string_view detail = "does not define a ToUnicode CMap for rendered text";
            record(detail);
            // ISO 19005-2, 6.2.11.7.2 (ISO 32000-1, 9.10.2): without a ToUnicode map, a
            // Type 3 font's codes still map to Unicode when its encoding can be read and
            // names every shown code with a name the Adobe Glyph List maps; PDF/A-1
            // (6.3.8) asks for the map all the same.
            if (use.subtype == "Type3") {
                const std::optional<PdfObject> encoding = resolve_optional(r, font->get("Encoding"));
                if (encoding && (encoding->kind() == PdfObjectKind::Name || encoding->is_dictionary()) &&
                    glyph_names_map_to_unicode(simple_font_encoding(r, *font), use.unique_shown_bytes)) {
                    scanner.found.unicode_mapping_type3_exemptions.push_back(font_failure(use.object_id, use.description, detail));
                }
            }
            continue;
        }
        if (lookup.problem) {
            record(*lookup.problem);
            continue;
        }
        const UnicodeCmap& map = *lookup.map;
        if (map.has_reserved_values()) {
            scanner.found.invalid_unicode_values.push_back(font_failure(use.object_id, use.description, reserved_value_detail));
            scanner.found.invalid_unicode_values_pdfua1.push_back(font_failure(use.object_id, use.description, reserved_value_detail));
        }
        const auto codes = distinct_shown_codes(decoders, use, *font);
        if (!codes) continue;  // bytes the font's CMap cannot split: judged by the CMap and glyph checks
        if (!std::all_of(codes->begin(), codes->end(), [&](CharCode code) { return map.maps_usable(code); })) {
            record("has rendered character codes missing from or invalid in its ToUnicode CMap");
        }
    }
}

void inspect_unicode_values(Scanner& scanner) {
    std::set<std::pair<std::optional<PdfObjectId>, std::string>> recorded;
    for (const RuleFailure& failure : scanner.found.invalid_unicode_values_pdfua1) {
        recorded.emplace(failure.object_id, failure.description);
    }
    for (const auto& [key, use] : scanner.uses) {
        const std::optional<PdfObject> font = resolve_optional(scanner.resolver, use.object);
        if (!font || !font->is_dictionary()) continue;
        const PdfObject entry = font->get("ToUnicode");
        const std::optional<PdfObject> stream = resolve_optional(scanner.resolver, entry);
        if (!stream || !stream->is_stream()) continue;
        const auto map = cached_unicode_cmap(scanner, entry, *stream);
        if (!map || !map->has_reserved_values()) continue;
        RuleFailure failure = font_failure(use.object_id, use.description, reserved_value_detail);
        // A font whose shown text already reported the value is reported once.
        if (recorded.emplace(failure.object_id, failure.description).second) {
            scanner.found.invalid_unicode_values_pdfua1.push_back(std::move(failure));
        }
    }
}

void inspect_unicode_pua_actual_text(Scanner& scanner) {
    DecoderCache decoders(scanner);
    std::optional<std::set<std::pair<PdfObjectId, std::int64_t>>> structure;  // built on first need
    for (const auto& [key, use] : scanner.uses) {
        if (use.shown_text_actual_text.empty()) continue;
        const std::optional<PdfObject> font = resolve_optional(scanner.resolver, use.object);
        if (!font || !font->is_dictionary()) continue;
        const PdfObject entry = font->get("ToUnicode");
        const std::optional<PdfObject> stream = resolve_optional(scanner.resolver, entry);
        if (!stream || !stream->is_stream()) continue;
        const auto map = cached_unicode_cmap(scanner, entry, *stream);
        // A map that reaches no Private Use Area makes none of the font's text PUA text.
        if (!map || !map->may_map_pua()) continue;
        PuaCodes pua(*map);
        // The decoder stays valid for this font: the cache keeps it until the next font.
        const CmapDecoder* decoder = use.subtype == "Type0" ? &decoders.for_font(*font) : nullptr;
        for (const auto& [bytes, actual_text, page, mcid] : use.shown_text_actual_text) {
            if (actual_text || bytes.empty()) continue;
            if (decoder) {
                const auto codes = decoder->codes(bytes);
                if (!codes || !pua.any_in_codes(*codes)) continue;
            } else if (!pua.any_in_bytes(bytes)) {
                continue;
            }
            if (page && mcid) {
                if (!structure) structure = structure_actual_text(scanner.resolver);
                if (structure->contains({*page, *mcid})) continue;
            }
            scanner.found.unicode_pua_without_actual_text.push_back(font_failure(
                use.object_id, use.description, "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"));
            break;
        }
    }
}

}  // namespace veltra::font_embedding
