// SPDX-License-Identifier: Apache-2.0
#include "core/time_zone.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace veltra {
namespace {

namespace fs = std::filesystem;

// The Debian zone database that scripts/install-deps installs; the tests that read it
// are skipped where it is missing.
const fs::path system_database = "/usr/share/zoneinfo";

std::int64_t at(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- POSIX rules ------------------------------------------------------------------------------

struct PosixCase {
    const char* name;
    const char* rule;
    std::int64_t utc;
    std::int32_t offset;
};

class PosixRule : public ::testing::TestWithParam<PosixCase> {};

TEST_P(PosixRule, GivesTheOffsetInForce) {
    const std::optional<ZoneRules> zone = ZoneRules::from_posix(GetParam().rule);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offset_at(GetParam().utc), GetParam().offset);
}

constexpr const char* new_york = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* sydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";
constexpr const char* dublin = "IST-1GMT0,M10.5.0,M3.5.0/1";  // winter time is the "daylight" one
constexpr const char* nuuk = "<-02>2<-01>,M3.5.0/-1,M10.5.0/0";
constexpr const char* all_year = "EST5EDT,0/0,J365/25";

INSTANTIATE_TEST_SUITE_P(
    Rules, PosixRule,
    ::testing::Values(
        PosixCase{"utc", "UTC0", at(2024, 7, 1), 0},
        PosixCase{"quoted_half_hour", "<+0330>-3:30", at(2024, 7, 1), 12600},
        PosixCase{"seconds_in_offset", "LMT-0:53:28", at(1800, 1, 1), 3208},
        PosixCase{"ny_before_spring", new_york, at(2024, 3, 10, 6, 59, 59), -18000},
        PosixCase{"ny_spring", new_york, at(2024, 3, 10, 7), -14400},
        PosixCase{"ny_before_autumn", new_york, at(2024, 11, 3, 5, 59, 59), -14400},
        PosixCase{"ny_autumn", new_york, at(2024, 11, 3, 6), -18000},
        PosixCase{"default_dates_are_us", "EST5EDT", at(2024, 3, 10, 7), -14400},
        PosixCase{"explicit_daylight_offset", "EST5EDT4:30,M3.2.0,M11.1.0", at(2024, 7, 1), -16200},
        PosixCase{"berlin_winter", berlin, at(2024, 3, 31, 0, 59, 59), 3600},
        PosixCase{"berlin_spring", berlin, at(2024, 3, 31, 1), 7200},
        PosixCase{"berlin_before_autumn", berlin, at(2024, 10, 27, 0, 59, 59), 7200},
        PosixCase{"berlin_autumn", berlin, at(2024, 10, 27, 1), 3600},
        PosixCase{"sydney_january", sydney, at(2024, 1, 15), 39600},
        PosixCase{"sydney_before_april", sydney, at(2024, 4, 6, 15, 59, 59), 39600},
        PosixCase{"sydney_april", sydney, at(2024, 4, 6, 16), 36000},
        PosixCase{"sydney_october", sydney, at(2024, 10, 5, 16), 39600},
        PosixCase{"dublin_summer", dublin, at(2024, 7, 1), 3600},
        PosixCase{"dublin_winter", dublin, at(2024, 1, 15), 0},
        PosixCase{"dublin_october", dublin, at(2024, 10, 27, 1), 0},
        PosixCase{"dublin_march", dublin, at(2024, 3, 31, 1), 3600},
        PosixCase{"negative_time_before", nuuk, at(2024, 3, 31, 0, 59, 59), -7200},
        PosixCase{"negative_time", nuuk, at(2024, 3, 31, 1), -3600},
        PosixCase{"midnight_end", nuuk, at(2024, 10, 27, 1), -7200},
        PosixCase{"all_year_january", all_year, at(2024, 1, 1, 5), -14400},
        PosixCase{"all_year_new_year", all_year, at(2025, 1, 1, 4, 59, 59), -14400},
        PosixCase{"all_year_july", all_year, at(2025, 7, 1), -14400},
        // The end of one year and the start of the next fall on the same instant.
        PosixCase{"all_year_at_the_seam", all_year, at(2025, 1, 1, 5), -14400},
        // J60 is 1 March in every year; zero-based day 59 is 29 February in a leap year.
        PosixCase{"julian_leap_before", "AAA0BBB,J60/0,J300/0", at(2024, 2, 29, 23, 59, 59), 0},
        PosixCase{"julian_leap", "AAA0BBB,J60/0,J300/0", at(2024, 3, 1), 3600},
        PosixCase{"zero_based_leap", "AAA0BBB,59/0,300/0", at(2024, 2, 29), 3600},
        PosixCase{"zero_based_common", "AAA0BBB,59/0,300/0", at(2023, 2, 28, 23, 59, 59), 0},
        // 31 March 2024 plus 167 hours.
        PosixCase{"long_transition_time_before", "AAA0BBB,M3.5.0/167,M10.5.0", at(2024, 4, 6, 22, 59, 59), 0},
        PosixCase{"long_transition_time", "AAA0BBB,M3.5.0/167,M10.5.0", at(2024, 4, 6, 23), 3600}),
    [](const ::testing::TestParamInfo<PosixCase>& info) { return std::string(info.param.name); });

class MalformedPosixRule : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedPosixRule, IsRefused) { EXPECT_FALSE(ZoneRules::from_posix(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Rules, MalformedPosixRule,
                         ::testing::Values("", "AB0", "CET", "Europe/Berlin", "CET-1CEST,M3.5.0",
                                           "CET-1CEST,M13.5.0,M10.5.0", "<+03-3", "<+3>-3", "CET-25",
                                           "EST5EDT,M3.2.0,M11.1.0x", "EST5EDT,M3.2.0/168,M11.1.0",
                                           "EST5EDT,J0,J365", "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.2.7,M11.1.0",
                                           "EST5,M3.2.0,M11.1.0", "EST5EDT,366,J1", "CET-1:60"));

// --- local times ------------------------------------------------------------------------------

struct LocalCase {
    const char* name;
    std::int64_t local;
    int count;
    std::int32_t earlier, later;
};

class LocalTime : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalTime, OccursOnceTwiceOrNever) {
    const LocalOffsets offsets = ZoneRules::from_posix(berlin)->offsets_at_local(GetParam().local);
    EXPECT_EQ(offsets.count, GetParam().count);
    if (offsets.count > 0) {
        EXPECT_EQ(offsets.earlier, GetParam().earlier);
        EXPECT_EQ(offsets.later, GetParam().later);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, LocalTime,
    ::testing::Values(LocalCase{"winter", at(2024, 1, 2, 3, 4, 5), 1, 3600, 3600},
                      LocalCase{"before_gap", at(2024, 3, 31, 1, 59, 59), 1, 3600, 3600},
                      LocalCase{"gap_start", at(2024, 3, 31, 2), 0, 0, 0},
                      LocalCase{"in_gap", at(2024, 3, 31, 2, 30), 0, 0, 0},
                      LocalCase{"after_gap", at(2024, 3, 31, 3), 1, 7200, 7200},
                      LocalCase{"before_fold", at(2024, 10, 27, 1, 59, 59), 1, 7200, 7200},
                      LocalCase{"fold", at(2024, 10, 27, 2, 30), 2, 7200, 3600},
                      LocalCase{"after_fold", at(2024, 10, 27, 3), 1, 3600, 3600}),
    [](const ::testing::TestParamInfo<LocalCase>& info) { return std::string(info.param.name); });

TEST(LocalTime, FixedZoneHasOneOffset) {
    const LocalOffsets offsets = ZoneRules::fixed(-3600).offsets_at_local(at(2024, 6, 1));
    EXPECT_EQ(offsets.count, 1);
    EXPECT_EQ(offsets.later, -3600);
}

// --- TZif -------------------------------------------------------------------------------------

// A TZif image: an empty version-1 block, then the version-2 data and the footer.
struct TzifImage {
    std::vector<std::int64_t> transitions;
    std::vector<std::uint8_t> indices;
    std::vector<std::int32_t> offsets = {0};
    std::string footer;
    char version = '2';
    std::uint32_t extra_transitions = 0;  // added to the stated count only

