// SPDX-License-Identifier: Apache-2.0
// CMap program text (ISO 32000-1, 9.7.5.3 and Adobe Technical Note #5014): tokens,
// mapping sections, `usecmap` inheritance, the byte-to-CID decoder and the facts the
// embedded-CMap rules read.
#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "core/error.hpp"
#include "reader/lexer.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace veltra {

namespace {

constexpr std::uint64_t cid_limit = 65536;  // CIDs are 16-bit (ISO 32000-1, Annex C)

// CMap texts separate tokens by white space (ISO 32000-1, 7.2.2) except NUL: a token
// with a NUL inside stays one malformed token, which no section reads, rather than two
// tokens that each might.
bool is_cmap_space(char c) { return c != '\0' && is_pdf_whitespace(c); }

// Streams the tokens of a CMap text without storing them, so hostile texts cost no
// memory beyond the text itself. CMap files separate their tokens by white space, and
// only white space splits them here: "<00><ff>" is one (malformed) token.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (is_cmap_space(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && !is_pdf_eol(text_[pos_])) ++pos_;
            } else {
                const auto start = pos_;
                while (pos_ < text_.size()) {
                    const char d = text_[pos_];
                    if (is_cmap_space(d) || d == '%') break;
                    ++pos_;
                }
                return text_.substr(start, pos_ - start);
            }
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

enum class SectionKind : std::uint8_t { CodeSpace, CidRange, CidChar, NotDefRange, NotDefChar };

std::optional<SectionKind> section_kind(std::string_view keyword) {
    if (keyword == "begincodespacerange") return SectionKind::CodeSpace;
    if (keyword == "begincidrange") return SectionKind::CidRange;
    if (keyword == "begincidchar") return SectionKind::CidChar;
    if (keyword == "beginnotdefrange") return SectionKind::NotDefRange;
    if (keyword == "beginnotdefchar") return SectionKind::NotDefChar;
    return std::nullopt;
}

std::size_t entry_width(SectionKind kind) {
    switch (kind) {
        case SectionKind::CodeSpace:
        case SectionKind::CidChar:
        case SectionKind::NotDefChar:
            return 2;
        case SectionKind::CidRange:
        case SectionKind::NotDefRange:
            return 3;
    }
    return 3;
}

// Calls `entry(kind, tokens)` for every entry of every mapping section: after a
// decimal count and a begin keyword, up to `count` entries are read (fewer when the
// text ends first) and the walk goes on after them.
template <typename Entry>
void walk_sections(std::string_view text, Entry&& entry) {
    Tokenizer tokens(text);
    std::optional<std::uint64_t> count;  // the previous token as a count
    while (const auto token = tokens.next()) {
        const auto kind = count ? section_kind(*token) : std::nullopt;
        if (!kind) {
            count = parse_cmap_integer(*token);
            continue;
        }
        const auto width = entry_width(*kind);
        for (std::uint64_t i = 0; i < *count; ++i) {
            std::array<std::string_view, 3> fields{};
            std::size_t have = 0;
            while (have < width) {
                const auto field = tokens.next();
                if (!field) break;
                fields[have++] = *field;
            }
            if (have < width) return;  // the text ended inside the section
            entry(*kind, fields);
        }
        count.reset();
    }
}

using Code = std::pair<std::uint8_t, std::uint32_t>;

// A code pair of one byte length with end >= start.
std::optional<std::pair<Code, std::uint32_t>> code_pair(std::string_view first, std::string_view second) {
    const auto start = parse_cmap_code(first);
    const auto end = parse_cmap_code(second);
    if (!start || !end || start->first != end->first || end->second < start->second) return std::nullopt;
    return std::pair{*start, end->second};
}

bool char_less(const CmapChar& a, const CmapChar& b) {
    return std::pair(a.bytes, a.code) < std::pair(b.bytes, b.code);
}
bool char_same_code(const CmapChar& a, const CmapChar& b) { return a.bytes == b.bytes && a.code == b.code; }

