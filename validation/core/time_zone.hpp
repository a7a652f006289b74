// SPDX-License-Identifier: Apache-2.0
// The machine's local time zone, for XMP dates written without an offset. Its rules are
// read at run time from a TZif file (RFC 8536) wherever the running system keeps its zone
// database, so a built wheel never depends on where the build machine kept it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltra {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The offsets (seconds east of UTC) at which a local wall-clock time occurs.
struct LocalOffsets {
    int count = 0;             // 1 normally, 2 in a fold (clocks set back), 0 in a gap (clocks set forward)
    std::int32_t earlier = 0;  // offset of the earlier instant (the larger offset)
    std::int32_t later = 0;    // offset of the later instant; equal to `earlier` when count is 1
};

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"): standard time, and daylight time
// between two dates of each year (POSIX.1-2017, 8.3, with the RFC 8536 extension of
// transition times from -167 to 167 hours).
struct PosixZoneRule {
    enum class DateKind : std::uint8_t { JulianNoLeap, ZeroBasedDay, MonthWeekDay };  // Jn, n, Mm.w.d
    struct YearlyDate {
        DateKind kind = DateKind::MonthWeekDay;
        int day = 0;      // Jn: 1..365, n: 0..365
        int month = 0;    // Mm.w.d: 1..12
        int week = 0;     // 1..5, 5 is the last such weekday of the month
        int weekday = 0;  // 0 is Sunday
        std::int32_t time = 7200;  // seconds after local midnight, in the time in force before it
    };
    struct Daylight {
        std::int32_t offset = 0;  // seconds east of UTC
        YearlyDate start, end;
    };

    std::int32_t standard_offset = 0;  // seconds east of UTC
    std::optional<Daylight> daylight;

    static std::optional<PosixZoneRule> parse(std::string_view text);
    std::int32_t offset_at(std::int64_t utc_seconds) const;
};

// The offsets of one zone through time: a table of transitions, then a POSIX rule.
class ZoneRules {
public:
    static ZoneRules fixed(std::int32_t offset_seconds);
    // TZif data of version 1 to 4; none when malformed. Leap-second records are skipped,
    // so the zones of the "right/" tree read a few seconds off.
    static std::optional<ZoneRules> from_tzif(std::span<const std::uint8_t> data);
    static std::optional<ZoneRules> from_posix(std::string_view text);

    std::int32_t offset_at(std::int64_t utc_seconds) const;
    // `local_seconds`: the wall-clock time as seconds since 1970-01-01T00:00 of that clock.
    LocalOffsets offsets_at_local(std::int64_t local_seconds) const;

private:
    std::vector<std::int64_t> transitions_;   // UTC seconds, strictly ascending
    std::vector<std::int32_t> offsets_;       // offsets_[i] is in force from transitions_[i]
    std::int32_t initial_offset_ = 0;         // before the first transition (time type 0)
    std::optional<PosixZoneRule> rule_;       // after the last transition (the TZif footer)
};

// Where this machine names its local zone, and where zone files are looked for.
struct ZoneSearch {
    std::optional<std::string> tz;                 // the TZ environment variable, when set
    std::vector<std::string> database_dirs;        // zoneinfo directories, searched in order
    std::string localtime_path = "/etc/localtime";  // a TZif file, often a link into a database
    std::string timezone_path = "/etc/timezone";    // a zone name (Debian)

    // This process's settings: $TZ; the directories $TZDIR, the usual system places and
    // the `tzdata` Python package's zoneinfo beside the package holding this code.
    static ZoneSearch of_this_process();
};

// The local zone as the C library reads it: TZ when set (a file path, a zone name or a
// POSIX rule; empty means UTC), otherwise /etc/localtime, otherwise /etc/timezone. UTC
// when the machine names no zone at all; none when it names one whose rules cannot be
// found or read: then a date without an offset cannot be placed in time.
std::optional<ZoneRules> find_local_zone(const ZoneSearch& search);

}  // namespace veltra
