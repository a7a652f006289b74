// SPDX-License-Identifier: Apache-2.0
#include "syntax/object_limits.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

namespace veltra {
namespace {

using object_limits::LimitList;
using object_limits::RawBodyFindings;

// ISO 32000-1, Table C.1 (the PDF/A-1 limits of ISO 19005-1, 6.1.12).
constexpr RawInteger min_integer = -2147483648LL;
constexpr RawInteger max_integer = 2147483647LL;
constexpr double max_real_pdfa_1 = 32767.0;
constexpr std::uint64_t max_string_bytes_pdfa_1 = 65535;
constexpr std::uint64_t max_name_bytes = 127;
constexpr std::uint64_t max_array_elements = 8191;
constexpr std::uint64_t max_dictionary_entries = 4095;
// ISO 19005-2, 6.1.13: reals within the range of 32-bit single precision, and
// strings shorter than 32768 bytes.
constexpr double max_real_pdfa_2 = 3.403e38;
constexpr double min_nonzero_real_pdfa_2 = 1.175e-38;
constexpr std::uint64_t min_overlong_string_bytes_pdfa_2 = 32768;

// A real reduced to what the limits ask: its magnitude and whether it is zero. The
// magnitude is infinite for a value beyond double range; a non-zero value below double
// range keeps is_zero false with a magnitude of zero.
struct RealValue {
    double magnitude = 0.0;
    bool is_zero = true;
};

RealValue real_from_double(double value) { return RealValue{std::fabs(value), value == 0.0}; }

// The reader keeps reals as the decimal text written in the file (ISO 32000-1, 7.3.3:
// an optional sign, digits and one period, no exponent). Zero-ness is read from the
// digits, so a value too small for a double still counts as non-zero.
RealValue real_from_text(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    RealValue real;
    bool integer_part_nonzero = false;
    bool seen_period = false;
    for (char c : text) {
        if (c == '.') {
            seen_period = true;
        } else if (c >= '1' && c <= '9') {
            real.is_zero = false;
            if (!seen_period) integer_part_nonzero = true;
        }
    }
    if (real.is_zero) return real;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        real.magnitude = integer_part_nonzero ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error == std::errc{}) {
        real.magnitude = std::fabs(value);
    }
    return real;
}

PdfObjectId saturated_id(std::uint64_t number, std::uint64_t generation) {
    return PdfObjectId{static_cast<std::uint32_t>(std::min<std::uint64_t>(number, UINT32_MAX)),
                       static_cast<std::uint16_t>(std::min<std::uint64_t>(generation, UINT16_MAX))};
}

std::vector<PdfObjectId>& list_of(ObjectLimitsSummary& summary, LimitList list) {
    switch (list) {
        case LimitList::Integers: return summary.out_of_range_integers;
        case LimitList::Reals: return summary.out_of_range_reals;
        case LimitList::RealsPdfa2: return summary.out_of_range_reals_pdfa_2;
        case LimitList::UnderflowRealsPdfa2: return summary.underflow_reals_pdfa_2;
        case LimitList::Strings: return summary.overlong_strings;
        case LimitList::StringsPdfa2: return summary.overlong_strings_pdfa_2;
        case LimitList::Names: return summary.overlong_names;
        case LimitList::Arrays: return summary.oversized_arrays;
        case LimitList::Dictionaries: return summary.oversized_dictionaries;
    }
    return summary.out_of_range_integers;  // unreachable: every list is named above
}

// Judges values against the limits and hands each finding to `Record` (a call with the
// LimitList); every check of the limits is here, so raw and reader values are judged
// alike.
template <class Record>
class Examiner {
public:
    explicit Examiner(Record record) : record_(std::move(record)) {}

    void integer(RawInteger value) {
        if (value < min_integer || value > max_integer) record_(LimitList::Integers);
    }
    void real(RealValue value) {
        const bool finite = std::isfinite(value.magnitude);
        if (!finite || value.magnitude > max_real_pdfa_1) record_(LimitList::Reals);
        if (!finite || value.magnitude > max_real_pdfa_2) record_(LimitList::RealsPdfa2);
        if (!value.is_zero && value.magnitude < min_nonzero_real_pdfa_2) record_(LimitList::UnderflowRealsPdfa2);
    }
    void string(std::uint64_t bytes) {
        if (bytes > max_string_bytes_pdfa_1) record_(LimitList::Strings);
        if (bytes >= min_overlong_string_bytes_pdfa_2) record_(LimitList::StringsPdfa2);
    }
    // ISO 32000-1, 7.3.5: the length of a name is that of its bytes after #xx escapes
    // are resolved, without the leading solidus. A dictionary key is a name object
    // (7.3.7), so keys are measured too: Table C.1 limits every name, not only values.
    void name(std::uint64_t bytes) {
        if (bytes > max_name_bytes) record_(LimitList::Names);
    }
    void array(std::uint64_t elements) {
        if (elements > max_array_elements) record_(LimitList::Arrays);
    }
    void dictionary(std::uint64_t entries) {
        if (entries > max_dictionary_entries) record_(LimitList::Dictionaries);
    }

private:
    Record record_;
};

// The reader's value of an object. Items reached through a reference are skipped, as
// above; the explicit stack keeps deep nesting off the native stack.
template <class Examiner>
void examine_reader(const PdfObject& root, Examiner& examiner) {
    std::vector<PdfObject> stack{root};
    while (!stack.empty()) {
        const PdfObject value = std::move(stack.back());
        stack.pop_back();
        switch (value.kind()) {
            case PdfObjectKind::Integer:
                if (const auto integer = value.as_integer()) examiner.integer(*integer);
                break;
            case PdfObjectKind::Real:
                if (const auto text = value.real_text()) examiner.real(real_from_text(*text));
                break;
            case PdfObjectKind::String:
                if (const auto string = value.as_string()) examiner.string(string->size());
                break;
            case PdfObjectKind::Name:
                if (const auto name = value.as_name()) examiner.name(name->size());
                break;
            case PdfObjectKind::Array: {
                const std::size_t size = value.array_size();
                examiner.array(size);
                for (std::size_t i = 0; i < size; ++i) {
                    PdfObject item = value.array_item(i);
                    if (!item.is_indirect()) stack.push_back(std::move(item));
                }
                break;
            }
            case PdfObjectKind::Dictionary:
            case PdfObjectKind::Stream: {
                // For a stream, entries() reads its dictionary; the data is left to the
                // content inspection. The reader leaves out null-valued entries.
                std::vector<std::pair<std::string, PdfObject>> entries = value.entries();
                examiner.dictionary(entries.size());
                for (auto& [key, item] : entries) {
                    examiner.name(key.size());
                    if (!item.is_indirect()) stack.push_back(std::move(item));
                }
                break;
            }
            case PdfObjectKind::Null:
            case PdfObjectKind::Boolean: break;
        }
    }
}

using RawKey = object_limits::RawBodyFindings::Key;

// Appends each finding to a list.
struct AppendFinding {
    std::vector<LimitList>* findings;
    void operator()(LimitList list) const { findings->push_back(list); }
};
Examiner<AppendFinding> examiner_for(std::vector<LimitList>& findings) {
    return Examiner<AppendFinding>(AppendFinding{&findings});
}

}  // namespace

