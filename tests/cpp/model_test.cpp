// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "test_pdf.hpp"
#include "core/text.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using P = ValidationProfile;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(VELTRA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TextStrings, DecodeByTheirMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\xFE\xFF\x00\x41", 4), "A"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A\xEF\xBF\xBD"},            // odd final byte
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},      // surrogate pair
        {std::string("\xFE\xFF\xDC\x00\x00\x42", 6), "\xEF\xBF\xBD" "B"},      // lone low surrogate
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xEF\xBB\xBF" "bad\xFF", "bad\xEF\xBF\xBD"},
        {"plain", "plain"},
        {"\x80\xA0\x18\xE9", "\xE2\x80\xA2\xE2\x82\xAC\xCB\x98\xC3\xA9"},  // bullet, euro, breve, e acute
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(decode_info_pdf_string(input), expected);
}

std::string info_pdf(const std::string& info_entries, const std::string& extra_objects = "") {
    test::TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .add(3, "<< " + info_entries + " >>");
    if (!extra_objects.empty()) pdf.add(4, extra_objects);
    return pdf.with_xref_table("/Root 1 0 R /Info 3 0 R");
}

TEST(Normalize, InfoValuesTakeTheirTextForms) {
    const std::string pdf = info_pdf(
        "/Title <FEFF0041> /Author (a\\)b) /Subject [1 -2.5 /N#20x (s) true] /Keywords 2.0 /Creator -3 "
        "/Producer << /A 1 /B 2 >> /CreationDate 4 0 R /ModDate false /Trapped /True /Other (ignored)",
        "[1.25 4 0 R]");
    const auto report = validate_pdf_bytes(bytes_of(pdf), {P::PdfA1b, {}});
    ASSERT_TRUE(report.ok()) << report.error().message();
    const PdfDocument& document = report.value().document;
    EXPECT_EQ(document.info_object, (PdfObjectId{3, 0}));
    const std::map<std::string, std::string> expected = {
        {"Title", "A"},
        {"Author", "a)b"},
        {"Subject", "[1, -2.5, /N x, s, veltra.model.PdfBoolean@0]"},
        {"Keywords", "2.0"},
        {"Creator", "-3"},
        {"Producer", "dictionary(size = 2)"},
        {"CreationDate", "[1.25, 4 0 R]"},  // the array contains itself
        {"ModDate", "veltra.model.PdfBoolean@0"},
        {"Trapped", "/True"},
    };
    EXPECT_EQ(document.info.values, expected);
}

// A reference inside an Info array reads as the reference; a value given as a
// reference is resolved (real files keep their Info strings in objects of their own).
TEST(Normalize, InfoArrayElementsThatAreReferencesReadAsReferences) {
    const std::string pdf = info_pdf("/Title [null 4 0 R] /Author 4 0 R", "(target)");
    const auto report = validate_pdf_bytes(bytes_of(pdf), {P::PdfA1b, {}});
    ASSERT_TRUE(report.ok()) << report.error().message();
    const PdfDocument& document = report.value().document;
    EXPECT_EQ(document.info.values.at("Title"), "[null, 4 0 R]");
    EXPECT_EQ(document.info.values.at("Author"), "target");
}

TEST(Normalize, TrailerCatalogAndStreamFacts) {
    const std::string pdf = info_pdf("/Title 4 0 R", test::stream_body("", "12345"));
    const auto report = validate_pdf_bytes(bytes_of(pdf), {P::PdfA1b, {}});
    ASSERT_TRUE(report.ok());
    const PdfDocument& document = report.value().document;
    EXPECT_EQ(document.info.values.at("Title"), "stream(size = 5)");
    EXPECT_EQ(document.catalog_reference, (PdfObjectId{1, 0}));
    EXPECT_TRUE(document.catalog_present);
    EXPECT_EQ(document.trailer_keys, (std::vector<std::string>{"Info", "Root", "Size"}));
    EXPECT_EQ(document.trailer_id, std::nullopt);
    EXPECT_FALSE(document.encrypted);
}

TEST(Encryption, EmptyUserPasswordIsDecryptedAndInspected) {
    const std::string pdf = fixture("encrypted-empty-user-password.pdf");
    ASSERT_FALSE(pdf.empty());
    const auto report = validate_pdf_bytes(bytes_of(pdf), {P::PdfA2b, {}});
    ASSERT_TRUE(report.ok()) << report.error().message();
    const PdfDocument& document = report.value().document;
    EXPECT_TRUE(document.encrypted);
    EXPECT_FALSE(document.encrypted_content_unavailable);
    EXPECT_TRUE(document.encryption_dictionary_object.has_value());
    EXPECT_EQ(document.encryption_permissions, static_cast<std::uint64_t>(-4));
}

TEST(Encryption, UnknownUserPasswordReportsOnlyWhatNeedsNoDecryption) {
    struct Case {
        const char* file;
        std::uint64_t permissions;
        bool permits_accessibility;
    };
    const Case cases[] = {
        {"encrypted-user-password.pdf", static_cast<std::uint64_t>(-4), true},
        {"encrypted-user-password-no-accessibility.pdf", static_cast<std::uint64_t>(-516), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string pdf = fixture(c.file);
        ASSERT_FALSE(pdf.empty());
        const auto report = validate_pdf_bytes(bytes_of(pdf), {P::PdfA2b, {}});
        ASSERT_TRUE(report.ok()) << report.error().message();
        const PdfDocument& document = report.value().document;
        EXPECT_TRUE(document.encrypted);
        EXPECT_TRUE(document.encrypted_content_unavailable);
        EXPECT_EQ(document.encryption_permissions, c.permissions);
        EXPECT_TRUE(document.encryption_dictionary_object.has_value());
        ASSERT_EQ(report.value().failures.size(), 1u);
        EXPECT_EQ(report.value().failures[0].rule_id, "PDFA2B-ENCRYPTION-001");
        EXPECT_FALSE(is_pdf_compliant_bytes(bytes_of(pdf), {P::PdfA2b, {}}).value().is_compliant);

        // PDF/UA judges /P bit 10 even when the content cannot be read.
        const auto pdfua = validate_pdf_bytes(bytes_of(pdf), {P::PdfUa1, {}});
        ASSERT_TRUE(pdfua.ok());
        bool p_rule_failed = false;
        for (const auto& f : pdfua.value().failures) p_rule_failed |= f.rule_id == "PDFUA1-ENCRYPTION-P-001";
        EXPECT_EQ(p_rule_failed, !c.permits_accessibility);
    }
}

}  // namespace
}  // namespace veltra
