// SPDX-License-Identifier: Apache-2.0
#include "syntax/model_repair.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "reader/lexer.hpp"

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

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::uint64_t decimal_width(std::uint64_t value) {
    std::uint64_t width = 1;
    while (value >= 10) {
        value /= 10;
        ++width;
    }
    return width;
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

// Reads the table whose "xref" keyword is at `at` word by word, so entries with any
// line ends and headers with any blanks are understood. None when anything but
// headers and entries comes before "trailer" (below `limit`), or an entry comes before
// any header: such a table is left as it is.
std::optional<XrefTable> parse_xref_table(Bytes bytes, std::uint64_t at, std::uint64_t limit) {
    XrefTable table;
    table.start = at;
    XrefTableReader rows(bytes, at, XrefTableReader::Layout::AnyLayout);
    const std::uint64_t after_keyword = rows.after_eol_markers();
    if (rows.eol_markers_after_keyword() != 1 || after_keyword >= limit || !is_pdf_digit(bytes[after_keyword])) {
        table.layout_canonical = false;
    }
    XrefTableRow row;
    while (rows.next(row)) {
        if (row.end > limit) return std::nullopt;
        const auto [first, second, third] = row.words;
        if (row.kind == XrefTableRow::Kind::Subsection) {
            table.subsections.push_back(Subsection{row.values[0], row.values[1], {}});
            if (second.first != first.second + 1 || bytes[first.second] != ' ' ||
                pdf_eol_length(as_text(bytes), second.second) == 0) {
                table.layout_canonical = false;
            }
            continue;
        }
        if (table.subsections.empty()) return std::nullopt;
        table.subsections.back().entries.push_back(XrefEntry{row.values[0], row.values[1], bytes[third.first] == 'n'});
        // "nnnnnnnnnn ggggg n" and a two-byte EOL: SP CR, SP LF or CR LF.
        const std::uint64_t e = third.second;
        const bool two_byte_eol = e + 1 < bytes.size() && ((bytes[e] == ' ' && is_pdf_eol(bytes[e + 1])) ||
                                                           (bytes[e] == '\r' && bytes[e + 1] == '\n'));
        if (first.second - first.first != 10 || second.first != first.second + 1 || bytes[first.second] != ' ' ||
            second.second - second.first != 5 || third.first != second.second + 1 || bytes[second.second] != ' ' ||
            !two_byte_eol) {
            table.layout_canonical = false;
        }
    }
    if (!rows.trailer() || *rows.trailer() + 7 > limit) return std::nullopt;
    table.end = *rows.trailer();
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

using Span = XrefTableRow::Span;

struct OffsetEntries {
    std::optional<Span> prev;
    std::optional<Span> xref_stream;
};

// Finds the integer values of /Prev and /XRefStm at the top level of the dictionary
// starting at or after `p` (white space and comments first), reading no further than
// `limit`. The last occurrence wins, as for the reader.
OffsetEntries find_offset_entries(Bytes bytes, std::uint64_t p, std::uint64_t limit) {
    OffsetEntries found;
    PdfLexer lexer(as_text(bytes).substr(0, limit), p);
    PdfToken token;
    if (!lexer.next_significant(token) || token.kind != PdfTokenKind::DictionaryOpen) return found;
    std::uint64_t depth = 1;
    std::uint64_t arrays = 0;
    enum class Pending { None, Prev, XRefStm } pending = Pending::None;
    while (depth > 0 && lexer.next_significant(token)) {
        const Pending value_of = pending;
        pending = Pending::None;
        switch (token.kind) {
            case PdfTokenKind::DictionaryOpen: ++depth; break;
            case PdfTokenKind::DictionaryClose: --depth; break;
            case PdfTokenKind::ArrayOpen: ++arrays; break;
            case PdfTokenKind::ArrayClose:
                if (arrays > 0) --arrays;
                break;
            case PdfTokenKind::Name:
                if (depth == 1 && arrays == 0) {
                    if (token.body() == "Prev") pending = Pending::Prev;
                    if (token.body() == "XRefStm") pending = Pending::XRefStm;
                }
                break;
            case PdfTokenKind::Integer:
                // An offset is written as digits alone, without a sign.
                if (!is_pdf_digit(token.text[0])) break;
                if (value_of == Pending::Prev) found.prev = Span{token.start, token.end};
                if (value_of == Pending::XRefStm) found.xref_stream = Span{token.start, token.end};
                break;
            default: break;
        }
    }
    return found;
}

// ---------------------------------------------------------------------------
// Hexadecimal strings (ISO 32000-1, 7.3.4.3)

// Finds the bytes inside hexadecimal strings that are neither hexadecimal digits nor
// white space, skipping comments, literal strings and stream data. With `out` (a
// buffer as long as `bytes`), replaces each of them there by '0'; without it, stops
// at the first. Returns whether there was any.
bool repair_hex_strings(Bytes bytes, std::uint8_t* out, const InputPaging* paging = nullptr) {
    const std::string_view text = as_text(bytes);
    bool found = false;
    PdfLexer lexer(text);
    PdfToken token;
    while (lexer.next(token)) {
        if (token.kind == PdfTokenKind::HexString) {
            for (std::size_t p = token.start + 1; p < token.start + 1 + token.body().size(); ++p) {
                if (is_pdf_hex_digit(text[p]) || is_pdf_whitespace(text[p])) continue;
                found = true;
                if (out == nullptr) return true;
                out[p] = '0';
            }
        } else if (token.kind == PdfTokenKind::Keyword && token.text == "stream") {
            // ISO 32000-1, 7.3.8.1: the data runs to the "endstream" keyword.
            const auto end = text.find("endstream", token.end);
            lexer.seek(end == std::string_view::npos ? text.size() : end + 9);
            if (paging != nullptr) paging->passed(token.start);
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

}  // namespace

std::vector<std::uint8_t> repair_for_loading(Bytes input, const RawScanIndex& raw_scan, const HeaderSummary& header,
                                             const InputPaging* paging) {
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
        section_starts.push_back(xref_section_start(input, revision.offset));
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
        const std::uint64_t position = xref_section_start(input, revisions[i].offset);
        if (position < base) continue;
        OffsetEntries entries;
        if (pdf_keyword_at(text, position, "xref")) {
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
            edits.push_back(Edit{Edit::Kind::Number, entries.prev->first, entries.prev->second, 0, nullptr,
                                 xref_section_start(input, revisions[i + 1].offset), true});
        }
        if (entries.xref_stream && revisions[i].xref_stream) {
            const std::uint64_t stream = xref_section_start(input, *revisions[i].xref_stream);
            if (raw_scan.objects.contains(stream)) {
                edits.push_back(Edit{Edit::Kind::Number, entries.xref_stream->first, entries.xref_stream->second, 0,
                                     nullptr, stream, true});
            }
        }
    }

    // The final startxref, as the raw scan finds it: rewritten "startxref" EOL digits EOL.
    // The rewrite replaces everything from the keyword to the value, so a value after
    // a comment (which the raw scan reads) is left as it is written.
    const std::optional<StartXref> startxref = find_startxref(input);
    if (startxref && startxref->keyword >= base) {
        const std::uint64_t after_keyword = startxref->keyword + 9;
        const std::uint64_t digits_start = startxref->digits_start;
        const std::uint64_t digits_end = startxref->digits_end;
        const bool blanks_before_value =
            std::all_of(input.begin() + static_cast<std::ptrdiff_t>(after_keyword),
                        input.begin() + static_cast<std::ptrdiff_t>(digits_start), is_pdf_whitespace);
        std::uint64_t p = digits_end;
        while (p < size && is_pdf_whitespace(input[p])) ++p;
        if (blanks_before_value && digits_end > digits_start) {
            const std::uint64_t after_digits = pdf_eol_length(text, digits_end);
            if (pdf_eol_length(text, after_keyword) != digits_start - after_keyword || after_digits == 0 ||
                digits_end + after_digits != p) {
                needed = true;
            }
            Edit edit{Edit::Kind::StartXref, after_keyword, p, 0, nullptr, 0, true};
            if (!revisions.empty() && xref_section_start(input, revisions.front().offset) >= base) {
                edit.value = xref_section_start(input, revisions.front().offset);
            } else {
                // No usable chain: keep the value as written.
                edit.value = startxref->value;
                edit.map_value = false;
            }
            edits.push_back(edit);
        }
    }

    // The offsets `paging` sees start at `base`: it gives back a little less, never more.
    if (!needed) needed = repair_hex_strings(input.subspan(base), nullptr, paging);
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
