// SPDX-License-Identifier: Apache-2.0
#include "syntax/object_limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.hpp"
#include "model/model.hpp"
#include "reader/pdf_reader.hpp"
#include "core/rule_table.hpp"
#include "rules/limit_rules.hpp"
#include "syntax/syntax.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::flate;
using test::stream_body;
using test::TestPdf;
using P = ValidationProfile;

using List = std::vector<PdfObjectId> ObjectLimitsSummary::*;

constexpr PdfObjectId kPage{3, 0};

// Raw-scans and loads `pdf`, then inspects it (the summary owns all it holds).
ObjectLimitsSummary inspect_pdf(const std::string& pdf, const SafetyLimits& limits = {}) {
    SyntaxSummary syntax;
    object_limits::RawBodyCollector collector;
    scan_raw_syntax(bytes_of(pdf), limits, syntax, &collector);
    const PdfReaderDocument document =
        load_pdf(bytes_of(pdf), bytes_of(pdf), ReaderOptions{limits.max_decoded_stream_size});
    return object_limits::inspect(std::move(collector).finish(), document);
}

// A catalog, a page tree and the page 3 0 obj whose dictionary carries `extra`, written
// at top level or kept in the (compressed) object stream 4.
std::string page_pdf(const std::string& extra, bool in_object_stream) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + extra + " >>";
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    if (!in_object_stream) {
        pdf.add(3, page);
        return pdf.with_xref_table("/Root 1 0 R");
    }
    const std::string header = "3 0 ";
    pdf.add(4, stream_body("/Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Filter /FlateDecode",
                           flate(header + page)));
    pdf.add_compressed(3, 4, 0);
    return pdf.with_xref_stream("/Root 1 0 R");
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::string name_of(std::size_t bytes) { return "/" + repeat('n', bytes); }

std::string array_of(std::size_t elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements; ++i) out += "0 ";
    return out + "]";
}

std::string dictionary_of(std::size_t entries) {
    std::string out = "<<";
    for (std::size_t i = 0; i < entries; ++i) out += " /k" + std::to_string(i) + " 0";
    return out + " >>";
}

std::string nested_arrays(std::size_t depth, const std::string& inner) {
    return repeat('[', depth) + inner + repeat(']', depth);
}

// "0." followed by `zeros` zeros and a 1: 10^-(zeros+1), written without an exponent
// as ISO 32000-1, 7.3.3 requires.
std::string tiny_real(std::size_t zeros) { return "0." + repeat('0', zeros) + "1"; }

struct Field {
    const char* name;
    List list;
};
const Field kFields[] = {
    {"out_of_range_integers", &ObjectLimitsSummary::out_of_range_integers},
    {"out_of_range_reals", &ObjectLimitsSummary::out_of_range_reals},
    {"out_of_range_reals_pdfa_2", &ObjectLimitsSummary::out_of_range_reals_pdfa_2},
    {"underflow_reals_pdfa_2", &ObjectLimitsSummary::underflow_reals_pdfa_2},
    {"overlong_strings", &ObjectLimitsSummary::overlong_strings},
    {"overlong_strings_pdfa_2", &ObjectLimitsSummary::overlong_strings_pdfa_2},
    {"overlong_names", &ObjectLimitsSummary::overlong_names},
    {"oversized_arrays", &ObjectLimitsSummary::oversized_arrays},
    {"oversized_dictionaries", &ObjectLimitsSummary::oversized_dictionaries},
};

struct LimitCase {
    const char* name;
    std::string extra;          // entries added to the page dictionary
    std::vector<List> flagged;  // the lists expected to hold the page exactly once
    bool raw_only = false;      // the reader cannot represent the value
};

