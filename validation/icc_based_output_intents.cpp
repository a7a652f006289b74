// Output intents (ISO 32000-1, 14.11.5) and ICC profile headers, with the PDF/A rules
// on the destination profiles (ISO 19005-1, 6.2.2; ISO 19005-2, 6.2.3).
#include <array>
#include <string>
#include <string_view>

#include "icc_based.hpp"
#include "lexer.hpp"
#include "model.hpp"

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

bool is_one_of(std::string_view value, std::span<const std::string_view> allowed) {
    for (std::string_view candidate : allowed) {
        if (value == candidate) return true;
    }
    return false;
}

constexpr std::array<std::string_view, 4> input_classes = {"prtr", "mntr", "scnr", "spac"};
constexpr std::array<std::string_view, 4> input_spaces = {"RGB ", "CMYK", "GRAY", "Lab "};
constexpr std::array<std::string_view, 2> output_classes = {"prtr", "mntr"};
constexpr std::array<std::string_view, 3> output_spaces = {"RGB ", "CMYK", "GRAY"};

bool conforms_to_input_profile(const IccHeader& header, unsigned major_limit) {
    return is_one_of(header.device_class, input_classes) && is_one_of(header.color_space, input_spaces) &&
           header.version_major < major_limit;
}

// ISO 19005-1, 6.2.2 and ISO 19005-2, 6.2.3: the destination profile of a PDF/A output
// intent is an output (prtr) or monitor (mntr) profile of a grey, RGB or CMYK space.
bool conforms_to_output_profile(const IccHeader& header, ValidationProfile profile) {
    const unsigned major_limit = pdfa_part(profile) == 1 ? 3 : 5;
    return is_one_of(header.device_class, output_classes) && is_one_of(header.color_space, output_spaces) &&
           header.version_major < major_limit;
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

bool conforms_to_pdfa_1_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 3); }
bool conforms_to_pdfa_2_input_profile(const IccHeader& header) { return conforms_to_input_profile(header, 5); }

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

OutputIntentFindings find_output_intent_findings(const OutputIntentsSummary& intents,
                                                 std::optional<PdfObjectId> catalog) {
    OutputIntentFindings findings;
    findings.catalog = catalog;

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: the destination profile is a valid
    // output or monitor profile of the ICC versions the part allows.
    for (const OutputIntentSummary& entry : intents.entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        if (entry.dest_output_profile_decode_error) {
            const RuleFailure finding{*entry.dest_output_profile_decode_error, entry.dest_output_profile_id};
            findings.invalid_profiles.push_back(finding);
            findings.invalid_profiles_pdfa2.push_back(finding);
        } else if (!entry.dest_output_profile_header) {
            const RuleFailure finding{
                "ICC output profile is shorter than the 20-byte header prefix required by this check",
                entry.dest_output_profile_id};
            findings.invalid_profiles.push_back(finding);
            findings.invalid_profiles_pdfa2.push_back(finding);
        } else {
            const IccHeader& header = *entry.dest_output_profile_header;
            const RuleFailure finding{"ICC output profile has class " + quoted_text(header.device_class) +
                                          ", colour space " + quoted_text(header.color_space) + ", and version " +
                                          std::to_string(header.version_major) + "." +
                                          std::to_string(header.version_minor),
                                      entry.dest_output_profile_id};
            if (!conforms_to_output_profile(header, ValidationProfile::PdfA1b)) {
                findings.invalid_profiles.push_back(finding);
            }
            if (!conforms_to_output_profile(header, ValidationProfile::PdfA2b)) {
                findings.invalid_profiles_pdfa2.push_back(finding);
            }
        }
    }

    // ISO 19005-1, 6.2.2 / ISO 19005-2, 6.2.3: all intents with a destination profile
    // share the same indirect profile. A direct profile has no identity to compare.
    const OutputIntentSummary* first = nullptr;
    for (const OutputIntentSummary& entry : intents.entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
        if (first == nullptr) {
            first = &entry;
            continue;
        }
        if (*entry.dest_output_profile_id != *first->dest_output_profile_id) {
            findings.different_profiles = {*first->dest_output_profile_id, *entry.dest_output_profile_id};
            break;
        }
    }

    // ISO 19005-2, 6.2.3: a PDF/X output intent must not reference an external
    // profile through /DestOutputProfileRef.
    for (const OutputIntentSummary& entry : intents.entries) {
        if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
            findings.pdfx_profile_ref = true;
            break;
        }
    }
    return findings;
}

}  // namespace veltra