// Sorts single mappings by code; of several mappings of one code the last written wins.
void settle_chars(std::vector<CmapChar>& chars) {
    std::ranges::stable_sort(chars, char_less);
    std::vector<CmapChar> out;
    out.reserve(chars.size());
    for (const auto& c : chars) {
        if (!out.empty() && char_same_code(out.back(), c)) {
            out.back() = c;
        } else {
            out.push_back(c);
        }
    }
    chars = std::move(out);
}

void sort_code_spaces(std::vector<CmapCodeSpace>& spaces) {
    std::ranges::stable_sort(spaces, {}, &CmapCodeSpace::bytes);
}

std::optional<ParsedCmap> parse_own(std::string_view text) {
    ParsedCmap cmap;
    walk_sections(text, [&](SectionKind kind, const std::array<std::string_view, 3>& f) {
        switch (kind) {
            case SectionKind::CodeSpace:
                if (const auto pair = code_pair(f[0], f[1])) {
                    cmap.code_spaces.push_back({pair->first.first, pair->first.second, pair->second});
                }
                break;
            case SectionKind::CidRange:
            case SectionKind::NotDefRange: {
                const auto pair = code_pair(f[0], f[1]);
                const auto cid = parse_cmap_integer(f[2]);
                if (!pair || !cid) break;
                const std::uint64_t span = pair->second - pair->first.second;
                if (*cid >= cid_limit || span + *cid >= cid_limit) break;  // no overflow: both below 2^33
                const auto first = static_cast<std::uint16_t>(*cid);
                if (kind == SectionKind::CidRange) {
                    cmap.ranges.push_back({pair->first.first, pair->first.second, pair->second, first});
                } else {
                    cmap.notdef_ranges.push_back({pair->first.first, pair->first.second, pair->second, first});
                }
                break;
            }
            case SectionKind::CidChar:
            case SectionKind::NotDefChar: {
                const auto code = parse_cmap_code(f[0]);
                const auto cid = parse_cmap_integer(f[1]);
                if (!code || !cid || *cid >= cid_limit) break;
                auto& target = kind == SectionKind::CidChar ? cmap.chars : cmap.notdef_chars;
                target.push_back({code->first, code->second, static_cast<std::uint16_t>(*cid)});
                break;
            }
        }
    });
    if (cmap.code_spaces.empty() && cmap.ranges.empty() && cmap.notdef_ranges.empty() && cmap.chars.empty() &&
        cmap.notdef_chars.empty()) {
        return std::nullopt;  // nothing usable: no CMap at all
    }
    sort_code_spaces(cmap.code_spaces);
    settle_chars(cmap.chars);
    settle_chars(cmap.notdef_chars);
    return cmap;
}

bool is_identity_name(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

// Signed decimal with optional sign, without overflow.
std::optional<std::int64_t> parse_signed(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    const auto magnitude = parse_cmap_integer(token);
    if (!magnitude || token.starts_with('+')) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (*magnitude > max + 1) return std::nullopt;
        return *magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*magnitude);
    }
    if (*magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
}

// The bytes of a PostScript string token (literal or hexadecimal); none for any other
// token and for a string the text ends inside.
std::optional<std::string> string_value(const PdfToken& token) {
    if (token.unterminated) return std::nullopt;
    std::string out;
    if (token.kind == PdfTokenKind::LiteralString) {
        append_unescaped_literal_string(token.body(), out);
    } else if (token.kind == PdfTokenKind::HexString) {
        append_decoded_hex_string(token.body(), out);
    } else {
        return std::nullopt;
    }
    return out;
}

// Merged, sorted code intervals of one byte length.
using Intervals = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

bool contains(const Intervals& intervals, std::uint32_t value) {
    const auto it = std::ranges::upper_bound(intervals, value, {}, [](const auto& i) { return i.first; });
    return it != intervals.begin() && std::prev(it)->second >= value;
}

// For ranges that may overlap, the pieces of the code line where the first range (in
// text order) containing a code is known: built by filling the still-uncovered gaps,
// so every gap is visited once when filled and the work is O(n log n).
struct RangePiece {
    std::uint32_t start;
    std::uint32_t end;
    std::size_t range;
};

