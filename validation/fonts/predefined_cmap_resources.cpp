// SPDX-License-Identifier: Apache-2.0
// Adobe's predefined CMap resources, rebuilt on first use from the compact records of
// data/predefined_cmap_data.cpp.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "data/predefined_cmap_data.hpp"
#include "fonts/predefined_cmaps.hpp"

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

}  // namespace veltra
