// SPDX-License-Identifier: Apache-2.0
#include "core/time_zone.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

namespace veltra {

namespace {

constexpr std::int64_t seconds_per_day = 86400;
// Instants further out than this (about a million years) are clamped, so that no
// calendar arithmetic below can overflow.
constexpr std::int64_t instant_bound = std::int64_t{1} << 45;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }
std::int64_t clamp_instant(std::int64_t t) { return std::clamp(t, -instant_bound, instant_bound); }

// The proleptic Gregorian year of a day number (days since 1970-01-01).
std::int64_t year_of_day(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;  // March is 0
    return yoe + era * 400 + (mp >= 10);
}

bool is_leap_year(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The day number on which a POSIX rule date falls in `year`.
std::int64_t day_of(const PosixZoneRule::YearlyDate& date, std::int64_t year) {
    const std::int64_t january_first = days_from_civil(year, 1, 1);
    switch (date.kind) {
        case PosixZoneRule::DateKind::JulianNoLeap:  // 1..365, 29 February never counted
            return january_first + date.day - 1 + (is_leap_year(year) && date.day >= 60 ? 1 : 0);
        case PosixZoneRule::DateKind::ZeroBasedDay:
            return january_first + date.day;
        case PosixZoneRule::DateKind::MonthWeekDay:
            break;
    }
    const std::int64_t first = days_from_civil(year, date.month, 1);
    const std::int64_t next_month =
        date.month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, date.month + 1, 1);
    const std::int64_t first_weekday = floor_mod(first + 4, 7);  // 1970-01-01 was a Thursday
    std::int64_t day = first + floor_mod(date.weekday - first_weekday, 7) + 7 * (date.week - 1);
    while (day >= next_month) day -= 7;  // week 5: the last such weekday
    return day;
}

// --- POSIX TZ text -----------------------------------------------------------------------

class TzText {
public:
    explicit TzText(std::string_view text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }
    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
    bool peek_digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++at_;
        return true;
    }

    // A zone abbreviation: three or more letters, or "<...>" of letters, digits and signs.
    bool name() {
        const auto is_alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        std::size_t length = 0;
        if (take('<')) {
            const auto is_quoted = [&](char c) {
                return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-';
            };
            while (at_ < text_.size() && is_quoted(text_[at_])) ++at_, ++length;
            return length >= 3 && take('>');
        }
        while (at_ < text_.size() && is_alpha(text_[at_])) ++at_, ++length;
        return length >= 3;
    }

    // Up to `max` (at most three digits).
    std::optional<int> number(int max) {
        int value = 0, digits = 0;
        while (peek_digit() && digits < 3) value = value * 10 + (text_[at_++] - '0'), ++digits;
        if (digits == 0 || value > max) return std::nullopt;
        return value;
    }

    // [+-]hh[:mm[:ss]], hours up to `max_hours`; signed seconds.
    std::optional<std::int32_t> duration(int max_hours) {
        int sign = 1;
        if (take('-')) {
            sign = -1;
        } else {
            take('+');
        }
        const std::optional<int> hours = number(max_hours);
        if (!hours) return std::nullopt;
        int minutes = 0, seconds = 0;
        if (take(':')) {
            const std::optional<int> m = number(59);
            if (!m) return std::nullopt;
            minutes = *m;
            if (take(':')) {
                const std::optional<int> s = number(59);
                if (!s) return std::nullopt;
                seconds = *s;
            }
        }
        return sign * (*hours * 3600 + minutes * 60 + seconds);
    }