    static void put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    static void header(std::vector<std::uint8_t>& out, char version, std::uint32_t transitions, std::uint32_t types) {
        out.insert(out.end(), {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(version)});
        out.insert(out.end(), 15, 0);
        for (std::uint32_t count : {0U, 0U, 0U, transitions, types, 1U}) put(out, count, 4);
    }
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        const int time_size = version == 0 ? 4 : 8;
        if (version != 0) {
            header(out, version, 0, 1);
            out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0});  // one time type, one character
        }
        header(out, version, static_cast<std::uint32_t>(transitions.size()) + extra_transitions,
               static_cast<std::uint32_t>(offsets.size()));
        for (std::int64_t t : transitions) put(out, static_cast<std::uint64_t>(t), time_size);
        out.insert(out.end(), indices.begin(), indices.end());
        for (std::int32_t offset : offsets) {
            put(out, static_cast<std::uint32_t>(offset), 4);
            out.insert(out.end(), {0, 0});
        }
        out.push_back(0);  // the abbreviation characters
        if (version != 0) {
            out.push_back('\n');
            out.insert(out.end(), footer.begin(), footer.end());
            out.push_back('\n');
        }
        return out;
    }
};

TzifImage two_transitions() {
    TzifImage image;
    image.transitions = {1000, 2000};
    image.indices = {1, 2};
    image.offsets = {100, 3600, 7200};
    image.footer = "UTC0";
    return image;
}

