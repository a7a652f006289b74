// SPDX-License-Identifier: Apache-2.0
// The catalog's output intents (ISO 32000-1, 14.11.5) with the headers of their
// destination profiles, and ICC profile headers (ICC.1:2001-04 / ICC.1:2010, 7.2).
#include "model/output_intents.hpp"

#include <string>
#include <string_view>

#include "reader/lexer.hpp"

namespace veltra {
namespace {

// One character per byte: a byte of 0x80 or above becomes its two-byte UTF-8 form, so
// the text stays valid UTF-8 whatever the profile holds.
std::string signature_text(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

struct HexDecode {
    std::optional<std::string> data;
    std::string error;
};

// ISO 32000-1, 7.4.2, as a fallback for ASCIIHexDecode data the reader rejects:
// white space (ISO 32000-1, 7.2.2, apart from NUL) skipped, ">" ends the data, an odd last digit is followed by a zero.
HexDecode decode_ascii_hex(std::string_view raw, std::uint64_t max_bytes) {
    HexDecode out;
    std::string data;
    int high = -1;
    const auto append = [&](int byte) {
        if (data.size() >= max_bytes) return false;
        data += static_cast<char>(byte);
        return true;
    };
    const auto over_limit = [&]() {
        out.error = "decoded stream exceeds configured limit of " + std::to_string(max_bytes) + " bytes";
        return out;
    };
    for (unsigned char c : raw) {
        if (c != '\0' && is_pdf_whitespace(c)) continue;
        if (c == '>') break;
        const int value = pdf_hex_value(c);
        if (value < 0) {
            out.error = "invalid ASCII hexadecimal stream";
            return out;
        }
        if (high < 0) {
            high = value;
        } else {
            if (!append(high * 16 + value)) return over_limit();
            high = -1;
        }
    }
    if (high >= 0 && !append(high * 16)) return over_limit();
    out.data = std::move(data);
    return out;
}

void read_destination_profile(const Resolver& resolver, const PdfObject& stream, OutputIntentSummary& entry) {
    const std::uint64_t cap = resolver.limits().max_decoded_stream_size;
    StreamDecodeResult decoded = stream.decode(cap);
    switch (decoded.status) {
        case StreamDecodeResult::Status::Ok: entry.dest_output_profile_header = IccHeader::parse(decoded.data); return;
        case StreamDecodeResult::Status::LimitExceeded: throw PdfError(pdf_error::IccDecodeLimit{decoded.error});
        case StreamDecodeResult::Status::Unfilterable:
        case StreamDecodeResult::Status::Failed: break;
    }
    const PdfObject filter = stream.get("Filter");
    if (filter.as_name() == "ASCIIHexDecode") {
        const HexDecode hex = decode_ascii_hex(stream.raw_data().value_or(std::string()), cap);
        if (hex.data) {
            entry.dest_output_profile_header = IccHeader::parse(*hex.data);
        } else {
            entry.dest_output_profile_decode_error = "could not decode ICC output profile stream: " + hex.error;
        }
        return;
    }
    entry.dest_output_profile_decode_error = "could not decode ICC output profile stream: " + decoded.error;
}

OutputIntentSummary read_output_intent(const Resolver& resolver, const PdfObject& element) {
    OutputIntentSummary entry;
    entry.object_id = element.object_id();
    const std::optional<PdfObject> intent = resolve_optional(resolver, element);
    if (!intent || !intent->is_dictionary()) return entry;
    entry.is_dictionary_based = true;
    entry.subtype_present = contains_key(*intent, "S");
    entry.subtype = resolved_name(resolver, *intent, "S");
    entry.dest_output_profile_ref_present = contains_key(*intent, "DestOutputProfileRef");
    entry.dest_output_profile_present = contains_key(*intent, "DestOutputProfile");
    if (!entry.dest_output_profile_present) return entry;
    const PdfObject profile_entry = intent->get("DestOutputProfile");
    entry.dest_output_profile_id = profile_entry.object_id();
    const std::optional<PdfObject> profile = resolve_optional(resolver, profile_entry);
    if (!profile || !profile->is_stream()) return entry;
    entry.dest_output_profile_is_stream = true;
    read_destination_profile(resolver, *profile, entry);
    return entry;
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view profile) {
    if (profile.size() < 20) return std::nullopt;
    IccHeader header;
    header.version_major = static_cast<std::uint8_t>(profile[8]);
    header.version_minor = static_cast<std::uint8_t>(static_cast<unsigned char>(profile[9]) >> 4);
    header.device_class = signature_text(profile.substr(12, 4));
    header.color_space = signature_text(profile.substr(16, 4));
    return header;
}

OutputIntentsSummary extract_output_intents(const Resolver& resolver, const PdfObject& catalog) {
    OutputIntentsSummary summary;
    summary.present = contains_key(catalog, "OutputIntents");
    if (!summary.present) return summary;
    const std::optional<PdfObject> intents = resolve_optional(resolver, catalog.get("OutputIntents"));
    if (!intents || !intents->is_array()) return summary;
    summary.is_array = true;
    const std::size_t count = intents->array_size();
    summary.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) summary.entries.push_back(read_output_intent(resolver, intents->array_item(i)));
    return summary;
}

std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries) {
    const OutputIntentSummary* decisive = nullptr;
    for (const OutputIntentSummary& entry : entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream || !entry.subtype) continue;
        if (*entry.subtype == "GTS_PDFA1" || *entry.subtype == "GTS_PDFA2" || *entry.subtype == "GTS_PDFA3") {
            decisive = &entry;
        }
    }
    if (decisive == nullptr || !decisive->dest_output_profile_header) return std::nullopt;
    return decisive->dest_output_profile_header->color_space;
}

}  // namespace veltra
