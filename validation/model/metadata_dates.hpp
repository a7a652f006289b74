// SPDX-License-Identifier: Apache-2.0
// Dates of the Info dictionary and of the XMP packet, as the PDF/A-1 rule that the two
// agree compares them (ISO 19005-1, 6.7.3).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "model/model.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "core/time_zone.hpp"

namespace veltra {

// The offset of a date: fixed minutes east of UTC, or the machine's local zone.
struct FixedZone {
    std::int32_t offset_minutes = 0;
    friend bool operator==(const FixedZone&, const FixedZone&) = default;
};
struct LocalZone {
    friend bool operator==(const LocalZone&, const LocalZone&) = default;
};
using DateZone = std::variant<FixedZone, LocalZone>;

enum class CalendarKind : std::uint8_t {
    JavaGregorian = 0,       // Julian before 15 October 1582, Gregorian from then on
    ProlepticGregorian = 1,  // Gregorian throughout
};

struct ParsedDate {
    DateZone zone = LocalZone{};
    std::int32_t year = 0;
    std::int32_t month_index = 0;  // 0 for January; may lie outside 0..11 and carries into the year
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    CalendarKind calendar = CalendarKind::ProlepticGregorian;

    // An Info date ("D:YYYYMMDDHHmmSSOHH'mm'"); digits of any script.
    static std::optional<ParsedDate> from_pdf(std::string_view text);
    // An XMP date (ISO 8601 subset of XMP); ASCII digits.
    static std::optional<ParsedDate> from_xmp(std::string_view text);

    // Milliseconds since 1970-01-01T00:00:00Z; none when the date cannot be placed. A
    // Local date is read in `local_zone`; without one it cannot be placed.
    std::optional<std::int64_t> instant_millis(const ZoneRules* local_zone) const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// Both dates give an instant, and the same one.
bool dates_equivalent(const ParsedDate& a, const ParsedDate& b, const ZoneRules* local_zone);

}  // namespace veltra