TEST(Tzif, TableThenFooter) {
    const std::optional<ZoneRules> zone = ZoneRules::from_tzif(two_transitions().bytes());
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offset_at(999), 100);  // time type 0 before the first transition
    EXPECT_EQ(zone->offset_at(1000), 3600);
    EXPECT_EQ(zone->offset_at(2000), 7200);
    EXPECT_EQ(zone->offset_at(2001), 0);  // the footer after the last
}

TEST(Tzif, VersionOneHasNoFooter) {
    TzifImage image = two_transitions();
    image.version = 0;
    const std::optional<ZoneRules> zone = ZoneRules::from_tzif(image.bytes());
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offset_at(1500), 3600);
    EXPECT_EQ(zone->offset_at(100000), 7200);
}

TEST(Tzif, FooterAloneGovernsWithoutTransitions) {
    TzifImage image;
    image.offsets = {-18000};
    image.footer = new_york;
    const std::optional<ZoneRules> zone = ZoneRules::from_tzif(image.bytes());
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offset_at(at(2024, 7, 1)), -14400);
    EXPECT_EQ(zone->offset_at(at(2024, 1, 1)), -18000);
}

TEST(Tzif, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> whole = two_transitions().bytes();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ZoneRules::from_tzif(std::span(whole).first(size))) << "prefix of " << size << " bytes";
    }
}

struct MalformedTzif {
    const char* name;
    void (*spoil)(TzifImage&);
};

class MalformedTzifFile : public ::testing::TestWithParam<MalformedTzif> {};

TEST_P(MalformedTzifFile, IsRefused) {
    TzifImage image = two_transitions();
    GetParam().spoil(image);
    EXPECT_FALSE(ZoneRules::from_tzif(image.bytes()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedTzifFile,
    ::testing::Values(MalformedTzif{"type_index_out_of_range", [](TzifImage& i) { i.indices[1] = 3; }},
                      MalformedTzif{"transitions_not_ascending", [](TzifImage& i) { i.transitions = {2000, 1000}; }},
                      MalformedTzif{"equal_transitions", [](TzifImage& i) { i.transitions = {1000, 1000}; }},
                      MalformedTzif{"no_time_types",
                                    [](TzifImage& i) { i.offsets.clear(), i.indices.clear(), i.transitions.clear(); }},
                      MalformedTzif{"offset_minus_2_to_31", [](TzifImage& i) { i.offsets[2] = INT32_MIN; }},
                      MalformedTzif{"offset_beyond_26_hours", [](TzifImage& i) { i.offsets[1] = 93600; }},
                      MalformedTzif{"offset_beyond_minus_25_hours", [](TzifImage& i) { i.offsets[0] = -90000; }},
                      MalformedTzif{"count_beyond_data", [](TzifImage& i) { i.extra_transitions = 0xFFFFFFF0U; }},
                      MalformedTzif{"footer_not_a_rule", [](TzifImage& i) { i.footer = "Europe/Berlin"; }},
                      MalformedTzif{"footer_cut_in_rule", [](TzifImage& i) { i.footer = "CET-1CEST,M3.5.0"; }}),
    [](const ::testing::TestParamInfo<MalformedTzif>& info) { return std::string(info.param.name); });

TEST(Tzif, FooterWithoutClosingNewlineIsRefused) {
    std::vector<std::uint8_t> bytes = two_transitions().bytes();
    bytes.pop_back();
    EXPECT_FALSE(ZoneRules::from_tzif(bytes));
}

TEST(Tzif, BadMagicIsRefused) {
    std::vector<std::uint8_t> bytes = two_transitions().bytes();
    bytes[0] = 'X';
    EXPECT_FALSE(ZoneRules::from_tzif(bytes));
}

TEST(Tzif, VersionsThreeAndFourRead) {
    for (const char version : {'3', '4'}) {
        TzifImage image = two_transitions();
        image.version = version;
        EXPECT_TRUE(ZoneRules::from_tzif(image.bytes())) << version;
    }
}

// --- the system database ------------------------------------------------------------------------

class SystemDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(system_database)) GTEST_SKIP() << "no zone database at " << system_database;
    }

    // Every zone file, by name ("Europe/Berlin"); the posix/ and right/ copies are left out.
    static std::vector<std::string> zone_names() {
        std::vector<std::string> names;
        for (auto it = fs::recursive_directory_iterator(system_database); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string name = fs::relative(it->path(), system_database).string();
            if (it->is_directory() && (name == "posix" || name == "right")) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file()) continue;
            const std::vector<std::uint8_t> bytes = file_bytes(it->path());
            if (bytes.size() >= 4 && std::string(bytes.begin(), bytes.begin() + 4) == "TZif") names.push_back(name);
        }
        return names;
    }
};

