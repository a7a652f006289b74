// SPDX-License-Identifier: Apache-2.0
// The catalog's output intents (ISO 32000-1, 14.11.5) with the headers of their
// destination profiles: a fact of the prepared document, read once by preparation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/object_id.hpp"
#include "model/object_resolution.hpp"

namespace veltra {

// ---------------------------------------------------------------------------------
// ICC profile headers (ICC.1:2001-04 / ICC.1:2010, 7.2)

// The fields of the first 20 bytes of an ICC profile that the PDF/A rules read.
struct IccHeader {
    std::uint8_t version_major = 0;  // byte 8
    std::uint8_t version_minor = 0;  // high four bits of byte 9
    std::string device_class;        // bytes 12-15, one character per byte, e.g. "mntr"
    std::string color_space;         // bytes 16-19, trailing spaces kept, e.g. "RGB "

    // None when the profile is shorter than 20 bytes.
    static std::optional<IccHeader> parse(std::string_view profile);

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

// ---------------------------------------------------------------------------------
// Output intents (ISO 32000-1, 14.11.5)

// One element of the catalog's /OutputIntents array.
struct OutputIntentSummary {
    std::optional<std::string> subtype;                // /S as a name
    std::optional<PdfObjectId> object_id;              // the element when the array holds a reference
    bool is_dictionary_based = false;                  // the element resolves to a dictionary
    bool subtype_present = false;                      // /S
    bool dest_output_profile_present = false;          // /DestOutputProfile
    bool dest_output_profile_ref_present = false;      // /DestOutputProfileRef (PDF/X-5)
    std::optional<PdfObjectId> dest_output_profile_id;  // /DestOutputProfile when a reference
    bool dest_output_profile_is_stream = false;        // /DestOutputProfile resolves to a stream
    std::optional<IccHeader> dest_output_profile_header;       // header of the decoded profile
    std::optional<std::string> dest_output_profile_decode_error;  // why it could not be decoded

    friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

// The catalog's /OutputIntents and the headers of their ICC profiles.
struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> entries;  // one per array element, in order
    bool present = false;                      // the catalog has /OutputIntents
    bool is_array = false;                     // its value resolves to an array

    friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

// Reads the catalog's output intents, decoding each destination profile under
// max_decoded_stream_size. Throws IccDecodeLimit when a profile exceeds it, and the
// traversal errors of reference resolution (ReferenceDepth).
OutputIntentsSummary extract_output_intents(const Resolver& resolver, const PdfObject& catalog);

// The data colour space of the last PDF/A output intent (/S GTS_PDFA1, GTS_PDFA2 or
// GTS_PDFA3) whose /DestOutputProfile is a stream: its header's signature, or none when
// it has no header or there is no such intent.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries);

}  // namespace veltra
