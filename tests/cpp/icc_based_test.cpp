// SPDX-License-Identifier: Apache-2.0
// Colour: ICC profile headers, output intents and their rules, and the inspection of
// selected colour spaces (ICCBased profiles, device spaces, DeviceN, Separation).
// Content selections are built directly as ContentExecutionSummary values over small
// documents that hold the objects they refer to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/icc_based.hpp"
#include "rules/colour_rules.hpp"
#include "rules/output_intent_rules.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

// The first 128 bytes of an ICC profile with the given header fields; the rest zero.
std::string icc_profile(std::string_view device_class, std::string_view color_space, std::uint8_t major,
                        std::uint8_t minor, std::size_t size = 128) {
    std::string data(size, '\0');
    if (size > 9) {
        data[8] = static_cast<char>(major);
        data[9] = static_cast<char>(minor << 4);
    }
    for (std::size_t i = 0; i < 4 && 12 + i < size; ++i) data[12 + i] = device_class[i];
    for (std::size_t i = 0; i < 4 && 16 + i < size; ++i) data[16 + i] = color_space[i];
    return data;
}

// A one-page document: catalog 1 (with `catalog_extra`), pages 2, page 3, and the
// given further objects (numbered from 4 up).
std::string document(const std::map<int, std::string>& objects, const std::string& catalog_extra = "") {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

// A prepared document that stays in place, so the preparation's views remain valid.
struct Prepared {
    std::string bytes;
    SafetyLimits limits;
    ValidationPreparation preparation;

    explicit Prepared(std::string file, SafetyLimits run_limits = {})
        : bytes(std::move(file)), limits(run_limits), preparation(
            prepare_for_validation(bytes_of(bytes), limits,
                PreparationOptions{.profile = ValidationProfile::PdfA2b})) {}
    Prepared(const Prepared&) = delete;

    RunContext run() const { return RunContext{bytes_of(bytes), preparation, limits}; }
    PdfObject object(std::uint32_t number) const { return preparation.document.object({number, 0}); }
    const OutputIntentsSummary& intents() const { return preparation.normalized.output_intents_summary; }
};

// What the output-intent rules judge in a prepared document.
OutputIntentFindings output_intent_findings(const PdfDocument& document) {
    return find_output_intent_findings(document.output_intents_summary, document.catalog_reference);
}

SafetyLimits with_depth(std::uint64_t depth) {
    SafetyLimits limits;
    limits.max_reference_depth = depth;
    return limits;
}

std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const ValidationFailure& entry : failures.entries) out.emplace_back(entry.rule_id);
    return out;
}

template <class Error>
Error expect_error(const std::function<void()>& action) {
    try {
        action();
    } catch (const PdfError& error) {
        const Error* value = error.get_if<Error>();
        if (value == nullptr) {
            ADD_FAILURE() << "unexpected error: " << error.message();
            return Error{};
        }
        return *value;
    }
    ADD_FAILURE() << "no error";
    return Error{};
}

// ---------------------------------------------------------------------------------
// ICC headers

struct HeaderCase {
    const char* name;
    std::string_view device_class;
    std::string_view color_space;
    std::uint8_t major;
    std::uint8_t minor;
    bool pdfa1_input;
    bool pdfa2_input;
    bool pdfa1_output;
    bool pdfa2_output;
};

class IccHeaderTable : public testing::TestWithParam<HeaderCase> {};

// The PDF/A-1 output-profile rule through the rule function, on one intent.
bool output_profile_passes(const std::string& profile_data, ValidationProfile profile) {
    Prepared doc(document({{4, "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"},
                           {5, stream_body("/N 3", profile_data)}},
                          "/OutputIntents [4 0 R]"));
    ValidationFailures failures;
    validate_output_intents(output_intent_findings(doc.preparation.normalized), profile, failures);
    return failures.empty();
}

