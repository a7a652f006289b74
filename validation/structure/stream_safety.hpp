// SPDX-License-Identifier: Apache-2.0
// Stream-level facts: external data, forbidden filters, raw lengths and EOL markers,
// cross-reference streams and signatures, with the raw scan's syntax flags that are
// judged in the same rule group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/content_support.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"
#include "syntax/syntax.hpp"

namespace veltra {

// A stream that keeps its data in an external file (ISO 19005-1, 6.1.7): the keys it
// carries, in the order F, FFilter, FDecodeParms.
struct StreamFailure {
    std::vector<std::string> keys;
    PdfObjectId object_id;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

// Lists are in object order; an object appears at most once per list.
struct StreamSafetySummary {
    std::vector<StreamFailure> external_stream_entries;  // /F, /FFilter or /FDecodeParms
    std::vector<PdfObjectId> lzw_filters;                // /Filter contains LZWDecode
    std::vector<PdfObjectId> invalid_filters_pdfa2;      // a filter outside the PDF/A-2 list
    std::vector<PdfObjectId> xref_streams;               // /Type /XRef
    bool has_xref_stream = false;                        // the document's cross-reference is a stream
    std::vector<PdfObjectId> invalid_lengths;            // /Length differs from the raw data
    std::vector<PdfObjectId> invalid_eol_markers;        // wrong EOL markers around the data
    bool has_odd_hex_string = false;                     // raw scan or content, ISO 19005-1, 6.1.6
    bool has_non_hex_character = false;                  // raw scan or content, ISO 19005-1, 6.1.6
    bool has_invalid_xref_subsection_spacing = false;    // raw scan, ISO 19005-1, 6.1.4
    bool has_invalid_xref_eol = false;                   // raw scan, ISO 19005-1, 6.1.4
    bool has_invalid_indirect_object_syntax = false;     // raw scan, ISO 19005-1, 6.1.8
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    std::vector<PdfObjectId> invalid_signature_certificates;   // recognised PKCS#7 without certificates
    std::vector<PdfObjectId> invalid_signature_signer_counts;  // recognised PKCS#7, signer count not 1
};

// ---------------------------------------------------------------------------
// DER (ITU-T X.690) and PKCS#7 signed data (RFC 2315), as much as the signature
// rules need. Every read is bounded by the bytes at hand; nothing recurses.

// One tag-length-value: the tag byte, where it starts and its content span.
struct DerTlv {
    std::uint8_t tag = 0;
    std::size_t start = 0;          // the tag byte
    std::size_t content_start = 0;  // first content byte
    std::size_t end = 0;            // one past the last content byte
};

// The TLV at `position`: short-form length (a byte below 0x80) or long form 0x81 to
// 0x84 with one to four big-endian length bytes. None for any other length form
// (indefinite 0x80 included) or when the content runs past the end of `bytes`.
std::optional<DerTlv> der_tlv(std::span<const std::uint8_t> bytes, std::size_t position);

// The consecutive TLVs that exactly fill [start, end); none when one cannot be read.
// `end` must not exceed bytes.size().
std::optional<std::vector<DerTlv>> der_children(std::span<const std::uint8_t> bytes, std::size_t start,
                                                std::size_t end);

struct Pkcs7SignedData {
    bool has_certificates = false;       // the [0] IMPLICIT certificate set is present
    std::size_t signer_info_count = 0;   // entries of the SignerInfos SET
};

// Recognises a PKCS#7 ContentInfo of type signed data at the start of `contents`
// (bytes after it are ignored); none when it is not one.
std::optional<Pkcs7SignedData> parse_pkcs7_signed_data(std::span<const std::uint8_t> contents);

// ISO 19005-2, 6.1.7.2: the filters PDF/A-2 and PDF/A-3 permit; Crypt only with the
// Identity crypt filter (`crypt_filter_is_identity`: its decode parameters are a
// dictionary whose /Name is /Identity).
bool pdfa2_filter_is_allowed(std::string_view filter, bool crypt_filter_is_identity);

namespace stream_safety {

// One stream's raw facts, measured on the file's bytes.
struct RawStreamMeasurement {
    bool invalid_length = false;
    bool invalid_eol = false;
};

// ISO 32000-1, 7.3.8.1 and ISO 19005-1, 6.1.7: "stream" followed by CR LF or LF,
// an EOL before "endstream", and /Length equal to the bytes between them.
// `data_start` is the first byte after the EOL that follows "stream"; `endstream` the
// offset of the "endstream" keyword when one was found; `declared_length` the
// /Length when it is a non-negative integer.
RawStreamMeasurement inspect_raw_stream_measurements(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t data_start,
                                                     std::optional<std::uint64_t> endstream,
                                                     std::optional<std::uint64_t> declared_length);

// Copies the raw scan's five syntax flags (hexadecimal strings, xref sections, object
// headers) into the summary.
void copy_raw_scan_flags(const SyntaxSummary& syntax, StreamSafetySummary& summary);

// Adds the hexadecimal-string flags of the executed content streams to the raw scan's,
// so that one fact holds for the whole file.
void copy_content_flags(const ContentExecutionSummary& content, StreamSafetySummary& summary);

// One pass over every object of the loaded document, then the streams only the raw
// scan found, with the hexadecimal-string flags of `content` added. Throws the
// resolution errors of object_resolution.hpp (ReferenceDepth).
StreamSafetySummary inspect(const RunContext& run, const ContentExecutionSummary& content);

}  // namespace stream_safety

}  // namespace veltra