TEST_F(SystemDatabase, BerlinHistory) {
    const std::optional<ZoneRules> zone = ZoneRules::from_tzif(file_bytes(system_database / "Europe/Berlin"));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offset_at(at(1890, 1, 1)), 3208);    // local mean time, +0:53:28
    EXPECT_EQ(zone->offset_at(at(1945, 7, 1)), 10800);   // double summer time of 1945
    EXPECT_EQ(zone->offset_at(at(2024, 1, 15)), 3600);
    EXPECT_EQ(zone->offset_at(at(2024, 7, 15)), 7200);
    EXPECT_EQ(zone->offset_at(at(2090, 7, 15)), 7200);   // from the footer rule
    EXPECT_EQ(zone->offset_at(at(2090, 12, 15)), 3600);
}

// Every zone file reads, and agrees with the date/tz library (an independent reader of the
// same files) around each transition up to 2037, for UTC instants and for local times.
TEST_F(SystemDatabase, EveryZoneAgreesWithTheDateLibrary) {
    using std::chrono::seconds;
    const std::vector<std::string> names = zone_names();
    ASSERT_GT(names.size(), 300U);
    const date::sys_seconds end{seconds(at(2037, 1, 1))};
    for (const std::string& name : names) {
        const std::optional<ZoneRules> zone = ZoneRules::from_tzif(file_bytes(system_database / name));
        ASSERT_TRUE(zone) << name;
        const date::time_zone* reference = nullptr;
        try {
            reference = date::locate_zone(name);
        } catch (const std::exception&) {
            continue;  // a file the library does not list (e.g. "localtime")
        }
        int mismatches = 0;
        date::sys_info info = reference->get_info(date::sys_seconds{seconds(at(1900, 1, 1))});
        while (info.end < end && mismatches < 3) {
            const std::int64_t t = info.end.time_since_epoch().count();
            for (const std::int64_t u : {t - 1, t}) {
                const auto expected = reference->get_info(date::sys_seconds{seconds(u)}).offset.count();
                if (zone->offset_at(u) != expected) {
                    ADD_FAILURE() << name << " at " << u << ": " << zone->offset_at(u) << " != " << expected;
                    ++mismatches;
                }
            }
            const std::int64_t before = info.offset.count();
            info = reference->get_info(info.end);
            const std::int64_t after = info.offset.count();
            const std::int64_t middle = t + (before + after) / 2;
            for (const std::int64_t local : {t + before - 1, t + before, t + after - 1, t + after, middle}) {
                const date::local_info expected = reference->get_info(date::local_seconds{seconds(local)});
                const LocalOffsets actual = zone->offsets_at_local(local);
                const int expected_count = expected.result == date::local_info::nonexistent ? 0
                                           : expected.result == date::local_info::ambiguous ? 2
                                                                                            : 1;
                const bool same = actual.count == expected_count &&
                                  (expected_count == 0 || (actual.earlier == expected.first.offset.count() &&
                                                           actual.later == (expected_count == 2 ? expected.second
                                                                                                : expected.first)
                                                                               .offset.count()));
                if (!same) {
                    ADD_FAILURE() << name << " at local " << local << ": count " << actual.count << " expected "
                                  << expected_count;
                    ++mismatches;
                }
            }
        }
    }
}