TEST_P(IccHeaderTable, InputAndOutputTests) {
    const HeaderCase& c = GetParam();
    const std::string data = icc_profile(c.device_class, c.color_space, c.major, c.minor);
    const std::optional<IccHeader> header = IccHeader::parse(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->device_class, c.device_class);
    EXPECT_EQ(header->color_space, c.color_space);
    EXPECT_EQ(header->version_major, c.major);
    EXPECT_EQ(header->version_minor, c.minor);
    EXPECT_EQ(conforms_to_pdfa_1_input_profile(*header), c.pdfa1_input);
    EXPECT_EQ(conforms_to_pdfa_2_input_profile(*header), c.pdfa2_input);
    EXPECT_EQ(output_profile_passes(data, ValidationProfile::PdfA1b), c.pdfa1_output);
    EXPECT_EQ(output_profile_passes(data, ValidationProfile::PdfA2b), c.pdfa2_output);
    EXPECT_EQ(output_profile_passes(data, ValidationProfile::PdfA3u), c.pdfa2_output);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, IccHeaderTable,
    testing::Values(HeaderCase{"monitor_rgb_v2", "mntr", "RGB ", 2, 1, true, true, true, true},
                    HeaderCase{"printer_cmyk_v2", "prtr", "CMYK", 2, 0, true, true, true, true},
                    HeaderCase{"printer_gray_v2", "prtr", "GRAY", 2, 4, true, true, true, true},
                    HeaderCase{"monitor_rgb_v4", "mntr", "RGB ", 4, 2, false, true, false, true},
                    HeaderCase{"monitor_rgb_v3", "mntr", "RGB ", 3, 0, false, true, false, true},
                    HeaderCase{"monitor_rgb_v5", "mntr", "RGB ", 5, 0, false, false, false, false},
                    HeaderCase{"scanner_rgb_v2", "scnr", "RGB ", 2, 1, true, true, false, false},
                    HeaderCase{"colour_space_lab_v2", "spac", "Lab ", 2, 1, true, true, false, false},
                    HeaderCase{"monitor_lab_v2", "mntr", "Lab ", 2, 1, true, true, false, false},
                    HeaderCase{"device_link_v2", "link", "RGB ", 2, 1, false, false, false, false},
                    HeaderCase{"abstract_v4", "abst", "Lab ", 4, 0, false, false, false, false},
                    HeaderCase{"named_colour_v2", "nmcl", "RGB ", 2, 1, false, false, false, false},
                    HeaderCase{"monitor_xyz_v2", "mntr", "XYZ ", 2, 1, false, false, false, false},
                    HeaderCase{"lower_case_class", "MNTR", "RGB ", 2, 1, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IccHeader, NeedsTwentyBytes) {
    EXPECT_FALSE(IccHeader::parse(icc_profile("mntr", "RGB ", 2, 1, 19)));
    const std::optional<IccHeader> header = IccHeader::parse(icc_profile("mntr", "RGB ", 2, 1, 20));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->color_space, "RGB ");
}

TEST(IccHeader, SignatureBytesAboveAsciiBecomeCharacters) {
    std::string data = icc_profile("mntr", "RGB ", 2, 0);
    data[9] = 0x31;
    data[12] = static_cast<char>(0xE9);
    const std::optional<IccHeader> header = IccHeader::parse(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->device_class, "\xC3\xA9ntr");
    EXPECT_EQ(header->version_minor, 3);  // high four bits of byte 9 only
}

// ---------------------------------------------------------------------------------
// Output intents: extraction

TEST(OutputIntents, ExtractionFacts) {
    Prepared doc(document({{4, "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"},
                           {5, stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1))},
                           {6, "<< /S /GTS_PDFX /DestOutputProfileRef << >> /DestOutputProfile 7 0 R >>"},
                           {7, "<< /N 3 >>"}},
                          "/OutputIntents [4 0 R 6 0 R << /S (text) >> 42]"));
    const OutputIntentsSummary& intents = doc.intents();
    EXPECT_TRUE(intents.present);
    EXPECT_TRUE(intents.is_array);
    ASSERT_EQ(intents.entries.size(), 4u);
    const OutputIntentSummary& pdfa = intents.entries[0];
    EXPECT_EQ(pdfa.object_id, (PdfObjectId{4, 0}));
    EXPECT_TRUE(pdfa.is_dictionary_based);
    EXPECT_EQ(pdfa.subtype, "GTS_PDFA1");
    EXPECT_TRUE(pdfa.dest_output_profile_is_stream);
    EXPECT_EQ(pdfa.dest_output_profile_id, (PdfObjectId{5, 0}));
    ASSERT_TRUE(pdfa.dest_output_profile_header);
    EXPECT_EQ(pdfa.dest_output_profile_header->device_class, "mntr");
    const OutputIntentSummary& pdfx = intents.entries[1];
    EXPECT_TRUE(pdfx.dest_output_profile_ref_present);
    EXPECT_TRUE(pdfx.dest_output_profile_present);
    EXPECT_FALSE(pdfx.dest_output_profile_is_stream);
    EXPECT_FALSE(pdfx.dest_output_profile_header);
    const OutputIntentSummary& direct = intents.entries[2];
    EXPECT_FALSE(direct.object_id);
    EXPECT_TRUE(direct.subtype_present);
    EXPECT_FALSE(direct.subtype);  // a string is not a name
    EXPECT_FALSE(intents.entries[3].is_dictionary_based);
    EXPECT_EQ(pdfa_output_color_space(intents.entries), "RGB ");
}

TEST(OutputIntents, AbsentAndNotAnArray) {
    Prepared absent(document({}));
    EXPECT_FALSE(absent.intents().present);
    Prepared dictionary(document({}, "/OutputIntents << >>"));
    EXPECT_TRUE(dictionary.intents().present);
    EXPECT_FALSE(dictionary.intents().is_array);
    EXPECT_TRUE(dictionary.intents().entries.empty());
}

TEST(OutputIntents, DecodeLimitJustUnderPassesJustOverFails) {
    const std::string profile = icc_profile("mntr", "RGB ", 2, 1, 200);
    const std::string file = document({{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"},
                                       {5, stream_body("/Filter /FlateDecode", test::flate(profile))}},
                                      "/OutputIntents [4 0 R]");
    SafetyLimits limits;
    limits.max_decoded_stream_size = 200;
    Prepared fits(file, limits);
    EXPECT_TRUE(fits.intents().entries.at(0).dest_output_profile_header);
    limits.max_decoded_stream_size = 199;
    const auto error = expect_error<pdf_error::IccDecodeLimit>([&] { Prepared over(file, limits); });
    EXPECT_NE(error.detail.find("199"), std::string::npos) << error.detail;
}

struct HexCase {
    const char* name;
    std::string data;
    std::optional<std::string> color_space;  // header read
    std::optional<std::string> error;        // or the decode error
};

class HexFallback : public testing::TestWithParam<HexCase> {};

TEST_P(HexFallback, ReadsOrFails) {
    Prepared doc(document({{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"},
                           {5, stream_body("/Filter /ASCIIHexDecode", GetParam().data)}},
                          "/OutputIntents [4 0 R]"));
    const OutputIntentSummary& entry = doc.intents().entries.at(0);
    if (GetParam().color_space) {
        ASSERT_TRUE(entry.dest_output_profile_header);
        EXPECT_EQ(entry.dest_output_profile_header->color_space, *GetParam().color_space);
        EXPECT_FALSE(entry.dest_output_profile_decode_error);
    } else {
        EXPECT_FALSE(entry.dest_output_profile_header);
        EXPECT_EQ(entry.dest_output_profile_decode_error, GetParam().error);
    }
}

std::string hex_of(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Colour, HexFallback,
    testing::Values(HexCase{"plain", hex_of(icc_profile("prtr", "CMYK", 2, 1, 20)) + ">", "CMYK", std::nullopt},
                    HexCase{"line_breaks", hex_of(icc_profile("prtr", "GRAY", 2, 1, 10)) + "\r\n\t" +
                                               hex_of(icc_profile("prtr", "GRAY", 2, 1, 20)).substr(20) + ">",
                            "GRAY", std::nullopt},
                    HexCase{"invalid_character", "00zz>", std::nullopt,
                            "could not decode ICC output profile stream: invalid ASCII hexadecimal stream"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputIntents, UndecodableProfileKeepsTheReaderText) {
    Prepared doc(document({{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"},
                           {5, stream_body("/Filter /FlateDecode", "not flate data at all")}},
                          "/OutputIntents [4 0 R]"));
    const OutputIntentSummary& entry = doc.intents().entries.at(0);
    ASSERT_TRUE(entry.dest_output_profile_decode_error);
    EXPECT_EQ(entry.dest_output_profile_decode_error->rfind("could not decode ICC output profile stream: ", 0), 0u);
    ValidationFailures failures;
    validate_output_intents(output_intent_findings(doc.preparation.normalized), ValidationProfile::PdfA2b, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, "5 0: " + *entry.dest_output_profile_decode_error);
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{5, 0}));
}

// ---------------------------------------------------------------------------------
// Output intents: rules

struct IntentRuleCase {
    const char* name;
    std::map<int, std::string> objects;
    std::string intents;  // the /OutputIntents value
    ValidationProfile profile;
    std::vector<std::string> messages;  // "rule id: message"
};

class OutputIntentRules : public testing::TestWithParam<IntentRuleCase> {};

TEST_P(OutputIntentRules, Messages) {
    Prepared doc(document(GetParam().objects, "/OutputIntents " + GetParam().intents));
    ValidationFailures failures;
    validate_output_intents(output_intent_findings(doc.preparation.normalized), GetParam().profile, failures);
    std::vector<std::string> messages;
    for (const ValidationFailure& entry : failures.entries) messages.push_back(entry.rule_id + ": " + entry.message);
    EXPECT_EQ(messages, GetParam().messages);
}

const std::string rgb_v2 = stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1));
const std::string cmyk_v2 = stream_body("/N 4", icc_profile("prtr", "CMYK", 2, 1));
const std::string rgb_v4 = stream_body("/N 3", icc_profile("mntr", "RGB ", 4, 2));
const std::string scanner = stream_body("/N 3", icc_profile("scnr", "RGB ", 2, 1));
const std::string short_profile = stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1, 19));

