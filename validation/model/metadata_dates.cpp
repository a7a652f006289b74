// SPDX-License-Identifier: Apache-2.0
#include "model/metadata_dates.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace veltra {

namespace {

// --- Info dates (ISO 32000-1, 7.9.4) --------------------------------------------------

// The text's UTF-16 units; bytes that are not UTF-8 read as U+FFFD.
std::vector<char16_t> utf16_units(std::string_view text) {
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = decode_utf8(text, i);
        if (!sequence.valid) {
            units.push_back(0xFFFD);
            ++i;
            continue;
        }
        const char32_t cp = sequence.code_point;
        i += sequence.length;
        if (cp >= 0x10000) {
            const auto v = static_cast<std::uint32_t>(cp - 0x10000);
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

bool is_decimal_digit(utf8proc_int32_t cp) { return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND; }

// A decimal digit of any script: its value is its distance from the zero of its run.
std::optional<int> digit_value(char16_t unit) {
    const utf8proc_int32_t cp = unit;
    if (!is_decimal_digit(cp)) return std::nullopt;
    utf8proc_int32_t start = cp;
    while (start > 0 && is_decimal_digit(start - 1)) --start;
    return static_cast<int>((cp - start) % 10);
}

std::optional<int> two_digits(const std::vector<char16_t>& units, std::size_t at) {
    if (at + 1 >= units.size()) return std::nullopt;
    const std::optional<int> high = digit_value(units[at]), low = digit_value(units[at + 1]);
    if (!high || !low) return std::nullopt;
    return *high * 10 + *low;
}

// --- Calendar arithmetic ---------------------------------------------------------------

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Julian Day Number of a Julian-calendar date (month 1..12).
std::int64_t julian_calendar_day(std::int64_t y, std::int64_t m, std::int64_t d) {
    const std::int64_t a = floor_div(14 - m, 12);
    const std::int64_t y2 = y + 4800 - a;
    const std::int64_t m2 = m + 12 * a - 3;
    return d + floor_div(153 * m2 + 2, 5) + 365 * y2 + floor_div(y2, 4) - 32083;
}

constexpr std::int64_t unix_epoch_julian_day = 2440588;
constexpr std::int64_t gregorian_cutover_julian_day = 2299161;  // 15 October 1582

// Intermediate sums are formed wider than the result, so overflow is detected, not wrapped.
__extension__ typedef __int128 Wide;

constexpr Wide millis_per_day = 86400000;

std::optional<std::int64_t> to_int64(Wide value) {
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
    std::vector<char16_t> u = utf16_units(text);
    if (u.size() < 2 || u[0] != u'D' || u[1] != u':') return std::nullopt;
    if (u.size() >= 2 && u.back() == u'\'' && u[u.size() - 2] == u'\'') return std::nullopt;
    if (u.back() == u'\'') u.pop_back();
    const std::size_t n = u.size();
    if (n < 6 || n > 22) return std::nullopt;

    ParsedDate date;
    date.calendar = CalendarKind::JavaGregorian;
    int year = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const std::optional<int> d = digit_value(u[i]);
        if (!d) return std::nullopt;
        year = year * 10 + *d;
    }
    date.year = year;
    std::array<int, 5> fields = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::size_t at = 6 + 2 * k;
        if (at >= n) break;
        const std::optional<int> value = two_digits(u, at);
        if (!value) return std::nullopt;
        fields[k] = *value;
    }
    date.month_index = fields[0] - 1;
    date.day = fields[1];
    date.hour = fields[2];
    date.minute = fields[3];
    date.second = fields[4];

    std::int32_t offset = 0;
    if (n > 16) {
        const char16_t mark = u[16];
        if (mark != u'+' && mark != u'-' && mark != u'Z') return std::nullopt;
        const std::size_t rest = n - 17;  // at most 5: HH'mm
        int hours = 0, minutes = 0;
        if (rest == 1) return std::nullopt;
        if (rest >= 2) {
            const std::optional<int> h = two_digits(u, 17);
            if (!h) return std::nullopt;
            hours = *h;
        }
        if (rest >= 3 && u[19] != u'\'') return std::nullopt;
        if (rest == 4) return std::nullopt;
        if (rest == 5) {
            const std::optional<int> m = two_digits(u, 20);
            if (!m) return std::nullopt;
            minutes = *m;
        }
        if (mark == u'Z') {
            if (hours != 0 || minutes != 0) return std::nullopt;
        } else if (hours <= 23 && minutes <= 59) {
            offset = (mark == u'-' ? -1 : 1) * (hours * 60 + minutes);
        }
    }
    date.zone = FixedZone{offset};
    return date;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate date;
    date.zone = LocalZone{};
    date.month_index = -1;
    date.calendar = CalendarKind::ProlepticGregorian;
    std::size_t i = 0;
    const auto at = [&](char c) { return i < text.size() && text[i] == c; };
    // One or more ASCII digits, saturated well above every clamp.
    const auto number = [&]() -> std::optional<std::int64_t> {
        const std::size_t start = i;
        std::int64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000);
            ++i;
        }
        if (i == start) return std::nullopt;
        return value;
    };
    const auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
        return static_cast<std::int32_t>(std::clamp(v, lo, hi));
    };
    if (text.empty()) return date;

    if (at('-')) ++i;
    const std::optional<std::int64_t> year = number();
    if (!year) return std::nullopt;
    date.year = clamp(*year, 0, 9999);
    if (i == text.size()) return date;
    if (at('-')) {
        ++i;
        const std::optional<std::int64_t> month = number();
        if (!month) return std::nullopt;
        date.month_index = clamp(*month, 1, 12) - 1;
        if (i == text.size()) return date;
        if (at('-')) {
            ++i;
            const std::optional<std::int64_t> day = number();
            if (!day) return std::nullopt;
            date.day = clamp(*day, 1, 31);
            if (i == text.size()) return date;
        }
    }
    if (!at('T')) return std::nullopt;
    ++i;
    const std::optional<std::int64_t> hour = number();
    if (!hour) return std::nullopt;
    date.hour = clamp(*hour, 0, 23);
    if (at(':')) {
        ++i;
        const std::optional<std::int64_t> minute = number();
        if (!minute) return std::nullopt;
        date.minute = clamp(*minute, 0, 59);
        if (at(':')) {
            ++i;
            const std::optional<std::int64_t> second = number();
            if (!second) return std::nullopt;
            date.second = clamp(*second, 0, 59);
            if (at('.')) {
                ++i;
                const std::size_t start = i;
                std::int64_t nanos = 0;
                std::size_t places = 0;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    if (places < 9) {
                        nanos = nanos * 10 + (text[i] - '0');
                        ++places;
                    }
                    ++i;
                }
                if (i == start) return std::nullopt;
                for (; places < 9; ++places) nanos *= 10;
                date.millisecond = static_cast<std::int32_t>(nanos / 1'000'000);
            }
        }
    } else if (i == text.size()) {
        return std::nullopt;  // an hour needs minutes or a zone after it
    }
    if (at('Z')) {
        ++i;
        date.zone = FixedZone{0};
    } else if (at('+') || at('-')) {
        const int sign = text[i] == '-' ? -1 : 1;
        ++i;
        const std::optional<std::int64_t> hours = number();
        if (!hours) return std::nullopt;
        std::int32_t minutes = 0;
        if (at(':')) {
            ++i;
            const std::optional<std::int64_t> m = number();
            if (!m) return std::nullopt;
            minutes = clamp(*m, 0, 59);
        }
        date.zone = FixedZone{sign * (clamp(*hours, 0, 23) * 60 + minutes)};
    }
    if (i != text.size()) return std::nullopt;
    return date;
}