const std::vector<LimitCase>& limit_cases() {
    static const std::vector<LimitCase> cases = {
        {"integer_max_passes", "/Rotate 2147483647", {}},
        {"integer_above_max", "/Rotate 2147483648", {&ObjectLimitsSummary::out_of_range_integers}},
        {"integer_min_passes", "/Rotate -2147483648", {}},
        {"integer_below_min", "/Rotate -2147483649", {&ObjectLimitsSummary::out_of_range_integers}},
        {"integer_beyond_64_bits", "/Rotate 123456789012345678901234567890",
         {&ObjectLimitsSummary::out_of_range_integers}, true},
        {"real_32767_passes", "/UserUnit 32767.0", {}},
        {"real_32767_5_pdfa_1_only", "/UserUnit 32767.5", {&ObjectLimitsSummary::out_of_range_reals}},
        {"negative_real_32767_5_pdfa_1_only", "/UserUnit -32767.5", {&ObjectLimitsSummary::out_of_range_reals}},
        // Near 3.403e38 and 1.175e-38 the values sit a little off the threshold: the raw
        // scan's reals are not correctly rounded, so the last bits at the boundary vary.
        {"real_3_402e38_pdfa_1_only", "/UserUnit " + std::string("3402") + repeat('0', 35) + ".0",
         {&ObjectLimitsSummary::out_of_range_reals}},
        {"real_3_404e38_every_part", "/UserUnit " + std::string("3404") + repeat('0', 35) + ".0",
         {&ObjectLimitsSummary::out_of_range_reals, &ObjectLimitsSummary::out_of_range_reals_pdfa_2}},
        {"real_1e_39_underflow", "/UserUnit " + tiny_real(38), {&ObjectLimitsSummary::underflow_reals_pdfa_2}},
        {"negative_real_1e_39_underflow", "/UserUnit -" + tiny_real(38),
         {&ObjectLimitsSummary::underflow_reals_pdfa_2}},
        {"real_1_17e_38_underflow", "/UserUnit 0." + repeat('0', 37) + "117",
         {&ObjectLimitsSummary::underflow_reals_pdfa_2}},
        {"real_1_18e_38_passes", "/UserUnit 0." + repeat('0', 37) + "118", {}},
        {"real_zero_passes", "/UserUnit 0." + repeat('0', 60), {}},
        {"name_127_passes", "/N " + name_of(127), {}},
        {"name_128_fails", "/N " + name_of(128), {&ObjectLimitsSummary::overlong_names}},
        // 127 bytes once the #xx escapes are resolved, 127 + 2*20 characters as written.
        {"escaped_name_127_passes", "/N /" + repeat('n', 107) + [] {
             std::string escapes;
             for (int i = 0; i < 20; ++i) escapes += "#20";
             return escapes;
         }(), {}},
        {"key_127_passes", name_of(127) + " 1", {}},
        {"key_128_fails", name_of(128) + " 1", {&ObjectLimitsSummary::overlong_names}},
        {"string_32767_passes", "/S (" + repeat('s', 32767) + ")", {}},
        {"string_32768_pdfa_2_only", "/S (" + repeat('s', 32768) + ")",
         {&ObjectLimitsSummary::overlong_strings_pdfa_2}},
        {"hex_string_32768_pdfa_2_only", "/S <" + repeat('4', 2 * 32768) + ">",
         {&ObjectLimitsSummary::overlong_strings_pdfa_2}},
        {"string_65535_pdfa_2_only", "/S (" + repeat('s', 65535) + ")",
         {&ObjectLimitsSummary::overlong_strings_pdfa_2}},
        {"string_65536_every_part", "/S (" + repeat('s', 65536) + ")",
         {&ObjectLimitsSummary::overlong_strings, &ObjectLimitsSummary::overlong_strings_pdfa_2}},
        {"array_8191_passes", "/A " + array_of(8191), {}},
        {"array_8192_fails", "/A " + array_of(8192), {&ObjectLimitsSummary::oversized_arrays}},
        {"dictionary_4095_passes", "/D " + dictionary_of(4095), {}},
        {"dictionary_4096_fails", "/D " + dictionary_of(4096), {&ObjectLimitsSummary::oversized_dictionaries}},
        // Hostile nesting: the walks use explicit stacks, and still see the innermost value.
        {"deeply_nested_integer", "/A " + nested_arrays(200, "2147483648"),
         {&ObjectLimitsSummary::out_of_range_integers}},
        {"deeply_nested_name", "/A " + nested_arrays(200, "<< " + name_of(128) + " 1 >>"),
         {&ObjectLimitsSummary::overlong_names}},
    };
    return cases;
}