INSTANTIATE_TEST_SUITE_P(
    Colour, OutputIntentRules,
    testing::Values(
        IntentRuleCase{"one_good_intent", {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"}, {5, rgb_v2}},
                       "[4 0 R]", ValidationProfile::PdfA1b, {}},
        IntentRuleCase{"version_4_in_pdfa1",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"}, {5, rgb_v4}},
                       "[4 0 R]",
                       ValidationProfile::PdfA1b,
                       {"PDFA1B-OUTPUTINTENT-001: 5 0: ICC output profile has class \"mntr\", colour space \"RGB \", "
                        "and version 4.2"}},
        IntentRuleCase{"version_4_in_pdfa2",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"}, {5, rgb_v4}},
                       "[4 0 R]",
                       ValidationProfile::PdfA2b,
                       {}},
        IntentRuleCase{"scanner_fails_everywhere",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"}, {5, scanner}},
                       "[4 0 R]",
                       ValidationProfile::PdfA3b,
                       {"PDFA1B-OUTPUTINTENT-001: 5 0: ICC output profile has class \"scnr\", colour space \"RGB \", "
                        "and version 2.1"}},
        IntentRuleCase{"short_profile",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>"}, {5, short_profile}},
                       "[4 0 R]",
                       ValidationProfile::PdfA1b,
                       {"PDFA1B-OUTPUTINTENT-001: 5 0: ICC output profile is shorter than the 20-byte header prefix "
                        "required by this check"}},
        IntentRuleCase{"same_profile_twice",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R >>"},
                        {5, "<< /S /GTS_PDFX /DestOutputProfile 6 0 R >>"},
                        {6, rgb_v2}},
                       "[4 0 R 5 0 R]",
                       ValidationProfile::PdfA1b,
                       {}},
        IntentRuleCase{"different_profiles",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R >>"},
                        {5, "<< /S /GTS_PDFX /DestOutputProfile 7 0 R >>"},
                        {6, rgb_v2},
                        {7, cmyk_v2}},
                       "[4 0 R 5 0 R]",
                       ValidationProfile::PdfA1b,
                       {"PDFA1B-OUTPUTINTENT-IDENTITY-001: output intents reference different indirect destination "
                        "profiles: 6 0 and 7 0"}},
        IntentRuleCase{"two_bad_profiles_joined",
                       {{4, "<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R >>"},
                        {5, "<< /S /GTS_PDFX /DestOutputProfile 7 0 R >>"},
                        {6, scanner},
                        {7, short_profile}},
                       "[4 0 R 5 0 R]",
                       ValidationProfile::PdfA2b,
                       {"PDFA1B-OUTPUTINTENT-001: 6 0: ICC output profile has class \"scnr\", colour space \"RGB \", "
                        "and version 2.1; 7 0: ICC output profile is shorter than the 20-byte header prefix required "
                        "by this check",
                        "PDFA1B-OUTPUTINTENT-IDENTITY-001: output intents reference different indirect destination "
                        "profiles: 6 0 and 7 0"}},
        IntentRuleCase{"profile_ref_in_pdfa2",
                       {{4, "<< /S /GTS_PDFX /DestOutputProfileRef << /URL (x) >> >>"}},
                       "[4 0 R 4 0 R]",
                       ValidationProfile::PdfA2u,
                       {"PDFA1B-OUTPUTINTENT-PROFILE-REF-001: a PDF/X OutputIntent contains the forbidden "
                        "/DestOutputProfileRef entry"}},
        IntentRuleCase{"profile_ref_not_in_pdfa1",
                       {{4, "<< /S /GTS_PDFX /DestOutputProfileRef << /URL (x) >> >>"}},
                       "[4 0 R]",
                       ValidationProfile::PdfA1b,
                       {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputIntents, RuleObjects) {
    Prepared doc(document({{4, "<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R >>"},
                           {5, "<< /S /GTS_PDFX /DestOutputProfile 7 0 R /DestOutputProfileRef << >> >>"},
                           {6, rgb_v4},
                           {7, cmyk_v2}},
                          "/OutputIntents [4 0 R 5 0 R]"));
    ValidationFailures failures;
    validate_output_intents(output_intent_findings(doc.preparation.normalized), ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{6, 0}));  // the one finding's profile
    EXPECT_EQ(failures.entries[1].object_id, (PdfObjectId{1, 0}));  // the catalog
    ValidationFailures pdfa2;
    validate_output_intents(output_intent_findings(doc.preparation.normalized), ValidationProfile::PdfA2b, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2),
              (std::vector<std::string>{"PDFA1B-OUTPUTINTENT-IDENTITY-001", "PDFA1B-OUTPUTINTENT-PROFILE-REF-001"}));
    EXPECT_EQ(pdfa2.entries[1].object_id, (PdfObjectId{1, 0}));
}

