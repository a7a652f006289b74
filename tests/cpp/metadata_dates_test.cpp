// SPDX-License-Identifier: Apache-2.0
#include "model/metadata_dates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/catalog.hpp"
#include "rules/metadata_rules.hpp"

namespace veltra {
namespace {

const ZoneRules* utc() {
    static const ZoneRules zone = ZoneRules::fixed(0);
    return &zone;
}
// Berlin's rule since 1996, as the footer of its zone file states it.
const ZoneRules* berlin() {
    static const ZoneRules zone = *ZoneRules::from_posix("CET-1CEST,M3.5.0,M10.5.0/3");
    return &zone;
}

std::optional<std::int64_t> pdf_instant(std::string_view text) {
    const std::optional<ParsedDate> d = ParsedDate::from_pdf(text);
    return d ? d->instant_millis(utc()) : std::nullopt;
}

std::optional<std::int64_t> xmp_instant(std::string_view text, const ZoneRules* zone) {
    const std::optional<ParsedDate> d = ParsedDate::from_xmp(text);
    return d ? d->instant_millis(zone) : std::nullopt;
}

constexpr std::int64_t jan2_2024_020405z = 1704161045000;  // 2024-01-02T02:04:05Z

struct PdfDateCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> millis;
};

class PdfDate : public ::testing::TestWithParam<PdfDateCase> {};

TEST_P(PdfDate, ParsesToItsInstant) { EXPECT_EQ(pdf_instant(GetParam().text), GetParam().millis); }

INSTANTIATE_TEST_SUITE_P(
    Texts, PdfDate,
    ::testing::Values(
        PdfDateCase{"full_offset", "D:20240102030405+01'00'", jan2_2024_020405z},
        PdfDateCase{"offset_hours_only", "D:20240102030405+01", jan2_2024_020405z},
        PdfDateCase{"offset_hours_apostrophe", "D:20240102030405+01'", jan2_2024_020405z},
        PdfDateCase{"negative_offset", "D:20240102010405-01'00", jan2_2024_020405z},
        PdfDateCase{"zulu", "D:20240102020405Z", jan2_2024_020405z},
        PdfDateCase{"zulu_zero", "D:20240102020405Z00'00'", jan2_2024_020405z},
        PdfDateCase{"zulu_nonzero_fails", "D:20240102020405Z01'00'", std::nullopt},
        PdfDateCase{"no_offset_is_utc", "D:20240102020405", jan2_2024_020405z},
        PdfDateCase{"sign_only", "D:20240102020405+", jan2_2024_020405z},
        PdfDateCase{"hours_out_of_range_is_utc", "D:20240102020405+24'00'", jan2_2024_020405z},
        PdfDateCase{"year_only", "D:2024", 1704067200000},
        PdfDateCase{"arabic_indic_digits", "D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", 1704067200000},
        PdfDateCase{"fullwidth_digits", "D:\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94", 1704067200000},
        PdfDateCase{"double_apostrophe_fails", "D:20240102030405+01''", std::nullopt},
        PdfDateCase{"cut_pair_fails", "D:202401020", std::nullopt},
        PdfDateCase{"too_short", "D:202", std::nullopt},
        PdfDateCase{"too_long", "D:20240102030405+01'00'00", std::nullopt},
        PdfDateCase{"no_prefix", "20240102", std::nullopt},
        PdfDateCase{"sign_then_one_char", "D:20240102030405+1", std::nullopt},
        PdfDateCase{"one_char_after_apostrophe", "D:20240102030405+01'0", std::nullopt},
        PdfDateCase{"other_separator", "D:20240102030405+01:00", std::nullopt},
        PdfDateCase{"other_first_char", "D:20240102030405X", std::nullopt},
        PdfDateCase{"letter_in_month", "D:2024O1", std::nullopt},
        // Julian calendar before the 1582 reform.
        PdfDateCase{"julian", "D:15821004120000Z", -12219336000000},
        PdfDateCase{"gregorian_after_reform", "D:15821015120000Z", -12219249600000}),
    [](const ::testing::TestParamInfo<PdfDateCase>& info) { return std::string(info.param.name); });

struct XmpDateCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> millis;  // with the local zone UTC
};

class XmpDate : public ::testing::TestWithParam<XmpDateCase> {};

TEST_P(XmpDate, ParsesToItsInstant) { EXPECT_EQ(xmp_instant(GetParam().text, utc()), GetParam().millis); }

