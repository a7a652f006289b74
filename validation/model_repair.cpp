#include "model_repair.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "lexer.hpp"

// How the copy is built. Every change is an edit: a byte range of the input replaced
// by new text. Hexadecimal-string repairs keep lengths and are made last, in place.
// The other edits are planned first with their final lengths, which never depend on
// the offsets they will hold: rebuilt xref tables have 20-byte entries with 10-digit
// offsets, and rewritten startxref, /Prev and /XRefStm values are zero-padded to one
// width large enough for any offset of the copy. With every length known, an offset
// of the input maps to the copy as (offset - header offset) + the growth of the edits
// before it, so the edits' texts can then be written with the mapped offsets. Each
// xref table is rebuilt whole, which is simpler than patching its lines and gives
// repairs (b), (d), (e) and (f) in one place.

namespace veltra {
namespace {

using Bytes = std::span<const std::uint8_t>;

// ISO 32000-1, 7.2.2: the character classes of the lexical layer, on bytes.
bool is_whitespace(std::uint8_t c) { return is_pdf_whitespace(static_cast<char>(c)); }
bool is_eol(std::uint8_t c) { return c == 10 || c == 13; }
bool is_delimiter(std::uint8_t c) { return is_pdf_delimiter(static_cast<char>(c)); }
bool is_regular(std::uint8_t c) { return is_pdf_regular(static_cast<char>(c)); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(std::uint8_t c) { return pdf_hex_value(static_cast<char>(c)) >= 0; }

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Decimal digits [begin, end) as a number, saturating at 2^64-1.
std::uint64_t digits_value(Bytes bytes, std::uint64_t begin, std::uint64_t end) {
    constexpr std::uint64_t most = ~std::uint64_t{0};
    std::uint64_t value = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
        const std::uint64_t digit = bytes[i] - '0';
        if (value > (most - digit) / 10) return most;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t decimal_width(std::uint64_t value) {
    std::uint64_t width = 1;
    while (value >= 10) {
        value /= 10;
        ++width;
    }
    return width;
}

// Length of the EOL marker at `p`: CR LF, CR or LF (ISO 32000-1, 7.2.2); 0 when none.
std::uint64_t eol_length(Bytes bytes, std::uint64_t p) {
    if (p >= bytes.size() || !is_eol(bytes[p])) return 0;
    return bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n' ? 2 : 1;
}

// Past the literal string opening at `p` (balanced parentheses, backslash escapes;
// ISO 32000-1, 7.3.4.2), or `limit` when it does not close.
std::uint64_t skip_literal_string(Bytes bytes, std::uint64_t p, std::uint64_t limit) {
    std::uint64_t depth = 0;
    while (p < limit) {
        const std::uint8_t c = bytes[p++];
        if (c == '\\') {
            if (p < limit) ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return p;
        }
    }
    return limit;
}

struct Token {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The next regular token, or a single delimiter, below `limit`; white space skipped.
std::optional<Token> next_token(Bytes bytes, std::uint64_t& p, std::uint64_t limit) {
    while (p < limit && is_whitespace(bytes[p])) ++p;
    if (p >= limit) return std::nullopt;
    Token token{p, p};
    if (is_delimiter(bytes[p])) {
        token.end = ++p;
        return token;
    }
    while (p < limit && is_regular(bytes[p])) ++p;
    token.end = p;
    return token;
}

bool all_digits(Bytes bytes, const Token& token) {
    if (token.end == token.start) return false;
    for (std::uint64_t i = token.start; i < token.end; ++i) {
        if (!is_digit(bytes[i])) return false;
    }
    return true;
}

bool token_is(Bytes bytes, const Token& token, std::string_view text) {
    return as_text(bytes).substr(token.start, token.end - token.start) == text;
}

// ---------------------------------------------------------------------------
// Classic cross-reference tables (ISO 32000-1, 7.5.4)

struct XrefEntry {
    std::uint64_t offset = 0;  // byte offset, or the next free object for a free entry
    std::uint64_t generation = 0;
    bool in_use = false;
};

struct Subsection {
    std::uint64_t first = 0;
    std::uint64_t declared_count = 0;
    std::vector<XrefEntry> entries;
};

struct XrefTable {
    std::uint64_t start = 0;  // the "xref" keyword
    std::uint64_t end = 0;    // the "trailer" keyword
    std::vector<Subsection> subsections;
    bool layout_canonical = true;  // "xref" EOL, "first count" EOL, 20-byte entries
};

// Reads the table whose "xref" keyword is at `at`, token by token, so entries with
// any line ends and headers with any blanks are understood. None when anything but
// headers and entries comes before "trailer" (below `limit`): such a table is left
// as it is.
std::optional<XrefTable> parse_xref_table(Bytes bytes, std::uint64_t at, std::uint64_t limit) {
    XrefTable table;
    table.start = at;
    std::uint64_t p = at + 4;
    const std::uint64_t eol = eol_length(bytes, p);
    if (eol == 0 || p + eol >= limit || !is_digit(bytes[p + eol])) table.layout_canonical = false;
    for (;;) {
        const auto first = next_token(bytes, p, limit);
        if (!first) return std::nullopt;
        if (token_is(bytes, *first, "trailer")) {
            table.end = first->start;
            break;
        }
        const auto second = next_token(bytes, p, limit);
        if (!all_digits(bytes, *first) || !second || !all_digits(bytes, *second)) return std::nullopt;
        const std::uint64_t after_second = p;
        const auto third = next_token(bytes, p, limit);
        if (third && (token_is(bytes, *third, "n") || token_is(bytes, *third, "f"))) {
            if (table.subsections.empty()) return std::nullopt;
            table.subsections.back().entries.push_back(XrefEntry{digits_value(bytes, first->start, first->end),
                                                                 digits_value(bytes, second->start, second->end),
                                                                 bytes[third->start] == 'n'});
            // "nnnnnnnnnn ggggg n" and a two-byte EOL: SP CR, SP LF or CR LF.
            const std::uint64_t e = third->end;
            const bool two_byte_eol = e + 1 < bytes.size() &&
                                      ((bytes[e] == ' ' && is_eol(bytes[e + 1])) ||
                                       (bytes[e] == '\r' && bytes[e + 1] == '\n'));
            if (first->end - first->start != 10 || second->start != first->end + 1 || bytes[first->end] != ' ' ||
                second->end - second->start != 5 || third->start != second->end + 1 || bytes[second->end] != ' ' ||
                !two_byte_eol) {
                table.layout_canonical = false;
            }
            continue;
        }
        // Two numbers not followed by n or f: a subsection header; the third token
        // starts the next line.
        p = after_second;
        table.subsections.push_back(Subsection{digits_value(bytes, first->start, first->end),
                                               digits_value(bytes, second->start, second->end),
                                               {}});
        if (second->start != first->end + 1 || bytes[first->end] != ' ' || eol_length(bytes, second->end) == 0) {
            table.layout_canonical = false;
        }
    }
    for (const Subsection& subsection : table.subsections) {
        if (subsection.declared_count != subsection.entries.size()) table.layout_canonical = false;
    }
    return table;
}

std::uint64_t rebuilt_table_length(const XrefTable& table) {
    std::uint64_t length = 5;  // "xref\n"
    for (const Subsection& subsection : table.subsections) {
        length += decimal_width(subsection.first) + 1 + decimal_width(subsection.entries.size()) + 1 +
                  20 * static_cast<std::uint64_t>(subsection.entries.size());
    }
    return length;
}

// ---------------------------------------------------------------------------
// /Prev and /XRefStm inside a trailer or cross-reference stream dictionary

struct OffsetEntries {
    std::optional<Token> prev;
    std::optional<Token> xref_stream;
};

// Finds the integer values of /Prev and /XRefStm at the top level of the dictionary
// starting at or after `p` (white space and comments first), reading no further than
// `limit`. The last occurrence wins, as for the reader.
OffsetEntries find_offset_entries(Bytes bytes, std::uint64_t p, std::uint64_t limit) {
    OffsetEntries found;
    for (;;) {
        while (p < limit && is_whitespace(bytes[p])) ++p;
        if (p >= limit || bytes[p] != '%') break;
        while (p < limit && !is_eol(bytes[p])) ++p;
    }
    if (p + 1 >= limit || bytes[p] != '<' || bytes[p + 1] != '<') return found;
    p += 2;
    std::uint64_t depth = 1;
    std::uint64_t arrays = 0;
    enum class Pending { None, Prev, XRefStm } pending = Pending::None;
    while (p < limit && depth > 0) {
        const std::uint8_t c = bytes[p];
        if (is_whitespace(c)) {
            ++p;
        } else if (c == '%') {
            while (p < limit && !is_eol(bytes[p])) ++p;
        } else if (c == '(') {
            p = skip_literal_string(bytes, p, limit);
            pending = Pending::None;
        } else if (c == '<') {
            if (p + 1 < limit && bytes[p + 1] == '<') {
                ++depth;
                p += 2;
            } else {
                while (p < limit && bytes[p] != '>') ++p;
                if (p < limit) ++p;
            }
            pending = Pending::None;
        } else if (c == '>') {
            if (p + 1 < limit && bytes[p + 1] == '>') {
                --depth;
                p += 2;
            } else {
                ++p;
            }
            pending = Pending::None;
        } else if (c == '/') {
            const std::uint64_t name_start = ++p;
            while (p < limit && is_regular(bytes[p])) ++p;
            const std::string_view name = as_text(bytes).substr(name_start, p - name_start);
            pending = Pending::None;
            if (depth == 1 && arrays == 0) {
                if (name == "Prev") pending = Pending::Prev;
                if (name == "XRefStm") pending = Pending::XRefStm;
            }
        } else if (is_delimiter(c)) {
            if (c == '[') ++arrays;
            if (c == ']' && arrays > 0) --arrays;
            ++p;
            pending = Pending::None;
        } else {
            const Token token{p, p};
            while (p < limit && is_regular(bytes[p])) ++p;
            const Token value{token.start, p};
            if (all_digits(bytes, value)) {
                if (pending == Pending::Prev) found.prev = value;
                if (pending == Pending::XRefStm) found.xref_stream = value;
            }
            pending = Pending::None;
        }
    }
    return found;
}

// Past "n g obj" at `at`, or none.
std::optional<std::uint64_t> after_object_header(Bytes bytes, std::uint64_t at) {
    std::uint64_t p = at;
    for (int number = 0; number < 2; ++number) {
        const std::uint64_t start = p;
        while (p < bytes.size() && is_digit(bytes[p])) ++p;
        if (p == start) return std::nullopt;
        while (p < bytes.size() && is_whitespace(bytes[p])) ++p;
    }
    if (as_text(bytes).substr(p, 3) != "obj") return std::nullopt;
    return p + 3;
}

// ---------------------------------------------------------------------------
// Hexadecimal strings (ISO 32000-1, 7.3.4.3)

// Finds the bytes inside hexadecimal strings that are neither hexadecimal digits nor
// white space, skipping comments, literal strings and stream data. With `out` (a
// buffer as long as `bytes`), replaces each of them there by '0'; without it, stops
// at the first. Returns whether there was any.
bool repair_hex_strings(Bytes bytes, std::uint8_t* out) {
    const std::string_view text = as_text(bytes);
    const std::uint64_t size = bytes.size();
    bool found = false;
    std::uint64_t p = 0;
    while (p < size) {
        const std::uint8_t c = bytes[p];
        if (c == '%') {
            while (p < size && !is_eol(bytes[p])) ++p;
        } else if (c == '(') {
            p = skip_literal_string(bytes, p, size);
        } else if (c == '<') {
            if (p + 1 < size && bytes[p + 1] == '<') {
                p += 2;
                continue;
            }
            for (++p; p < size && bytes[p] != '>'; ++p) {
                if (is_hex_digit(bytes[p]) || is_whitespace(bytes[p])) continue;
                found = true;
                if (out == nullptr) return true;
                out[p] = '0';
            }
            if (p < size) ++p;
        } else if (c == '/') {
            // A name, so that "/stream" is not taken for the keyword.
            for (++p; p < size && is_regular(bytes[p]);) ++p;
        } else if (is_regular(c)) {
            const std::uint64_t start = p;
            while (p < size && is_regular(bytes[p])) ++p;
            if (text.substr(start, p - start) == "stream") {
                // ISO 32000-1, 7.3.8.1: the data runs to the "endstream" keyword.
                const auto end = text.find("endstream", p);
                p = end == std::string_view::npos ? size : end + 9;
            }
        } else {
            ++p;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// Edits

struct Edit {
    enum class Kind { Table, Number, StartXref };
    Kind kind = Kind::Number;
    std::uint64_t start = 0;  // byte range of the input replaced
    std::uint64_t end = 0;
    std::uint64_t length = 0;        // length of the replacement
    const XrefTable* table = nullptr;  // Kind::Table
    std::uint64_t value = 0;           // Number, StartXref: an input offset, or the value itself
    bool map_value = true;             // false: `value` is written as it is
};

// The revision's section start: its offset, past any white space.
std::uint64_t section_position(Bytes bytes, std::uint64_t offset) {
    while (offset < bytes.size() && is_whitespace(bytes[offset])) ++offset;
    return offset;
}

bool at_xref_keyword(Bytes bytes, std::uint64_t p) {
    return as_text(bytes).substr(p, 4) == "xref" && (p + 4 >= bytes.size() || !is_regular(bytes[p + 4]));
}

}  // namespace

std::vector<std::uint8_t> repair_for_loading(Bytes input, const RawScanIndex& raw_scan, const HeaderSummary& header) {
    const std::string_view text = as_text(input);
    const std::uint64_t size = input.size();
    const std::uint64_t base = header.offset < size ? header.offset : 0;

    auto names_object = [&](std::uint64_t offset, std::uint64_t number, std::uint64_t generation) {
        const auto it = raw_scan.objects.find(offset);
        return it != raw_scan.objects.end() && it->second.object_number == number &&
               it->second.generation == generation;
    };

    // Section starts in file order bound every look at one section, so hostile
    // sections that do not end never make the work more than linear.
    std::vector<std::uint64_t> section_starts;
    for (const Revision& revision : raw_scan.revisions) {
        section_starts.push_back(section_position(input, revision.offset));
    }
    std::sort(section_starts.begin(), section_starts.end());
    section_starts.erase(std::unique(section_starts.begin(), section_starts.end()), section_starts.end());
    auto limit_after = [&](std::uint64_t p) {
        const auto it = std::upper_bound(section_starts.begin(), section_starts.end(), p);
        return it == section_starts.end() ? size : *it;
    };

    bool needed = base > 0;
    std::vector<Edit> edits;
    // Stable addresses: edits point at their tables.
    std::map<std::uint64_t, XrefTable> tables;

    // The revisions' tables and the offsets in their dictionaries. The chain is newest
    // first: revision i's /Prev names revision i + 1.
    const auto& revisions = raw_scan.revisions;
    for (std::size_t i = 0; i < revisions.size(); ++i) {
        const std::uint64_t position = section_position(input, revisions[i].offset);
        if (position < base) continue;
        OffsetEntries entries;
        if (at_xref_keyword(input, position)) {
            if (tables.count(position) != 0) continue;
            auto table = parse_xref_table(input, position, limit_after(position));
            if (!table) continue;
            if (!table->layout_canonical) needed = true;
            for (const Subsection& subsection : table->subsections) {
                for (std::size_t k = 0; k < subsection.entries.size() && !needed; ++k) {
                    const XrefEntry& entry = subsection.entries[k];
                    if (entry.in_use && !names_object(entry.offset, subsection.first + k, entry.generation)) {
                        needed = true;
                    }
                }
            }
            const XrefTable& stored = tables.emplace(position, std::move(*table)).first->second;
            edits.push_back(Edit{Edit::Kind::Table, stored.start, stored.end, rebuilt_table_length(stored), &stored,
                                 0, true});
            entries = find_offset_entries(input, stored.end + 7, limit_after(stored.end));
        } else if (const auto body = after_object_header(input, position)) {
            entries = find_offset_entries(input, *body, limit_after(position));
        }
        if (entries.prev && i + 1 < revisions.size() && revisions[i].previous == revisions[i + 1].offset) {
            edits.push_back(Edit{Edit::Kind::Number, entries.prev->start, entries.prev->end, 0, nullptr,
                                 section_position(input, revisions[i + 1].offset), true});
        }
        if (entries.xref_stream && revisions[i].xref_stream) {
            const std::uint64_t stream = section_position(input, *revisions[i].xref_stream);
            if (raw_scan.objects.contains(stream)) {
                edits.push_back(Edit{Edit::Kind::Number, entries.xref_stream->start, entries.xref_stream->end, 0,
                                     nullptr, stream, true});
            }
        }
    }

    // The final startxref (the last one before the last %%EOF, as the raw scan reads
    // it): "startxref" EOL digits EOL.
    const auto eof = text.rfind("%%EOF");
    const auto startxref = (eof == std::string_view::npos ? text : text.substr(0, eof)).rfind("startxref");
    if (startxref != std::string_view::npos && startxref >= base) {
        const std::uint64_t after_keyword = startxref + 9;
        std::uint64_t p = after_keyword;
        while (p < size && is_whitespace(input[p])) ++p;
        const std::uint64_t digits_start = p;
        while (p < size && is_digit(input[p])) ++p;
        const std::uint64_t digits_end = p;
        while (p < size && is_whitespace(input[p])) ++p;
        if (digits_end > digits_start) {
            const std::uint64_t after_digits = eol_length(input, digits_end);
            if (eol_length(input, after_keyword) != digits_start - after_keyword || after_digits == 0 ||
                digits_end + after_digits != p) {
                needed = true;
            }
            Edit edit{Edit::Kind::StartXref, after_keyword, p, 0, nullptr, 0, true};
            if (!revisions.empty() && section_position(input, revisions.front().offset) >= base) {
                edit.value = section_position(input, revisions.front().offset);
            } else {
                // No usable chain: keep the value as written.
                edit.value = digits_value(input, digits_start, digits_end);
                edit.map_value = false;
            }
            edits.push_back(edit);
        }
    }

    if (!needed) needed = repair_hex_strings(input.subspan(base), nullptr);
    if (!needed) return {};

    // Edits in file order; one overlapping an earlier one (possible only in hostile
    // files whose sections share bytes) is dropped.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    std::vector<Edit> kept;
    for (const Edit& edit : edits) {
        if (edit.start < base || (!kept.empty() && edit.start < kept.back().end)) continue;
        kept.push_back(edit);
    }
    edits = std::move(kept);

    // One width for every rewritten number: the digits of a bound on the copy's size.
    std::uint64_t bound = size - base;
    std::uint64_t numbers = 0;
    for (const Edit& edit : edits) {
        if (edit.kind == Edit::Kind::Table) {
            bound += edit.length;
        } else {
            ++numbers;
        }
    }
    bound += 22 * numbers;  // at most 20 digits and two EOLs each
    const std::uint64_t width = decimal_width(bound);
    // Classic xref entries hold ten digits; a copy that large is never made in
    // practice (the input size limit is far lower), but then only (a) and (g) apply.
    if (width > 10) edits.clear();
    for (Edit& edit : edits) {
        if (edit.kind == Edit::Kind::Number) edit.length = width;
        if (edit.kind == Edit::Kind::StartXref) {
            edit.length = edit.map_value ? width + 2 : decimal_width(edit.value) + 2;
        }
    }

    // Where each input offset lands in the copy.
    std::vector<std::uint64_t> starts;
    std::vector<std::int64_t> growth_before;  // total growth of the edits before edit k
    std::int64_t growth = 0;
    for (const Edit& edit : edits) {
        starts.push_back(edit.start);
        growth_before.push_back(growth);
        growth += static_cast<std::int64_t>(edit.length) - static_cast<std::int64_t>(edit.end - edit.start);
    }
    auto map = [&](std::uint64_t offset) -> std::uint64_t {
        if (offset < base) return 0;
        const auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        const std::int64_t shifted = static_cast<std::int64_t>(offset - base);
        if (it == starts.begin()) return static_cast<std::uint64_t>(shifted);
        const std::size_t k = static_cast<std::size_t>(it - starts.begin()) - 1;
        const Edit& edit = edits[k];
        const std::int64_t edit_start = static_cast<std::int64_t>(edit.start - base) + growth_before[k];
        if (offset < edit.end) return static_cast<std::uint64_t>(edit_start);  // inside a replaced range
        return static_cast<std::uint64_t>(shifted + growth_before[k] + static_cast<std::int64_t>(edit.length) -
                                          static_cast<std::int64_t>(edit.end - edit.start));
    };

    // Where the raw scan saw each object, for entries that miss their object.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::uint64_t>> by_object;
    for (const auto& [offset, location] : raw_scan.objects) {
        by_object[{location.object_number, location.generation}].push_back(offset);  // ascending
    }
    // ISO 32000-1, 7.5.4: an in-use entry gives the offset of "n g obj". Taken as
    // written when it points there; else as counted from the header (a writer that
    // ignored prepended bytes); else the object's last definition before this section
    // (an incremental update redefines objects), or its first after it.
    auto entry_target = [&](const XrefEntry& entry, std::uint64_t number, std::uint64_t section) -> std::uint64_t {
        if (names_object(entry.offset, number, entry.generation)) return entry.offset;
        if (base > 0 && entry.offset < size - base && names_object(entry.offset + base, number, entry.generation)) {
            return entry.offset + base;
        }
        const auto found = by_object.find({number, entry.generation});
        if (found == by_object.end()) return entry.offset;
        const auto& offsets = found->second;
        const auto after = std::lower_bound(offsets.begin(), offsets.end(), section);
        return after == offsets.begin() ? *after : *(after - 1);
    };

    auto padded = [&](std::uint64_t value) {
        std::string digits = std::to_string(value);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return digits;
    };

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(static_cast<std::int64_t>(size - base) + growth));
    std::uint64_t cursor = base;
    for (const Edit& edit : edits) {
        out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(cursor),
                   input.begin() + static_cast<std::ptrdiff_t>(edit.start));
        std::string replacement;
        switch (edit.kind) {
            case Edit::Kind::Table: {
                replacement = "xref\n";
                for (const Subsection& subsection : edit.table->subsections) {
                    replacement += std::to_string(subsection.first) + " " +
                                   std::to_string(subsection.entries.size()) + "\n";
                    for (std::size_t k = 0; k < subsection.entries.size(); ++k) {
                        const XrefEntry& entry = subsection.entries[k];
                        // A free entry's first field is an object number, not an offset.
                        std::uint64_t field = entry.in_use
                                                  ? map(entry_target(entry, subsection.first + k, edit.table->start))
                                                  : entry.offset;
                        field = std::min<std::uint64_t>(field, 9999999999);
                        char line[24];
                        std::snprintf(line, sizeof line, "%010llu %05llu %c\r\n",
                                      static_cast<unsigned long long>(field),
                                      static_cast<unsigned long long>(std::min<std::uint64_t>(entry.generation, 99999)),
                                      entry.in_use ? 'n' : 'f');
                        replacement += line;
                    }
                }
                break;
            }
            case Edit::Kind::Number:
                replacement = padded(map(edit.value));
                break;
            case Edit::Kind::StartXref:
                replacement = "\n" + (edit.map_value ? padded(map(edit.value)) : std::to_string(edit.value)) + "\n";
                break;
        }
        out.insert(out.end(), replacement.begin(), replacement.end());
        cursor = edit.end;
    }
    out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(cursor), input.end());

    repair_hex_strings(out, out.data());
    return out;
}

}  // namespace veltra
