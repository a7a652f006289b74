// SPDX-License-Identifier: Apache-2.0
// The input read in place: a mapped file, the guard against a file shrinking under the
// mapping, files that are not regular files, the pages given back behind a pass, and
// the repaired copy made only when the strict load fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "reader/input_file.hpp"
#include "reader/pdf_reader.hpp"
#include "report/json.hpp"
#include "run/validation.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;

// A one-page document whose content stream is `padding` bytes of comment, so that
// the file spans many pages of memory.
std::string padded_pdf(std::size_t padding) {
    std::string content = "0 0 m 10 10 l n\n%";
    content.append(padding, 'x');
    test::TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .add(4, test::stream_body("", content));
    return pdf.with_xref_table("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

class ScratchPath {
public:
    explicit ScratchPath(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("veltra-input-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove_all(path_);
    }
    ~ScratchPath() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }
    void write(const std::string& contents) const { std::ofstream(path_, std::ios::binary) << contents; }

private:
    std::filesystem::path path_;
};

std::string text_of(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ValidationOptions options_2b() { return ValidationOptions{ValidationProfile::PdfA2b, SafetyLimits{}}; }

TEST(InputFile, MapsARegularFileAndReportsAsTheBytesDo) {
    const std::string pdf = padded_pdf(100000);
    const ScratchPath file("mapped.pdf");
    file.write(pdf);
    Result<InputFile> opened = InputFile::open(file.path(), SafetyLimits{});
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_TRUE(opened.value().mapped());
    ASSERT_EQ(opened.value().bytes().size(), pdf.size());
    EXPECT_EQ(text_of(opened.value().bytes()), pdf);
    EXPECT_FALSE(opened.value().changed(false).has_value());

    const auto from_path = validate_pdf(file.path(), options_2b());
    const auto from_bytes = validate_pdf_bytes(bytes_of(pdf), options_2b());
    ASSERT_TRUE(from_path.ok()) << from_path.error().message();
    ASSERT_TRUE(from_bytes.ok());
    ValidationReport named = from_bytes.value();
    named.source = file.path();
    EXPECT_EQ(write_json(json_report(from_path.value())), write_json(json_report(named)));
}

TEST(InputFile, PagesGivenBackReadTheSameBytesAgain) {
    const std::string pdf = padded_pdf(300000);
    const ScratchPath file("paged.pdf");
    file.write(pdf);
    Result<InputFile> opened = InputFile::open(file.path(), SafetyLimits{});
    ASSERT_TRUE(opened.ok());
    const InputFile& input = opened.value();
    // Touch every page, give them all back, and read again.
    std::uint64_t sum = 0;
    for (const std::uint8_t byte : input.bytes()) sum += byte;
    input.paging().passed(input.bytes().size());
    input.paging().release_all();
    std::uint64_t again = 0;
    for (const std::uint8_t byte : input.bytes()) again += byte;
    EXPECT_EQ(sum, again);
    EXPECT_EQ(text_of(input.bytes()), pdf);
}

TEST(InputFile, FileShrinkingUnderTheMappingIsAnIoErrorNotACrash) {
    const std::string pdf = padded_pdf(200000);
    const ScratchPath file("shrinking.pdf");
    file.write(pdf);
    Result<InputFile> opened = InputFile::open(file.path(), SafetyLimits{});
    ASSERT_TRUE(opened.ok());
    const InputFile& input = opened.value();
    const InputGuard guard(input.bytes());
    ASSERT_TRUE(guard.active());
    ASSERT_EQ(::truncate(file.path().c_str(), 4096), 0);

    // The whole pipeline over the mapping: past byte 4096 every page is gone. The run
    // reads zeros there; the bytes entry's own guard turns that into an I/O error.
    const auto run = validate_pdf_bytes(input.bytes(), options_2b());
    ASSERT_FALSE(run.ok());
    ASSERT_NE(run.error().get_if<IoError>(), nullptr) << run.error().message();
    EXPECT_NE(run.error().message().find("shrank"), std::string::npos) << run.error().message();

    EXPECT_TRUE(guard.faulted());
    const std::optional<IoError> changed = input.changed(guard.faulted());
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->text.find("from " + std::to_string(pdf.size()) + " to 4096 bytes"), std::string::npos)
        << changed->text;
}

TEST(InputFile, FileWrittenAfterOpeningIsReportedAsChanged) {
    const ScratchPath file("rewritten.pdf");
    file.write(padded_pdf(1000));
    Result<InputFile> opened = InputFile::open(file.path(), SafetyLimits{});
    ASSERT_TRUE(opened.ok());
    file.write(padded_pdf(2000));  // longer: nothing faults, the size moved
    const std::optional<IoError> changed = opened.value().changed(false);
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->text.find("written"), std::string::npos) << changed->text;
}

struct NotAFileCase {
    const char* name;
    std::string path;
    int os_errno;
    const char* text;
};

TEST(InputFile, DevicesAndDirectoriesAreRefusedWithoutReading) {
    const ScratchPath directory("directory");
    std::filesystem::create_directory(directory.path());
    const NotAFileCase cases[] = {
        {"character device", "/dev/zero", EINVAL, "character device"},
        {"directory", directory.path(), EISDIR, ""},
    };
    for (const NotAFileCase& c : cases) {
        const auto run = validate_pdf(c.path, options_2b());
        ASSERT_FALSE(run.ok()) << c.name;
        const IoError* io = run.error().get_if<IoError>();
        ASSERT_NE(io, nullptr) << c.name << ": " << run.error().message();
        EXPECT_EQ(io->os_errno, c.os_errno) << c.name;
        EXPECT_NE(io->text.find(c.text), std::string::npos) << c.name << ": " << io->text;
    }
}

TEST(InputFile, NamedPipeWithoutWriterReadsAsEmptyAtOnce) {
    const ScratchPath fifo("fifo");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0);
    const auto run = validate_pdf(fifo.path(), options_2b());
    ASSERT_FALSE(run.ok());
    const PdfError* error = run.error().get_if<PdfError>();
    ASSERT_NE(error, nullptr) << run.error().message();
    EXPECT_TRUE(error->is<pdf_error::EmptyInput>()) << run.error().message();
}