struct PlacedCase {
    const LimitCase* limit;
    bool in_object_stream;
};

std::vector<PlacedCase> placed_cases() {
    std::vector<PlacedCase> out;
    for (const LimitCase& limit : limit_cases()) {
        out.push_back({&limit, false});
        if (!limit.raw_only) out.push_back({&limit, true});
    }
    return out;
}

class ObjectLimitsInspect : public testing::TestWithParam<PlacedCase> {};

// Top-level objects are judged from the raw scan; objects in an object stream, which
// the raw scan never parses, from the reader: both must give the same findings.
TEST_P(ObjectLimitsInspect, FlagsExactlyTheListsOverTheLimit) {
    const LimitCase& limit = *GetParam().limit;
    const ObjectLimitsSummary summary = inspect_pdf(page_pdf(limit.extra, GetParam().in_object_stream));
    for (const Field& field : kFields) {
        const bool expected =
            std::find(limit.flagged.begin(), limit.flagged.end(), field.list) != limit.flagged.end();
        EXPECT_EQ(summary.*field.list, expected ? std::vector<PdfObjectId>{kPage} : std::vector<PdfObjectId>{})
            << field.name;
    }
    EXPECT_FALSE(summary.too_many_indirect_objects);
}

INSTANTIATE_TEST_SUITE_P(Values, ObjectLimitsInspect, testing::ValuesIn(placed_cases()), [](const auto& info) {
    return std::string(info.param.limit->name) + (info.param.in_object_stream ? "_in_object_stream" : "");
});

TEST(ObjectLimitsInspect, EveryOffendingValueIsOneEntryOfItsObject) {
    const std::string extra = "/A [2147483648 -2147483649] /B " + name_of(128) + " " + name_of(129) + " 1";
    for (bool in_object_stream : {false, true}) {
        const ObjectLimitsSummary summary = inspect_pdf(page_pdf(extra, in_object_stream));
        EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{kPage, kPage})) << in_object_stream;
        // The key of 129 bytes and the name value of 128 bytes.
        EXPECT_EQ(summary.overlong_names, (std::vector<PdfObjectId>{kPage, kPage})) << in_object_stream;
    }
}

// A referenced value belongs to the object it is written in, and is examined once.
TEST(ObjectLimitsInspect, ReferencedObjectsAreExaminedOnceAsThemselves) {
    for (bool in_object_stream : {false, true}) {
        TestPdf pdf("1.7");
        pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /A 5 0 R /B 5 0 R >>");
        pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 /C [5 0 R 5 0 R] >>");
        const std::string body = "[" + name_of(128) + " 2147483648]";
        std::string bytes;
        if (in_object_stream) {
            const std::string header = "5 0 ";
            pdf.add(4, stream_body("/Type /ObjStm /N 1 /First 4", header + body));
            pdf.add_compressed(5, 4, 0);
            bytes = pdf.with_xref_stream("/Root 1 0 R");
        } else {
            pdf.add(5, body);
            bytes = pdf.with_xref_table("/Root 1 0 R");
        }
        const ObjectLimitsSummary summary = inspect_pdf(bytes);
        EXPECT_EQ(summary.overlong_names, (std::vector<PdfObjectId>{{5, 0}})) << in_object_stream;
        EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{{5, 0}})) << in_object_stream;
    }
}

// Stream dictionaries are examined; the data of a stream is not an object's value.
TEST(ObjectLimitsInspect, StreamDictionaryIsExaminedButNotItsData) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(6, stream_body("/Big 2147483648", "99999999999 " + name_of(200) + " Tj"));
    const ObjectLimitsSummary summary = inspect_pdf(pdf.with_xref_table("/Root 1 0 R"));
    EXPECT_EQ(summary.out_of_range_integers, (std::vector<PdfObjectId>{{6, 0}}));
    EXPECT_TRUE(summary.overlong_names.empty());
}

