// SPDX-License-Identifier: Apache-2.0
#include "reader/pdf_reader.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/limits.hpp"
#include "loaded_document.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::expect_pdf_error;
using test::flate;
using test::stream_body;
using test::TestPdf;
using Status = StreamDecodeResult::Status;

constexpr std::uint64_t kDefaultCap = SafetyLimits::default_max_decoded_stream_size;

// Loads `pdf` as both the original and the repaired copy. `pdf` must outlive the result.
PdfReaderDocument load(const std::string& pdf, std::uint64_t cap = kDefaultCap) {
    return load_pdf(bytes_of(pdf), bytes_of(pdf), ReaderOptions{cap});
}

const ReaderError& reader_error_of(const PdfError& error) {
    static const ReaderError none{"<not a Parse error>", false};
    const auto* parse = error.get_if<pdf_error::Parse>();
    EXPECT_NE(parse, nullptr) << error.message();
    return parse != nullptr ? parse->cause : none;
}

// A catalog, an empty page tree and object 3 with one value of each kind.
TestPdf sample_pdf() {
    TestPdf pdf("1.6");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Values 3 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(3,
            "<< /Int -42 /Real -3.25 /Short .5 /Name /A#20B /Lit (a\\(b\\)c) /Hex <48656C6C6F> "
            "/Arr [1 2.5 /N (s)] /Bool true /Null null /Missing 99 0 R /Catalog 1 0 R >>");
    return pdf;
}

// A document whose object 4 is a stream with the given dictionary entries and data.
std::string pdf_with_stream(std::string_view dict_entries, std::string_view data) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(4, stream_body(dict_entries, data));
    return pdf.with_xref_table("/Root 1 0 R");
}