// The footer rule (used after the table ends, and throughout in files built without
// the later transitions) agrees with the table of 2025 to 2037 in every zone whose
// table ends by then.
TEST_F(SystemDatabase, FooterRulesAgreeWithTheTables) {
    using std::chrono::seconds;
    int compared = 0;
    for (const std::string& name : zone_names()) {
        const std::vector<std::uint8_t> bytes = file_bytes(system_database / name);
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t newline = text.rfind('\n', text.size() - 2);
        ASSERT_NE(newline, std::string::npos) << name;
        const std::string footer = text.substr(newline + 1, text.size() - newline - 2);
        const std::optional<ZoneRules> table = ZoneRules::from_tzif(bytes);
        const std::optional<ZoneRules> rule = ZoneRules::from_posix(footer);
        ASSERT_TRUE(table) << name;
        if (footer.empty()) continue;
        ASSERT_TRUE(rule) << name << ": " << footer;
        const date::time_zone* reference = nullptr;
        try {
            reference = date::locate_zone(name);
        } catch (const std::exception&) {
            continue;
        }
        // Zones with transitions listed past 2038 (predicted changes) follow their table, not the rule.
        if (reference->get_info(date::sys_seconds{seconds(at(2038, 6, 1))}).end <
            date::sys_seconds{seconds(at(2040, 1, 1))}) {
            continue;
        }
        ++compared;
        date::sys_info info = reference->get_info(date::sys_seconds{seconds(at(2025, 1, 1))});
        for (int guard = 0; info.end < date::sys_seconds{seconds(at(2037, 1, 1))} && guard < 100; ++guard) {
            const std::int64_t t = info.end.time_since_epoch().count();
            EXPECT_EQ(rule->offset_at(t - 1), table->offset_at(t - 1)) << name << " " << footer;
            EXPECT_EQ(rule->offset_at(t), table->offset_at(t)) << name << " " << footer;
            info = reference->get_info(info.end);
        }
        for (std::int64_t t = at(2025, 1, 1); t < at(2037, 1, 1); t += 86400 * 7) {
            ASSERT_EQ(rule->offset_at(t), table->offset_at(t)) << name << " " << footer << " at " << t;
        }
    }
    EXPECT_GT(compared, 300);
}

// --- finding the local zone -----------------------------------------------------------------------

class LocalZoneSearch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(system_database)) GTEST_SKIP() << "no zone database at " << system_database;
        root_ = fs::temp_directory_path() / ("veltra-zones-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "db" / "Test");
        // A private database whose "Test/Zone" is Tokyo (+09:00, no daylight time since 1951).
        fs::copy_file(system_database / "Asia/Tokyo", root_ / "db" / "Test" / "Zone");
        fs::create_directories(root_ / "db" / "Europe");
        fs::copy_file(system_database / "Asia/Tokyo", root_ / "db" / "Europe" / "Berlin");
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }

    // A search that reads nothing of this machine's own settings.
    ZoneSearch isolated(std::optional<std::string> tz, std::vector<std::string> dirs) const {
        ZoneSearch search;
        search.tz = std::move(tz);
        search.database_dirs = std::move(dirs);
        search.localtime_path = (root_ / "localtime").string();
        search.timezone_path = (root_ / "timezone").string();
        return search;
    }
    std::string db() const { return (root_ / "db").string(); }

    fs::path root_;
};

constexpr std::int64_t july_2024 = 1719792000;  // 2024-07-01T00:00:00Z

// The offset the found zone gives in July 2024, or none when no zone was found.
std::optional<std::int32_t> july_offset(const std::optional<ZoneRules>& zone) {
    return zone ? std::optional<std::int32_t>(zone->offset_at(july_2024)) : std::nullopt;
}

