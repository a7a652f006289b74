// Adobe's predefined CMap resources, rebuilt on first use from the compact records of
// data/predefined_cmap_data.cpp, and the predefined-name set of ISO 32000-1:2008,
// Table 118.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "data/predefined_cmap_data.hpp"
#include "predefined_cmaps.hpp"

namespace veltra {

namespace {

namespace data = predefined_cmap_data;

// Record kinds of the compact form (see scripts/generate-cmap-data).
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> section_keywords{{
    {"begincodespacerange", "endcodespacerange"},
    {"begincidrange", "endcidrange"},
    {"begincidchar", "endcidchar"},
    {"beginnotdefrange", "endnotdefrange"},
    {"beginnotdefchar", "endnotdefchar"},
    {"beginbfchar", "endbfchar"},
    {"beginbfrange", "endbfrange"},
}};

class RecordReader {
public:
    explicit RecordReader(std::string_view data) : data_(data) {}
    bool done() const { return pos_ >= data_.size(); }
    std::uint8_t byte() { return pos_ < data_.size() ? static_cast<std::uint8_t>(data_[pos_++]) : 0; }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64 && pos_ < data_.size(); shift += 7) {
            const auto b = static_cast<std::uint8_t>(data_[pos_++]);
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return value;
    }
    std::string_view take(std::uint64_t length) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, data_.size() - pos_));
        const auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

std::int64_t unzigzag(std::uint64_t value) {
    return (value & 1) ? -static_cast<std::int64_t>(value >> 1) - 1 : static_cast<std::int64_t>(value >> 1);
}

void append_hex(std::string& out, std::uint8_t bytes, std::uint64_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "<%0*llx>", bytes * 2, static_cast<unsigned long long>(value));
    out += buffer;
}

std::string rebuild(std::string_view records) {
    std::string out;
    RecordReader reader(records);
    while (!reader.done()) {
        const auto tag = reader.byte();
        if (tag == 'T') {
            out += reader.take(reader.varint());
            continue;
        }
        const auto kind = reader.byte();
        if (tag != 'S' || kind >= section_keywords.size()) break;  // not written by the generator
        const auto count = reader.varint();
        out += std::to_string(count);
        out += ' ';
        out += section_keywords[kind].first;
        out += '\n';
        const bool ranged = kind == 0 || kind == 1 || kind == 3 || kind == 6;
        const bool destination = kind == 5 || kind == 6;
        std::int64_t expected_start = 0;
        std::int64_t expected_value = 0;
        for (std::uint64_t i = 0; i < count && !reader.done(); ++i) {
            const auto head = reader.varint();
            const auto bytes = static_cast<std::uint8_t>(head % 4 + 1);
            const std::int64_t start = expected_start + unzigzag(head / 4);
            std::int64_t stop = start;
            append_hex(out, bytes, static_cast<std::uint64_t>(start));
            if (ranged) {
                stop = start + static_cast<std::int64_t>(reader.varint());
                out += ' ';
                append_hex(out, bytes, static_cast<std::uint64_t>(stop));
            }
            if (destination) {
                const auto target = reader.varint();
                const std::int64_t value = expected_value + unzigzag(target / 4);
                out += ' ';
                append_hex(out, static_cast<std::uint8_t>(target % 4 + 1), static_cast<std::uint64_t>(value));
                expected_value = value + (stop - start) + 1;
            } else if (kind != 0) {
                const std::int64_t cid = expected_value + unzigzag(reader.varint());
                out += ' ';
                out += std::to_string(cid);
                expected_value = cid + (stop - start) + 1;
            }
            expected_start = stop + 1;
            out += '\n';
        }
        out += section_keywords[kind].second;
        out += '\n';
    }
    return out;
}

// ISO 32000-1:2008, Table 118, sorted byte-wise.
constexpr std::string_view table_118_names[] = {
    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",    "90msp-RKSJ-H",   "90msp-RKSJ-V",   "90pv-RKSJ-H",
    "Add-RKSJ-H",     "Add-RKSJ-V",     "B5pc-H",         "B5pc-V",         "CNS-EUC-H",      "CNS-EUC-V",
    "ETen-B5-H",      "ETen-B5-V",      "ETenms-B5-H",    "ETenms-B5-V",    "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",     "Ext-RKSJ-V",     "GB-EUC-H",       "GB-EUC-V",       "GBK-EUC-H",      "GBK-EUC-V",
    "GBK2K-H",        "GBK2K-V",        "GBKp-EUC-H",     "GBKp-EUC-V",     "GBpc-EUC-H",     "GBpc-EUC-V",
    "H",              "HKscs-B5-H",     "HKscs-B5-V",     "Identity-H",     "Identity-V",     "KSC-EUC-H",
    "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",    "KSCpc-EUC-H",
    "UniCNS-UCS2-H",  "UniCNS-UCS2-V",  "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H",   "UniGB-UCS2-V",
    "UniGB-UTF16-H",  "UniGB-UTF16-V",  "UniJIS-UCS2-H",  "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniKS-UTF16-H",  "UniKS-UTF16-V",
    "V",
};
static_assert(std::ranges::is_sorted(table_118_names), "Table 118 names must stay sorted");

}  // namespace

namespace predefined_cmaps {

std::optional<std::string> get(std::string_view name) {
    const auto resources = data::resources;
    const auto it = std::ranges::lower_bound(resources, name, {}, &data::Resource::name);
    if (it == resources.end() || it->name != name) return std::nullopt;
    std::string records;
    for (std::uint32_t i = 0; i < it->piece_count; ++i) records += data::pieces[it->first_piece + i];
    return rebuild(records);
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    for (const auto& resource : data::resources) out.push_back(resource.name);
    return out;
}

}  // namespace predefined_cmaps

bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    return std::ranges::binary_search(table_118_names, name);
}

}  // namespace veltra
