// SPDX-License-Identifier: Apache-2.0
// Runs from several threads at once over the same bytes must give what one thread gets:
// a run owns all its state, so nothing may leak between runs that overlap. Under
// ThreadSanitizer this test is what exercises the library (and libqpdf) concurrently.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "report/json.hpp"
#include "report/report.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;

struct Call {
    std::string name;
    std::string bytes;
    std::optional<ValidationProfile> profile;
    bool compliance_run = false;
};

// What a call gave, as one comparable text: the report's JSON (or its text form when the
// JSON writer refuses a value), the compliance verdict, or the error.
std::string outcome(const Call& call) {
    const ValidationOptions options{call.profile, SafetyLimits{}};
    if (call.compliance_run) {
        const auto result = is_pdf_compliant_bytes(bytes_of(call.bytes), options);
        if (!result.ok()) return "error: " + result.error().message();
        return result.value().is_compliant ? "compliant" : "not compliant";
    }
    const auto result = validate_pdf_bytes(bytes_of(call.bytes), options);
    if (!result.ok()) return "error: " + result.error().message();
    std::string text = "report: " + to_text(result.value());
    try {
        text += write_json(json_report(result.value()));
    } catch (const JsonWriteError&) {
    }
    return text;
}

std::string one_page_pdf(bool declared) {
    test::TestPdf pdf("1.7");
    pdf.add(1, declared ? "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>" : "<< /Type /Catalog /Pages 2 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .add(4, test::stream_body("/Filter /FlateDecode", test::flate("0 0 m 10 10 l S BT /F1 12 Tf (x) Tj ET")));
    if (declared) pdf.add(5, test::metadata_stream(test::xmp_packet(2, 'B')));
    return pdf.with_xref_table("/Root 1 0 R");
}

// The fuzz seeds (fonts, images, forms, tagging, encryption, object streams) and a few
// built documents, each in a full and a compliance run under two profiles.
std::vector<Call> calls() {
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"declared-2b", one_page_pdf(true)},
        {"undeclared", one_page_pdf(false)},
        {"truncated", one_page_pdf(true).substr(0, 300)},
    };
    const std::filesystem::path seeds = std::filesystem::path(VELTRA_FIXTURES_DIR) / ".." / ".." / "fuzz" / "seeds" / "pdf";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        inputs.emplace_back(path.filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::vector<Call> out;
    const std::optional<ValidationProfile> profiles[] = {std::nullopt, ValidationProfile::PdfA1a,
                                                         ValidationProfile::PdfA2u, ValidationProfile::PdfUa1};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (std::size_t p = 0; p < 2; ++p) {
            const auto profile = profiles[(i + p) % std::size(profiles)];
            for (bool compliance_run : {false, true}) out.push_back({inputs[i].first, inputs[i].second, profile, compliance_run});
        }
    }
    return out;
}

TEST(Concurrency, ThreadsOverTheSameBytesGiveTheSingleThreadOutcomes) {
    const std::vector<Call> all = calls();
    ASSERT_GE(all.size(), 40u);
    std::vector<std::string> expected;
    for (const Call& call : all) expected.push_back(outcome(call));
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& e) { return e.starts_with("error"); }));
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const std::string& e) { return e.starts_with("report"); }));

    constexpr int thread_count = 6;
    constexpr int rounds = 2;
    std::vector<std::vector<std::string>> got(thread_count, std::vector<std::string>(all.size()));
    std::barrier start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // all threads begin together, so the runs overlap
            // First each thread from its own offset (different inputs side by side), then
            // all from the start (the same bytes in every thread at once).
            for (int round = 0; round < rounds; ++round) {
                const std::size_t offset = round == 0 ? t * all.size() / thread_count : 0;
                for (std::size_t k = 0; k < all.size(); ++k) {
                    const std::size_t i = (k + offset) % all.size();
                    got[t][i] = outcome(all[i]);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < thread_count; ++t) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(got[t][i], expected[i]) << "thread " << t << ", " << all[i].name;
        }
    }
}

}  // namespace
}  // namespace veltra