// Every body the raw scan parsed counts, a superseded one too; the reader's value of an
// id the raw scan parsed is not examined again; ids the raw scan missed come from the
// reader, in object order with the rest.
TEST(ObjectLimitsInspect, MergesRawBodiesWithTheReaderByObjectId) {
    const std::string pdf = page_pdf("/Rotate 2147483648", false);
    const PdfReaderDocument document = load_pdf(bytes_of(pdf), bytes_of(pdf), ReaderOptions{1 << 20});

    // Bodies as the raw scan hands them over, in file order.
    object_limits::RawBodyCollector raw;
    const auto body = [&raw](std::uint64_t number, std::uint64_t offset, RawInteger value) {
        raw.begin_object(number, 0, offset);
        raw.integer(value);
        raw.end_object(true);
    };
    body(7, 100, 4294967296LL);  // not in the reader's table
    body(7, 200, -4294967296LL);
    body(1, 300, 1);  // hides the reader's catalog
    body(2, 400, 4294967296LL);
    raw.begin_object(3, 0, 500);  // no value: the reader's page is examined instead
    raw.end_object(false);

    const ObjectLimitsSummary summary = object_limits::inspect(std::move(raw).finish(), document);
    EXPECT_EQ(summary.out_of_range_integers,
              (std::vector<PdfObjectId>{{2, 0}, {3, 0}, {7, 0}, {7, 0}}));
}

// The preparation judges the raw bodies during its scan and reports what the inspection
// of a separate scan does.
TEST(ObjectLimitsInspect, PreparationKeepsTheFindingsOfItsScan) {
    const std::string extra = "/A [2147483648 1e39] /B " + name_of(128) + " /C (x)";
    for (bool in_object_stream : {false, true}) {
        const std::string pdf = page_pdf(extra, in_object_stream);
        const SafetyLimits limits;
        ValidationPreparation preparation =
            prepare_for_validation(bytes_of(pdf), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
        const ObjectLimitsSummary expected = inspect_pdf(pdf);
        EXPECT_EQ(preparation.object_limits, expected) << in_object_stream;
        EXPECT_FALSE(expected.out_of_range_integers.empty());
    }
}

// A file over the limit would hold millions of objects, so the threshold is checked on
// the predicate the inspection applies to the reader's object count.
TEST(ObjectLimitsInspect, IndirectObjectCountThreshold) {
    EXPECT_FALSE(object_limits::too_many_indirect_objects(0));
    EXPECT_FALSE(object_limits::too_many_indirect_objects(8388607));
    EXPECT_TRUE(object_limits::too_many_indirect_objects(8388608));
    EXPECT_FALSE(inspect_pdf(page_pdf("", false)).too_many_indirect_objects);
}

// ---------------------------------------------------------------------------
// Rules

// The failures with their occurrences left out: these tests check the rule-level
// message, object and count (occurrences are tested with the recording).
std::vector<ValidationFailure> without_occurrences(std::vector<ValidationFailure> failures) {
    for (ValidationFailure& failure : failures) failure.occurrences.clear();
    return failures;
}

// The fixed message as a run under `profile` reports it (the part named is the run's).
std::string message_of(std::string_view rule_id, ValidationProfile profile) {
    return fixed_message(rule_definition(rule_id), profile);
}

ObjectLimitsSummary every_finding() {
    ObjectLimitsSummary summary;
    summary.out_of_range_integers = {{3, 0}};
    summary.out_of_range_reals = {{4, 0}, {4, 0}};
    summary.out_of_range_reals_pdfa_2 = {{5, 0}};
    summary.underflow_reals_pdfa_2 = {{6, 0}, {7, 0}};
    summary.overlong_strings = {{8, 0}};
    summary.overlong_strings_pdfa_2 = {{8, 0}, {9, 0}, {10, 0}};
    summary.overlong_names = {{11, 0}};
    summary.oversized_arrays = {{12, 0}, {13, 0}};
    summary.oversized_dictionaries = {{14, 0}};
    summary.too_many_indirect_objects = true;
    return summary;
}

struct Expected {
    const char* rule_id;
    std::optional<PdfObjectId> object_id;
    std::uint64_t checks;
};

struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::vector<Expected> expected;
};