    // Jn, n or Mm.w.d, then an optional "/time".
    std::optional<PosixZoneRule::YearlyDate> date() {
        PosixZoneRule::YearlyDate date;
        if (take('J')) {
            const std::optional<int> day = number(365);
            if (!day || *day < 1) return std::nullopt;
            date.kind = PosixZoneRule::DateKind::JulianNoLeap;
            date.day = *day;
        } else if (take('M')) {
            const std::optional<int> month = number(12);
            if (!month || *month < 1 || !take('.')) return std::nullopt;
            const std::optional<int> week = number(5);
            if (!week || *week < 1 || !take('.')) return std::nullopt;
            const std::optional<int> weekday = number(6);
            if (!weekday) return std::nullopt;
            date.kind = PosixZoneRule::DateKind::MonthWeekDay;
            date.month = *month;
            date.week = *week;
            date.weekday = *weekday;
        } else {
            const std::optional<int> day = number(365);
            if (!day) return std::nullopt;
            date.kind = PosixZoneRule::DateKind::ZeroBasedDay;
            date.day = *day;
        }
        if (take('/')) {
            const std::optional<std::int32_t> time = duration(167);
            if (!time) return std::nullopt;
            date.time = *time;
        }
        return date;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// --- TZif ----------------------------------------------------------------------------------

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t remaining() const { return data_.size() - at_; }
    bool skip(std::uint64_t count) {
        if (count > remaining()) return false;
        at_ += static_cast<std::size_t>(count);
        return true;
    }
    std::optional<std::uint64_t> unsigned_be(std::size_t width) {
        if (width > remaining()) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data_[at_ + i];
        at_ += width;
        return value;
    }
    std::optional<std::int64_t> signed_be(std::size_t width) {
        const std::optional<std::uint64_t> raw = unsigned_be(width);
        if (!raw) return std::nullopt;
        if (width == 8) return static_cast<std::int64_t>(*raw);
        const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
        return static_cast<std::int64_t>(*raw ^ sign) - static_cast<std::int64_t>(sign);
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

// RFC 8536, 3.1: "TZif", a version byte, 15 unused bytes, then six 32-bit counts.
struct TzifHeader {
    std::uint8_t version = 0;
    std::uint64_t utc_indicators = 0, standard_indicators = 0, leap_records = 0, transitions = 0, types = 0,
                  characters = 0;

    // Bytes of the data block that follows, with `time_size`-byte times (4 in version 1, 8 after).
    std::uint64_t block_size(std::uint64_t time_size) const {
        return transitions * time_size + transitions + types * 6 + characters + leap_records * (time_size + 4) +
               standard_indicators + utc_indicators;
    }
};

std::optional<TzifHeader> read_header(ByteReader& in) {
    const std::optional<std::uint64_t> magic = in.unsigned_be(4);
    const std::optional<std::uint64_t> version = in.unsigned_be(1);
    if (magic != 0x545A6966 || !version || !in.skip(15)) return std::nullopt;  // "TZif"
    TzifHeader header;
    header.version = static_cast<std::uint8_t>(*version);
    for (std::uint64_t* count : {&header.utc_indicators, &header.standard_indicators, &header.leap_records,
                                 &header.transitions, &header.types, &header.characters}) {
        const std::optional<std::uint64_t> value = in.unsigned_be(4);
        if (!value) return std::nullopt;
        *count = *value;
    }
    if (header.types == 0) return std::nullopt;
    if (header.utc_indicators != 0 && header.utc_indicators != header.types) return std::nullopt;
    if (header.standard_indicators != 0 && header.standard_indicators != header.types) return std::nullopt;
    return header;
}

struct TzifTable {
    std::vector<std::int64_t> transitions;
    std::vector<std::int32_t> offsets;
    std::int32_t initial_offset = 0;
};

std::optional<TzifTable> read_block(ByteReader& in, const TzifHeader& header, std::size_t time_size) {
    if (header.block_size(time_size) > in.remaining()) return std::nullopt;
    TzifTable table;
    table.transitions.reserve(static_cast<std::size_t>(header.transitions));
    for (std::uint64_t i = 0; i < header.transitions; ++i) {
        const std::int64_t time = *in.signed_be(time_size);
        if (!table.transitions.empty() && time <= table.transitions.back()) return std::nullopt;
        table.transitions.push_back(time);
    }
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(header.transitions));
    for (std::uint64_t i = 0; i < header.transitions; ++i) {
        const auto index = static_cast<std::uint8_t>(*in.unsigned_be(1));
        if (index >= header.types) return std::nullopt;
        indices.push_back(index);
    }
    std::vector<std::int32_t> type_offsets;
    for (std::uint64_t i = 0; i < header.types; ++i) {
        const std::int64_t offset = *in.signed_be(4);
        in.skip(2);  // is-DST flag and abbreviation index
        // RFC 8536, 3.2: offsets lie within -25 and +26 hours (which offsets_at_local relies on).
        if (offset < -89999 || offset > 93599) return std::nullopt;
        type_offsets.push_back(static_cast<std::int32_t>(offset));
    }
    for (const std::uint8_t index : indices) table.offsets.push_back(type_offsets[index]);
    table.initial_offset = type_offsets.front();
    in.skip(header.characters + header.leap_records * (time_size + 4) + header.standard_indicators +
            header.utc_indicators);
    return table;
}

// --- finding the local zone ----------------------------------------------------------------

// Zone files are a few kilobytes; a path that names something else is not read whole.
constexpr std::size_t max_zone_file_size = std::size_t{1} << 20;

std::optional<std::vector<std::uint8_t>> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::array<char, 4096> buffer{};
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + in.gcount());
        if (bytes.size() > max_zone_file_size) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;  // a directory, or a read error
    return bytes;
}

