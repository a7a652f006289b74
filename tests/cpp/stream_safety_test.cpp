// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"
#include "core/rule_recording.hpp"
#include "rules/stream_rules.hpp"
#include "structure/stream_safety.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string_view text) {
    Bytes out;
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == ' ') continue;
        out.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
        ++i;
    }
    return out;
}

Bytes drop_last(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A TLV with the shortest length form.
Bytes tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t size = content.size();
    if (size < 0x80) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else {
        Bytes length;
        for (std::size_t rest = size; rest != 0; rest >>= 8) length.insert(length.begin(), rest & 0xFF);
        out.push_back(static_cast<std::uint8_t>(0x80 + length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const auto& entry : failures.entries) ids.push_back(entry.rule_id);
    return ids;
}

// ---------------------------------------------------------------------------
// DER lengths

struct DerCase {
    const char* name;
    Bytes bytes;
    std::size_t position;
    std::optional<std::size_t> content_start;  // none: not readable
    std::size_t end;
};

class DerTlvTest : public testing::TestWithParam<DerCase> {};

TEST_P(DerTlvTest, ReadsTheLengthForms) {
    const DerCase& c = GetParam();
    const std::optional<DerTlv> read = der_tlv(c.bytes, c.position);
    ASSERT_EQ(read.has_value(), c.content_start.has_value());
    if (!read) return;
    EXPECT_EQ(read->tag, c.bytes[c.position]);
    EXPECT_EQ(read->start, c.position);
    EXPECT_EQ(read->content_start, *c.content_start);
    EXPECT_EQ(read->end, c.end);
}

Bytes long_form(std::size_t count_bytes, std::size_t length) {
    Bytes out{0x04, static_cast<std::uint8_t>(0x80 + count_bytes)};
    for (std::size_t i = count_bytes; i-- > 0;) out.push_back(static_cast<std::uint8_t>((length >> (8 * i)) & 0xFF));
    out.resize(out.size() + length, 0xAB);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DerTlvTest,
    testing::Values(DerCase{"short", hex("04 03 01 02 03"), 0, 2, 5},
                    DerCase{"short_empty", hex("05 00"), 0, 2, 2},
                    DerCase{"short_0x7f", concat({hex("04 7F"), Bytes(0x7F, 1)}), 0, 2, 0x81},
                    DerCase{"at_an_offset", hex("FF 02 01 07"), 1, 3, 4},
                    DerCase{"long_one_byte", long_form(1, 200), 0, 3, 203},
                    DerCase{"long_two_bytes", long_form(2, 300), 0, 4, 304},
                    DerCase{"long_three_bytes", long_form(3, 70000), 0, 5, 70005},
                    DerCase{"long_four_bytes", long_form(4, 5), 0, 6, 11},
                    DerCase{"content_one_byte_short", hex("04 03 01 02"), 0, std::nullopt, 0},
                    DerCase{"long_content_one_byte_short", drop_last(long_form(2, 300)), 0, std::nullopt, 0},
                    DerCase{"length_bytes_truncated", hex("04 82 01"), 0, std::nullopt, 0},
                    DerCase{"indefinite", hex("30 80 00 00"), 0, std::nullopt, 0},
                    DerCase{"five_length_bytes", hex("04 85 00 00 00 00 01 AA"), 0, std::nullopt, 0},
                    DerCase{"declares_four_gigabytes", hex("30 84 FF FF FF FF 00 00"), 0, std::nullopt, 0},
                    DerCase{"tag_only", hex("30"), 0, std::nullopt, 0},
                    DerCase{"past_the_end", hex("04 00"), 2, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DerChildren, MustExactlyFillTheSpan) {
    const Bytes two = hex("02 01 05 04 02 AA BB");
    const auto children = der_children(two, 0, two.size());
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0].tag, 0x02);
    EXPECT_EQ((*children)[1].content_start, 5u);
    EXPECT_EQ((*children)[1].end, 7u);

    EXPECT_TRUE(der_children(two, 3, 3) && der_children(two, 3, 3)->empty());
    // The second child claims one byte past the span it must fill.
    EXPECT_FALSE(der_children(two, 0, 6));
    // A stray byte after the last child.
    const Bytes stray = hex("02 01 05 00");
    EXPECT_FALSE(der_children(stray, 0, stray.size()));
}

// ---------------------------------------------------------------------------
// PKCS#7 signed data

const Bytes signed_data_oid = hex("06 09 2A 86 48 86 F7 0D 01 07 02");

Bytes signer_info() { return tlv(0x30, concat({hex("02 01 01"), tlv(0x30, hex("05 00"))})); }

// ContentInfo { signedData, [0] { SignedData { version, digests, content, certs?, signers } } }.
Bytes signed_data(std::optional<Bytes> certificates, int signers, const Bytes& oid = signed_data_oid,
                  std::uint8_t explicit_tag = 0xA0) {
    Bytes signer_set;
    for (int i = 0; i < signers; ++i) signer_set = concat({signer_set, signer_info()});
    Bytes fields = concat({hex("02 01 01"), tlv(0x31, {}), tlv(0x30, hex("06 09 2A 86 48 86 F7 0D 01 07 01"))});
    if (certificates) fields = concat({fields, tlv(0xA0, *certificates)});
    fields = concat({fields, tlv(0x31, signer_set)});
    return tlv(0x30, concat({oid, tlv(explicit_tag, tlv(0x30, fields))}));
}

TEST(Pkcs7, CountsSignersAndSeesCertificates) {
    const Bytes certificate = tlv(0x30, hex("02 01 07"));
    const struct {
        const char* name;
        Bytes contents;
        bool recognised;
        bool certificates;
        std::size_t signers;
    } cases[] = {
        {"one signer", signed_data(certificate, 1), true, true, 1},
        {"no signer", signed_data(certificate, 0), true, true, 0},
        {"two signers", signed_data(certificate, 2), true, true, 2},
        {"no certificates", signed_data(std::nullopt, 1), true, false, 1},
        {"zero padding after it", concat({signed_data(certificate, 1), Bytes(64, 0)}), true, true, 1},
        {"placeholder of zeros", Bytes(512, 0), false, false, 0},
        {"empty", {}, false, false, 0},
        {"data, not signed data", signed_data(certificate, 1, hex("06 09 2A 86 48 86 F7 0D 01 07 01")), false,
         false, 0},
        {"content not [0]", signed_data(certificate, 1, signed_data_oid, 0xA1), false, false, 0},
        {"only the type", tlv(0x30, signed_data_oid), false, false, 0},
        {"truncated", drop_last(signed_data(certificate, 1)), false, false, 0},
        {"not a sequence", tlv(0x31, concat({signed_data_oid, tlv(0xA0, {})})), false, false, 0},
        {"no signer set", tlv(0x30, concat({signed_data_oid, tlv(0xA0, tlv(0x30, hex("02 01 01")))})), false,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Pkcs7SignedData> parsed = parse_pkcs7_signed_data(c.contents);
        ASSERT_EQ(parsed.has_value(), c.recognised);
        if (!parsed) continue;
        EXPECT_EQ(parsed->has_certificates, c.certificates);
        EXPECT_EQ(parsed->signer_info_count, c.signers);
    }
}

// `depth` SEQUENCEs, each the only content of the one around it (four length bytes
// each, written outside in).
Bytes nested_sequences(std::size_t depth) {
    Bytes out;
    out.reserve(depth * 6);
    for (std::size_t level = depth; level-- > 0;) {
        const std::size_t length = level * 6;
        out.insert(out.end(), {0x30, 0x84, static_cast<std::uint8_t>(length >> 24),
                               static_cast<std::uint8_t>(length >> 16),
                               static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    }
    return out;
}

TEST(Pkcs7, HostileNestingAndLengthsAreRejectedWithoutDescending) {
    const Bytes deep = nested_sequences(100000);
    ASSERT_EQ(der_tlv(deep, 0)->end, deep.size());
    const auto top = der_children(deep, 0, deep.size());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 1u);
    EXPECT_FALSE(parse_pkcs7_signed_data(deep));

    // A certificate set made of the deep nesting: recognised, the nesting never read.
    const std::optional<Pkcs7SignedData> parsed = parse_pkcs7_signed_data(signed_data(deep, 1));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->has_certificates);
    EXPECT_EQ(parsed->signer_info_count, 1u);

    // A signer set declaring 4 GB inside a small blob.
    const Bytes huge = concat({signed_data_oid, hex("A0 84 FF FF FF FF 30 00")});
    EXPECT_FALSE(parse_pkcs7_signed_data(tlv(0x30, huge)));
    EXPECT_FALSE(parse_pkcs7_signed_data(hex("30 84 FF FF FF FF 06 09")));
}

// ---------------------------------------------------------------------------
// Filters

TEST(Pdfa2Filters, ByName) {
    for (const char* allowed : {"ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
                                "CCITTFaxDecode", "JBIG2Decode", "DCTDecode", "JPXDecode"}) {
        EXPECT_TRUE(pdfa2_filter_is_allowed(allowed, false)) << allowed;
    }
    for (const char* forbidden : {"LZWDecode", "AHx", "Fl", "flatedecode", "", "Unknown"}) {
        EXPECT_FALSE(pdfa2_filter_is_allowed(forbidden, true)) << forbidden;
    }
    EXPECT_TRUE(pdfa2_filter_is_allowed("Crypt", true));
    EXPECT_FALSE(pdfa2_filter_is_allowed("Crypt", false));
}

// ---------------------------------------------------------------------------
// Raw measurement

struct RawCase {
    const char* name;
    std::string before;  // "... stream" and its EOL
    std::string data;
    std::string after;  // the EOL before "endstream"
    std::optional<std::int64_t> length_delta;  // declared length minus data size; none: undeclared
    bool has_endstream;
    bool invalid_length;
    bool invalid_eol;
};

class RawMeasurementTest : public testing::TestWithParam<RawCase> {};

TEST_P(RawMeasurementTest, MeasuresTheRawBytes) {
    const RawCase& c = GetParam();
    const std::string file = "1 0 obj\n<< >>\n" + c.before + c.data + c.after + "endstream\nendobj\n";
    const std::uint64_t data_start = 14 + c.before.size();
    const std::optional<std::uint64_t> endstream =
        c.has_endstream ? std::optional<std::uint64_t>(data_start + c.data.size() + c.after.size()) : std::nullopt;
    std::optional<std::uint64_t> length;
    if (c.length_delta) length = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.data.size()) + *c.length_delta);
    const auto measured = stream_safety::inspect_raw_stream_measurements(bytes_of(file), data_start, endstream, length);
    EXPECT_EQ(measured.invalid_length, c.invalid_length);
    EXPECT_EQ(measured.invalid_eol, c.invalid_eol);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RawMeasurementTest,
    testing::Values(
        RawCase{"lf_lf", "stream\n", "abc", "\n", 0, true, false, false},
        RawCase{"crlf_crlf", "stream\r\n", "abc", "\r\n", 0, true, false, false},
        // A lone CR before endstream is an EOL marker (ISO 32000-1, 7.2.2, 7.3.8.1).
        RawCase{"lone_cr_before_endstream", "stream\n", "abc", "\r", 0, true, false, false},
        RawCase{"empty_data", "stream\n", "", "\n", 0, true, false, false},
        RawCase{"length_one_short", "stream\n", "abcd", "\n", -1, true, true, false},
        RawCase{"length_one_long", "stream\n", "abcd", "\n", 1, true, true, false},
        RawCase{"length_counts_the_eol", "stream\n", "abc", "\r\n", 2, true, true, false},
        RawCase{"length_undeclared", "stream\n", "abc", "\n", std::nullopt, true, true, false},
        RawCase{"no_eol_before_endstream", "stream\n", "abc", "", 0, true, true, true},
        RawCase{"no_eol_no_length", "stream\n", "abc", "", std::nullopt, true, false, true},
        RawCase{"no_endstream", "stream\n", "abc", "\n", 0, false, true, true},
        RawCase{"no_endstream_no_length", "stream\n", "abc", "\n", std::nullopt, false, false, true},
        RawCase{"cr_after_stream", "stream\r", "abc", "\n", 0, true, false, true},
        RawCase{"cr_after_stream_length_wrong", "stream\r", "abc", "\n", 1, true, true, true},
        RawCase{"blank_before_eol_after_stream", "stream \n", "abc", "\n", 0, true, false, true},
        // Data ending in CR, then LF endstream: /Length counts the CR, whatever byte
        // comes before it (compressed data ends in 0Dh as often as in any other byte).
        RawCase{"data_ends_nul_cr", "stream\n", std::string("ab\0\r", 4), "\n", 0, true, false, false},
        RawCase{"data_ends_nul_cr_after_cr", "stream\r", std::string("ab\0\r", 4), "\n", 0, true, false, true},
        RawCase{"data_ends_x_cr", "stream\n", "abx\r", "\n", 0, true, false, false},
        // Without a /Length that counts the CR, CR LF is the EOL marker.
        RawCase{"data_ends_x_cr_length_without_it", "stream\n", "abx\r", "\n", -1, true, false, false},
        RawCase{"data_ends_x_cr_length_one_long", "stream\n", "abx\r", "\n", 1, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Inspection of a loaded document

StreamSafetySummary inspect_file(const std::string& file) {
    const SafetyLimits limits;
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    return stream_safety::inspect(run, ContentExecutionSummary{});
}

// The stream rules of the rule group in its order (the inline-image filter rule the
// group evaluates between them is a content rule).
void validate_stream_rules(const StreamSafetySummary& summary, ValidationProfile profile,
                           ValidationFailures& failures) {
    validate_stream_safety(summary, profile, failures);
    validate_stream_syntax(summary, profile, failures);
}

TestPdf document_with(std::initializer_list<std::pair<int, std::string>> objects) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>").add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf;
}

std::string with_table(const TestPdf& pdf) { return pdf.with_xref_table("/Root 1 0 R"); }

TEST(StreamSafetyInspect, FiltersByProfileList) {
    const std::string file = with_table(document_with({
        {3, stream_body("/Filter [/FlateDecode /LZWDecode]", "x")},
        {4, stream_body("/Filter /LZWDecode", "x")},
        {5, stream_body("/Filter /Crypt /DecodeParms << /Name /Identity >>", "x")},
        {6, stream_body("/Filter /Crypt", "x")},
        {7, stream_body("/Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>]", "x")},
        {8, stream_body("/Filter [/Crypt /FlateDecode] /DecodeParms << /Name /Identity >>", "x")},
        {9, stream_body("/Filter [/FlateDecode /Crypt] /DecodeParms << /Name /Identity >>", "x")},
        {10, stream_body("/Filter 11 0 R", "x")},
        {11, "/JBIG2Decode"},
        {12, stream_body("/Filter /Crypt /DecodeParms << /Name /Other >>", "x")},
        {13, stream_body("/Filter [/AHx]", "x")},
        {14, stream_body("/Filter null", "x")},
    }));
    const StreamSafetySummary summary = inspect_file(file);
    EXPECT_EQ(summary.lzw_filters, (std::vector<PdfObjectId>{{3, 0}, {4, 0}}));
    EXPECT_EQ(summary.invalid_filters_pdfa2,
              (std::vector<PdfObjectId>{{3, 0}, {4, 0}, {6, 0}, {9, 0}, {12, 0}, {13, 0}}));
    EXPECT_TRUE(summary.invalid_lengths.empty());
    EXPECT_TRUE(summary.invalid_eol_markers.empty());
    EXPECT_TRUE(summary.external_stream_entries.empty());
    EXPECT_FALSE(summary.has_xref_stream);
}

TEST(StreamSafetyInspect, ExternalDataKeysInOrder) {
    const std::string file = with_table(document_with({
        {3, stream_body("/FDecodeParms << >> /F (file.dat)", "")},
        {4, stream_body("/F null", "x")},
        {12, stream_body("/FFilter /FlateDecode /F (data.bin)", "")},
    }));
    const StreamSafetySummary summary = inspect_file(file);
    ASSERT_EQ(summary.external_stream_entries.size(), 2u);
    EXPECT_EQ(summary.external_stream_entries[0], (StreamFailure{{"F", "FDecodeParms"}, {3, 0}}));
    EXPECT_EQ(summary.external_stream_entries[1], (StreamFailure{{"F", "FFilter"}, {12, 0}}));

    ValidationFailures failures;
    validate_stream_rules(summary, ValidationProfile::PdfA2b, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-STREAM-EXTERNAL-DATA-001");
    EXPECT_EQ(failures.entries[0].message,
              "stream object 3 0 contains F, FDecodeParms; stream object 12 0 contains F, FFilter");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{3, 0}));  // the first stream named
    EXPECT_EQ(failures.failed_checks, 2u);
}

TEST(StreamSafetyInspect, LengthsAndEolsOnTheRawBytes) {
    const std::string file = with_table(document_with({
        {3, "<< /Length 3 >>\nstream\nabc\nendstream"},
        {4, "<< /Length 2 >>\nstream\nabc\nendstream"},     // one short
        {5, "<< /Length 4 >>\nstream\nabc\nendstream"},     // one long
        {6, "<< /Length 3 >>\nstream\r\nabc\rendstream"},   // CR alone before endstream
        {7, "<< /Length 3 >>\nstream\r\nabc\r\nendstream"},
        {8, "<< /Length 3 >>\nstream\rabc\nendstream"},     // CR alone after stream
        {9, "<< /Length 20 0 R >>\nstream\nabc\nendstream"},  // indirect, one long
        {10, "<< /Length 21 0 R >>\nstream\nabc\nendstream"},
        {20, "4"},
        {21, "3"},
    }));
    const StreamSafetySummary summary = inspect_file(file);
    EXPECT_EQ(summary.invalid_lengths, (std::vector<PdfObjectId>{{4, 0}, {5, 0}, {9, 0}}));
    EXPECT_EQ(summary.invalid_eol_markers, (std::vector<PdfObjectId>{{8, 0}}));

    ValidationFailures failures;
    validate_stream_rules(summary, ValidationProfile::PdfA1b, failures);
    EXPECT_EQ(rule_ids(failures), (std::vector<std::string>{"PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{4, 0}));  // the first of three
    EXPECT_EQ(failures.entries[1].object_id, (PdfObjectId{8, 0}));
    EXPECT_EQ(failures.entries[1].message, "a stream has invalid EOL markers around stream data");
    EXPECT_EQ(failures.failed_checks, 4u);
}

TEST(StreamSafetyInspect, StreamsOnlyTheRawScanSeesAreMeasured) {
    // Object 3 is a stream with a wrong /Length in the first revision; the update
    // replaces it by an integer, so only the raw scan still sees the stream.
    std::string file = with_table(document_with({{3, "<< /Length 9 >>\nstream\nabc\nendstream"}}));
    const std::size_t previous = file.find("xref");
    const std::size_t object = file.size();
    file += "3 0 obj\n7\nendobj\n";
    const std::size_t xref = file.size();
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
    file += "xref\n3 1\n" + std::string(entry) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(previous) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const StreamSafetySummary summary = inspect_file(file);
    EXPECT_EQ(summary.invalid_lengths, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_TRUE(summary.invalid_eol_markers.empty());
}

// The file with /ByteRange [0 b c D] where D is written with ten digits, so that the
// file's size does not depend on it; `d` is given relative to size - c.
std::string signed_file(const std::string& range_before_d, std::int64_t c, std::int64_t d_delta,
                        const std::string& contents = "<00>") {
    const std::string placeholder = "DDDDDDDDDD";
    std::string file = with_table(document_with(
        {{3, "<< /Type /Sig /ByteRange [" + range_before_d + " " + placeholder + "] /Contents " + contents + " >>"}}));
    std::string digits = std::to_string(static_cast<std::int64_t>(file.size()) - c + d_delta);
    digits.insert(0, placeholder.size() - digits.size(), '0');
    file.replace(file.find(placeholder), placeholder.size(), digits);
    return file;
}

TEST(StreamSafetyInspect, SignatureByteRanges) {
    const struct {
        const char* name;
        std::string file;
        bool valid;
    } cases[] = {
        {"covers the file", signed_file("0 100 200", 200, 0), true},
        {"reaches past the end", signed_file("0 100 200", 200, 5), true},
        {"one byte short", signed_file("0 100 200", 200, -1), false},
        {"does not start at 0", signed_file("10 100 200", 200, 0), false},
        {"second range before the first ends", signed_file("0 100 99", 99, 0), false},
        {"second range where the first ends", signed_file("0 100 100", 100, 0), true},
        {"three numbers", signed_file("0 100", 100, 0), false},
        {"five numbers", signed_file("0 100 200 1", 200, 0), false},
        {"a real", signed_file("0 100.0 200", 200, 0), false},
        {"negative", signed_file("0 -1 200", 200, 0), false},
        {"missing", with_table(document_with({{3, "<< /Type /Sig /Contents <00> >>"}})), false},
        {"not an array", with_table(document_with({{3, "<< /Type /Sig /ByteRange 5 >>"}})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamSafetySummary summary = inspect_file(c.file);
        EXPECT_EQ(summary.invalid_signature_byte_ranges,
                  (c.valid ? std::vector<PdfObjectId>{} : std::vector<PdfObjectId>{{3, 0}}));
    }
    // Not a signature dictionary: nothing is checked.
    EXPECT_TRUE(inspect_file(with_table(document_with({{3, "<< /Type /Sag /ByteRange 5 >>"}})))
                    .invalid_signature_byte_ranges.empty());
}

std::string hex_string(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out + ">";
}

TEST(StreamSafetyInspect, SignatureContents) {
    const Bytes certificate = tlv(0x30, hex("02 01 07"));
    const std::string file = with_table(document_with({
        {3, "<< /Type /Sig /Contents " + hex_string(signed_data(certificate, 1)) + " >>"},
        {4, "<< /Type /Sig /Contents " + hex_string(signed_data(std::nullopt, 2)) + " >>"},
        {5, "<< /Type /Sig /Contents " + hex_string(signed_data(certificate, 0)) + " >>"},
        {6, "<< /Type /Sig /Contents " + hex_string(Bytes(256, 0)) + " >>"},
        {7, "<< /Type /Sig /Contents 8 0 R >>"},
        {8, hex_string(signed_data(std::nullopt, 1))},
        {9, "<< /Type /Sig /Contents /NotAString >>"},
    }));
    const StreamSafetySummary summary = inspect_file(file);
    EXPECT_EQ(summary.invalid_signature_certificates, (std::vector<PdfObjectId>{{4, 0}, {7, 0}}));
    EXPECT_EQ(summary.invalid_signature_signer_counts, (std::vector<PdfObjectId>{{4, 0}, {5, 0}}));

    ValidationFailures pdfa2;
    validate_stream_rules(summary, ValidationProfile::PdfA3u, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2), (std::vector<std::string>{"PDFA1B-SIGNATURE-BYTERANGE-001",
                                                          "PDFA1B-SIGNATURE-CERTIFICATE-001",
                                                          "PDFA1B-SIGNATURE-SIGNER-COUNT-001"}));
    ValidationFailures pdfa1;
    validate_stream_rules(summary, ValidationProfile::PdfA1b, pdfa1);
    EXPECT_TRUE(pdfa1.empty());
}

TEST(StreamSafetyInspect, CrossReferenceStreams) {
    const std::string stream_file = document_with({}).with_xref_stream("/Root 1 0 R");
    const StreamSafetySummary streamed = inspect_file(stream_file);
    EXPECT_TRUE(streamed.has_xref_stream);
    EXPECT_EQ(streamed.xref_streams, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_TRUE(streamed.invalid_lengths.empty());
    EXPECT_TRUE(streamed.invalid_eol_markers.empty());

    const StreamSafetySummary table = inspect_file(with_table(document_with({})));
    EXPECT_FALSE(table.has_xref_stream);
    EXPECT_TRUE(table.xref_streams.empty());
}

// ---------------------------------------------------------------------------
// Rules

TEST(StreamSafetyRules, ProfilesOrderMessagesAndCounts) {
    StreamSafetySummary summary;
    summary.external_stream_entries = {StreamFailure{{"F"}, {4, 0}}};
    summary.lzw_filters = {{5, 0}, {6, 0}};
    summary.invalid_filters_pdfa2 = {{5, 0}, {6, 0}, {7, 0}};
    summary.has_xref_stream = true;
    summary.has_odd_hex_string = true;
    summary.has_non_hex_character = true;
    summary.has_invalid_xref_subsection_spacing = true;
    summary.has_invalid_xref_eol = true;
    summary.has_invalid_indirect_object_syntax = true;
    summary.invalid_lengths = {{8, 0}};
    summary.invalid_eol_markers = {{8, 0}, {9, 0}};
    summary.invalid_signature_byte_ranges = {{10, 0}};
    summary.invalid_signature_certificates = {{10, 0}};
    summary.invalid_signature_signer_counts = {{10, 0}, {11, 0}};

    ValidationFailures pdfa1;
    validate_stream_rules(summary, ValidationProfile::PdfA1a, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1),
              (std::vector<std::string>{"PDFA1B-STREAM-EXTERNAL-DATA-001", "PDFA1B-STREAM-LZW-001",
                                        "PDFA1B-XREF-STREAM-001", "PDFA1B-HEX-STRING-LENGTH-001",
                                        "PDFA1B-HEX-STRING-CHARACTERS-001", "PDFA1B-XREF-SUBSECTION-SPACING-001",
                                        "PDFA1B-XREF-EOL-001", "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                                        "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(pdfa1.entries[0].message, "stream object 4 0 contains F");
    EXPECT_EQ(pdfa1.entries[0].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(pdfa1.entries[1].message, "a parsed stream declares the forbidden LZWDecode filter");
    EXPECT_TRUE(pdfa1.entries[1].object_id);  // the first of the streams
    EXPECT_EQ(pdfa1.entries[2].object_id, std::nullopt);  // the flag alone, no object listed
    EXPECT_EQ(pdfa1.entries[8].object_id, (PdfObjectId{8, 0}));
    // 1 + 2 + 1 (xref flag) + 5 flags + 1 + 2.
    EXPECT_EQ(pdfa1.failed_checks, 12u);

    ValidationFailures pdfa2;
    pdfa2.profile = ValidationProfile::PdfA2b;
    validate_stream_rules(summary, ValidationProfile::PdfA2b, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2),
              (std::vector<std::string>{"PDFA1B-STREAM-EXTERNAL-DATA-001", "PDFA1B-STREAM-FILTER-001",
                                        "PDFA1B-SIGNATURE-BYTERANGE-001", "PDFA1B-SIGNATURE-CERTIFICATE-001",
                                        "PDFA1B-SIGNATURE-SIGNER-COUNT-001", "PDFA1B-HEX-STRING-LENGTH-001",
                                        "PDFA1B-HEX-STRING-CHARACTERS-001", "PDFA1B-XREF-EOL-001",
                                        "PDFA1B-INDIRECT-OBJECT-SYNTAX-001", "PDFA1B-STREAM-LENGTH-001",
                                        "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(pdfa2.entries[1].message,
              "a parsed stream declares a filter that PDF/A-2 does not permit, including LZWDecode");
    EXPECT_EQ(pdfa2.entries[2].message,
              "a signature /ByteRange does not cover the complete PDF except for its signature contents");
    EXPECT_EQ(pdfa2.entries[2].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(pdfa2.entries[3].message, "a parsed PKCS#7 signature does not contain a signing certificate");
    EXPECT_EQ(pdfa2.entries[4].message, "a parsed PKCS#7 signature does not contain exactly one signer");
    EXPECT_TRUE(pdfa2.entries[4].object_id);  // the first of two signatures
    // External 1, filters 3, signatures 1 + 1 + 2, four flags, length 1, EOL 2.
    EXPECT_EQ(pdfa2.failed_checks, 15u);

    ValidationFailures pdfua;
    validate_stream_rules(summary, ValidationProfile::PdfUa1, pdfua);
    EXPECT_TRUE(pdfua.empty());
}

TEST(StreamSafetyRules, XrefStreamCountsTheListedStreams) {
    StreamSafetySummary summary;
    summary.xref_streams = {{3, 0}, {7, 0}, {9, 0}};
    ValidationFailures failures;
    validate_stream_rules(summary, ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(rule_ids(failures), std::vector<std::string>{"PDFA1B-XREF-STREAM-001"});
    EXPECT_EQ(failures.failed_checks, 3u);
    EXPECT_EQ(failures.entries[0].message, "the document contains an xref stream");
}

TEST(StreamSafetyRules, HexStringFindingsOfContentCount) {
    ContentExecutionSummary content;
    content.has_odd_hex_string = true;
    StreamSafetySummary odd_summary;
    stream_safety::copy_content_flags(content, odd_summary);
    ValidationFailures odd;
    validate_stream_rules(odd_summary, ValidationProfile::PdfA2u, odd);
    EXPECT_EQ(rule_ids(odd), std::vector<std::string>{"PDFA1B-HEX-STRING-LENGTH-001"});

    content = {};
    content.has_non_hex_character = true;
    StreamSafetySummary non_hex_summary;
    stream_safety::copy_content_flags(content, non_hex_summary);
    ValidationFailures non_hex;
    validate_stream_rules(non_hex_summary, ValidationProfile::PdfA1b, non_hex);
    EXPECT_EQ(rule_ids(non_hex), std::vector<std::string>{"PDFA1B-HEX-STRING-CHARACTERS-001"});
}

}  // namespace
}  // namespace veltra
