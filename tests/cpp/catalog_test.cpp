// SPDX-License-Identifier: Apache-2.0
#include "document/catalog.hpp"
#include "model/declared_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "model/metadata.hpp"
#include "rules/catalog_rules.hpp"

namespace veltra {
namespace {

std::string packet(std::string_view properties) {
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
           " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
           " xmlns:other='http://www.aiim.org/pdfa/ns/id/'><rdf:Description rdf:about=''>" +
           std::string(properties) + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

PdfDocument document_with(std::string_view properties) {
    PdfDocument document;
    std::variant<XmpMetadata, std::string> xmp = parse_xmp(packet(properties));
    if (const std::string* error = std::get_if<std::string>(&xmp)) {
        ADD_FAILURE() << *error;
    } else {
        document.xmp = std::get<XmpMetadata>(xmp);
    }
    document.catalog_present = true;
    return document;
}

std::string declaration_error(const PdfDocument& document) {
    Result<std::vector<ValidationProfile>> result = declared_profiles(document);
    if (result) {
        std::string text = "declared";
        for (const ValidationProfile profile : result.value()) text += " " + std::string(short_code(profile));
        return text;
    }
    const ValidationError& error = result.error();
    if (error.get_if<validation_error::MissingProfileDeclaration>()) return "missing";
    if (const auto* invalid = error.get_if<validation_error::InvalidProfileDeclaration>()) return invalid->text;
    return "other: " + error.message();
}

// The packet parser refuses a property declared twice, so the twice-declared cases add
// their second value to the parsed facts.
using Adjust = void (*)(XmpMetadata&);

struct DeclarationCase {
    std::string_view name;
    std::string_view properties;
    std::string_view expected;
    Adjust adjust = nullptr;
};

PdfDocument adjusted(std::string_view properties, Adjust adjust) {
    PdfDocument document = document_with(properties);
    if (adjust != nullptr && document.xmp) adjust(*document.xmp);
    return document;
}
class DeclaredProfile : public testing::TestWithParam<DeclarationCase> {};
TEST_P(DeclaredProfile, FollowsTheSteps) {
    EXPECT_EQ(declaration_error(adjusted(GetParam().properties, GetParam().adjust)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredProfile,
    testing::Values(
        DeclarationCase{"A1b", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", "declared 1b"},
        DeclarationCase{"A1a", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", "declared 1a"},
        DeclarationCase{"A2u", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>", "declared 2u"},
        DeclarationCase{"A3a", "<pdfaid:part>+3</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", "declared 3a"},
        DeclarationCase{"ArabicDigit", "<pdfaid:part>\xD9\xA2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                        "declared 2b"},
        DeclarationCase{"UA1", "<pdfuaid:part>1</pdfuaid:part>", "declared ua1"},
        DeclarationCase{"Nothing", "", "missing"},
        // A dual export claims both: PDF/A first, whatever the order in the packet.
        DeclarationCase{"Both", "<pdfuaid:part>1</pdfuaid:part><pdfaid:part>2</pdfaid:part>"
                                "<pdfaid:conformance>B</pdfaid:conformance>",
                        "declared 2b ua1"},
        DeclarationCase{"BothA1a", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"
                                   "<pdfuaid:part>1</pdfuaid:part>",
                        "declared 1a ua1"},
        // Either claim malformed ends the run with that claim's error, never half a run.
        DeclarationCase{"BothPdfaMalformed", "<pdfaid:part>4</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                                             "<pdfuaid:part>1</pdfuaid:part>",
                        "pdfaid:part 4 and pdfaid:conformance \"B\" do not identify a supported PDF/A profile"},
        DeclarationCase{"BothPdfuaMalformed", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                                              "<pdfuaid:part>2</pdfuaid:part>",
                        "pdfuaid:part 2 does not identify a supported PDF/UA profile"},
        DeclarationCase{"BothPdfuaWithoutPart", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                                                "<pdfuaid:part>1</pdfuaid:part>",
                        "expected exactly one pdfuaid:part value, found []",
                        [](XmpMetadata& x) { x.pdfua_parts.clear(); }},
        DeclarationCase{"NoPart", "<pdfaid:conformance>B</pdfaid:conformance>",
                        "expected exactly one pdfaid:part value, found []"},
        DeclarationCase{"TwoParts", "<pdfaid:part>1</pdfaid:part>",
                        "expected exactly one pdfaid:part value, found [\"1\", \"2\"]",
                        [](XmpMetadata& x) { x.pdfa_parts.push_back("2"); }},
        DeclarationCase{"PartNotInteger", "<pdfaid:part>two \"x\"</pdfaid:part>",
                        "pdfaid:part value \"two \\\"x\\\"\" is not an integer"},
        DeclarationCase{"PartOverflow", "<pdfaid:part>2147483648</pdfaid:part>",
                        "pdfaid:part value \"2147483648\" is not an integer"},
        DeclarationCase{"TwoConformances",
                        "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                        "expected at most one pdfaid:conformance value, found [\"B\", \"A\"]",
                        [](XmpMetadata& x) { x.pdfa_conformances.push_back("A"); }},
        DeclarationCase{"LowerCase", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>",
                        "pdfaid:part 2 and pdfaid:conformance \"b\" do not identify a supported PDF/A profile"},
        DeclarationCase{"Part4", "<pdfaid:part>4</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                        "pdfaid:part 4 and pdfaid:conformance \"B\" do not identify a supported PDF/A profile"},
        DeclarationCase{"NoConformance", "<pdfaid:part>4</pdfaid:part>",
                        "pdfaid:part 4 without pdfaid:conformance does not identify a supported PDF/A profile"},
        DeclarationCase{"LongConformance", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>BB</pdfaid:conformance>",
                        "pdfaid:part 2 and pdfaid:conformance \"BB\" do not identify a supported PDF/A profile"},
        DeclarationCase{"A1u", "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>",
                        "pdfaid:part 1 and pdfaid:conformance \"U\" do not identify a supported PDF/A profile"},
        DeclarationCase{"NegativePart", "<pdfaid:part>-2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                        "pdfaid:part -2 and pdfaid:conformance \"B\" do not identify a supported PDF/A profile"},
        DeclarationCase{"UaTwoParts", "<pdfuaid:part>1</pdfuaid:part>",
                        "expected exactly one pdfuaid:part value, found [\"1\", \"1\"]",
                        [](XmpMetadata& x) { x.pdfua_parts.push_back("1"); }},
        DeclarationCase{"UaNotInteger", "<pdfuaid:part>one</pdfuaid:part>", "pdfuaid:part value \"one\" is not an integer"},
        DeclarationCase{"UaPart2", "<pdfuaid:part>2</pdfuaid:part>",
                        "pdfuaid:part 2 does not identify a supported PDF/UA profile"}),
    [](const testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

TEST(DeclaredProfileFrame, ParseErrorComesFirstAndNoPacketIsMissing) {
    PdfDocument document;
    EXPECT_EQ(declaration_error(document), "missing");
    document.xmp_parse_error = "mismatched tag";
    EXPECT_EQ(declaration_error(document), "XMP metadata could not be parsed: mismatched tag");
}

// The document-level facts the rules read; the document must outlive them.
DocumentLevelSummary facts(const PdfDocument& document, const HeaderSummary& header = {}) {
    return document_level::inspect(document, header);
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

struct IdentificationCase {
    std::string_view name;
    ValidationProfile profile;
    std::string_view properties;
    std::vector<std::string> rules;
    std::string_view first_message;
    Adjust adjust = nullptr;
};
class PdfaIdentification : public testing::TestWithParam<IdentificationCase> {};
TEST_P(PdfaIdentification, ReportsInOrder) {
    ValidationFailures failures;
    validate_pdfa_identification(facts(adjusted(GetParam().properties, GetParam().adjust)), GetParam().profile,
                                 failures);
    EXPECT_EQ(rule_ids(failures), GetParam().rules);
    if (!failures.entries.empty() && !GetParam().first_message.empty()) {
        EXPECT_EQ(failures.entries.front().message, GetParam().first_message);
    }
}
using P = ValidationProfile;
INSTANTIATE_TEST_SUITE_P(
    Cases, PdfaIdentification,
    testing::Values(
        IdentificationCase{"A2bWithA", P::PdfA2b,
                           "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>",
                           {"PDFA1B-ID-CONFORMANCE-001"},
                           "XMP declares PDF/A conformance values [\"A\"], expected exactly one B"},
        IdentificationCase{"A1bWithA", P::PdfA1b,
                           "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", {}, ""},
        IdentificationCase{"A1aWithB", P::PdfA1a,
                           "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                           {"PDFA1A-ID-CONFORMANCE-001"}, ""},
        IdentificationCase{"PartTwice", P::PdfA1b,
                           "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
                           {"PDFA1B-ID-PART-001"}, "XMP declares PDF/A part values [\"1\", \"1\"], expected exactly one value 1",
                           [](XmpMetadata& x) { x.pdfa_parts.push_back("1"); }},
        IdentificationCase{"LowerCase", P::PdfA2b,
                           "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>",
                           {"PDFA1B-ID-CONFORMANCE-001"},
                           "XMP declares PDF/A conformance values [\"b\"], expected exactly one B"},
        IdentificationCase{"WrongPart", P::PdfA3u,
                           "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>",
                           {"PDFA1B-ID-PART-001"}, ""},
        IdentificationCase{"NoSchema", P::PdfA2b, "", {"PDFA1B-ID-SCHEMA-001"}, ""},
        IdentificationCase{"PrefixFirst", P::PdfA2b,
                           "<other:part>2</other:part><pdfaid:conformance>B</pdfaid:conformance>",
                           {"PDFA1B-ID-PART-PREFIX-001"}, ""}),
    [](const testing::TestParamInfo<IdentificationCase>& info) { return std::string(info.param.name); });

TEST(PdfuaIdentification, SchemaThenPartThenPrefixes) {
    ValidationFailures none;
    validate_pdfua_identification(facts(document_with("<pdfuaid:part>1</pdfuaid:part>")), none);
    EXPECT_TRUE(none.empty());

    ValidationFailures missing;
    validate_pdfua_identification(facts(PdfDocument{}), missing);
    EXPECT_EQ(rule_ids(missing), (std::vector<std::string>{"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001"}));
    EXPECT_EQ(missing.entries[1].message, "XMP has no pdfuaid:part declaration");

    ValidationFailures wrong;
    validate_pdfua_identification(facts(document_with("<pdfuaid:part>2</pdfuaid:part>")), wrong);
    EXPECT_EQ(rule_ids(wrong), std::vector<std::string>{"PDFUA1-ID-PART-001"});
    EXPECT_EQ(wrong.entries[0].message, "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1");
}

// --- Trailer ID ------------------------------------------------------------------------

struct TrailerCase {
    std::string_view name;
    ValidationProfile profile;
    bool linearized;
    std::optional<RawBytes> first;
    std::optional<RawBytes> last;
    bool reader_id;
    std::vector<std::string> rules;
};
class TrailerId : public testing::TestWithParam<TrailerCase> {};
TEST_P(TrailerId, AppliesThePartsTest) {
    const TrailerCase& c = GetParam();
    HeaderSummary header;
    header.is_linearized = c.linearized;
    header.first_linearized_trailer_id = c.first;
    header.has_first_linearized_trailer_id = c.first.has_value();
    header.last_trailer_id = c.last;
    PdfDocument document;
    if (c.reader_id) document.trailer_id = std::vector<std::string>{"a"};
    ValidationFailures failures;
    validate_trailer_id(facts(document, header), c.profile, failures);
    EXPECT_EQ(rule_ids(failures), c.rules);
}
const RawBytes id_a{'a', 'b'};
const RawBytes id_b{'c', 'd'};
INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerId,
    testing::Values(
        TrailerCase{"A1Plain", P::PdfA1b, false, std::nullopt, id_a, false, {}},
        TrailerCase{"A1ReaderOnly", P::PdfA1b, false, std::nullopt, std::nullopt, true, {}},
        TrailerCase{"A1None", P::PdfA1b, false, std::nullopt, std::nullopt, false, {"PDFA1B-TRAILER-ID-001"}},
        TrailerCase{"A1EmptyStrings", P::PdfA1b, false, std::nullopt, RawBytes{}, false, {}},
        TrailerCase{"A2EmptyStrings", P::PdfA2b, false, std::nullopt, RawBytes{}, false, {"PDFA1B-TRAILER-ID-001"}},
        TrailerCase{"A2ReaderOnly", P::PdfA2b, false, std::nullopt, std::nullopt, true, {"PDFA1B-TRAILER-ID-001"}},
        TrailerCase{"A1LinearSame", P::PdfA1b, true, id_a, id_a, false, {}},
        TrailerCase{"A1LinearDiffer", P::PdfA1b, true, id_a, id_b, false, {"PDFA1B-LINEARIZED-TRAILER-ID-001"}},
        TrailerCase{"A2LinearDiffer", P::PdfA2b, true, id_a, id_b, false, {}},
        TrailerCase{"A1LinearFirstMissing", P::PdfA1b, true, std::nullopt, id_a, false,
                    {"PDFA1B-TRAILER-ID-001", "PDFA1B-LINEARIZED-TRAILER-ID-001"}},
        TrailerCase{"A2LinearFirstEmpty", P::PdfA3b, true, RawBytes{}, id_a, false, {"PDFA1B-TRAILER-ID-001"}},
        TrailerCase{"A1LinearNoLast", P::PdfA1b, true, id_a, std::nullopt, false, {}}),
    [](const testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.name); });

// --- PDF/UA /P -------------------------------------------------------------------------

struct PermissionCase {
    std::string_view name;
    bool encrypted;
    std::optional<std::uint64_t> p;
    bool fails;
};
class PdfuaPermissions : public testing::TestWithParam<PermissionCase> {};
TEST_P(PdfuaPermissions, NeedBitTen) {
    PdfDocument document;
    document.encrypted = GetParam().encrypted;
    document.encryption_permissions = GetParam().p;
    ValidationFailures failures;
    validate_pdfua_encryption(facts(document), failures);
    EXPECT_EQ(rule_ids(failures), GetParam().fails ? std::vector<std::string>{"PDFUA1-ENCRYPTION-P-001"}
                                                   : std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(Cases, PdfuaPermissions,
                         testing::Values(PermissionCase{"BitSet", true, 512, false},
                                         PermissionCase{"AllBits", true, 0xFFFFFFFFu, false},
                                         PermissionCase{"BitClear", true, 0xFFFFFFFFu & ~512u, true},
                                         PermissionCase{"NoP", true, std::nullopt, true},
                                         PermissionCase{"NotEncrypted", false, std::nullopt, false}),
                         [](const testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltra
