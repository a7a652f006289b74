// SPDX-License-Identifier: Apache-2.0
// Image and form XObject checks and the JPEG 2000 header reader.
#include "structure/xobject.hpp"
#include "rules/xobject_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::flate;
using test::stream_body;
using test::TestPdf;

// ---------------------------------------------------------------------------
// JPEG 2000 boxes

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
std::string be16(std::uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

std::string box(std::string_view type, const std::string& content) {
    return be32(std::uint32_t(content.size() + 8)) + std::string(type) + content;
}
// ihdr: height, width, components, bpc byte, compression, unknown-colourspace, IPR.
std::string ihdr(std::uint16_t components, std::uint8_t bpc) {
    return box("ihdr", be32(10) + be32(10) + be16(components) + std::string(1, char(bpc)) + std::string(3, '\x07'));
}
std::string colr(std::uint8_t method, std::uint8_t approx, std::uint32_t enumerated = 16) {
    return box("colr", std::string(1, char(method)) + std::string(1, '\0') + std::string(1, char(approx)) +
                           (method == 1 ? be32(enumerated) : std::string("icc")));
}
std::string jp2(const std::string& header_boxes) {
    return box("jP  ", be32(0x0D0A870A)) + box("ftyp", "jp2 " + be32(0) + "jp2 ") + box("jp2h", header_boxes) +
           box("jp2c", "\xFF\x4F\xFF\x51");
}
// A raw codestream with a SIZ segment declaring one Ssiz byte per component.
std::string codestream(const std::vector<std::uint8_t>& ssiz) {
    std::string siz = be16(0) + be32(10) + be32(10) + be32(0) + be32(0) + be32(10) + be32(10) + be32(0) + be32(0) +
                      be16(std::uint16_t(ssiz.size()));
    for (std::uint8_t s : ssiz) siz += std::string(1, char(s)) + "\x01\x01";
    return std::string("\xFF\x4F\xFF\x51", 4) + be16(std::uint16_t(siz.size() + 2)) + siz;
}

TEST(Jpeg2000Test, BoxesInFileOrderWithNestedHeader) {
    const Jpeg2000Facts facts = xobject::jpeg2000_facts(jp2(ihdr(3, 7) + colr(1, 0, 19) + colr(2, 1)));
    ASSERT_TRUE(facts.channels);
    EXPECT_EQ(*facts.channels, 3);
    EXPECT_EQ(facts.bit_depths, std::vector<std::uint8_t>{8});
    EXPECT_EQ(facts.color_methods, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(facts.approximate_specifications, 1u);
    EXPECT_EQ(facts.enumerated_color_space, 19u);
}

TEST(Jpeg2000Test, CodestreamSiz) {
    const Jpeg2000Facts facts = xobject::jpeg2000_facts(codestream({7, 7, 15}));
    EXPECT_EQ(facts.channels, 3);
    EXPECT_EQ(facts.bit_depths, (std::vector<std::uint8_t>{8, 8, 16}));
    // A component byte past the segment: no result.
    std::string cut = codestream({7, 7, 7});
    cut[5] = char(cut[5] - 3);  // Lsiz three bytes shorter: the last Ssiz byte lies outside
    EXPECT_FALSE(xobject::parse_j2k_siz(cut));
}

TEST(Jpeg2000Test, HostileBoxesEndTheWalk) {
    // A length past the end, a zero length, and deep jp2h nesting are read without
    // leaving the bytes or the native stack.
    Jpeg2000Facts past;
    xobject::parse_jp2_boxes(be32(1000) + "ihdr" + std::string(20, '\0'), past);
    EXPECT_FALSE(past.channels);
    Jpeg2000Facts zero;
    xobject::parse_jp2_boxes(be32(0) + "jp2h" + ihdr(2, 7), zero);
    EXPECT_FALSE(zero.channels);
    const std::string inner = ihdr(2, 7);
    constexpr std::uint32_t levels = 100000;
    std::string nested;
    for (std::uint32_t i = 0; i < levels; ++i) nested += be32(std::uint32_t(inner.size() + 8 * (levels - i))) + "jp2h";
    nested += inner;
    Jpeg2000Facts deep;
    xobject::parse_jp2_boxes(nested, deep);
    EXPECT_EQ(deep.channels, 2);
}

// ---------------------------------------------------------------------------
// Inspection over recorded uses

struct Prepared {
    explicit Prepared(std::string text, SafetyLimits run_limits = {})
        : file(std::move(text)), limits(run_limits), preparation(
            prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b})) {}
    RunContext run() const { return RunContext{bytes_of(file), preparation, limits}; }
    PdfObject object(std::uint32_t number) const { return preparation.document.object({number, 0}); }

    std::string file;
    SafetyLimits limits;
    ValidationPreparation preparation;
};

// A document whose object 4 is the XObject under test.
std::string with_object4(const std::string& body) {
    return TestPdf()
        .add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>")
        .add(4, body)
        .with_xref_table("/Root 1 0 R");
}