const std::vector<Expected> kPdfA1 = {
    {"PDFA1B-INTEGER-RANGE-001", PdfObjectId{3, 0}, 1},
    {"PDFA1B-REAL-RANGE-001", PdfObjectId{4, 0}, 2},  // one object, two values
    {"PDFA1B-STRING-LENGTH-001", PdfObjectId{8, 0}, 1},
    {"PDFA1B-NAME-LENGTH-001", PdfObjectId{11, 0}, 1},
    {"PDFA1B-ARRAY-LENGTH-001", PdfObjectId{12, 0}, 2},  // the first of two objects
    {"PDFA1B-DICTIONARY-LENGTH-001", PdfObjectId{14, 0}, 1},
    {"PDFA1B-INDIRECT-OBJECT-COUNT-001", std::nullopt, 1},
};
const std::vector<Expected> kPdfA23 = {
    {"PDFA1B-REAL-RANGE-001", PdfObjectId{5, 0}, 1},
    {"PDFA1B-REAL-MINIMUM-001", PdfObjectId{6, 0}, 2},  // one failure naming the first object
    {"PDFA1B-STRING-LENGTH-001", PdfObjectId{8, 0}, 3},
    {"PDFA1B-NAME-LENGTH-001", PdfObjectId{11, 0}, 1},
};

class ObjectLimitsRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ObjectLimitsRules, RecordsOneFailurePerListWithItsLength) {
    ValidationFailures failures;
    failures.profile = GetParam().profile;
    validate_object_limits(every_finding(), GetParam().profile, failures);