std::optional<ZoneRules> load_file(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = read_small_file(path);
    return bytes ? ZoneRules::from_tzif(*bytes) : std::nullopt;
}

// A name relative to a database: no leading "/" and no "." or ".." component.
bool is_zone_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    }
    return true;
}

// The names the zone database defines as UTC itself: they need no database to be read,
// which matters in the many containers that set TZ=UTC without installing one.
bool is_utc_name(std::string_view name) {
    if (name.starts_with("Etc/")) name.remove_prefix(4);
    static constexpr std::array<std::string_view, 9> names = {"UTC",  "UCT",  "Universal", "Zulu", "GMT",
                                                               "GMT0", "GMT+0", "GMT-0",    "Greenwich"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<ZoneRules> load_named(std::string_view name, const std::vector<std::string>& database_dirs) {
    if (!is_zone_name(name)) return std::nullopt;
    for (const std::string& dir : database_dirs) {
        if (dir.empty()) continue;
        if (std::optional<ZoneRules> rules = load_file(dir + "/" + std::string(name))) return rules;
    }
    if (is_utc_name(name)) return ZoneRules::fixed(0);
    return std::nullopt;
}

// The zone name an /etc/localtime link names: the part after ".../zoneinfo/".
std::optional<std::string> linked_zone_name(const std::string& link) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(link, error).string();
    const std::size_t at = target.rfind("zoneinfo/");
    if (error || at == std::string::npos) return std::nullopt;
    std::string name = target.substr(at + 9);
    if (name.starts_with("posix/")) name.erase(0, 6);  // the same zones under another folder
    return name;
}

std::optional<std::string> first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

// The `tzdata` Python package installs beside the `veltra` package:
// site-packages/veltra/_veltra*.so and site-packages/tzdata/zoneinfo.
std::optional<std::string> tzdata_package_dir() {
    static const char anchor = 0;  // any object of this library: dladdr names the file holding it
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return std::nullopt;
    const std::filesystem::path self(info.dli_fname);
    // A program started by a relative name: never search relative to the working directory.
    if (!self.is_absolute()) return std::nullopt;
    return (self.parent_path().parent_path() / "tzdata" / "zoneinfo").string();
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// --- PosixZoneRule ---------------------------------------------------------------------------

std::optional<PosixZoneRule> PosixZoneRule::parse(std::string_view text) {
    TzText in(text);
    PosixZoneRule rule;
    if (!in.name()) return std::nullopt;
    // POSIX offsets count hours west of Greenwich: the sign is the opposite of ours.
    const std::optional<std::int32_t> standard = in.duration(24);
    if (!standard) return std::nullopt;
    rule.standard_offset = -*standard;
    if (in.done()) return rule;

    if (!in.name()) return std::nullopt;
    Daylight daylight;
    daylight.offset = rule.standard_offset + 3600;
    if (in.peek_digit() || in.peek('+') || in.peek('-')) {
        const std::optional<std::int32_t> offset = in.duration(24);
        if (!offset) return std::nullopt;
        daylight.offset = -*offset;
    }
    if (in.done()) {
        // No dates: the rule the C library assumes, that of the United States since 2007.
        daylight.start = {DateKind::MonthWeekDay, 0, 3, 2, 0, 7200};
        daylight.end = {DateKind::MonthWeekDay, 0, 11, 1, 0, 7200};
    } else {
        std::optional<YearlyDate> start, end;
        if (!in.take(',') || !(start = in.date()) || !in.take(',') || !(end = in.date()) || !in.done()) {
            return std::nullopt;
        }
        daylight.start = *start;
        daylight.end = *end;
    }
    rule.daylight = daylight;
    return rule;
}

std::int32_t PosixZoneRule::offset_at(std::int64_t utc_seconds) const {
    if (!daylight) return standard_offset;
    const std::int64_t t = clamp_instant(utc_seconds);
    const std::int64_t year = year_of_day(floor_div(t + standard_offset, seconds_per_day));
    // The changes of the years around `t`, in order; the last one at or before `t` decides.
    // The start is given in standard time, the end in daylight time.
    struct Change {
        std::int64_t at;
        bool to_daylight;
    };
    std::array<Change, 8> changes{};
    std::size_t n = 0;
    for (std::int64_t y = year - 2; y <= year + 1; ++y) {
        changes[n++] = {day_of(daylight->start, y) * seconds_per_day + daylight->start.time - standard_offset, true};
        changes[n++] = {day_of(daylight->end, y) * seconds_per_day + daylight->end.time - daylight->offset, false};
    }
    // At one instant, an end goes before a start: a year-long daylight time stays on.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.at != b.at ? a.at < b.at : (!a.to_daylight && b.to_daylight);
    });
    bool in_daylight = false;
    for (const Change& change : changes) {
        if (change.at > t) break;
        in_daylight = change.to_daylight;
    }
    return in_daylight ? daylight->offset : standard_offset;
}