XObjectSummary inspect_use(const Prepared& doc, XObjectUseKind kind) {
    ContentExecutionSummary content;
    const ResourceKey key = ResourceKey::indirect({4, 0});
    XObjectUse use{key, doc.object(4)};
    use.painted = kind == XObjectUseKind::Painted;
    use.explicit_mask = kind == XObjectUseKind::ExplicitMask;
    use.soft_mask = kind == XObjectUseKind::SoftMask;
    use.alternate = kind == XObjectUseKind::Alternate;
    use.appearance = kind == XObjectUseKind::Appearance;
    use.occurrences = 1;
    content.xobjects.emplace(key, use);
    return xobject::inspect(doc.run(), content, InspectionNeed::Required);
}

std::vector<std::string> rule_ids(const XObjectSummary& summary, ValidationProfile profile) {
    ValidationFailures failures;
    validate_xobjects(summary, profile, failures);
    std::vector<std::string> ids;
    for (const ValidationFailure& failure : failures.entries) ids.push_back(failure.rule_id + ": " + failure.message);
    return ids;
}

const std::string kImage = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray ";

struct RuleCase {
    const char* name;
    std::string body;
    XObjectUseKind kind;
    ValidationProfile profile;
    std::vector<std::string> failures;
};

class XObjectRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(XObjectRuleTest, Failures) {
    const Prepared doc(with_object4(GetParam().body));
    EXPECT_EQ(rule_ids(inspect_use(doc, GetParam().kind), GetParam().profile), GetParam().failures);
}

using P = ValidationProfile;
using K = XObjectUseKind;