    std::vector<ValidationFailure> expected;
    std::uint64_t checks = 0;
    for (const Expected& e : GetParam().expected) {
        expected.push_back(ValidationFailure{e.rule_id, message_of(e.rule_id, GetParam().profile), e.object_id,
                                             FailureCategory::Conformance, {}});
        checks += e.checks;
    }
    EXPECT_EQ(without_occurrences(failures.entries), expected);
    EXPECT_EQ(failures.failed_checks, checks);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ObjectLimitsRules,
                         testing::Values(RuleCase{"pdfa_1b", P::PdfA1b, kPdfA1}, RuleCase{"pdfa_1a", P::PdfA1a, kPdfA1},
                                         RuleCase{"pdfa_2b", P::PdfA2b, kPdfA23},
                                         RuleCase{"pdfa_2u", P::PdfA2u, kPdfA23},
                                         RuleCase{"pdfa_3a", P::PdfA3a, kPdfA23},
                                         RuleCase{"pdfua_1", P::PdfUa1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectLimitsRules, FixedMessagesNameThePartOfTheRun) {
    ObjectLimitsSummary summary;
    summary.overlong_names = {{11, 0}};
    for (const auto& [profile, message] : {std::pair{P::PdfA1a, "a name exceeds the 127-byte PDF/A-1 limit"},
                                           std::pair{P::PdfA3u, "a name exceeds the 127-byte PDF/A-3 limit"}}) {
        ValidationFailures failures;
        failures.profile = profile;
        validate_object_limits(summary, profile, failures);
        ASSERT_EQ(failures.entries.size(), 1U);
        EXPECT_EQ(failures.entries[0].message, message);
    }
}

TEST(ObjectLimitsRules, NothingForACleanDocument) {
    for (ValidationProfile profile : all_profiles) {
        ValidationFailures failures;
        validate_object_limits(ObjectLimitsSummary{}, profile, failures);
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(failures.failed_checks, 0u);
    }
}

// Content-stream findings follow the scan's failure under the same rule, with their own
// descriptions; integers in content count for every PDF/A part. Underflowing reals are
// one failure with the fixed message for objects and content together.
TEST(ObjectLimitsRules, ContentFindingsAreAddedUnderTheSameRule) {
    const std::vector<RuleFailure> integers = {{"content integer 4294967296", PdfObjectId{20, 0}},
                                               {"content integer 4294967296", PdfObjectId{20, 0}}};
    const std::vector<RuleFailure> underflows = {{"content real 0.000...1", PdfObjectId{21, 0}}};
    ContentObjectLimitFindings content;
    content.out_of_range_integers = integers;
    content.underflow_reals_pdfa_2 = underflows;

    ObjectLimitsSummary summary;
    summary.out_of_range_integers = {{3, 0}};
    summary.underflow_reals_pdfa_2 = {{6, 0}};

    ValidationFailures pdfa_1;
    pdfa_1.profile = P::PdfA1b;
    validate_object_limits(summary, content, P::PdfA1b, pdfa_1);
    EXPECT_EQ(without_occurrences(pdfa_1.entries),
              (std::vector<ValidationFailure>{
                  {"PDFA1B-INTEGER-RANGE-001", message_of("PDFA1B-INTEGER-RANGE-001", P::PdfA1b), PdfObjectId{3, 0},
                   FailureCategory::Conformance, {}},
                  {"PDFA1B-INTEGER-RANGE-001", "content integer 4294967296", PdfObjectId{20, 0},
                   FailureCategory::Conformance, {}},
              }));
    EXPECT_EQ(pdfa_1.failed_checks, 3u);

    ValidationFailures pdfa_2;
    pdfa_2.profile = P::PdfA2b;
    validate_object_limits(summary, content, P::PdfA2b, pdfa_2);
    EXPECT_EQ(without_occurrences(pdfa_2.entries),
              (std::vector<ValidationFailure>{
                  {"PDFA1B-INTEGER-RANGE-001", "content integer 4294967296", PdfObjectId{20, 0},
                   FailureCategory::Conformance, {}},
                  {"PDFA1B-REAL-MINIMUM-001", message_of("PDFA1B-REAL-MINIMUM-001", P::PdfA2b), PdfObjectId{6, 0},
                   FailureCategory::Conformance, {}},
              }));
    EXPECT_EQ(pdfa_2.failed_checks, 4u);
}

// End to end: the page's 2147483648 and 32767.5 become PDF/A-1 failures naming the page.
TEST(ObjectLimitsRules, InspectedPageFailsUnderPdfA1) {
    const ObjectLimitsSummary summary =
        inspect_pdf(page_pdf("/Rotate 2147483648 /UserUnit 32767.5 /Tiny " + tiny_real(38), false));
    ValidationFailures pdfa_1;
    pdfa_1.profile = P::PdfA1b;
    validate_object_limits(summary, P::PdfA1b, pdfa_1);
    EXPECT_EQ(without_occurrences(pdfa_1.entries), (std::vector<ValidationFailure>{
                                  {"PDFA1B-INTEGER-RANGE-001", message_of("PDFA1B-INTEGER-RANGE-001", P::PdfA1b), kPage,
                                   FailureCategory::Conformance, {}},
                                  {"PDFA1B-REAL-RANGE-001", message_of("PDFA1B-REAL-RANGE-001", P::PdfA1b), kPage,
                                   FailureCategory::Conformance, {}},
                              }));
    ValidationFailures pdfa_2;
    pdfa_2.profile = P::PdfA2b;
    validate_object_limits(summary, P::PdfA2b, pdfa_2);
    EXPECT_EQ(without_occurrences(pdfa_2.entries), (std::vector<ValidationFailure>{
                                  {"PDFA1B-REAL-MINIMUM-001", message_of("PDFA1B-REAL-MINIMUM-001", P::PdfA2b), kPage,
                                   FailureCategory::Conformance, {}},
                              }));
}

// Only content streams underflow: the failure names the first content finding's object,
// with the fixed message, and counts every entry.
TEST(ObjectLimitsRules, RealMinimumFromContentAloneNamesTheFirstContentObject) {
    const std::vector<RuleFailure> underflows = {{"content real a", PdfObjectId{21, 0}},
                                                 {"content real b", PdfObjectId{22, 0}}};
    ContentObjectLimitFindings content;
    content.underflow_reals_pdfa_2 = CountedFindings(underflows, 3);
    ValidationFailures failures;
    failures.profile = P::PdfA3b;
    validate_object_limits(ObjectLimitsSummary{}, content, P::PdfA3b, failures);
    EXPECT_EQ(without_occurrences(failures.entries), (std::vector<ValidationFailure>{{"PDFA1B-REAL-MINIMUM-001",
                                                                 message_of("PDFA1B-REAL-MINIMUM-001", P::PdfA3b),
                                                                 PdfObjectId{21, 0}, FailureCategory::Conformance, {}}}));
    EXPECT_EQ(failures.failed_checks, 5u);  // two findings, three repeats
}

}  // namespace
}  // namespace veltra