INSTANTIATE_TEST_SUITE_P(
    Texts, XmpDate,
    ::testing::Values(XmpDateCase{"zulu", "2024-01-02T02:04:05Z", jan2_2024_020405z},
                      XmpDateCase{"offset", "2024-01-02T03:04:05+01:00", jan2_2024_020405z},
                      XmpDateCase{"offset_hours", "2024-01-02T03:04:05+01", jan2_2024_020405z},
                      XmpDateCase{"fraction", "2024-01-02T02:04:05.1239Z", jan2_2024_020405z + 123},
                      XmpDateCase{"minutes_only", "2024-01-02T02:04Z", jan2_2024_020405z - 5000},
                      XmpDateCase{"hour_then_zone", "2024-01-02T02Z", jan2_2024_020405z - 245000},
                      // Month index -1 and day 0 carry: 30 November 2023.
                      XmpDateCase{"year_only", "2024", 1701302400000},
                      XmpDateCase{"year_month", "2024-05", 1714435200000},
                      XmpDateCase{"clamped", "2024-13-40T25:61:61Z", 1735689599000},
                      XmpDateCase{"empty", "", -62169984000000},
                      XmpDateCase{"proleptic_before_reform", "1582-10-04T12:00:00Z", -12220200000000},
                      XmpDateCase{"hour_without_rest", "2024-01-02T02", std::nullopt},
                      XmpDateCase{"leftover", "2024-01-02x", std::nullopt},
                      XmpDateCase{"month_without_digits", "2024-", std::nullopt},
                      XmpDateCase{"non_ascii_digits", "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4", std::nullopt}),
    [](const ::testing::TestParamInfo<XmpDateCase>& info) { return std::string(info.param.name); });

TEST(DateInstants, JulianAndProlepticDifferByTenDays) {
    const std::optional<std::int64_t> julian = pdf_instant("D:15821004120000Z");
    const std::optional<std::int64_t> proleptic = xmp_instant("1582-10-04T12:00:00Z", utc());
    ASSERT_TRUE(julian && proleptic);
    EXPECT_EQ(*julian - *proleptic, 10LL * 86400000);
}

TEST(DateInstants, PdfDateCarriesNoLocalZone) {
    ParsedDate local = *ParsedDate::from_pdf("D:2024");
    local.zone = LocalZone{};
    EXPECT_FALSE(local.instant_millis(utc()));
}

TEST(DateInstants, LocalTimeUsesTheZoneOffset) {
    // Berlin is at +01:00 in January.
    EXPECT_EQ(xmp_instant("2024-01-02T03:04:05", berlin()), jan2_2024_020405z);
}

TEST(DateInstants, AmbiguousLocalTimeIsTheLaterInstant) {
    // 27 October 2024, 02:30 occurs twice in Berlin (+02:00, then +01:00).
    EXPECT_EQ(xmp_instant("2024-10-27T02:30:00", berlin()), xmp_instant("2024-10-27T01:30:00Z", utc()));
}

TEST(DateInstants, SkippedLocalTimeTakesTheOffsetBeforeTheGap) {
    // 31 March 2024, 02:30 does not exist in Berlin; the offset a minute earlier is +01:00.
    EXPECT_EQ(xmp_instant("2024-03-31T02:30:00", berlin()), xmp_instant("2024-03-31T01:30:00Z", utc()));
}

TEST(DateInstants, LocalDateWithoutAZoneCannotBePlaced) {
    EXPECT_EQ(xmp_instant("2024-01-02T03:04:05", nullptr), std::nullopt);
    EXPECT_EQ(xmp_instant("2024-01-02T02:04:05Z", nullptr), jan2_2024_020405z);
}

struct EquivalenceCase {
    const char* pdf;
    const char* xmp;
    bool equal;
};

class DatesEquivalent : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(DatesEquivalent, ComparesInstants) {
    EXPECT_EQ(dates_equivalent(*ParsedDate::from_pdf(GetParam().pdf), *ParsedDate::from_xmp(GetParam().xmp), berlin()),
              GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, DatesEquivalent,
    ::testing::Values(EquivalenceCase{"D:20240102030405+01'00'", "2024-01-02T02:04:05Z", true},
                      EquivalenceCase{"D:20240102030405+01'00'", "2024-01-02T03:04:05+01:00", true},
                      EquivalenceCase{"D:2024", "2024-01-01T00:00:00Z", true},
                      EquivalenceCase{"D:2024", "2024", false},
                      // No offset: the Info date is UTC, the XMP date Berlin time.
                      EquivalenceCase{"D:20240102030405", "2024-01-02T03:04:05", false},
                      EquivalenceCase{"D:20240102020405", "2024-01-02T03:04:05", true}));

// --- Info consistency ----------------------------------------------------------------------

PdfDocument with_info(std::map<std::string, std::string> values, std::optional<XmpMetadata> xmp) {
    PdfDocument document;
    document.info.values = std::move(values);
    document.info_object = PdfObjectId{9, 0};
    document.xmp = std::move(xmp);
    return document;
}

// The Info rules over the document-level facts of `document`.
void validate_info_of(const PdfDocument& document, ValidationProfile profile, ValidationFailures& failures,
                      const ZoneRules* local_zone) {
    validate_info_consistency(document_level::inspect(document, {}), profile, failures, local_zone);
}

TEST(InfoConsistency, TitleWithoutXmpNamesKeyTextLabelAndEmptyList) {
    ValidationFailures failures;
    validate_info_of(with_info({{"Title", "A"}}, std::nullopt), ValidationProfile::PdfA1b, failures, utc());
    ASSERT_EQ(failures.entries.size(), 1U);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-INFO-TITLE-001");
    EXPECT_EQ(failures.entries[0].message, "Info Title \"A\" is not equivalent to dc:title['x-default'] []");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{9, 0}));
    EXPECT_EQ(failures.entries[0].category, FailureCategory::Metadata);
}