std::optional<std::int64_t> ParsedDate::instant_millis(const ZoneRules* local_zone) const {
    const std::int64_t year_carried = static_cast<std::int64_t>(year) + floor_div(month_index, 12);
    const std::int64_t month = month_index - floor_div(month_index, 12) * 12 + 1;  // 1..12
    const Wide time_of_day = static_cast<Wide>(hour) * 3600000 + static_cast<Wide>(minute) * 60000 +
                                 static_cast<Wide>(second) * 1000 + millisecond;

    if (calendar == CalendarKind::JavaGregorian) {
        const FixedZone* fixed = std::get_if<FixedZone>(&zone);
        if (fixed == nullptr) return std::nullopt;
        // Java's GregorianCalendar: Julian calendar before the 1582 cutover.
        std::int64_t day_number = days_from_civil(year_carried, month, 1) + unix_epoch_julian_day + (day - 1);
        if (day_number < gregorian_cutover_julian_day) day_number = julian_calendar_day(year_carried, month, 1) + (day - 1);
        return to_int64((day_number - unix_epoch_julian_day) * millis_per_day + time_of_day -
                        static_cast<Wide>(fixed->offset_minutes) * 60000);
    }

    const Wide local_millis =
        static_cast<Wide>(days_from_civil(year_carried, month, 1) + (day - 1)) * millis_per_day + time_of_day;
    if (const FixedZone* fixed = std::get_if<FixedZone>(&zone)) {
        return to_int64(local_millis - static_cast<Wide>(fixed->offset_minutes) * 60000);
    }

    // A date without an offset is local time (ISO 16684-1, 8.2.1.6).
    const std::optional<std::int64_t> local = to_int64(local_millis);
    if (!local || local_zone == nullptr) return std::nullopt;
    const std::int64_t local_seconds = floor_div(*local, 1000);
    // A time that occurs twice reads as the later instant: the smaller offset.
    const auto offset_at = [&](std::int64_t t) -> std::optional<std::int32_t> {
        const LocalOffsets offsets = local_zone->offsets_at_local(t);
        if (offsets.count == 0) return std::nullopt;
        return offsets.later;
    };
    std::optional<std::int32_t> offset = offset_at(local_seconds);
    // A skipped time takes the offset in effect shortly before the gap.
    for (int back = 1; !offset && back <= 180; ++back) offset = offset_at(local_seconds - back * 60);
    if (!offset) return std::nullopt;
    return to_int64(static_cast<Wide>(*local) - static_cast<Wide>(*offset) * 1000);
}

bool dates_equivalent(const ParsedDate& a, const ParsedDate& b, const ZoneRules* local_zone) {
    const std::optional<std::int64_t> x = a.instant_millis(local_zone), y = b.instant_millis(local_zone);
    return x && y && *x == *y;
}

}  // namespace veltra
