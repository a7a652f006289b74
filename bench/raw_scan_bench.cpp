// SPDX-License-Identifier: Apache-2.0
// The raw syntax scan's cost per megabyte (with the object-limit judgement of every
// body, as a run does it), against merely reading and hashing the same bytes, on a
// large generated file. Prints the ratio (scan / read+hash): it should
// stay flat as the file grows, the sign of a linear scan.
//
//   veltra_bench_raw_scan [megabytes] [repetitions]
#include "bench_support.hpp"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "syntax/object_limits.hpp"
#include "syntax/syntax.hpp"

namespace {

using veltra::bench::fnv1a;
using veltra::bench::seconds;

// A file of many small objects of every kind: dictionaries, arrays, strings (literal
// and hexadecimal), names with escapes, and short streams, with a correct xref table.
std::string generate(std::size_t target_bytes) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets{0};
    for (int n = 1; out.size() < target_bytes; ++n) {
        offsets.push_back(out.size());
        out += std::to_string(n) + " 0 obj\n";
        switch (n % 4) {
            case 0: out += "<< /Type /Example /Kids [1 0 R 2 0 R 3 0 R] /Value 12.5 /Name /A#20B >>"; break;
            case 1: out += "[(a literal \\(string\\)) <48656C6C6F> 42 -7 true null /N]"; break;
            case 2: out += "<< /Length 44 >>\nstream\n0 0 m 100 100 l S BT /F1 12 Tf (Hi) Tj ET\nendstream"; break;
            default: out += "<< /Nested << /Deeper << /Deepest [1 [2 [3]]] >> >> >>"; break;
        }
        out += "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto path = std::filesystem::temp_directory_path() / "veltra-raw-scan-bench.pdf";
    std::ofstream(path, std::ios::binary) << generate(megabytes << 20);

    std::vector<double> reference, scan;
    std::uint64_t sink = 0;
    for (int i = 0; i < repetitions; ++i) {
        std::vector<std::uint8_t> bytes;
        reference.push_back(seconds([&] {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            sink ^= fnv1a(bytes);
        }));
        scan.push_back(seconds([&] {
            // As a run scans: the object-limit judgement of every body rides along.
            veltra::SyntaxSummary summary;
            veltra::object_limits::RawBodyCollector collector;
            const auto index = veltra::scan_raw_syntax(bytes, veltra::SafetyLimits::unlimited(), summary, &collector);
            sink ^= index.object_header_count ^ std::move(collector).finish().keys.size();
        }));
    }
    std::filesystem::remove(path);
    std::sort(reference.begin(), reference.end());
    std::sort(scan.begin(), scan.end());
    const double mb = static_cast<double>(megabytes);
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("file: %zu MiB, %d runs (checksum %llx)\n", megabytes, repetitions, static_cast<unsigned long long>(sink & 0xF));
    std::printf("read+hash  ms/MiB  min %.3f  median %.3f  max %.3f\n", 1e3 * reference.front() / mb,
                1e3 * median(reference) / mb, 1e3 * reference.back() / mb);
    std::printf("raw scan   ms/MiB  min %.3f  median %.3f  max %.3f\n", 1e3 * scan.front() / mb,
                1e3 * median(scan) / mb, 1e3 * scan.back() / mb);
    std::printf("ratio (scan / read+hash), medians: %.2f\n", median(scan) / median(reference));
    return 0;
}
