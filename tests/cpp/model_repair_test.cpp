// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "syntax/model_repair.hpp"
#include "reader/pdf_reader.hpp"
#include "syntax/syntax.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::stream_body;
using test::TestPdf;

std::vector<std::uint8_t> repair(const std::string& file) {
    SyntaxSummary summary;
    const RawScanIndex index = scan_raw_syntax(bytes_of(file), SafetyLimits{}, summary);
    return repair_for_loading(bytes_of(file), index, summary.header);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture text not found: " + from);
    return text.replace(at, from.size(), to);
}

// A catalog whose /Lang carries `lang` (written as is), its page tree and one page.
std::string file_with_lang(const std::string& lang) {
    return TestPdf()
        .add(1, "<< /Type /Catalog /Pages 2 0 R /Lang " + lang + " >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .with_xref_table("/Root 1 0 R");
}
std::string clean_file() { return file_with_lang("(en)"); }

// Adds `amount` to every offset a classic file declares (in-use entries, /Prev and
// startxref values), as a writer does that counts bytes written before the header.
std::string offsets_moved(const std::string& file, std::size_t amount) {
    std::string out;
    const std::regex number(R"((\d{10}) (\d{5}) n|(/Prev |startxref\n)(\d+))");
    auto last = file.cbegin();
    for (std::sregex_iterator it(file.begin(), file.end(), number), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        if (m[1].matched) {
            char entry[19];
            std::snprintf(entry, sizeof entry, "%010llu %s n", std::stoull(m[1].str()) + amount, m[2].str().c_str());
            out += entry;
        } else {
            out += m[3].str() + std::to_string(std::stoull(m[4].str()) + amount);
        }
        last = m[0].second;
    }
    out.append(last, file.cend());
    return out;
}

// Appends an incremental update redefining object 1 with /Lang (v2).
std::string with_update(const std::string& file) {
    const auto previous_xref = file.rfind("startxref\n");
    const std::string previous = file.substr(previous_xref + 10, file.find('\n', previous_xref + 10) - previous_xref - 10);
    std::string out = file;
    const std::size_t object = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang (v2) >>\nendobj\n";
    const std::size_t xref = out.size();
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
    out += "xref\n1 1\n" + std::string(entry) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " + previous + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

const std::string junk = "garbage written before the header\n";

std::optional<std::string> catalog_lang(const PdfReaderDocument& document) {
    const PdfObject catalog = document.trailer().get("Root");
    if (catalog.get_type() != "Catalog") return std::nullopt;
    return catalog.get("Lang").as_string();
}

// ---------------------------------------------------------------------------
// One defect per file: the strict load of the file fails (unless the reader already
// tolerates it), the lenient load of the repaired copy reads the catalog.

enum class Strict { Fails, Tolerated };

struct RepairCase {
    const char* name;
    std::string file;
    Strict strict;
    std::string lang;  // the catalog's /Lang as the repaired copy reads it
};

std::vector<RepairCase> repair_cases() {
    const std::string clean = clean_file();
    const auto xref = clean.find("xref\n");
    const std::string table = clean.substr(xref, clean.find("trailer") - xref);
    // The catalog (object 1) is the first object: its entry is the second one.
    const std::size_t catalog_entry = xref + 5 + 4 + 20;
    std::string moved_entry = clean;
    moved_entry.replace(catalog_entry, 10, [&] {
        char digits[11];
        std::snprintf(digits, sizeof digits, "%010llu", std::stoull(clean.substr(catalog_entry, 10)) + 3);
        return std::string(digits);
    }());
    return {
        {"JunkBeforeHeaderOffsetsCountingIt", offsets_moved(junk + clean, junk.size()), Strict::Fails, "en"},
        {"JunkBeforeHeaderOffsetsFromHeader", junk + clean, Strict::Tolerated, "en"},
        {"JunkBeforeHeaderWithIncrementalUpdate", offsets_moved(junk + with_update(clean), junk.size()),
         Strict::Fails, "v2"},
        {"StartxrefValueAmidBlanks", replace_first(clean, "startxref\n", "startxref  \n  "), Strict::Tolerated,
         "en"},
        {"EntriesEndingInLineFeedOnly",
         replace_first(clean, table, replace_all(replace_all(table, "n \n", "n\n"), "f \n", "f\n")),
         Strict::Tolerated, "en"},
        {"EntriesEndingInTwoCarriageReturns",
         replace_first(clean, table, replace_all(replace_all(table, "n \n", "n\r\r"), "f \n", "f\r\r")),
         Strict::Tolerated, "en"},
        {"SubsectionHeaderWithTwoSpaces", replace_first(clean, "xref\n0 ", "xref\n0  "), Strict::Tolerated, "en"},
        {"EntryOffsetThreeBytesPastItsObject", moved_entry, Strict::Fails, "en"},
        // The repair reads rows word by word: an entry split over two lines is rebuilt.
        {"EntryWordsOnTwoLines",
         offsets_moved(junk + replace_first(clean, "0000000000 65535 f \n", "0000000000\r\n65535 f \n"), junk.size()),
         Strict::Fails, "en"},
        {"NonHexDigitInHexString", file_with_lang("<4g41>"), Strict::Fails, "@A"},
        {"EveryDefectAtOnce",
         replace_first(
             offsets_moved(junk + replace_first(file_with_lang("<4g41>"), "xref\n0 ", "xref\n0  "), junk.size()),
             "startxref\n", "startxref \n"),
         Strict::Fails, "@A"},
    };
}

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

class RepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, RepairedCopyLoadsWhereTheInputDoesNot) {
    const RepairCase& c = GetParam();
    const ReaderOptions options{.max_decoded_stream_size = 1 << 20};
    const auto original = bytes_of(c.file);
    if (c.strict == Strict::Fails) {
        // The strict attempt on the input fails: the document comes from the lenient
        // attempt (here on the input itself), or from none, or reads wrong.
        try {
            const PdfReaderDocument document = load_pdf(original, original, options);
            EXPECT_TRUE(document.load_mode() == LoadMode::Lenient || catalog_lang(document) != c.lang)
                << "the strict load of the input already reads right";
        } catch (const PdfError&) {
        }
    }
    const std::vector<std::uint8_t> repaired = repair(c.file);
    ASSERT_FALSE(repaired.empty());
    const PdfReaderDocument document = load_pdf(original, repaired, options);
    EXPECT_EQ(catalog_lang(document), c.lang);
    EXPECT_EQ(document.object_count(), 3u);  // objects 1 to 3

    // The copy starts at the header, and repairing it again finds nothing to do.
    EXPECT_EQ(text_of(repaired).substr(0, 5), "%PDF-");
    EXPECT_TRUE(repair(text_of(repaired)).empty()) << text_of(repaired);
}

INSTANTIATE_TEST_SUITE_P(Defects, RepairTest, testing::ValuesIn(repair_cases()),
                         [](const testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// What the repairs write and what they leave alone

TEST(RepairForLoading, CleanFilesNeedNoCopy) {
    EXPECT_TRUE(repair(clean_file()).empty());
    EXPECT_TRUE(repair(with_update(clean_file())).empty());
    const std::string xref_stream = TestPdf()
                                        .add(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                        .add(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                        .with_xref_stream("/Root 1 0 R");
    EXPECT_TRUE(repair(xref_stream).empty());
}

TEST(RepairForLoading, RewritesTheXrefTableInItsStandardForm) {
    const std::string clean = clean_file();
    const std::string defective =
        replace_first(replace_all(clean, "n \n", "n\n"), "startxref\n", "startxref   \r\n\r\n ");
    const std::string repaired = text_of(repair(defective));
    // 20-byte entries ending CR LF, the same offsets as the well-formed file.
    const auto xref = clean.find("xref\n");
    std::string expected = clean.substr(xref, clean.find("trailer") - xref);
    expected = replace_all(replace_all(expected, "n \n", "n\r\n"), "f \n", "f\r\n");
    EXPECT_NE(repaired.find(expected), std::string::npos) << repaired;
    // The startxref value keeps the width of the largest offset the copy can have.
    const std::string value = repaired.substr(repaired.rfind("startxref\n") + 10);
    EXPECT_EQ(std::stoull(value), xref);
    EXPECT_EQ(value.substr(value.find('\n')), "\n%%EOF\n");
}

TEST(RepairForLoading, PrevFollowsTheTableItNames) {
    const std::string file = offsets_moved(junk + with_update(clean_file()), junk.size());
    const std::string repaired = text_of(repair(file));
    const auto prev = repaired.find("/Prev ");
    ASSERT_NE(prev, std::string::npos);
    EXPECT_EQ(repaired.compare(std::stoull(repaired.substr(prev + 6)), 5, "xref\n"), 0);
    const auto startxref = repaired.rfind("startxref\n");
    const std::uint64_t last = std::stoull(repaired.substr(startxref + 10));
    EXPECT_EQ(repaired.compare(last, 9, "xref\n1 1\n"), 0);
}

TEST(RepairForLoading, HexRepairSkipsStreamsLiteralStringsAndComments) {
    const std::string data = "BT <zz> Tj (a<q>) Tj ET\n<4g41>";
    const std::string file = TestPdf()
                                 .add(1, "<< /Type /Catalog /Pages 2 0 R /Lang <4g41> /Title (x <zz> \\) <yy>) >>")
                                 .add(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                 .add(3, "% a comment <zz>\n" + stream_body("/Note <ab q>", data))
                                 .with_xref_table("/Root 1 0 R");
    const std::string repaired = text_of(repair(file));
    EXPECT_NE(repaired.find("/Lang <4041>"), std::string::npos);
    EXPECT_NE(repaired.find("/Title (x <zz> \\) <yy>)"), std::string::npos);
    EXPECT_NE(repaired.find("% a comment <zz>\n"), std::string::npos);
    EXPECT_NE(repaired.find("/Note <ab 0>"), std::string::npos);
    EXPECT_NE(repaired.find("stream\n" + data + "\nendstream"), std::string::npos);

    const PdfReaderDocument document =
        load_pdf(bytes_of(file), bytes_of(repaired), ReaderOptions{.max_decoded_stream_size = 1 << 20});
    EXPECT_EQ(document.object(PdfObjectId{3, 0}).raw_data(), data);
    EXPECT_EQ(document.trailer().get("Root").get("Title").as_string(), "x <zz> ) <yy>");
}

TEST(RepairForLoading, CrossReferenceStreamFileWithJunkAndHexDefectLoads) {
    // Junk before the header with offsets counted from the header: the stream's
    // entries stay valid once the junk is gone.
    const std::string file = junk + TestPdf()
                                        .add(1, "<< /Type /Catalog /Pages 2 0 R /Lang <4g41> >>")
                                        .add(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                        .with_xref_stream("/Root 1 0 R");
    const std::vector<std::uint8_t> repaired = repair(file);
    ASSERT_FALSE(repaired.empty());
    EXPECT_EQ(text_of(repaired).substr(0, 5), "%PDF-");
    const PdfReaderDocument document =
        load_pdf(bytes_of(file), repaired, ReaderOptions{.max_decoded_stream_size = 1 << 20});
    EXPECT_EQ(catalog_lang(document), "@A");
}

TEST(RepairForLoading, OnlyTopLevelOffsetsOfTheTrailerAreRewritten) {
    // A hexadecimal defect makes the copy; /Prev and /XRefStm inside a nested dictionary
    // or an array, after a comment or a string, are not the trailer's and stay as written.
    const std::string nested = "/Info << /Prev 7 /XRefStm 8 >> /K [/Prev 9] % /Prev 10\n /S (/Prev 11) /Prev ";
    const std::string file = replace_first(with_update(file_with_lang("<4g41>")), "/Prev ", nested);
    const std::string repaired = text_of(repair(file));
    for (const char* kept : {"<< /Prev 7 /XRefStm 8 >>", "[/Prev 9]", "% /Prev 10\n", "(/Prev 11)"}) {
        EXPECT_NE(repaired.find(kept), std::string::npos) << kept;
    }
    // The trailer's own /Prev still names the first table.
    const auto prev = repaired.find(") /Prev ");
    ASSERT_NE(prev, std::string::npos) << repaired;
    EXPECT_EQ(repaired.compare(std::stoull(repaired.substr(prev + 8)), 5, "xref\n"), 0);
}

TEST(RepairForLoading, StartxrefValueAfterACommentIsLeftAsWritten) {
    // The raw scan reads a value after a comment; rewriting "startxref" EOL value EOL
    // would drop the comment, so the repair keeps that line as it is.
    const std::string file = replace_first(file_with_lang("<4g41>"), "startxref\n", "startxref %note\n");
    const std::string repaired = text_of(repair(file));
    ASSERT_FALSE(repaired.empty());
    const std::string tail = file.substr(file.rfind("startxref"));
    EXPECT_EQ(repaired.substr(repaired.size() - tail.size()), tail);
    EXPECT_NE(repaired.find("/Lang <4041>"), std::string::npos);
}

TEST(RepairForLoading, NameSpelledStreamDoesNotOpenStreamData) {
    const std::string file = file_with_lang("/stream /X <4g41>");
    EXPECT_NE(text_of(repair(file)).find("/X <4041>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Hostile input: whatever the bytes, the repair stays in bounds and ends.

TEST(RepairForLoading, HostileBytesStayInBounds) {
    const std::vector<std::string> files = {
        "",
        "%PDF-",
        "junk%PDF-1.4\nxref",
        "%PDF-1.4\nxref\n0 1\n0000000000 65535 f",
        "%PDF-1.4\n<",
        "%PDF-1.4\n(unclosed \\",
        "%PDF-1.4\n1 0 obj << /S stream",
        "%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n9999999999 00000 n \ntrailer\n<< /Size 2 /Prev 999 >>\n"
        "startxref\n9\n%%EOF",
        "%PDF-1.4\nxref\n0 1 trailer << /Prev",
        "x%PDF-1.4\nstartxref\n99999999999999999999999\n%%EOF",
    };
    for (const std::string& file : files) {
        const std::vector<std::uint8_t> repaired = repair(file);
        EXPECT_LE(repaired.size(), file.size() + 64) << file;
    }
}

}  // namespace
}  // namespace veltra