TEST(InfoConsistency, OnlyPdfA1Runs) {
    ValidationFailures failures;
    validate_info_of(with_info({{"Title", "A"}}, std::nullopt), ValidationProfile::PdfA2b, failures, utc());
    EXPECT_TRUE(failures.empty());
}

TEST(InfoConsistency, AuthorMatchesTheSoleCreator) {
    XmpMetadata one;
    one.creators = {"A"};
    one.creator_container_count = 1;
    ValidationFailures pass;
    validate_info_of(with_info({{"Author", "A"}}, one), ValidationProfile::PdfA1a, pass, utc());
    EXPECT_TRUE(pass.empty());

    XmpMetadata two = one;
    two.creators = {"A", "B"};
    ValidationFailures fail;
    validate_info_of(with_info({{"Author", "A"}}, two), ValidationProfile::PdfA1a, fail, utc());
    ASSERT_EQ(fail.entries.size(), 1U);
    EXPECT_EQ(fail.entries[0].message, "Info Author \"A\" does not equal the sole dc:creator entry (dc:creator holds [\"A\", \"B\"])");

    XmpMetadata no_creator = one;
    no_creator.creators.clear();
    ValidationFailures missing;
    validate_info_of(with_info({{"Author", "A"}}, no_creator), ValidationProfile::PdfA1a, missing, utc());
    ASSERT_EQ(missing.entries.size(), 1U);
    EXPECT_EQ(missing.entries[0].message,
              "Info Author \"A\" does not equal the sole dc:creator entry (XMP has no dc:creator entry)");

    ValidationFailures none;
    validate_info_of(with_info({{"Author", "A"}}, std::nullopt), ValidationProfile::PdfA1b, none, utc());
    ASSERT_EQ(none.entries.size(), 1U);
    EXPECT_EQ(none.entries[0].message, "Info Author \"A\" does not equal the sole dc:creator entry (the document has no XMP "
              "metadata)");
}

TEST(InfoConsistency, LocalXmpDateIsReadInTheGivenZone) {
    XmpMetadata xmp;
    xmp.create_dates = {"2024-01-02T03:04:05"};
    const PdfDocument document = with_info({{"CreationDate", "D:20240102030405+01'00'"}}, xmp);
    const auto failed_rules = [&](const ZoneRules* zone) {
        ValidationFailures failures;
        validate_info_of(document, ValidationProfile::PdfA1b, failures, zone);
        std::vector<std::string> ids;
        for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
        return ids;
    };
    EXPECT_TRUE(failed_rules(berlin()).empty());
    EXPECT_EQ(failed_rules(utc()), std::vector<std::string>{"PDFA1B-INFO-CREATIONDATE-001"});
    // Without a zone the local date cannot be placed, so it equals no Info date.
    EXPECT_EQ(failed_rules(nullptr), std::vector<std::string>{"PDFA1B-INFO-CREATIONDATE-001"});
}

TEST(InfoConsistency, EveryKeyInOrderWithDatesAsInstants) {
    XmpMetadata xmp;
    xmp.title_x_default = {"T"};
    xmp.description_x_default = {"S"};
    xmp.keywords = {"K"};
    xmp.creator_tools = {"C"};
    xmp.producers = {"P", "P"};
    xmp.create_dates = {"2024-01-02T02:04:05Z"};
    xmp.modify_dates = {"2024-01-02T02:04:05Z", "2024-01-02T02:04:05Z"};
    ValidationFailures failures;
    validate_info_of(with_info({{"Title", "T"},
                                         {"Subject", "other"},
                                         {"Keywords", "K"},
                                         {"Creator", "C"},
                                         {"Producer", "P"},
                                         {"CreationDate", "D:20240102030405+01'00'"},
                                         {"ModDate", "D:20240102030405+01'00'"}},
                                        xmp),
                              ValidationProfile::PdfA1b, failures, utc());
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFA1B-INFO-SUBJECT-001", "PDFA1B-INFO-PRODUCER-001",
                                              "PDFA1B-INFO-MODDATE-001"}));
    EXPECT_EQ(failures.entries[2].message,
              "Info ModDate \"D:20240102030405+01'00'\" is not equivalent to xmp:ModifyDate "
              "[\"2024-01-02T02:04:05Z\", \"2024-01-02T02:04:05Z\"]");
}

}  // namespace
}  // namespace veltra