TEST_F(LocalZoneSearch, TzVariable) {
    const std::string system = system_database.string();
    EXPECT_EQ(july_offset(find_local_zone(isolated("", {system}))), 0);    // empty: UTC
    EXPECT_EQ(july_offset(find_local_zone(isolated(":", {system}))), 0);
    EXPECT_EQ(july_offset(find_local_zone(isolated("Europe/Berlin", {system}))), 7200);
    EXPECT_EQ(july_offset(find_local_zone(isolated(":Europe/Berlin", {system}))), 7200);
    // The directories are searched in order: the private database's "Europe/Berlin" is Tokyo.
    EXPECT_EQ(july_offset(find_local_zone(isolated("Europe/Berlin", {db(), system}))), 32400);
    EXPECT_EQ(july_offset(find_local_zone(isolated("Test/Zone", {"/nonexistent", db()}))), 32400);
    EXPECT_EQ(july_offset(find_local_zone(isolated((system_database / "Asia/Tokyo").string(), {}))), 32400);
    EXPECT_EQ(july_offset(find_local_zone(isolated("<+0330>-3:30", {system}))), 12600);
    EXPECT_EQ(july_offset(find_local_zone(isolated("CET-1CEST,M3.5.0,M10.5.0/3", {}))), 7200);
}

// Where no database holds the zone the machine names, a date without an offset cannot be
// placed; the names of UTC itself need no database.
TEST_F(LocalZoneSearch, NamedZoneWithoutDatabase) {
    EXPECT_EQ(july_offset(find_local_zone(isolated("Europe/Berlin", {}))), std::nullopt);
    EXPECT_EQ(july_offset(find_local_zone(isolated("Europe/Berlin", {"/nonexistent"}))), std::nullopt);
    EXPECT_EQ(july_offset(find_local_zone(isolated("/nonexistent/Europe/Berlin", {}))), std::nullopt);
    EXPECT_EQ(july_offset(find_local_zone(isolated("../db/Test/Zone", {db()}))), std::nullopt);
    for (const char* utc : {"UTC", "Etc/UTC", "GMT", "Etc/GMT", "Zulu"}) {
        EXPECT_EQ(july_offset(find_local_zone(isolated(utc, {}))), 0) << utc;
    }
}

TEST_F(LocalZoneSearch, LocaltimeFile) {
    fs::copy_file(system_database / "Asia/Tokyo", root_ / "localtime");
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), 32400);
}

TEST_F(LocalZoneSearch, LocaltimeLinkIntoTheDatabase) {
    fs::create_symlink(system_database / "Asia/Tokyo", root_ / "localtime");
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), 32400);
}

// A wheel on a system without tzdata: /etc/localtime still points into the missing
// database; its name is looked up in the other directories.
TEST_F(LocalZoneSearch, DanglingLocaltimeLinkIsLookedUpByName) {
    fs::create_symlink("/nonexistent/share/zoneinfo/Test/Zone", root_ / "localtime");
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {db()}))), 32400);
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), std::nullopt);
}

TEST_F(LocalZoneSearch, DanglingLinkToUtc) {
    fs::create_symlink("/nonexistent/share/zoneinfo/Etc/UTC", root_ / "localtime");
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), 0);
}

TEST_F(LocalZoneSearch, UnreadableLocaltimeFile) {
    std::ofstream(root_ / "localtime") << "not a zone file";
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {system_database.string()}))), std::nullopt);
}

TEST_F(LocalZoneSearch, TimezoneFileNamesTheZone) {
    std::ofstream(root_ / "timezone") << "Test/Zone\n";
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {db()}))), 32400);
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), std::nullopt);
}

TEST_F(LocalZoneSearch, NothingNamedIsUtc) {
    EXPECT_EQ(july_offset(find_local_zone(isolated(std::nullopt, {}))), 0);
}

TEST(ProcessZoneSearch, TzdirFirstThenTheSystemPlaces) {
    const char* saved = std::getenv("TZDIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZDIR", "/some/tzdir", 1);
    const ZoneSearch search = ZoneSearch::of_this_process();
    if (previous) {
        ::setenv("TZDIR", previous->c_str(), 1);
    } else {
        ::unsetenv("TZDIR");
    }
    ASSERT_GE(search.database_dirs.size(), 3U);
    EXPECT_EQ(search.database_dirs[0], "/some/tzdir");
    EXPECT_EQ(search.database_dirs[1], "/usr/share/zoneinfo");
    // Never a directory relative to wherever the process happens to be.
    for (const std::string& dir : search.database_dirs) EXPECT_TRUE(fs::path(dir).is_absolute()) << dir;
}

TEST(ProcessZoneSearch, ThisMachineHasALocalZone) {
    if (!fs::is_directory(system_database)) GTEST_SKIP();
    EXPECT_TRUE(find_local_zone(ZoneSearch::of_this_process()));
}

}  // namespace
}  // namespace veltra