template <typename Range>
std::array<std::vector<RangePiece>, 4> first_range_index(const std::vector<Range>& ranges) {
    std::array<std::vector<RangePiece>, 4> pieces;
    std::array<std::map<std::uint32_t, std::uint32_t>, 4> gaps;
    for (auto& g : gaps) g.emplace(0, std::numeric_limits<std::uint32_t>::max());
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const auto& r = ranges[index];
        if (r.bytes < 1 || r.bytes > 4) continue;
        auto& gap = gaps[r.bytes - 1];
        auto it = gap.upper_bound(r.start);
        if (it != gap.begin() && std::prev(it)->second >= r.start) --it;
        while (it != gap.end() && it->first <= r.end) {
            const auto [gap_start, gap_end] = *it;
            it = gap.erase(it);
            pieces[r.bytes - 1].push_back({std::max(gap_start, r.start), std::min(gap_end, r.end), index});
            if (gap_start < r.start) gap.emplace(gap_start, r.start - 1);
            if (gap_end > r.end) it = gap.emplace(r.end + 1, gap_end).first;
        }
    }
    for (auto& p : pieces) std::ranges::sort(p, {}, &RangePiece::start);
    return pieces;
}

const RangePiece* find_piece(const std::vector<RangePiece>& pieces, std::uint32_t value) {
    const auto it = std::ranges::upper_bound(pieces, value, {}, &RangePiece::start);
    if (it == pieces.begin() || std::prev(it)->end < value) return nullptr;
    return &*std::prev(it);
}

std::optional<std::uint16_t> find_char(const std::vector<CmapChar>& chars, std::uint8_t bytes, std::uint32_t code) {
    const CmapChar key{bytes, code, 0};
    const auto it = std::ranges::lower_bound(chars, key, char_less);
    if (it == chars.end() || !char_same_code(*it, key)) return std::nullopt;
    return it->cid;
}

}  // namespace