TEST(InputFile, NamedPipeIsReadUpToTheLimit) {
    const ScratchPath fifo("fifo-limit");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0);
    const std::string pdf = padded_pdf(5000);
    SafetyLimits limits;
    limits.max_input_size = 1000;
    // The writer end held open with O_RDWR (never blocks) and filled before the run.
    const int writer = ::open(fifo.path().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, pdf.data(), 4000), 4000);
    Result<InputFile> opened = InputFile::open(fifo.path(), limits);
    ::close(writer);
    ASSERT_FALSE(opened.ok());
    const PdfError* error = opened.error().get_if<PdfError>();
    ASSERT_NE(error, nullptr) << opened.error().message();
    EXPECT_TRUE(error->is<pdf_error::InputTooLarge>());
}

TEST(InputFile, FileAboveTheLimitIsRefusedBeforeMapping) {
    const ScratchPath file("large.pdf");
    file.write(padded_pdf(5000));
    SafetyLimits limits;
    limits.max_input_size = 100;
    const auto run = validate_pdf(file.path(), ValidationOptions{ValidationProfile::PdfA2b, limits});
    ASSERT_FALSE(run.ok());
    const PdfError* error = run.error().get_if<PdfError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->is<pdf_error::InputTooLarge>());
}

TEST(LoadPdf, RepairedCopyIsMadeOnlyWhenTheStrictLoadFails) {
    const std::string clean = padded_pdf(10);
    bool made = false;
    const auto make = [&] {
        made = true;
        return std::vector<std::uint8_t>();
    };
    (void)load_pdf(bytes_of(clean), make, ReaderOptions{1 << 20});
    EXPECT_FALSE(made);

    // A startxref value that points nowhere: the strict load fails, and the copy (here
    // the clean document) is what the lenient load reads.
    std::string broken = clean;
    const std::size_t value = broken.rfind("startxref") + 10;
    broken.replace(value, broken.find('\n', value) - value, "7");
    const auto make_unshifted = [&] {
        made = true;
        return std::vector<std::uint8_t>(clean.begin(), clean.end());
    };
    const PdfReaderDocument document = load_pdf(bytes_of(broken), make_unshifted, ReaderOptions{1 << 20});
    EXPECT_TRUE(made);
    EXPECT_EQ(document.load_mode(), LoadMode::Lenient);
    EXPECT_EQ(document.object_count(), 4u);
}

}  // namespace
}  // namespace veltra