// 1 GiB of zeros deflated in 1 MiB chunks, so the test never holds the inflated data
// (about 1 MiB compressed; the run-length strategy keeps building it fast).
constexpr std::uint64_t kBombInflatedSize = std::uint64_t{1} << 30;
const std::string& deflate_bomb() {
    static const std::string bomb = [] {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
        const std::string zeros(std::size_t{1} << 20, '\0');
        std::string out;
        unsigned char buffer[1 << 16];
        const std::uint64_t chunks = kBombInflatedSize / zeros.size();
        for (std::uint64_t i = 0; i < chunks; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(zeros.size());
            const int flush = i + 1 == chunks ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = buffer;
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }();
    return bomb;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An object stream (object 3) holding object 4, in a file with a cross-reference stream.
std::string pdf_with_object_stream(std::string_view objstm_entries, std::string_view objstm_data) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(3, stream_body(objstm_entries, objstm_data));
    pdf.add_compressed(4, 3, 0);
    return pdf.with_xref_stream("/Root 1 0 R");
}

constexpr std::string_view kObjectStreamContent = "4 0 << /Kind /Compressed /Payload (xxxxxxxxxxxxxxxxxxxxxxxx) >>";

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST(PdfReaderLoad, ValidFileLoadsStrictly) {
    const std::string bytes = sample_pdf().with_xref_table("/Root 1 0 R");
    PdfReaderDocument doc = load(bytes);

    EXPECT_EQ(doc.load_mode(), LoadMode::Strict);
    EXPECT_EQ(doc.version(), "1.6");
    EXPECT_FALSE(doc.is_encrypted());
    const std::vector<PdfObjectId> expected{{1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(doc.object_ids(), expected);
    EXPECT_EQ(doc.object_count(), 3u);
    EXPECT_TRUE(doc.contains({2, 0}));
    EXPECT_FALSE(doc.contains({99, 0}));
    EXPECT_TRUE(doc.object({99, 0}).is_null());

    PdfObject root = doc.trailer().get("Root");
    ASSERT_TRUE(root.is_dictionary());
    EXPECT_TRUE(root.is_indirect());
    EXPECT_EQ(root.object_id(), (PdfObjectId{1, 0}));
    EXPECT_EQ(root.get_type(), "Catalog");
    EXPECT_EQ(doc.object({2, 0}).get_type(), "Pages");
}

TEST(PdfReaderLoad, ObjectsInAnObjectStreamAreListedAndReadable) {
    const std::string bytes = pdf_with_object_stream(
        "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", flate(kObjectStreamContent));
    PdfReaderDocument doc = load(bytes);

    EXPECT_EQ(doc.load_mode(), LoadMode::Strict);
    EXPECT_TRUE(doc.contains({4, 0}));
    EXPECT_EQ(doc.object({4, 0}).get("Kind").as_name(), "Compressed");
    EXPECT_EQ(doc.trailer().get("Root").get("Extra").object_id(), (PdfObjectId{4, 0}));
}

struct DamagedCase {
    const char* name;
    std::string bytes;
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class PdfReaderDamaged : public testing::TestWithParam<DamagedCase> {};

// Damage that qpdf repairs: the strict attempt fails, the lenient one succeeds.
TEST_P(PdfReaderDamaged, FallsBackToLenientLoad) {
    PdfReaderDocument doc = load(GetParam().bytes);
    EXPECT_EQ(doc.load_mode(), LoadMode::Lenient);
    EXPECT_EQ(doc.trailer().get("Root").get_type(), "Catalog");
}

std::string with_wrong_offsets() {
    std::string bytes = sample_pdf().with_xref_table("/Root 1 0 R");
    // Extra bytes after the header shift every object and the xref table.
    return bytes.insert(bytes.find('\n') + 1, "% shifted\n");
}

std::string with_wrong_stream_length() {
    std::string bytes = pdf_with_stream("", "0123456789");
    const std::string length = "/Length 10";
    return bytes.replace(bytes.find(length), length.size(), "/Length 99");
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfReaderDamaged,
                         testing::Values(DamagedCase{"xref_offsets_wrong", with_wrong_offsets()},
                                         DamagedCase{"stream_length_wrong", with_wrong_stream_length()}),
                         [](const auto& info) { return std::string(info.param.name); });

class PdfReaderUnreadable : public testing::TestWithParam<DamagedCase> {};

TEST_P(PdfReaderUnreadable, ThrowsParseErrorSilently) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PdfError error = expect_pdf_error([&] { load(GetParam().bytes); });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    const ReaderError& cause = reader_error_of(error);
    EXPECT_FALSE(cause.message.empty());
    EXPECT_FALSE(cause.decompression_limit);
    EXPECT_EQ(cause.message.find("veltra input"), std::string::npos) << cause.message;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

std::string random_bytes() {
    std::mt19937 generator(20240611);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string truncated_pdf() {
    const std::string bytes = sample_pdf().with_xref_table("/Root 1 0 R");
    return bytes.substr(0, bytes.find("3 0 obj"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfReaderUnreadable,
                         testing::Values(DamagedCase{"empty", ""}, DamagedCase{"random_bytes", random_bytes()},
                                         DamagedCase{"truncated", truncated_pdf()},
                                         DamagedCase{"header_only", "%PDF-1.7\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfReaderLoad, ReportsTheStrictErrorWhenBothAttemptsFail) {
    const std::string original = with_wrong_offsets();
    const std::string repaired = random_bytes();
    const std::string strict_text = reader_error_of(expect_pdf_error([&] {
        load_pdf(bytes_of(original), bytes_of(repaired), ReaderOptions{kDefaultCap});
    })).message;
    const std::string lenient_text = reader_error_of(expect_pdf_error([&] { load(repaired); })).message;
    EXPECT_NE(strict_text, lenient_text);
    EXPECT_NE(strict_text.find("xref"), std::string::npos) << strict_text;
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

TEST(PdfReaderValues, ScalarsArraysAndStrings) {
    const std::string bytes = sample_pdf().with_xref_table("/Root 1 0 R");
    PdfReaderDocument doc = load(bytes);
    PdfObject values = doc.object({3, 0});
    ASSERT_TRUE(values.is_dictionary());

    EXPECT_EQ(values.get("Int").as_integer(), -42);
    EXPECT_EQ(values.get("Int").as_number(), -42.0);
    EXPECT_EQ(values.get("Int").real_text(), std::nullopt);
    EXPECT_EQ(values.get("Real").kind(), PdfObjectKind::Real);
    EXPECT_EQ(values.get("Real").real_text(), "-3.25");
    EXPECT_EQ(values.get("Real").as_number(), -3.25);
    EXPECT_EQ(values.get("Real").as_integer(), std::nullopt);
    EXPECT_EQ(values.get("Short").as_number(), 0.5);
    EXPECT_EQ(values.get("Name").as_name(), "A B");
    EXPECT_EQ(values.get("Name").as_string(), std::nullopt);
    EXPECT_EQ(values.get("Lit").as_string(), "a(b)c");
    EXPECT_EQ(values.get("Hex").as_string(), "Hello");
    EXPECT_EQ(values.get("Bool").as_bool(), true);

    PdfObject array = values.get("Arr");
    ASSERT_EQ(array.array_size(), 4u);
    EXPECT_EQ(array.array_item(0).as_integer(), 1);
    EXPECT_EQ(array.array_item(1).as_number(), 2.5);
    EXPECT_EQ(array.array_item(2).as_name(), "N");
    EXPECT_EQ(array.array_item(3).as_string(), "s");
    EXPECT_TRUE(array.array_item(4).is_null());
    EXPECT_EQ(values.array_size(), 0u);
}

TEST(PdfReaderValues, NullAndMissingReferencesReadAsAbsent) {
    const std::string bytes = sample_pdf().with_xref_table("/Root 1 0 R");
    PdfReaderDocument doc = load(bytes);
    PdfObject values = doc.object({3, 0});

    for (const char* key : {"Missing", "Null", "NoSuchKey"}) {
        EXPECT_FALSE(values.has_key(key)) << key;
        EXPECT_TRUE(values.get(key).is_null()) << key;
    }
    EXPECT_TRUE(values.has_key("Catalog"));
    EXPECT_EQ(values.get("Catalog").get_type(), "Catalog");
    // Present keys only, in byte order; "Missing" and "Null" are left out.
    const std::vector<std::string> expected{"Arr", "Bool", "Catalog", "Hex", "Int",
                                            "Lit", "Name", "Real",    "Short"};
    EXPECT_EQ(values.keys(), expected);
    EXPECT_EQ(values.dictionary_size(), expected.size());
    // entries() and values() read the same entries in one pass, in the same order.
    const auto entries = values.entries();
    const auto bare_values = values.values();
    ASSERT_EQ(entries.size(), expected.size());
    ASSERT_EQ(bare_values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].first, expected[i]);
        EXPECT_EQ(entries[i].second.kind(), values.get(expected[i]).kind()) << expected[i];
        EXPECT_EQ(bare_values[i].kind(), values.get(expected[i]).kind()) << expected[i];
    }
    EXPECT_EQ(entries[2].second.get_type(), "Catalog");
    EXPECT_TRUE(doc.object({3, 0}).get("Int").entries().empty());  // not a dictionary
}

TEST(PdfReaderValues, KeysAreSortedByUnsignedBytes) {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /#C3#A9 1 /b 2 /B 3 /#7E 4 >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string bytes = pdf.with_xref_table("/Root 1 0 R");
    PdfReaderDocument doc = load(bytes);
    const std::vector<std::string> expected{"B", "Pages", "Type", "b", "~", "\xC3\xA9"};
    EXPECT_EQ(doc.object({1, 0}).keys(), expected);
    std::vector<std::string> entry_keys;
    for (const auto& [key, value] : doc.object({1, 0}).entries()) entry_keys.push_back(key);
    EXPECT_EQ(entry_keys, expected);
}

// ---------------------------------------------------------------------------
// Stream decoding
// ---------------------------------------------------------------------------

const std::string kContent = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";
    return text;
}();

struct CapCase {
    const char* name;
    std::uint64_t cap;
    Status expected;
    friend void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }
};

class PdfReaderDecodeCap : public testing::TestWithParam<CapCase> {};

TEST_P(PdfReaderDecodeCap, FlateStreamAgainstCap) {
    const std::string bytes = pdf_with_stream("/Filter /FlateDecode", flate(kContent));
    PdfReaderDocument doc = load(bytes);
    StreamDecodeResult result = doc.object({4, 0}).decode(GetParam().cap);
    EXPECT_EQ(result.status, GetParam().expected) << result.error;
    EXPECT_EQ(result.data, GetParam().expected == Status::Ok ? kContent : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfReaderDecodeCap,
                         testing::Values(CapCase{"one_below_size", kContent.size() - 1, Status::LimitExceeded},
                                         CapCase{"exactly_size", kContent.size(), Status::Ok},
                                         CapCase{"zero", 0, Status::LimitExceeded},
                                         CapCase{"default", kDefaultCap, Status::Ok}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfReaderDecode, DeflateBombStopsAtTheCapWithBoundedMemory) {
    const std::string bytes = pdf_with_stream("/Filter /FlateDecode", deflate_bomb());
    ASSERT_LT(bytes.size(), std::size_t{4} << 20);
    PdfReaderDocument doc = load(bytes);

    const long before = peak_rss_kib();
    StreamDecodeResult result = doc.object({4, 0}).decode(kDefaultCap);
    const long growth_kib = peak_rss_kib() - before;

    EXPECT_EQ(result.status, Status::LimitExceeded) << result.error;
    EXPECT_TRUE(result.data.empty());
    EXPECT_LT(growth_kib, 256 * 1024) << "peak memory grew by " << growth_kib << " KiB";
}

TEST(PdfReaderDecode, RawDataIsTheStoredBytes) {
    const std::string compressed = flate(kContent);
    const std::string bytes = pdf_with_stream("/Filter /FlateDecode", compressed);
    PdfReaderDocument doc = load(bytes);
    EXPECT_EQ(doc.object({4, 0}).raw_data(), compressed);
    EXPECT_EQ(doc.object({1, 0}).raw_data(), std::nullopt);
    EXPECT_EQ(doc.object({4, 0}).stream_dictionary().get("Length").as_integer(),
              static_cast<std::int64_t>(compressed.size()));
}

struct FilterCase {
    const char* name;
    std::string dict_entries;
    std::string data;
    Status expected;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }
};

class PdfReaderDecodeFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(PdfReaderDecodeFilters, StatusAndReason) {
    const std::string bytes = pdf_with_stream(GetParam().dict_entries, GetParam().data);
    PdfReaderDocument doc = load(bytes);
    StreamDecodeResult result = doc.object({4, 0}).decode(kDefaultCap);
    EXPECT_EQ(result.status, GetParam().expected) << result.error;
    if (result.status == Status::Ok) {
        EXPECT_EQ(result.data, "Hello");
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_EQ(result.data, "");
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.error.find("veltra input"), std::string::npos) << result.error;
    }
}

std::string cut_flate() {
    std::string compressed = flate(kContent);
    return compressed.substr(0, compressed.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfReaderDecodeFilters,
    testing::Values(FilterCase{"no_filter", "", "Hello", Status::Ok},
                    FilterCase{"ascii_hex", "/Filter /ASCIIHexDecode", "48656C6C6F>", Status::Ok},
                    FilterCase{"run_length", "/Filter /RunLengthDecode", std::string("\x04Hello\x80", 7), Status::Ok},
                    FilterCase{"flate_chain", "/Filter [/ASCIIHexDecode /FlateDecode]", [] {
                                   std::string hex;
                                   for (unsigned char c : flate("Hello")) {
                                       hex += "0123456789ABCDEF"[c >> 4];
                                       hex += "0123456789ABCDEF"[c & 15];
                                   }
                                   return hex + ">";
                               }(), Status::Ok},
                    FilterCase{"jbig2", "/Filter /JBIG2Decode", "raw", Status::Unfilterable},
                    FilterCase{"ccitt", "/Filter /CCITTFaxDecode", "raw", Status::Unfilterable},
                    FilterCase{"jpx", "/Filter /JPXDecode", "raw", Status::Unfilterable},
                    FilterCase{"dct_not_decoded", "/Filter /DCTDecode", "raw", Status::Unfilterable},
                    FilterCase{"unknown_filter", "/Filter /NoSuchDecode", "raw", Status::Unfilterable},
                    FilterCase{"flate_then_jbig2", "/Filter [/FlateDecode /JBIG2Decode]", "raw",
                               Status::Unfilterable},
                    FilterCase{"crypt_without_encryption", "/Filter /Crypt", "raw", Status::Unfilterable},
                    FilterCase{"filter_not_a_name", "/Filter 5", "raw", Status::Unfilterable},
                    FilterCase{"flate_not_zlib", "/Filter /FlateDecode", "this is not zlib data", Status::Failed},
                    FilterCase{"flate_cut_short", "/Filter /FlateDecode", cut_flate(), Status::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The cap while loading: object streams
// ---------------------------------------------------------------------------

class PdfReaderObjectStreamCap : public testing::TestWithParam<CapCase> {};

TEST_P(PdfReaderObjectStreamCap, LoadsOnlyWithinTheCap) {
    const std::string bytes = pdf_with_object_stream(
        "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", flate(kObjectStreamContent));
    if (GetParam().expected == Status::Ok) {
        EXPECT_EQ(load(bytes, GetParam().cap).object({4, 0}).get("Kind").as_name(), "Compressed");
        return;
    }
    const ReaderError cause = reader_error_of(expect_pdf_error([&] { load(bytes, GetParam().cap); }));
    EXPECT_TRUE(cause.decompression_limit);
    EXPECT_NE(cause.message.find("object stream 3"), std::string::npos) << cause.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfReaderObjectStreamCap,
    testing::Values(CapCase{"one_below_size", kObjectStreamContent.size() - 1, Status::LimitExceeded},
                    CapCase{"exactly_size", kObjectStreamContent.size(), Status::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfReaderLoad, DeflateBombInAnObjectStreamStopsTheLoad) {
    const std::string bytes =
        pdf_with_object_stream("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", deflate_bomb());
    const long before = peak_rss_kib();
    const PdfError error = expect_pdf_error([&] { load(bytes); });
    const long growth_kib = peak_rss_kib() - before;

    EXPECT_TRUE(error.is_reader_decompression_limit()) << error.message();
    EXPECT_NE(reader_error_of(error).message.find(std::to_string(kDefaultCap)), std::string::npos);
    EXPECT_LT(growth_kib, 256 * 1024) << "peak memory grew by " << growth_kib << " KiB";
}

}  // namespace
}  // namespace veltra