struct OutputSpaceCase {
    const char* name;
    std::string intents;
    std::optional<std::string> space;
};

class OutputColourSpace : public testing::TestWithParam<OutputSpaceCase> {};

TEST_P(OutputColourSpace, LastPdfaIntentDecides) {
    Prepared doc(document({{4, "<< /S /GTS_PDFA1 /DestOutputProfile 8 0 R >>"},
                           {5, "<< /S /GTS_PDFA2 /DestOutputProfile 9 0 R >>"},
                           {6, "<< /S /GTS_PDFX /DestOutputProfile 9 0 R >>"},
                           {7, "<< /S /GTS_PDFA1 /DestOutputProfile 10 0 R >>"},
                           {8, rgb_v2},
                           {9, cmyk_v2},
                           {10, short_profile},
                           {11, "<< /S /GTS_PDFA1 /DestOutputProfile << /N 3 >> >>"}},
                          "/OutputIntents " + GetParam().intents));
    EXPECT_EQ(pdfa_output_color_space(doc.intents().entries), GetParam().space);
}

INSTANTIATE_TEST_SUITE_P(Colour, OutputColourSpace,
                         testing::Values(OutputSpaceCase{"rgb_then_cmyk", "[4 0 R 5 0 R]", "CMYK"},
                                         OutputSpaceCase{"cmyk_then_rgb", "[5 0 R 4 0 R]", "RGB "},
                                         OutputSpaceCase{"pdfx_only", "[6 0 R]", std::nullopt},
                                         OutputSpaceCase{"pdfx_after_rgb_ignored", "[4 0 R 6 0 R]", "RGB "},
                                         OutputSpaceCase{"last_without_header", "[4 0 R 7 0 R]", std::nullopt},
                                         OutputSpaceCase{"not_a_stream_skipped", "[4 0 R 11 0 R]", "RGB "},
                                         OutputSpaceCase{"none", "[]", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Device colour spaces against the output intent

struct DeviceCase {
    const char* name;
    std::optional<std::string> gray, rgb, cmyk;  // contexts
    std::optional<std::string> output;
    std::vector<std::string> messages;
};

class DeviceRules : public testing::TestWithParam<DeviceCase> {};

// A first use at the place every case shares: stream 4 0 on page 1.
const FindingPlace device_place{PdfObjectId{4, 0}, 1u, "page 1"};

std::optional<ContentUse> use_at_device_place(const std::optional<std::string>& context) {
    if (!context) return std::nullopt;
    return ContentUse{*context, device_place};
}

TEST_P(DeviceRules, Messages) {
    IccBasedSummary summary;
    summary.device_gray_use = use_at_device_place(GetParam().gray);
    summary.device_rgb_use = use_at_device_place(GetParam().rgb);
    summary.device_cmyk_use = use_at_device_place(GetParam().cmyk);
    ValidationFailures failures;
    validate_device_color_spaces(GetParam().output, summary, ValidationProfile::PdfA1b, failures);
    std::vector<std::string> messages;
    for (const ValidationFailure& entry : failures.entries) {
        messages.push_back(entry.rule_id + ": " + entry.message);
        // The failure names the stream of the first use; its occurrence the page and path too.
        EXPECT_EQ(entry.object_id, device_place.object_id);
        EXPECT_EQ(entry.occurrences,
                  (std::vector<FailureOccurrence>{{entry.message, device_place.object_id, 1u, "page 1"}}));
    }
    EXPECT_EQ(messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, DeviceRules,
    testing::Values(
        DeviceCase{"rgb_with_cmyk_intent", std::nullopt, "page 1/rg", std::nullopt, "CMYK",
                   {"PDFA1B-DEVICE-RGB-001: DeviceRGB is selected in page 1/rg, but the PDF/A-1 output colour space "
                    "is \"CMYK\""}},
        DeviceCase{"rgb_without_intent", std::nullopt, "page 1/rg", std::nullopt, std::nullopt,
                   {"PDFA1B-DEVICE-RGB-001: DeviceRGB is selected in page 1/rg, but there is no PDF/A-1 output "
                    "intent with a readable profile"}},
        DeviceCase{"rgb_with_rgb_intent", std::nullopt, "page 1/rg", std::nullopt, "RGB ", {}},
        DeviceCase{"cmyk_with_rgb_intent", std::nullopt, std::nullopt, "page 2/k", "RGB ",
                   {"PDFA1B-DEVICE-CMYK-001: DeviceCMYK is selected in page 2/k, but the PDF/A-1 output colour "
                    "space is \"RGB \""}},
        DeviceCase{"gray_with_cmyk_intent", "page 1/g", std::nullopt, std::nullopt, "CMYK", {}},
        DeviceCase{"default_gray_without_intent", "content default DeviceGray", std::nullopt, std::nullopt,
                   std::nullopt,
                   {"PDFA1B-DEVICE-GRAY-001: DeviceGray is selected in content default DeviceGray, but no PDF/A-1 "
                    "output colour space is defined"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceRules, MessagesNameThePartOfTheRun) {
    IccBasedSummary summary;
    summary.device_rgb_use = ContentUse{"page 1/rg", {}};
    ValidationFailures failures;
    validate_device_color_spaces("CMYK", summary, ValidationProfile::PdfA3u, failures);
    ASSERT_EQ(failures.entries.size(), 1U);
    EXPECT_EQ(failures.entries[0].message,
              "DeviceRGB is selected in page 1/rg, but the PDF/A-3 output colour space is \"CMYK\"");
}

// ---------------------------------------------------------------------------------
// Colour-space inspection

// Selections of the given objects (indirect handles), each with its context.
ContentExecutionSummary selections(const std::vector<std::pair<PdfObject, std::string>>& list) {
    ContentExecutionSummary content;
    for (const auto& [value, context] : list) content.selected_color_spaces.push_back({value, context});
    return content;
}

IccBasedSummary inspect_one(const Prepared& doc, std::uint32_t object, const std::string& context = "page 1/cs") {
    return icc_based::inspect(doc.run(), selections({{doc.object(object), context}}));
}

struct ComponentsCase {
    const char* name;
    std::string n_entry;
    std::string_view color_space;
    std::vector<std::string> component_failures;
};

class IccComponents : public testing::TestWithParam<ComponentsCase> {};

TEST_P(IccComponents, NAgainstDataColourSpace) {
    Prepared doc(document({{4, "[/ICCBased 5 0 R]"},
                           {5, stream_body(GetParam().n_entry, icc_profile("mntr", GetParam().color_space, 2, 1))}}));
    const IccBasedSummary summary = inspect_one(doc, 4);
    EXPECT_EQ(descriptions(summary.component_failures), GetParam().component_failures);
    for (const RuleFailure& finding : summary.component_failures) EXPECT_EQ(finding.object_id, (PdfObjectId{5, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Colour, IccComponents,
    testing::Values(
        ComponentsCase{"gray_1", "/N 1", "GRAY", {}}, ComponentsCase{"rgb_3", "/N 3", "RGB ", {}},
        ComponentsCase{"lab_3", "/N 3", "Lab ", {}}, ComponentsCase{"cmyk_4", "/N 4", "CMYK", {}},
        ComponentsCase{"cmyk_3", "/N 3", "CMYK", {"ICCBased profile has /N 3 and data colour space \"CMYK\""}},
        ComponentsCase{"rgb_1", "/N 1", "RGB ", {"ICCBased profile has /N 1 and data colour space \"RGB \""}},
        ComponentsCase{"missing_n", "", "RGB ", {"ICCBased profile has no integer /N and data colour space \"RGB \""}},
        ComponentsCase{"name_n", "/N /Three", "RGB ", {"ICCBased profile has no integer /N and data colour space \"RGB \""}},
        ComponentsCase{"xyz_3", "/N 3", "XYZ ", {"ICCBased profile has /N 3 and data colour space \"XYZ \""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProfileCase {
    const char* name;
    std::string profile_body;
    std::vector<std::string> failures;
    std::vector<std::string> failures_pdfa2;
    std::vector<std::string> component_failures;
};

class IccProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(IccProfiles, InputProfileTests) {
    Prepared doc(document({{4, "[/ICCBased 5 0 R]"}, {5, GetParam().profile_body}}));
    const IccBasedSummary summary = inspect_one(doc, 4);
    EXPECT_EQ(descriptions(summary.failures), GetParam().failures);
    EXPECT_EQ(descriptions(summary.failures_pdfa2), GetParam().failures_pdfa2);
    EXPECT_EQ(descriptions(summary.component_failures), GetParam().component_failures);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, IccProfiles,
    testing::Values(
        ProfileCase{"v2_monitor", stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1)), {}, {}, {}},
        ProfileCase{"v4_monitor",
                    stream_body("/N 3", icc_profile("mntr", "RGB ", 4, 2)),
                    {"ICCBased profile has class \"mntr\", colour space \"RGB \", and version 4.2"},
                    {},
                    {}},
        ProfileCase{"v5_printer",
                    stream_body("/N 4", icc_profile("prtr", "CMYK", 5, 0)),
                    {"ICCBased profile has class \"prtr\", colour space \"CMYK\", and version 5.0"},
                    {"ICCBased profile has class \"prtr\", colour space \"CMYK\", and version 5.0"},
                    {}},
        ProfileCase{"v2_scanner_passes_input_tests", stream_body("/N 3", icc_profile("scnr", "RGB ", 2, 1)), {}, {}, {}},
        ProfileCase{"too_short",
                    stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1, 19)),
                    {"ICCBased profile is shorter than the 20-byte header prefix required by this check"},
                    {},
                    {"ICCBased profile is too short to determine its data colour space"}},
        ProfileCase{"not_a_stream", "<< /N 3 >>", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IccInspection, UndecodableProfile) {
    Prepared doc(document({{4, "[/ICCBased 5 0 R]"}, {5, stream_body("/N 3 /Filter /FlateDecode", "garbage")}}));
    const IccBasedSummary summary = inspect_one(doc, 4);
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].description.rfind("could not decode ICCBased profile stream: ", 0), 0u);
    EXPECT_EQ(descriptions(summary.component_failures),
              std::vector<std::string>{"could not decode the ICCBased profile colour space"});
}

TEST(IccInspection, DecodeLimitJustUnderPassesJustOverFails) {
    const std::string file = document(
        {{4, "[/ICCBased 5 0 R]"}, {5, stream_body("/N 3", icc_profile("mntr", "RGB ", 2, 1, 300))}});
    SafetyLimits limits;
    limits.max_decoded_stream_size = 300;
    Prepared fits(file, limits);
    EXPECT_TRUE(inspect_one(fits, 4).failures.empty());
    limits.max_decoded_stream_size = 299;
    Prepared over(file, limits);
    const auto error = expect_error<pdf_error::IccDecodeLimit>([&] { inspect_one(over, 4); });
    EXPECT_EQ(error.detail.rfind("ICCBased profile: ", 0), 0u) << error.detail;
}

TEST(IccInspection, SameProfileOnTwoPagesReportedOnce) {
    Prepared doc(document({{4, "[/ICCBased 6 0 R]"},
                           {5, "[/Indexed [/ICCBased 6 0 R] 1 <000000>]"},
                           {6, stream_body("/N 4", icc_profile("mntr", "RGB ", 4, 0))}}));
    const IccBasedSummary summary =
        icc_based::inspect(doc.run(), selections({{doc.object(4), "page 1/cs"}, {doc.object(5), "page 2/cs"}}));
    EXPECT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.component_failures.size(), 1u);
    ValidationFailures failures;
    validate_icc_based(summary, ValidationProfile::PdfA1b, failures);
    EXPECT_EQ(rule_ids(failures),
              (std::vector<std::string>{"PDFA1B-ICCBASED-001", "PDFA1B-ICCBASED-COMPONENTS-001"}));
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{6, 0}));
}

TEST(IccInspection, DeviceContextsFirstUseAndNesting) {
    Prepared doc(document({{4, "[/Indexed /DeviceRGB 1 <000000>]"},
                           {5, "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>]"},
                           {6, "/G"},
                           {7, "/RGB"}}));
    ContentExecutionSummary content = selections(
        {{doc.object(4), "page 1/cs"}, {doc.object(5), "page 1/CS"}, {doc.object(6), "page 2/g"},
              {doc.object(7), "page 3/rg"}});
    content.selected_color_spaces[2].place = FindingPlace{PdfObjectId{9, 0}, 2u, "page 2"};
    const IccBasedSummary summary = icc_based::inspect(doc.run(), content);
    ASSERT_TRUE(summary.device_rgb_use && summary.device_cmyk_use && summary.device_gray_use);
    EXPECT_EQ(summary.device_rgb_use->context, "page 1/cs/alternate or base");
    EXPECT_EQ(summary.device_cmyk_use->context, "page 1/CS/alternate or base");
    // The first use keeps the place of the selection it was found through.
    EXPECT_EQ(*summary.device_gray_use, (ContentUse{"page 2/g", FindingPlace{PdfObjectId{9, 0}, 2u, "page 2"}}));
    const FindingPlace painted{PdfObjectId{8, 0}, 3u, "page 3"};
    content.default_gray_use = painted;
    EXPECT_EQ(icc_based::inspect(doc.run(), content).device_gray_use,
              (ContentUse{"content default DeviceGray", painted}));
}

// A DeviceN array with the given colorants and optional attributes.
std::string devicen(const std::vector<std::string>& names, const std::string& attributes = "") {
    std::string out = "[/DeviceN [";
    for (const std::string& name : names) out += "/" + name + " ";
    out += "] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>";
    if (!attributes.empty()) out += " " + attributes;
    return out + "]";
}

std::vector<std::string> spots(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("Spot" + std::to_string(i));
    return out;
}

// Attributes describing every colorant of `names` in /Colorants.
std::string colorants_for(const std::vector<std::string>& names) {
    std::string out = "<< /Colorants <<";
    for (const std::string& name : names) out += " /" + name + " [/Separation /" + name + " /DeviceGray 9 0 R]";
    return out + " >> >>";
}

struct DeviceNCase {
    const char* name;
    int components;
    std::vector<std::string> pdfa1_rules;
    std::vector<std::string> pdfa2_rules;
};

class DeviceNComponents : public testing::TestWithParam<DeviceNCase> {};

TEST_P(DeviceNComponents, Limits) {
    const std::vector<std::string> names = spots(GetParam().components);
    // A holder keeps the DeviceN array direct, as content selections are.
    Prepared doc(document({{4, "[" + devicen(names, colorants_for(names)) + "]"},
                           {9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}));
    const IccBasedSummary summary = icc_based::inspect(doc.run(), selections({{doc.object(4).array_item(0), "page 1/cs"}}));
    ValidationFailures pdfa1;
    validate_icc_based(summary, ValidationProfile::PdfA1b, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1), GetParam().pdfa1_rules);
    ValidationFailures pdfa2;
    validate_icc_based(summary, ValidationProfile::PdfA2b, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2), GetParam().pdfa2_rules);
    if (!pdfa1.empty()) {
        // The direct space's finding comes first (no object), under its label.
        EXPECT_EQ(pdfa1.entries[0].message, "direct DeviceN space: page 1/cs uses a DeviceN colour space with " +
                                                std::to_string(GetParam().components) + " components");
        EXPECT_EQ(pdfa1.failed_checks, 2u);  // the selection and the document scan of object 4
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colour, DeviceNComponents,
    testing::Values(DeviceNCase{"eight", 8, {}, {}},
                    DeviceNCase{"nine", 9, {"PDFA1B-DEVICEN-COMPONENTS-001"}, {}},
                    DeviceNCase{"thirty_two", 32, {"PDFA1B-DEVICEN-COMPONENTS-001"}, {}},
                    DeviceNCase{"thirty_three", 33, {"PDFA1B-DEVICEN-COMPONENTS-001"},
                                {"PDFA1B-DEVICEN-COMPONENTS-001"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColorantsCase {
    const char* name;
    std::string space;
    bool present;
};

class DeviceNColorants : public testing::TestWithParam<ColorantsCase> {};

TEST_P(DeviceNColorants, ColorantsTest) {
    Prepared doc(document({{4, "[" + GetParam().space + "]"}, {9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}));
    const Resolver resolver = doc.preparation.resolver(doc.limits);
    EXPECT_EQ(icc_based::devicen_colorants_present(resolver, doc.object(4).array_item(0)), GetParam().present);
    const IccBasedSummary summary = icc_based::inspect(doc.run(), {});  // the document scan alone
    EXPECT_EQ(summary.invalid_devicen_colorants.empty(), GetParam().present);
    for (const RuleFailure& finding : summary.invalid_devicen_colorants) {
        EXPECT_EQ(finding.description, "a DeviceN colour space has a spot colour without a matching /Colorants entry");
        EXPECT_EQ(finding.object_id, (PdfObjectId{4, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colour, DeviceNColorants,
    testing::Values(ColorantsCase{"process_only", devicen({"Cyan", "Magenta", "Yellow", "Black"}), true},
                    ColorantsCase{"spot_without_attributes", devicen({"Cyan", "Spot1"}), false},
                    ColorantsCase{"spot_in_colorants", devicen({"Cyan", "Spot1"}, colorants_for({"Spot1"})), true},
                    ColorantsCase{"other_spot_in_colorants", devicen({"Cyan", "Spot1"}, colorants_for({"Spot2"})),
                                  false},
                    ColorantsCase{"none_needs_an_entry", devicen({"None"}), false},
                    ColorantsCase{"none_in_colorants", devicen({"None"}, colorants_for({"None"})), true},
                    ColorantsCase{"colorants_not_a_dictionary", devicen({"Spot1"}, "<< /Colorants [] >>"), false},
                    ColorantsCase{"colorant_not_a_name",
                                  "[/DeviceN [(Cyan)] /DeviceCMYK 9 0 R " + colorants_for({"Cyan"}) + "]", false},
                    ColorantsCase{"names_not_an_array", "[/DeviceN /Spot1 /DeviceCMYK 9 0 R]", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceNScan, IndirectSelectionCarriesItsObjectAndRulesFollowProfiles) {
    Prepared doc(document({{4, devicen({"Cyan", "Spot1"})}, {9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}));
    const IccBasedSummary summary = inspect_one(doc, 4, "page 1/Fm0/cs");
    // The selection's finding and the document scan's finding, both on object 4.
    EXPECT_EQ(descriptions(summary.invalid_devicen_colorants),
              (std::vector<std::string>{"a DeviceN colour space has a spot colour without a matching /Colorants entry",
                                        "page 1/Fm0/cs uses a spot colour without a matching DeviceN /Colorants entry"}));
    ValidationFailures pdfa1;
    validate_icc_based(summary, ValidationProfile::PdfA1b, pdfa1);
    EXPECT_TRUE(pdfa1.empty());
    ValidationFailures pdfa2;
    validate_icc_based(summary, ValidationProfile::PdfA2b, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2), std::vector<std::string>{"PDFA1B-DEVICEN-COLORANTS-001"});
    // Two different descriptions: the first one, with its object.
    EXPECT_EQ(pdfa2.entries[0].message, "a DeviceN colour space has a spot colour without a matching /Colorants entry");
    EXPECT_EQ(pdfa2.entries[0].object_id, summary.invalid_devicen_colorants[0].object_id);
    EXPECT_EQ(pdfa2.failed_checks, 2u);
}

// ---------------------------------------------------------------------------------
// Separation consistency

struct SeparationCase {
    const char* name;
    std::string second;  // a Separation space compared with [/Separation /Spot1 /DeviceCMYK 5 0 R]
    bool consistent;
};

class SeparationPairs : public testing::TestWithParam<SeparationCase> {};

TEST_P(SeparationPairs, Consistency) {
    const std::string function = "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]";
    Prepared doc(document({{4, "[[/Separation /Spot1 /DeviceCMYK 5 0 R] " + GetParam().second + "]"},
                           {5, stream_body(function, "{ dup 0 0 }")},
                           {6, stream_body(function, "{ dup 0 0 }")},
                           {7, stream_body(function, "{ 0 dup 0 }")},
                           {8, stream_body(function + " /Extra 1", "{ dup 0 0 }")},
                           {9, stream_body(function + " /Filter /FlateDecode", test::flate("{ dup 0 0 }"))}}));
    const PdfObject holder = doc.object(4);
    const IccBasedSummary summary = icc_based::inspect(
        doc.run(), selections({{holder.array_item(0), "page 1/cs"}, {holder.array_item(1), "page 2/cs"}}));
    if (GetParam().consistent) {
        EXPECT_TRUE(summary.inconsistent_separations.empty());
    } else {
        EXPECT_EQ(descriptions(summary.inconsistent_separations),
                  std::vector<std::string>{"Separation /Spot1 has inconsistent alternate space or tint transform"});
    }
    ValidationFailures pdfa1;
    validate_icc_based(summary, ValidationProfile::PdfA1b, pdfa1);
    EXPECT_TRUE(pdfa1.empty());
    ValidationFailures pdfa2;
    validate_icc_based(summary, ValidationProfile::PdfA3a, pdfa2);
    EXPECT_EQ(pdfa2.empty(), GetParam().consistent);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, SeparationPairs,
    testing::Values(SeparationCase{"same_function_object", "[/Separation /Spot1 /DeviceCMYK 5 0 R]", true},
                    SeparationCase{"equal_function_data", "[/Separation /Spot1 /DeviceCMYK 6 0 R]", true},
                    SeparationCase{"filter_changes_the_dictionary", "[/Separation /Spot1 /DeviceCMYK 9 0 R]", false},
                    SeparationCase{"different_function_data", "[/Separation /Spot1 /DeviceCMYK 7 0 R]", false},
                    SeparationCase{"different_function_dictionary", "[/Separation /Spot1 /DeviceCMYK 8 0 R]", false},
                    SeparationCase{"different_alternate", "[/Separation /Spot1 /DeviceRGB 6 0 R]", false},
                    SeparationCase{"other_colorant", "[/Separation /Spot2 /DeviceRGB 7 0 R]", true},
                    SeparationCase{"nested_in_devicen_colorants",
                                   "[/DeviceN [/Spot1] /DeviceCMYK 5 0 R << /Colorants << /Spot1 [/Separation "
                                   "/Spot1 /DeviceRGB 5 0 R] >> >>]",
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeparationEquivalence, StructuralComparison) {
    Prepared doc(document({{4, "[1 2.5 /N (s) true null [1] << /A 1 >>]"},
                           {5, "[1 2.5 /N (s) true null [1] << /A 1 >>]"},
                           {6, "[1 2.5 /N (s) true null [1] << /A 2 >>]"},
                           {7, "[1 2.5 /N (s) true null [1]]"},
                           {8, "[1.0 2.5 /N (s) true null [1] << /A 1 >>]"}}));
    const Resolver resolver = doc.preparation.resolver(doc.limits);
    EquivalenceCache cache;
    EXPECT_TRUE(icc_based::equivalent_pdf_objects(resolver, doc.object(4), doc.object(5), cache));
    EXPECT_FALSE(icc_based::equivalent_pdf_objects(resolver, doc.object(4), doc.object(6), cache));
    EXPECT_FALSE(icc_based::equivalent_pdf_objects(resolver, doc.object(4), doc.object(7), cache));
    EXPECT_FALSE(icc_based::equivalent_pdf_objects(resolver, doc.object(4), doc.object(8), cache));
}

// ---------------------------------------------------------------------------------
// Hostile input

// ISO 32000-1, 7.10.4: a stitching function naming itself among its /Functions. Both the
// search for Separation arrays and the comparison must stop.
TEST(ColourHostile, SelfReferencingTintTransform) {
    const std::string stitching = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [";
    Prepared doc(document({{4, "[[/Separation /Spot1 /DeviceCMYK 7 0 R] [/Separation /Spot1 /DeviceCMYK 8 0 R] "
                               "[/Separation /Spot1 /DeviceCMYK 10 0 R]]"},
                           {7, stitching + "7 0 R] >>"},
                           {8, stitching + "8 0 R] >>"},
                           {10, stitching + "10 0 R] /Extra 1 >>"}}),
                 SafetyLimits::unlimited());
    const PdfObject holder = doc.object(4);
    const IccBasedSummary summary = icc_based::inspect(
        doc.run(), selections({{holder.array_item(0), "page 1/cs"},
                                    {holder.array_item(1), "page 1/cs"},
                                    {holder.array_item(2), "page 1/cs"}}));
    // 7 and 8 have the same shape (a revisited pair counts as equivalent); 10 differs.
    EXPECT_EQ(descriptions(summary.inconsistent_separations),
              std::vector<std::string>{"Separation /Spot1 has inconsistent alternate space or tint transform"});
}

// Functions nested `depth` deep through /Functions arrays, in objects first.. onwards.
std::map<int, std::string> nested_functions(int first, int depth) {
    std::map<int, std::string> objects;
    for (int i = 0; i < depth; ++i) {
        objects[first + i] = "<< /FunctionType 3 /Functions [" + std::to_string(first + i + 1) + " 0 R] >>";
    }
    objects[first + depth] = "<< /FunctionType 2 /N 1 >>";
    return objects;
}

TEST(ColourHostile, EquivalenceDepthJustUnderPassesJustOverFails) {
    std::map<int, std::string> objects = nested_functions(10, 20);
    for (const auto& [number, body] : nested_functions(100, 20)) objects[number] = body;
    const std::string file = document(objects);
    // Each level nests a /Functions array and its element: two steps per function, so
    // the values of the innermost (21st) function sit 41 steps deep.
    for (const auto& [limit, fails] : {std::pair{41u, false}, std::pair{40u, true}}) {
        Prepared doc(file, with_depth(limit));
        const Resolver resolver = doc.preparation.resolver(doc.limits);
        EquivalenceCache cache;
        if (fails) {
            const auto error = expect_error<pdf_error::ReferenceDepth>(
                [&] { icc_based::equivalent_pdf_objects(resolver, doc.object(10), doc.object(100), cache); });
            EXPECT_EQ(error.limit, limit);
        } else {
            EXPECT_TRUE(icc_based::equivalent_pdf_objects(resolver, doc.object(10), doc.object(100), cache));
        }
    }
}

// A chain of `depth` Indexed spaces, each the base of the one before, in objects
// 10 onwards, ending in DeviceRGB or an ICCBased profile.
std::string indexed_chain(int depth, const std::string& last) {
    std::map<int, std::string> objects;
    for (int i = 0; i < depth; ++i) {
        objects[10 + i] = "[/Indexed " + std::to_string(11 + i) + " 0 R 0 <00>]";
    }
    objects[10 + depth] = last;
    objects[5] = stream_body("/N 1", icc_profile("mntr", "RGB ", 2, 1));
    return document(objects);
}

TEST(ColourHostile, DeepChainOfNestedColourSpacesUnlimited) {
    Prepared doc(indexed_chain(256, "/DeviceRGB"), SafetyLimits::unlimited());
    const IccBasedSummary summary = inspect_one(doc, 10);
    ASSERT_TRUE(summary.device_rgb_use);
    std::string expected = "page 1/cs";
    for (int i = 0; i < 256; ++i) expected += "/alternate or base";
    EXPECT_EQ(summary.device_rgb_use->context, expected);

    Prepared icc(indexed_chain(256, "[/ICCBased 5 0 R]"), SafetyLimits::unlimited());
    EXPECT_EQ(inspect_one(icc, 10).component_failures.size(), 1u);
}

TEST(ColourHostile, ColourSpaceDepthJustUnderPassesJustOverFails) {
    const std::string file = indexed_chain(256, "/DeviceRGB");
    Prepared fits(file, with_depth(256));
    EXPECT_TRUE(inspect_one(fits, 10).device_rgb_use);
    Prepared over(file, with_depth(255));
    EXPECT_EQ(expect_error<pdf_error::ReferenceDepth>([&] { inspect_one(over, 10); }).limit, 255u);
}

TEST(ColourHostile, CyclicColourSpaceEndsUnderUnlimitedLimits) {
    Prepared doc(document({{4, "[/Indexed 5 0 R 0 <00>]"}, {5, "[/Separation /S 4 0 R 6 0 R]"},
                           {6, "<< /FunctionType 2 /N 1 >>"}}),
                 SafetyLimits::unlimited());
    expect_error<pdf_error::ReferenceDepth>([&] { inspect_one(doc, 4); });
}

// Content that selects one Separation space a million times: the tint transforms are
// compared each time but each function stream is decoded once.
TEST(ColourHostile, MillionSelectionsOfOneSeparationSpace) {
    const std::string function = stream_body("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }");
    Prepared doc(document({{4, "[[/Separation /Spot1 /DeviceGray 5 0 R] [/Separation /Spot1 /DeviceGray 6 0 R] "
                               "[/Separation /Spot1 /DeviceGray 7 0 R]]"},
                           {5, function},
                           {6, function},
                           {7, stream_body("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop 1 }")}}));
    const PdfObject holder = doc.object(4);
    ContentExecutionSummary content;
    constexpr std::size_t count = 1000000;
    content.selected_color_spaces.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        content.selected_color_spaces.push_back({holder.array_item(i % 2), "page 1/cs"});
    }
    content.selected_color_spaces.push_back({holder.array_item(2), "page 2/cs"});
    const IccBasedSummary summary = icc_based::inspect(doc.run(), content);
    EXPECT_EQ(summary.inconsistent_separations.size(), 1u);
    ASSERT_TRUE(summary.device_gray_use);
    EXPECT_EQ(summary.device_gray_use->context, "page 1/cs/alternate or base");

    const Resolver resolver = doc.preparation.resolver(doc.limits);
    EquivalenceCache cache;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(icc_based::equivalent_pdf_objects(resolver, holder.array_item(0), holder.array_item(1), cache));
    }
    EXPECT_EQ(cache.decode_count(), 2u);
}

}  // namespace
}  // namespace veltra
