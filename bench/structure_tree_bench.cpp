// The structure-tree walk's cost per element, against merely reading and hashing the
// same file, on generated trees of two sizes. The walk's time per element should stay
// flat from the small tree to the large one, the sign of a linear walk.
//
//   veltra_bench_structure_tree [elements] [repetitions]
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

#include "document_features.hpp"
#include "pdf_reader.hpp"
#include "syntax.hpp"

namespace {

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

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

template <class F> double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