INSTANTIATE_TEST_SUITE_P(
    XObjects, XObjectRuleTest,
    testing::Values(
        RuleCase{"clean_image", stream_body(kImage + "/BitsPerComponent 8", "x"), K::Painted, P::PdfA1b, {}},
        RuleCase{"interpolate_true",
                 stream_body(kImage + "/BitsPerComponent 8 /Interpolate true", "x"),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-IMAGE-INTERPOLATE-001: image dictionary /Interpolate is not false"}},
        RuleCase{"interpolate_false", stream_body(kImage + "/BitsPerComponent 8 /Interpolate false", "x"), K::Painted,
                 P::PdfA1b, {}},
        RuleCase{"interpolate_not_boolean",
                 stream_body(kImage + "/BitsPerComponent 8 /Interpolate 1", "x"),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-IMAGE-INTERPOLATE-001: image dictionary /Interpolate is not false"}},
        RuleCase{"bpc16_pdfa1",
                 stream_body(kImage + "/BitsPerComponent 16", "x"),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-IMAGE-BPC-001: image dictionary has /BitsPerComponent 16"}},
        RuleCase{"bpc16_pdfa2", stream_body(kImage + "/BitsPerComponent 16", "x"), K::Painted, P::PdfA2b, {}},
        RuleCase{"bpc0_fails_both",
                 stream_body(kImage + "/BitsPerComponent 0", "x"),
                 K::Painted,
                 P::PdfA3b,
                 {"PDFA1B-IMAGE-BPC-001: image dictionary has /BitsPerComponent 0"}},
        RuleCase{"image_mask_not_subject_to_bpc", stream_body(kImage + "/BitsPerComponent 8 /ImageMask true", "x"),
                 K::Painted, P::PdfA1b, {}},
        RuleCase{"explicit_mask_bpc8",
                 stream_body(kImage + "/BitsPerComponent 8", "x"),
                 K::ExplicitMask,
                 P::PdfA1b,
                 {"PDFA1B-IMAGE-MASK-BPC-001: image mask dictionary has /BitsPerComponent 8"}},
        RuleCase{"opi_and_alternates",
                 stream_body(kImage + "/BitsPerComponent 8 /OPI << >> /Alternates []", "x"),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-IMAGE-ALTERNATES-001: image dictionary contains /Alternates",
                  "PDFA1B-XOBJECT-OPI-001: image dictionary contains /OPI"}},
        RuleCase{"form_subtype2_ps",
                 stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Subtype2 /PS", ""),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-FORM-POSTSCRIPT-001: Form dictionary contains /PS or /Subtype2 /PS"}},
        RuleCase{"form_opi_pdfa1",
                 stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << >>", ""),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-XOBJECT-OPI-001: Form dictionary contains /OPI"}},
        RuleCase{"form_opi_pdfa2",
                 stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << >>", ""),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-FORM-POSTSCRIPT-001: Form dictionary contains /OPI"}},
        RuleCase{"form_reference",
                 stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Ref << /F (a.pdf) /Page 0 >>", ""),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-FORM-REFERENCE-001: Form dictionary contains /Ref"}},
        RuleCase{"appearance_checked_as_form_whatever_its_subtype",
                 stream_body("/Subtype /Image /Ref << >>", ""),
                 K::Appearance,
                 P::PdfA1b,
                 {"PDFA1B-FORM-REFERENCE-001: Form dictionary contains /Ref"}},
        RuleCase{"postscript_xobject",
                 stream_body("/Type /XObject /Subtype /PS", "x"),
                 K::Painted,
                 P::PdfA1b,
                 {"PDFA1B-XOBJECT-POSTSCRIPT-001: XObject has /Subtype /PS"}},
        RuleCase{"jpx_two_channels",
                 stream_body(kImage + "/Filter /JPXDecode", jp2(ihdr(2, 7) + colr(1, 0))),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-JPEG2000-CHANNELS-001: has 2 colour channels"}},
        RuleCase{"jpx_two_colr_without_approx",
                 stream_body(kImage + "/Filter /JPXDecode", jp2(ihdr(3, 7) + colr(1, 0) + colr(2, 0))),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-JPEG2000-COLOR-SPECS-001: has an invalid number of APPROX=1 colour specifications"}},
        RuleCase{"jpx_method_4_and_cie_jab",
                 stream_body(kImage + "/Filter /JPXDecode", jp2(ihdr(3, 7) + colr(4, 0) + colr(1, 1, 19))),
                 K::Painted,
                 P::PdfA3b,
                 {"PDFA1B-JPEG2000-COLOR-METHOD-001: has an invalid JPEG2000 colour method",
                  "PDFA1B-JPEG2000-COLOR-SPACE-001: uses enumerated colour space 19 (CIEJab)"}},
        RuleCase{"jpx_depth_128",
                 stream_body(kImage + "/Filter /JPXDecode", jp2(ihdr(3, 0xFF) + colr(1, 0))),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-JPEG2000-BIT-DEPTH-001: has an invalid or inconsistent bit depth"}},
        RuleCase{"jpx_codestream_mixed_depths",
                 stream_body(kImage + "/Filter /JPXDecode", codestream({7, 15, 7})),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-JPEG2000-BIT-DEPTH-001: has an invalid or inconsistent bit depth"}},
        RuleCase{"jpx_codestream_clean", stream_body(kImage + "/Filter /JPXDecode", codestream({7, 7, 7})),
                 K::Painted, P::PdfA2b, {}},
        RuleCase{"jpx_behind_flate",
                 stream_body(kImage + "/Filter [/FlateDecode /JPXDecode]", flate(jp2(ihdr(5, 7) + colr(1, 0)))),
                 K::Painted,
                 P::PdfA2b,
                 {"PDFA1B-JPEG2000-CHANNELS-001: has 5 colour channels"}},
        RuleCase{"jpx_rules_not_in_pdfa1", stream_body(kImage + "/Filter /JPXDecode", jp2(ihdr(2, 7))), K::Painted,
                 P::PdfA1b, {}},
        RuleCase{"jpx_not_read_for_explicit_mask", stream_body(kImage + "/BitsPerComponent 1 /Filter /JPXDecode",
                                                               jp2(ihdr(2, 7))),
                 K::ExplicitMask, P::PdfA2b, {}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(XObjectInspectTest, JpxOverTheDecodedLimitEndsTheRun) {
    const std::string data = jp2(ihdr(3, 7));
    for (const std::uint64_t cap : {std::uint64_t(data.size()), std::uint64_t(data.size() - 1)}) {
        SafetyLimits limits;
        limits.max_decoded_stream_size = cap;
        const Prepared doc(with_object4(stream_body(kImage + "/Filter /JPXDecode", data)), limits);
        if (cap == data.size()) {
            EXPECT_NO_THROW(inspect_use(doc, K::Painted));
        } else {
            try {
                inspect_use(doc, K::Painted);
                ADD_FAILURE() << "no error";
            } catch (const PdfError& error) {
                EXPECT_TRUE(error.is<pdf_error::ContentDecodeLimit>());
            }
        }
    }
}

TEST(XObjectInspectTest, CorruptFlateInFrontOfJpxIsAParseError) {
    const Prepared doc(with_object4(stream_body(kImage + "/Filter [/FlateDecode /JPXDecode]", "not flate data")));
    try {
        inspect_use(doc, K::Painted);
        ADD_FAILURE() << "no error";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::Parse>());
    }
}

TEST(XObjectInspectTest, NotApplicableOrNoUsesGivesTheEmptySummary) {
    const Prepared doc(with_object4(stream_body(kImage + "/BitsPerComponent 3", "x")));
    ContentExecutionSummary content;
    const ResourceKey key = ResourceKey::indirect({4, 0});
    XObjectUse use{key, doc.object(4)};
    use.painted = true;
    content.xobjects.emplace(key, use);
    EXPECT_TRUE(xobject::inspect(doc.run(), content, InspectionNeed::NotApplicable).image_bits_per_component.empty());
    EXPECT_EQ(xobject::inspect(doc.run(), content, InspectionNeed::Required).image_bits_per_component.size(), 1u);
}

}  // namespace
}  // namespace veltra
