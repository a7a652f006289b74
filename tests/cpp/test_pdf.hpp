// SPDX-License-Identifier: Apache-2.0
// Builds small PDFs as byte strings for C++ tests, with correct cross-reference
// offsets: a classic xref table or a cross-reference stream (needed for objects kept
// in object streams).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace veltra::test {

// "<< dict /Length n >>\nstream\n<data>\nendstream" for an object body.
inline std::string stream_body(std::string_view dict_entries, std::string_view data) {
    std::string body = "<< " + std::string(dict_entries) + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    body += data;
    body += "\nendstream";
    return body;
}

// zlib (FlateDecode) compression of `data`.
inline std::string flate(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// An XMP packet declaring a PDF/A part and conformance level, with a title.
inline std::string xmp_packet(int part, char conformance) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><pdfaid:part>" +
           std::to_string(part) + "</pdfaid:part><pdfaid:conformance>" + std::string(1, conformance) +
           "</pdfaid:conformance><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Test</rdf:li></rdf:Alt>"
           "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The body of a catalog metadata stream holding `packet`.
inline std::string metadata_stream(const std::string& packet) {
    return stream_body("/Type /Metadata /Subtype /XML", packet);
}

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// With VELTRA_TEST_PDF_DIR set, every document the builder writes is also saved there
// (named by a hash of its bytes), so that a fuzzing campaign can start from the
// fixtures of the unit tests, which reach rules no outside file breaks.
inline std::string keep_as_seed(std::string pdf) {
    if (const char* folder = std::getenv("VELTRA_TEST_PDF_DIR"); folder != nullptr && *folder != '\0') {
        char name[32];
        std::snprintf(name, sizeof name, "%016zx.pdf", std::hash<std::string>{}(pdf));
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << pdf;
    }
    return pdf;
}

class TestPdf {
public:
    explicit TestPdf(std::string version = "1.7") : version_(std::move(version)) {}

    // An object written at top level: "n 0 obj <body> endobj".
    TestPdf& add(int number, std::string body) {
        objects_[number] = std::move(body);
        return *this;
    }
    // An object kept at `index` in object stream `stream_number` (xref stream files only).
    TestPdf& add_compressed(int number, int stream_number, int index) {
        compressed_[number] = {stream_number, index};
        return *this;
    }

    // With a classic xref table; `trailer_entries` go inside the trailer dictionary.
    std::string with_xref_table(std::string_view trailer_entries) const {
        std::map<int, std::size_t> offsets;
        std::string out = write_objects(offsets);
        int size = highest(offsets) + 1;
        std::size_t xref_offset = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
        for (int n = 1; n < size; ++n) {
            auto found = offsets.find(n);
            char line[21];
            std::snprintf(line, sizeof line, "%010zu %05d %c \n", found == offsets.end() ? 0 : found->second,
                          found == offsets.end() ? 65535 : 0, found == offsets.end() ? 'f' : 'n');
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " " + std::string(trailer_entries) + " >>\n";
        out += "startxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
        return keep_as_seed(std::move(out));
    }

    // With a cross-reference stream as the last object (W [1 4 2], uncompressed).
    std::string with_xref_stream(std::string_view trailer_entries) const {
        std::map<int, std::size_t> offsets;
        std::string out = write_objects(offsets);
        int xref_number = std::max(highest(offsets), compressed_.empty() ? 0 : compressed_.rbegin()->first) + 1;
        offsets[xref_number] = out.size();
        int size = xref_number + 1;
        std::string rows;
        for (int n = 0; n < size; ++n) {
            if (auto it = offsets.find(n); it != offsets.end()) {
                rows += row(1, it->second, 0);
            } else if (auto c = compressed_.find(n); c != compressed_.end()) {
                rows += row(2, static_cast<std::size_t>(c->second.first), c->second.second);
            } else {
                rows += row(0, 0, 65535);
            }
        }
        out += std::to_string(xref_number) + " 0 obj\n";
        out += stream_body("/Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] " +
                               std::string(trailer_entries),
                           rows);
        out += "\nendobj\nstartxref\n" + std::to_string(offsets[xref_number]) + "\n%%EOF\n";
        return keep_as_seed(std::move(out));
    }

private:
    std::string write_objects(std::map<int, std::size_t>& offsets) const {
        std::string out = "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
        for (const auto& [number, body] : objects_) {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        }
        return out;
    }
    static int highest(const std::map<int, std::size_t>& offsets) {
        return offsets.empty() ? 0 : offsets.rbegin()->first;
    }
    static std::string row(int type, std::size_t field1, int field2) {
        std::string r(1, static_cast<char>(type));
        for (int shift = 24; shift >= 0; shift -= 8) r += static_cast<char>((field1 >> shift) & 0xFF);
        r += static_cast<char>((field2 >> 8) & 0xFF);
        r += static_cast<char>(field2 & 0xFF);
        return r;
    }

    std::string version_;
    std::map<int, std::string> objects_;
    std::map<int, std::pair<int, int>> compressed_;
};

}  // namespace veltra::test