// The raw scan hands over the values of each body it parsed. References are not values
// of the object (their target is examined as an object of its own), keywords are not
// objects at all; a dictionary entry is its key (a name) and its value, and a repeated
// key is an entry each time the file holds it.
void object_limits::RawBodyCollector::begin_object(std::uint64_t number, std::uint64_t generation,
                                                   std::uint64_t offset) {
    bodies_.push_back(Body{{number, generation}, offset, findings_.size(), 0});
}

void object_limits::RawBodyCollector::end_object(bool parsed) {
    if (bodies_.empty()) return;
    if (!parsed) {
        // No value: the reader's value of this id is examined instead.
        findings_.resize(bodies_.back().first_finding);
        bodies_.pop_back();
        return;
    }
    bodies_.back().finding_count = findings_.size() - bodies_.back().first_finding;
}

void object_limits::RawBodyCollector::integer(RawInteger value) { examiner_for(findings_).integer(value); }
void object_limits::RawBodyCollector::real(double value) { examiner_for(findings_).real(real_from_double(value)); }
void object_limits::RawBodyCollector::string(std::uint64_t decoded_bytes) {
    examiner_for(findings_).string(decoded_bytes);
}
void object_limits::RawBodyCollector::name(std::uint64_t decoded_bytes) { examiner_for(findings_).name(decoded_bytes); }
void object_limits::RawBodyCollector::array(std::uint64_t items) { examiner_for(findings_).array(items); }
void object_limits::RawBodyCollector::dictionary(std::uint64_t entries) {
    examiner_for(findings_).dictionary(entries);
}

object_limits::RawBodyFindings object_limits::RawBodyCollector::finish() && {
    // Every body in object order, a repeated id in file order.
    std::sort(bodies_.begin(), bodies_.end(), [](const Body& a, const Body& b) {
        return std::tie(a.key, a.offset) < std::tie(b.key, b.offset);
    });
    RawBodyFindings out;
    for (const Body& body : bodies_) {
        if (out.keys.empty() || out.keys.back() != body.key) out.keys.push_back(body.key);
        const auto key = static_cast<std::uint32_t>(out.keys.size() - 1);
        for (std::size_t i = 0; i < body.finding_count; ++i) {
            out.findings.push_back({key, findings_[body.first_finding + i]});
        }
    }
    bodies_ = {};
    findings_ = {};
    return out;
}

ObjectLimitsSummary object_limits::inspect(const RawBodyFindings& raw_bodies, const PdfReaderDocument& document) {
    ObjectLimitsSummary summary;
    PdfObjectId current;
    auto record = [&](LimitList list) { list_of(summary, list).push_back(current); };
    Examiner<decltype(record)> examiner(record);

    // Merge with the reader's objects (already in id order): an id the raw scan parsed
    // is examined from its raw bodies only, any other id from the reader's value.
    const std::vector<PdfObjectId>& reader_ids = document.object_ids();
    std::size_t next_raw = 0;
    std::size_t next_finding = 0;
    std::size_t next_reader = 0;
    while (next_raw < raw_bodies.keys.size() || next_reader < reader_ids.size()) {
        std::optional<RawKey> reader_key;
        if (next_reader < reader_ids.size()) {
            reader_key = RawKey{reader_ids[next_reader].object_number, reader_ids[next_reader].generation};
        }
        if (next_raw < raw_bodies.keys.size() && (!reader_key || raw_bodies.keys[next_raw] <= *reader_key)) {
            const RawKey key = raw_bodies.keys[next_raw];
            current = saturated_id(key.first, key.second);
            for (; next_finding < raw_bodies.findings.size() && raw_bodies.findings[next_finding].key == next_raw;
                 ++next_finding) {
                record(raw_bodies.findings[next_finding].list);
            }
            ++next_raw;
            if (reader_key == key) ++next_reader;
            continue;
        }
        current = reader_ids[next_reader++];
        examine_reader(document.object(current), examiner);
    }

    summary.too_many_indirect_objects = too_many_indirect_objects(document.object_count());
    return summary;
}

}  // namespace veltra
