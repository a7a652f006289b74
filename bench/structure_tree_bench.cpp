// SPDX-License-Identifier: Apache-2.0
// The structure-tree walk's cost per element, against merely reading and hashing the
// same file, on generated trees of two sizes. The walk's time per element should stay
// flat from the small tree to the large one, the sign of a linear walk.
//
//   veltra_bench_structure_tree [elements] [repetitions]
#include "bench_support.hpp"
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "structure/document_features.hpp"
#include "reader/pdf_reader.hpp"
#include "syntax/syntax.hpp"

namespace {

using veltra::bench::fnv1a;
using veltra::bench::seconds;

// A tagged file of `elements` structure elements: Sect elements of ten kids each
// (paragraphs, headings, figures with /Alt, lists), every element indirect, with /P.
std::string generate(std::size_t elements) {
    std::vector<std::string> bodies;  // object n is bodies[n - 1]
    bodies.push_back("<< /Type /Catalog /MarkInfo << /Marked true >> /StructTreeRoot 2 0 R /Lang (en) >>");
    bodies.push_back("");  // the root, written once its kids are known
    bodies.push_back("<< /Type /Page /MediaBox [0 0 612 792] >>");  // 3: the page the MCIDs live on
    std::string root_kids;
    std::size_t made = 0;
    while (made < elements) {
        const std::size_t sect = bodies.size() + 1;
        bodies.push_back("");
        ++made;
        root_kids += std::to_string(sect) + " 0 R ";
        std::string kids;
        for (int k = 0; k < 10 && made < elements; ++k, ++made) {
            const std::size_t n = bodies.size() + 1;
            const char* type = k == 0 ? "/H1" : k == 5 ? "/Figure /Alt (a picture)" : "/P";
            bodies.push_back("<< /S " + std::string(type) + " /P " + std::to_string(sect) + " 0 R /Pg 3 0 R /K " +
                             std::to_string(n) + " >>");
            kids += std::to_string(n) + " 0 R ";
        }
        bodies[sect - 1] = "<< /S /Sect /P 2 0 R /K [" + kids + "] >>";
    }
    bodies[1] = "<< /Type /StructTreeRoot /RoleMap << /Chapter /Sect >> /K [" + root_kids + "] >>";

    return veltra::bench::pdf_from_bodies(bodies);
}

struct Measurement {
    double reference_median;  // read+hash, seconds
    double walk_median;       // structure walk, seconds
    std::size_t types;
};

Measurement measure(std::size_t elements, int repetitions) {
    const auto path = std::filesystem::temp_directory_path() / "veltra-structure-tree-bench.pdf";
    std::ofstream(path, std::ios::binary) << generate(elements);
    std::vector<std::uint8_t> bytes;
    std::vector<double> reference, walk;
    std::uint64_t sink = 0;
    for (int i = 0; i < repetitions; ++i) {
        reference.push_back(seconds([&] {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            sink ^= fnv1a(bytes);
        }));
    }
    // Loading is not part of the walk: load once, walk `repetitions` times.
    const veltra::SafetyLimits limits = veltra::SafetyLimits::unlimited();
    veltra::SyntaxSummary syntax;
    const veltra::RawScanIndex raw = veltra::scan_raw_syntax(bytes, limits, syntax);
    const veltra::BareReferenceIndex bare(raw);
    const veltra::PdfReaderDocument document =
        veltra::load_pdf(bytes, bytes, veltra::ReaderOptions{veltra::SafetyLimits::default_max_decoded_stream_size});
    const veltra::Resolver resolver(document, bare, limits);
    const veltra::PdfObject catalog = document.object(veltra::PdfObjectId{1, 0});
    std::size_t types = 0;
    for (int i = 0; i < repetitions; ++i) {
        walk.push_back(seconds([&] {
            const veltra::StructureTreeSummary summary =
                veltra::inspect_structure_tree(resolver, catalog, veltra::FeatureDemand{0x0333});
            types = summary.structure_types.size() + summary.tagged_text_language.size();
        }));
    }
    std::filesystem::remove(path);
    std::sort(reference.begin(), reference.end());
    std::sort(walk.begin(), walk.end());
    if (sink == 42) std::printf(" ");
    return {reference[reference.size() / 2], walk[walk.size() / 2], types};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t elements = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    for (std::size_t size : {elements / 10, elements}) {
        const Measurement m = measure(size, repetitions);
        const double n = static_cast<double>(size);
        std::printf("%zu elements, %d runs (facts %zu)\n", size, repetitions, m.types);
        std::printf("  read+hash       us/element  median %.3f\n", 1e6 * m.reference_median / n);
        std::printf("  structure walk  us/element  median %.3f  (whole walk %.1f ms)\n", 1e6 * m.walk_median / n,
                    1e3 * m.walk_median);
        std::printf("  ratio (walk / read+hash), medians: %.2f\n", m.walk_median / m.reference_median);
    }
    return 0;
}
