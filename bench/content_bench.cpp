// SPDX-License-Identifier: Apache-2.0
// The content executor against the reader merely decoding the same stream: a page of
// generated, real-looking content (text blocks with fonts and marked content, paths,
// colour changes, graphics-state saves) compressed with Flate. The executor's own
// time (its run minus the decode it includes) should not exceed the decode.
//
//   veltra_bench_content [megabytes] [repetitions]
#include "bench_support.hpp"
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "model/model.hpp"

namespace {

using veltra::bench::seconds;

std::string content_of(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 1024);
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    std::size_t mcid = 0;
    char line[256];
    while (out.size() < bytes) {
        const std::uint32_t r = next();
        out += "q 0.5 0.5 0.5 RG 1 w ";
        std::snprintf(line, sizeof line, "%u.%u %u.%u m %u %u l %u.5 %u l S\n", r % 600, r % 10, (r >> 8) % 800,
                      (r >> 4) % 10, (r >> 12) % 600, (r >> 16) % 800, (r >> 3) % 600, (r >> 5) % 800);
        out += line;
        out += "0.2 0.4 0.6 rg 10 10 200 100 re f Q\n";
        std::snprintf(line, sizeof line, "/P <</MCID %zu /Lang (en-US)>> BDC BT /F%u 11 Tf 1 0 0 1 72 %u Tm 14 TL\n",
                      mcid++, r % 3, (r >> 7) % 700);
        out += line;
        for (int k = 0; k < 6; ++k) {
            out += "[(The quick brown fox) -250 (jumps over the lazy dog.)] TJ T* (Lorem ipsum dolor sit amet) Tj T*\n";
        }
        out += "ET EMC\n/Artifact BMC 0 g 0 0 612 20 re f EMC\n";
    }
    return out;
}

std::string flate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

std::string document(const std::string& content) {
    const std::string compressed = flate(content);
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F0 5 0 R "
        "/F1 6 0 R /F2 7 0 R >> >> >>",
        "<< /Filter /FlateDecode /Length " + std::to_string(compressed.size()) + " >>\nstream\n" + compressed +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    };
    return veltra::bench::pdf_from_bodies(bodies);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string content = content_of(megabytes << 20);
    const std::string file = document(content);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

    const veltra::SafetyLimits limits = veltra::SafetyLimits::unlimited();
    const veltra::ValidationPreparation preparation = veltra::
        prepare_for_validation(bytes, limits, veltra::PreparationOptions{.profile = veltra::ValidationProfile::PdfA2b});
    const veltra::RunContext run{bytes, preparation, limits};
    const veltra::PdfObject stream = preparation.document.object(veltra::PdfObjectId{4, 0});

    std::vector<double> decode, execute;
    std::size_t sink = 0;
    for (int i = 0; i < repetitions; ++i) {
        decode.push_back(seconds([&] { sink += stream.decode(limits.max_decoded_stream_size).data.size(); }));
        execute.push_back(seconds([&] {
            const veltra::ContentExecutionSummary summary = veltra::execute_content(run, {});
            sink += summary.decoded_content_bytes + summary.fonts.size();
        }));
    }
    const double decode_s = median(decode);
    const double execute_s = median(execute);
    // The executor's run includes one decode of the stream.
    const double own = std::max(0.0, execute_s - decode_s);
    std::printf("content: %zu bytes decoded (%zu compressed file), decode %.3f s, execute_content %.3f s\n",
                content.size(), file.size(), decode_s, execute_s);
    std::printf("executor / decode ratio: %.2f (executor alone %.3f s, %.1f MB/s)%s\n", own / decode_s, own,
                static_cast<double>(content.size()) / (1 << 20) / std::max(own, 1e-9), sink == 1 ? " " : "");
    return 0;
}