// --- ZoneRules --------------------------------------------------------------------------------

ZoneRules ZoneRules::fixed(std::int32_t offset_seconds) {
    ZoneRules rules;
    rules.initial_offset_ = offset_seconds;
    return rules;
}

std::optional<ZoneRules> ZoneRules::from_posix(std::string_view text) {
    std::optional<PosixZoneRule> rule = PosixZoneRule::parse(text);
    if (!rule) return std::nullopt;
    ZoneRules rules;
    rules.initial_offset_ = rule->standard_offset;
    rules.rule_ = std::move(rule);
    return rules;
}

std::optional<ZoneRules> ZoneRules::from_tzif(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    const std::optional<TzifHeader> first = read_header(in);
    if (!first) return std::nullopt;
    std::optional<TzifTable> table;
    std::optional<PosixZoneRule> rule;
    if (first->version == 0) {
        table = read_block(in, *first, 4);
    } else {
        // Version 2 and later repeat the data with 64-bit times, then a footer "\n<TZ rule>\n".
        if (first->block_size(4) > in.remaining()) return std::nullopt;
        in.skip(first->block_size(4));
        const std::optional<TzifHeader> second = read_header(in);
        if (!second) return std::nullopt;
        table = read_block(in, *second, 8);
        if (!table || in.unsigned_be(1) != std::uint64_t{'\n'}) return std::nullopt;
        std::string footer;
        for (std::optional<std::uint64_t> c; (c = in.unsigned_be(1)) != std::uint64_t{'\n'};) {
            if (!c) return std::nullopt;  // no closing newline
            footer.push_back(static_cast<char>(*c));
        }
        if (!footer.empty() && !(rule = PosixZoneRule::parse(footer))) return std::nullopt;
    }
    if (!table) return std::nullopt;
    ZoneRules rules;
    rules.transitions_ = std::move(table->transitions);
    rules.offsets_ = std::move(table->offsets);
    rules.initial_offset_ = table->initial_offset;
    rules.rule_ = std::move(rule);
    return rules;
}