std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(std::string_view token) {
    if (token.size() < 4 || token.size() > 10 || token.size() % 2 != 0) return std::nullopt;
    if (token.front() != '<' || token.back() != '>') return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : token.substr(1, token.size() - 2)) {
        const int digit = pdf_hex_value(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return std::pair{static_cast<std::uint8_t>((token.size() - 2) / 2), value};
}

std::optional<std::uint64_t> parse_cmap_integer(std::string_view token) {
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void ParsedCmap::inherit(const ParsedCmap& base) {
    code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
    sort_code_spaces(code_spaces);
    std::vector<CmapCodeSpace> unique;
    for (const auto& space : code_spaces) {
        if (std::ranges::find(unique, space) == unique.end()) unique.push_back(space);
    }
    code_spaces = std::move(unique);
    const auto add_missing = [](std::vector<CmapChar>& own, const std::vector<CmapChar>& inherited) {
        const auto own_count = own.size();
        for (const auto& c : inherited) {
            const auto end = own.begin() + static_cast<std::ptrdiff_t>(own_count);
            const auto it = std::lower_bound(own.begin(), end, c, char_less);
            if (it == end || !char_same_code(*it, c)) own.push_back(c);
        }
        std::ranges::stable_sort(own, char_less);
    };
    add_missing(chars, base.chars);
    add_missing(notdef_chars, base.notdef_chars);
    ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
    notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

ParsedCmap identity_parsed_cmap() {
    ParsedCmap cmap;
    cmap.code_spaces.push_back({2, 0x0000, 0xFFFF});
    cmap.ranges.push_back({2, 0x0000, 0xFFFF, 0});
    return cmap;
}

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view text, std::set<std::string>& active_names,
                                                std::size_t depth) {
    if (depth >= max_cmap_usecmap_depth) return std::nullopt;
    auto own = parse_own(text);
    std::optional<ParsedCmap> base;
    if (const auto base_name = cmap_usecmap_name(text)) {
        if (active_names.contains(*base_name)) return std::nullopt;  // a usecmap cycle
        if (is_identity_name(*base_name)) {
            base = identity_parsed_cmap();
        } else if (const auto resource = predefined_cmaps::get(*base_name)) {
            active_names.insert(*base_name);
            base = parse_cmap_with_bases(*resource, active_names, depth + 1);
            active_names.erase(*base_name);
        }
    }
    if (own && base) {
        own->inherit(*base);
        return own;
    }
    return own ? std::move(own) : std::move(base);
}

std::optional<ParsedCmap> parse_cmap(std::string_view text) {
    std::set<std::string> active;
    return parse_cmap_with_bases(text, active, 0);
}

// --- Decoder ---

struct CmapDecoder::Lookup {
    ParsedCmap cmap;
    std::array<Intervals, 4> code_spaces;  // merged, per byte length
    std::array<std::vector<RangePiece>, 4> ranges;
    std::array<std::vector<RangePiece>, 4> notdef_ranges;

    std::optional<std::uint16_t> cid(std::uint8_t bytes, std::uint32_t code) const {
        if (const auto c = find_char(cmap.chars, bytes, code)) return c;
        if (const auto* piece = find_piece(ranges[bytes - 1], code)) {
            const auto& r = cmap.ranges[piece->range];
            return static_cast<std::uint16_t>(r.first_cid + (code - r.start));
        }
        if (const auto c = find_char(cmap.notdef_chars, bytes, code)) return c;
        if (const auto* piece = find_piece(notdef_ranges[bytes - 1], code)) return cmap.notdef_ranges[piece->range].cid;
        return std::nullopt;
    }
};

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    auto lookup = std::make_shared<Lookup>();
    for (const auto& space : cmap.code_spaces) {
        if (space.bytes >= 1 && space.bytes <= 4) lookup->code_spaces[space.bytes - 1].emplace_back(space.start, space.end);
    }
    for (auto& intervals : lookup->code_spaces) {
        std::ranges::sort(intervals);
        Intervals merged;
        for (const auto& i : intervals) {
            if (!merged.empty() && (merged.back().second == std::numeric_limits<std::uint32_t>::max() ||
                                    i.first <= merged.back().second + 1)) {
                merged.back().second = std::max(merged.back().second, i.second);
            } else {
                merged.push_back(i);
            }
        }
        intervals = std::move(merged);
    }
    lookup->ranges = first_range_index(cmap.ranges);
    lookup->notdef_ranges = first_range_index(cmap.notdef_ranges);
    lookup->cmap = std::move(cmap);
    return CmapDecoder(std::shared_ptr<const Lookup>(std::move(lookup)));
}

const ParsedCmap* CmapDecoder::parsed_cmap() const {
    const auto* lookup = std::get_if<std::shared_ptr<const Lookup>>(&kind_);
    return lookup ? &(*lookup)->cmap : nullptr;
}

// Splits `shown` into codes, calling emit(code bytes, cid); false when the split fails.
template <typename Emit>
bool CmapDecoder::split(std::string_view shown, Emit&& emit) const {
    if (is_unavailable()) return false;
    if (is_identity()) {
        for (std::size_t pos = 0; pos < shown.size(); pos += 2) {
            const auto high = static_cast<std::uint8_t>(shown[pos]);
            if (pos + 1 == shown.size()) {
                emit(shown.substr(pos, 1), static_cast<std::uint16_t>(high));  // a final odd byte
            } else {
                emit(shown.substr(pos, 2), static_cast<std::uint16_t>(high << 8 | static_cast<std::uint8_t>(shown[pos + 1])));
            }
        }
        return true;
    }
    const auto& lookup = *std::get<std::shared_ptr<const Lookup>>(kind_);
    std::size_t pos = 0;
    while (pos < shown.size()) {
        bool matched = false;
        std::uint32_t value = 0;
        for (std::uint8_t bytes = 1; bytes <= 4 && pos + bytes <= shown.size(); ++bytes) {
            value = value << 8 | static_cast<std::uint8_t>(shown[pos + bytes - 1]);
            if (!contains(lookup.code_spaces[bytes - 1], value)) continue;
            // Every code space of this length that holds the code gives the same answer,
            // so one look-up per length stands for trying them in turn.
            if (const auto cid = lookup.cid(bytes, value)) {
                emit(shown.substr(pos, bytes), *cid);
                pos += bytes;
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view shown) const {
    std::vector<std::uint16_t> out;
    if (!split(shown, [&](std::string_view, std::uint16_t cid) { out.push_back(cid); })) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> CmapDecoder::codes(std::string_view shown) const {
    std::vector<std::string> out;
    if (!split(shown, [&](std::string_view code, std::uint16_t) { out.emplace_back(code); })) return std::nullopt;
    return out;
}

std::string cmap_stream_data(const PdfObject& stream, const SafetyLimits& limits) {
    const auto limit = limits.max_decoded_stream_size;
    auto decoded = stream.decode(limit);
    if (decoded.status == StreamDecodeResult::Status::Ok) return std::move(decoded.data);
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) throw PdfError(pdf_error::FontDecodeLimit{limit});
    // Data the filters cannot decode is read as it is stored, within the same cap.
    auto raw = stream.raw_data().value_or(std::string{});
    if (raw.size() > limit) throw PdfError(pdf_error::FontDecodeLimit{limit});
    return raw;
}

CmapDecoder resolve_cmap_decoder(const PdfObject& encoding, const SafetyLimits& limits) {
    if (const auto name = encoding.as_name()) {
        if (is_identity_name(*name)) return CmapDecoder::identity();
        const auto resource = predefined_cmaps::get(*name);
        if (!resource) return CmapDecoder::unavailable();
        auto parsed = parse_cmap(*resource);
        return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
    }
    if (!encoding.is_stream()) return CmapDecoder::unavailable();
    const auto text = cmap_stream_data(encoding, limits);
    const auto base = cmap_usecmap_name(text);
    if (base && is_identity_name(*base)) {
        const std::string_view view(text);
        const bool maps = view.find("begincidchar") != std::string_view::npos ||
                          view.find("begincidrange") != std::string_view::npos ||
                          view.find("beginnotdefchar") != std::string_view::npos ||
                          view.find("beginnotdefrange") != std::string_view::npos;
        if (!maps) return CmapDecoder::identity();
    }
    auto parsed = parse_cmap(text);
    return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

// --- Facts of one CMap text ---

CmapMaximalCid cmap_maximal_cid(std::string_view text) {
    CmapMaximalCid out;
    walk_sections(text, [&](SectionKind kind, const std::array<std::string_view, 3>& f) {
        if (kind == SectionKind::CodeSpace) return;
        const bool ranged = kind == SectionKind::CidRange || kind == SectionKind::NotDefRange;
        const auto cid = parse_cmap_integer(ranged ? f[2] : f[1]);
        if (!cid) return;
        std::uint64_t reach = *cid;
        if (ranged) {
            const auto start = parse_cmap_code(f[0]);
            const auto end = parse_cmap_code(f[1]);
            if (start && end && end->second > start->second) {
                const std::uint64_t span = end->second - start->second;
                reach = reach > std::numeric_limits<std::uint64_t>::max() - span ? std::numeric_limits<std::uint64_t>::max()
                                                                                 : reach + span;
            }
        }
        out.largest = out.found ? std::max(out.largest, reach) : reach;
        out.found = true;
    });
    return out;
}

std::optional<std::int64_t> cmap_content_wmode(std::string_view text) {
    Tokenizer tokens(text);
    bool after_key = false;
    while (const auto token = tokens.next()) {
        if (after_key) {
            if (const auto value = parse_signed(*token)) return value;
        }
        after_key = *token == "/WMode";
    }
    return std::nullopt;
}

std::optional<std::string> cmap_usecmap_name(std::string_view text) {
    Tokenizer tokens(text);
    std::string_view previous;
    while (const auto token = tokens.next()) {
        if (*token == "usecmap" && previous.size() > 1 && previous.front() == '/') return std::string(previous.substr(1));
        previous = *token;
    }
    return std::nullopt;
}

std::optional<CmapSystemInfo> cmap_bytes_system_info(std::string_view text) {
    std::optional<std::string> registry;
    std::optional<std::string> ordering;
    std::optional<std::int64_t> supplement;
    Tokenizer tokens(text);
    bool want_supplement = false;
    // A string value may hold white space, so it is read from the text right after its key.
    const auto string_after = [&](std::string_view token, std::string_view key) -> std::optional<std::string> {
        if (!token.starts_with(key)) return std::nullopt;
        const auto rest = token.substr(key.size());
        if (!rest.empty() && rest.front() != '(' && rest.front() != '<') return std::nullopt;
        PdfLexer lexer(text, static_cast<std::size_t>(token.data() - text.data()) + key.size());
        PdfToken value;
        return lexer.next_significant(value) ? string_value(value) : std::nullopt;
    };
    while (const auto token = tokens.next()) {
        if (want_supplement && !supplement) supplement = parse_signed(*token);
        want_supplement = *token == "/Supplement";
        if (!registry) registry = string_after(*token, "/Registry");
        if (!ordering) ordering = string_after(*token, "/Ordering");
    }
    if (!registry || !ordering) return std::nullopt;
    return CmapSystemInfo{std::move(*registry), std::move(*ordering), supplement};
}

std::optional<std::string> resolved_cmap_reference_name(const Resolver& resolver, const PdfObject& cmap_dictionary) {
    if (!cmap_dictionary.is_dictionary() && !cmap_dictionary.is_stream()) return std::nullopt;
    const auto reference = resolve_optional(resolver, cmap_dictionary.get("UseCMap"));
    if (!reference) return std::nullopt;
    if (auto name = reference->as_name()) return name;
    if (reference->is_dictionary() || reference->is_stream()) return resolved_name(resolver, *reference, "CMapName");
    return std::nullopt;
}

EmbeddedCmapFindings inspect_embedded_cmap(const Resolver& resolver, const PdfObject& cmap_stream) {
    EmbeddedCmapFindings findings;
    const auto text = cmap_stream_data(cmap_stream, resolver.limits());
    const auto outside = [](const std::optional<std::string>& name) {
        return name && !is_pdfa_2_3_predefined_cmap(*name);
    };
    findings.outside_reference =
        outside(resolved_cmap_reference_name(resolver, cmap_stream)) || outside(cmap_usecmap_name(text));
    const auto maximal = cmap_maximal_cid(text);
    findings.cid_over_limit = maximal.found && maximal.largest >= cid_limit;
    const auto dictionary_wmode = resolved_integer(resolver, cmap_stream, "WMode").value_or(0);
    const auto program_wmode = cmap_content_wmode(text).value_or(0);
    if (dictionary_wmode != program_wmode) findings.wmode_mismatch = std::pair{program_wmode, dictionary_wmode};
    return findings;
}

std::string cmap_wmode_detail(std::int64_t program_wmode, std::int64_t dictionary_wmode) {
    return "has embedded CMap WMode " + std::to_string(program_wmode) + " but dictionary /WMode " +
           std::to_string(dictionary_wmode);
}

std::vector<RuleFailure> inspect_all_embedded_cmap_cids(const Resolver& resolver) {
    std::vector<RuleFailure> failures;
    const auto& document = resolver.document();
    for (const auto id : document.object_ids()) {
        const auto object = document.object(id);
        if (!object.is_stream() || !contains_key(object, "CMapName")) continue;
        const auto maximal = cmap_maximal_cid(cmap_stream_data(object, resolver.limits()));
        if (!maximal.found || maximal.largest < cid_limit) continue;
        failures.push_back({"embedded CMap stream " + std::to_string(id.object_number) + " " +
                                std::to_string(id.generation) + " contains a CID greater than 65,535",
                            id});
    }
    return failures;
}

}  // namespace veltra