std::int32_t ZoneRules::offset_at(std::int64_t utc_seconds) const {
    // RFC 8536, 3.2: time type 0 before the first transition, the footer after the last,
    // and the footer throughout when there are no transitions.
    if (transitions_.empty()) return rule_ ? rule_->offset_at(utc_seconds) : initial_offset_;
    if (utc_seconds < transitions_.front()) return initial_offset_;
    if (rule_ && utc_seconds > transitions_.back()) return rule_->offset_at(utc_seconds);
    const auto next = std::upper_bound(transitions_.begin(), transitions_.end(), utc_seconds);
    return offsets_[static_cast<std::size_t>(next - transitions_.begin() - 1)];
}

LocalOffsets ZoneRules::offsets_at_local(std::int64_t local_seconds) const {
    const std::int64_t local = clamp_instant(local_seconds);
    // Every offset lies within 26 hours of zero, so the instants that can show this
    // local time lie within this window; each offset in force there is a candidate.
    constexpr std::int64_t window = 2 * seconds_per_day;
    std::vector<std::int32_t> candidates = {offset_at(local - window), offset_at(local + window)};
    const auto from = std::lower_bound(transitions_.begin(), transitions_.end(), local - window);
    const auto to = std::upper_bound(transitions_.begin(), transitions_.end(), local + window);
    for (auto it = from; it != to; ++it) {
        candidates.push_back(offsets_[static_cast<std::size_t>(it - transitions_.begin())]);
    }
    if (rule_) {
        candidates.push_back(rule_->standard_offset);
        if (rule_->daylight) candidates.push_back(rule_->daylight->offset);
    }
    // The larger offset gives the earlier instant.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    LocalOffsets result;
    for (const std::int32_t offset : candidates) {
        if (offset_at(local - offset) != offset) continue;
        if (result.count == 0) result.earlier = offset;
        result.later = offset;
        result.count = std::min(result.count + 1, 2);
    }
    return result;
}

// --- the local zone ---------------------------------------------------------------------------

ZoneSearch ZoneSearch::of_this_process() {
    ZoneSearch search;
    if (const char* tz = std::getenv("TZ")) search.tz = tz;
    if (const char* dir = std::getenv("TZDIR"); dir != nullptr && *dir != '\0') search.database_dirs.emplace_back(dir);
    for (const char* dir : {"/usr/share/zoneinfo", "/usr/lib/zoneinfo", "/usr/share/lib/zoneinfo", "/etc/zoneinfo"}) {
        search.database_dirs.emplace_back(dir);
    }
    if (std::optional<std::string> dir = tzdata_package_dir()) search.database_dirs.push_back(std::move(*dir));
    return search;
}

std::optional<ZoneRules> find_local_zone(const ZoneSearch& search) {
    if (search.tz) {
        std::string_view tz = *search.tz;
        if (!tz.empty() && tz.front() == ':') tz.remove_prefix(1);
        if (tz.empty()) return ZoneRules::fixed(0);
        if (tz.front() == '/') return load_file(std::string(tz));
        if (std::optional<ZoneRules> rules = load_named(tz, search.database_dirs)) return rules;
        return ZoneRules::from_posix(tz);
    }
    std::error_code error;
    const std::filesystem::file_type localtime = std::filesystem::symlink_status(search.localtime_path, error).type();
    if (!error && localtime != std::filesystem::file_type::not_found) {
        if (std::optional<ZoneRules> rules = load_file(search.localtime_path)) return rules;
        // A link into a database that is not where it points (a wheel on a system
        // without tzdata): the name it gives is looked up in the other places.
        if (localtime == std::filesystem::file_type::symlink) {
            if (const std::optional<std::string> name = linked_zone_name(search.localtime_path)) {
                return load_named(*name, search.database_dirs);
            }
        }
        return std::nullopt;
    }
    if (const std::optional<std::string> name = first_line(search.timezone_path)) {
        return load_named(*name, search.database_dirs);
    }
    return ZoneRules::fixed(0);  // the machine names no zone: its local time is UTC
}

}  // namespace veltra
