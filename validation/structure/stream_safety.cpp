// SPDX-License-Identifier: Apache-2.0
#include "structure/stream_safety.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "model/model.hpp"
#include "model/object_resolution.hpp"

namespace veltra {

// ---------------------------------------------------------------------------
// DER

std::optional<DerTlv> der_tlv(std::span<const std::uint8_t> bytes, std::size_t position) {
    // Tag byte and first length byte.
    if (position >= bytes.size() || bytes.size() - position < 2) return std::nullopt;
    DerTlv tlv;
    tlv.tag = bytes[position];
    tlv.start = position;
    const std::uint8_t first = bytes[position + 1];
    std::uint64_t length = 0;
    std::size_t header = 2;
    if (first < 0x80) {
        length = first;
    } else if (first >= 0x81 && first <= 0x84) {
        // X.690, 8.1.3.5: long form, here with at most four length bytes.
        const std::size_t count = first - 0x80;
        if (bytes.size() - position - 2 < count) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[position + 2 + i];
        header += count;
    } else {
        return std::nullopt;  // indefinite (0x80) or longer length forms
    }
    const std::size_t content_start = position + header;
    if (length > bytes.size() - content_start) return std::nullopt;  // runs past the end
    tlv.content_start = content_start;
    tlv.end = content_start + static_cast<std::size_t>(length);
    return tlv;
}

std::optional<std::vector<DerTlv>> der_children(std::span<const std::uint8_t> bytes, std::size_t start,
                                                std::size_t end) {
    if (end > bytes.size() || start > end) return std::nullopt;
    // Reading within [start, end) only, so a child cannot claim bytes of its parent's
    // siblings.
    const std::span<const std::uint8_t> window = bytes.first(end);
    std::vector<DerTlv> children;
    std::size_t at = start;
    while (at < end) {
        std::optional<DerTlv> child = der_tlv(window, at);
        if (!child) return std::nullopt;
        children.push_back(*child);
        at = child->end;
    }
    return children;
}

namespace {

// 1.2.840.113549.1.7.2, the content type of PKCS#7 signed data (RFC 2315, 14).
constexpr std::array<std::uint8_t, 11> signed_data_oid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                          0xF7, 0x0D, 0x01, 0x07, 0x02};

constexpr std::uint8_t der_sequence = 0x30;
constexpr std::uint8_t der_set = 0x31;
constexpr std::uint8_t der_context_0 = 0xA0;

}  // namespace

std::optional<Pkcs7SignedData> parse_pkcs7_signed_data(std::span<const std::uint8_t> contents) {
    // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT ANY }.
    const std::optional<DerTlv> content_info = der_tlv(contents, 0);
    if (!content_info || content_info->tag != der_sequence) return std::nullopt;
    const auto parts = der_children(contents, content_info->content_start, content_info->end);
    if (!parts || parts->size() < 2) return std::nullopt;
    const DerTlv& type = (*parts)[0];
    if (type.end - type.start != signed_data_oid.size() ||
        !std::equal(signed_data_oid.begin(), signed_data_oid.end(), contents.begin() + type.start)) {
        return std::nullopt;
    }
    const DerTlv& explicit_content = (*parts)[1];
    if (explicit_content.tag != der_context_0) return std::nullopt;

    const auto inner = der_children(contents, explicit_content.content_start, explicit_content.end);
    if (!inner) return std::nullopt;
    const auto signed_data = std::find_if(inner->begin(), inner->end(),
                                          [](const DerTlv& tlv) { return tlv.tag == der_sequence; });
    if (signed_data == inner->end()) return std::nullopt;

    // SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo,
    //   certificates [0] IMPLICIT OPTIONAL, crls [1] IMPLICIT OPTIONAL, signerInfos SET }.
    const auto fields = der_children(contents, signed_data->content_start, signed_data->end);
    if (!fields) return std::nullopt;
    Pkcs7SignedData result;
    result.has_certificates =
        std::any_of(fields->begin(), fields->end(), [](const DerTlv& tlv) { return tlv.tag == der_context_0; });
    const auto signer_infos =
        std::find_if(fields->rbegin(), fields->rend(), [](const DerTlv& tlv) { return tlv.tag == der_set; });
    if (signer_infos == fields->rend()) return std::nullopt;
    const auto signers = der_children(contents, signer_infos->content_start, signer_infos->end);
    if (!signers) return std::nullopt;
    result.signer_info_count = signers->size();
    return result;
}

bool pdfa2_filter_is_allowed(std::string_view filter, bool crypt_filter_is_identity) {
    static constexpr std::array<std::string_view, 8> allowed = {
        "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
        "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode",
    };
    if (filter == "Crypt") return crypt_filter_is_identity;
    return std::find(allowed.begin(), allowed.end(), filter) != allowed.end();
}

namespace stream_safety {

namespace {

bool bytes_at(std::span<const std::uint8_t> bytes, std::uint64_t at, std::string_view text) {
    if (at > bytes.size() || bytes.size() - at < text.size()) return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

RawStreamMeasurement inspect_raw_stream_measurements(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t data_start,
                                                     std::optional<std::uint64_t> endstream,
                                                     std::optional<std::uint64_t> declared_length) {
    RawStreamMeasurement result;
    // ISO 32000-1, 7.3.8.1: "stream" is followed by CR LF or by LF, never CR alone.
    const bool keyword_eol = data_start >= 1 && data_start <= bytes.size() && bytes[data_start - 1] == '\n' &&
                             ((data_start >= 8 && bytes[data_start - 2] == '\r' &&
                               bytes_at(bytes, data_start - 8, "stream")) ||
                              (data_start >= 7 && bytes_at(bytes, data_start - 7, "stream")));

    if (!endstream || *endstream > bytes.size()) {
        result.invalid_eol = true;
        result.invalid_length = declared_length.has_value();
        return result;
    }
    const std::uint64_t end = *endstream;

    // Data whose last byte is CR, then LF and "endstream" (compressed data ends in 0Dh
    // as often as in any other byte): the CR belongs to the data its /Length counts,
    // not to a CR LF marker.
    if (declared_length && *declared_length >= 1) {
        const std::uint64_t data_end = saturating_add(data_start, *declared_length);
        if (data_end < end && end - data_end == 1 && bytes[data_end] == '\n' && bytes[data_end - 1] == '\r') {
            result.invalid_eol = !keyword_eol;
            return result;
        }
    }

    // The EOL before "endstream": CR LF, or a single CR or LF (ISO 32000-1, 7.3.8.1
    // allows any EOL marker there).
    std::optional<std::uint64_t> eol_start;
    if (end >= 2 && bytes[end - 2] == '\r' && bytes[end - 1] == '\n') {
        eol_start = end - 2;
    } else if (end >= 1 && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n')) {
        eol_start = end - 1;
    }
    if (!eol_start) {
        result.invalid_eol = true;
        result.invalid_length = declared_length.has_value();
        return result;
    }
    const std::uint64_t measured = *eol_start > data_start ? *eol_start - data_start : 0;
    const bool length_matches = declared_length && *declared_length == measured;
    result.invalid_length = !length_matches;
    result.invalid_eol = !keyword_eol;
    return result;
}

void copy_raw_scan_flags(const SyntaxSummary& syntax, StreamSafetySummary& summary) {
    summary.has_odd_hex_string = syntax.has_odd_hex_string;
    summary.has_non_hex_character = syntax.has_non_hex_character;
    summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
    summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
    summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;
}

void copy_content_flags(const ContentExecutionSummary& content, StreamSafetySummary& summary) {
    summary.has_odd_hex_string = summary.has_odd_hex_string || content.has_odd_hex_string;
    summary.has_non_hex_character = summary.has_non_hex_character || content.has_non_hex_character;
}

namespace {

std::optional<PdfObjectId> id_of(const RawObjectLocation& location) {
    if (location.object_number > std::numeric_limits<std::uint32_t>::max() ||
        location.generation > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return PdfObjectId{static_cast<std::uint32_t>(location.object_number),
                       static_cast<std::uint16_t>(location.generation)};
}

std::optional<std::uint64_t> non_negative(RawInteger value) {
    if (value < 0) return std::nullopt;
    if (value > static_cast<RawInteger>(std::numeric_limits<std::uint64_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// The raw scan's objects by id (the definition at the later offset wins, as in the
// scan's stream locations), for reading the /Length the file itself declares.
class RawObjects {
public:
    explicit RawObjects(const RawScanIndex& scan) {
        for (const auto& [offset, location] : scan.objects) {
            if (location.is_free) continue;  // not part of the document
            if (const auto id = id_of(location)) {
                by_id_[*id] = &location;
                if (location.stream) streams_[*id] = &location;
            }
        }
    }

    // The /Length the file declares for the stream `id`, when it is a non-negative
    // integer: written directly, or through a reference to an integer object. The
    // reader's own /Length is taken only when the raw scan cannot tell (no raw
    // dictionary, or a reference to an object it did not see, e.g. in an object
    // stream): a tolerant reader may replace a wrong /Length by the one it recovered.
    std::optional<std::uint64_t> declared_length(PdfObjectId id, const RawStreamLocation& location,
                                                 const std::optional<PdfObject>& loaded,
                                                 const Resolver& resolver) const {
        if (location.declared_length) return non_negative(*location.declared_length);
        std::optional<RawReference> length;
        if (auto it = streams_.find(id); it != streams_.end() && it->second->body.parsed) {
            length = it->second->body.length_reference();
            if (!length) return std::nullopt;
        }
        if (length) {
            const RawReference& reference = *length;
            if (reference.number <= std::numeric_limits<std::uint32_t>::max() &&
                reference.generation <= std::numeric_limits<std::uint16_t>::max()) {
                const PdfObjectId target{static_cast<std::uint32_t>(reference.number),
                                         static_cast<std::uint16_t>(reference.generation)};
                if (auto it = by_id_.find(target); it != by_id_.end() && it->second->body.parsed) {
                    const std::optional<RawInteger> value = it->second->body.integer();
                    return value ? non_negative(*value) : std::nullopt;
                }
            }
        }
        if (!loaded) return std::nullopt;
        const std::optional<std::int64_t> value = resolved_integer(resolver, *loaded, "Length");
        if (!value || *value < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*value);
    }

private:
    std::map<PdfObjectId, const RawObjectLocation*> by_id_;
    std::map<PdfObjectId, const RawObjectLocation*> streams_;
};

// ISO 32000-1, 12.8.1: /ByteRange [a b c d] covers the file but the /Contents hole.
bool byte_range_is_valid(const Resolver& resolver, const PdfObject& signature, std::uint64_t file_size) {
    const std::optional<PdfObject> range = resolve_optional(resolver, signature.get("ByteRange"));
    if (!range || !range->is_array() || range->array_size() != 4) return false;
    std::array<std::uint64_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<PdfObject> item = resolve_optional(resolver, range->array_item(i));
        const std::optional<std::int64_t> value = item ? item->as_integer() : std::nullopt;
        if (!value || *value < 0) return false;
        values[i] = static_cast<std::uint64_t>(*value);
    }
    const auto [a, b, c, d] = values;
    return a == 0 && c >= b && saturating_add(c, d) >= file_size;
}

void inspect_signature(const Resolver& resolver, const PdfObject& signature, PdfObjectId id,
                       std::uint64_t file_size, StreamSafetySummary& summary) {
    if (!byte_range_is_valid(resolver, signature, file_size)) summary.invalid_signature_byte_ranges.push_back(id);
    const std::optional<PdfObject> contents = resolve_optional(resolver, signature.get("Contents"));
    if (!contents) return;
    const std::optional<std::string> bytes = contents->as_string();
    if (!bytes) return;
    const std::optional<Pkcs7SignedData> signed_data = parse_pkcs7_signed_data(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    if (!signed_data) return;
    if (!signed_data->has_certificates) summary.invalid_signature_certificates.push_back(id);
    if (signed_data->signer_info_count != 1) summary.invalid_signature_signer_counts.push_back(id);
}

// ISO 19005-1, 6.1.10 and ISO 19005-2, 6.1.7.2: the filters by name, each paired
// with its decode parameters.
void inspect_filters(const Resolver& resolver, const PdfObject& stream, PdfObjectId id,
                     StreamSafetySummary& summary) {
    if (!contains_key(stream, "Filter")) return;
    const std::optional<PdfObject> filter = resolve_optional(resolver, stream.get("Filter"));
    if (!filter) return;
    std::vector<std::optional<PdfObject>> filters;
    if (filter->is_array()) {
        for (std::size_t i = 0; i < filter->array_size(); ++i) {
            filters.push_back(resolve_optional(resolver, filter->array_item(i)));
        }
    } else {
        filters.push_back(filter);
    }
    bool lzw = false;
    bool forbidden = false;
    std::optional<PdfObject> parameters;
    bool parameters_read = false;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::optional<std::string> name = filters[i] ? filters[i]->as_name() : std::nullopt;
        if (!name) continue;
        if (*name == "LZWDecode") lzw = true;
        bool identity = false;
        if (*name == "Crypt") {
            if (!parameters_read) {
                parameters = resolve_optional(resolver, stream.get("DecodeParms"));
                parameters_read = true;
            }
            std::optional<PdfObject> own;
            if (parameters && parameters->is_array()) {
                own = resolve_optional(resolver, parameters->array_item(i));
            } else if (i == 0) {
                own = parameters;
            }
            identity = own && own->is_dictionary() && resolved_name(resolver, *own, "Name") == "Identity";
        }
        if (!pdfa2_filter_is_allowed(*name, identity)) forbidden = true;
    }
    if (lzw) summary.lzw_filters.push_back(id);
    if (forbidden) summary.invalid_filters_pdfa2.push_back(id);
}

void sort_unique(std::vector<PdfObjectId>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

StreamSafetySummary inspect(const RunContext& run, const ContentExecutionSummary& content) {
    const ValidationPreparation& preparation = run.preparation;
    const SyntaxSummary& syntax = preparation.syntax;
    const Resolver resolver = preparation.resolver(run.limits);
    const PdfReaderDocument& document = preparation.document;
    const RawObjects raw_objects(preparation.raw_scan);
    const std::uint64_t file_size = run.input.size();

    StreamSafetySummary summary;
    std::uint64_t measured_streams = 0;
    auto measure = [&](PdfObjectId id, const RawStreamLocation& location, const std::optional<PdfObject>& loaded) {
        // Each measurement maps the pages around a stream's two ends: give a mapped
        // input back every so many streams.
        if (preparation.paging != nullptr && ++measured_streams % 256 == 0) preparation.paging->release_all();
        const RawStreamMeasurement measured = inspect_raw_stream_measurements(
            run.input, location.data_start, location.endstream,
            raw_objects.declared_length(id, location, loaded, resolver));
        if (measured.invalid_length) summary.invalid_lengths.push_back(id);
        if (measured.invalid_eol) summary.invalid_eol_markers.push_back(id);
    };

    for (const PdfObjectId id : document.object_ids()) {
        // An object whose body is a bare reference is not a dictionary or a stream of
        // its own: the reader would show its target's value under its id.
        if (preparation.bare_references.find(id) != nullptr) continue;
        const PdfObject object = document.object(id);
        const PdfObjectKind kind = object.kind();
        if (kind == PdfObjectKind::Dictionary) {
            if (resolved_name(resolver, object, "Type") == "Sig") {
                inspect_signature(resolver, object, id, file_size, summary);
            }
            continue;
        }
        if (kind != PdfObjectKind::Stream) continue;

        if (resolved_name(resolver, object, "Type") == "XRef") summary.xref_streams.push_back(id);
        // A stream the raw scan did not find has no data start to measure from.
        if (auto it = syntax.raw_stream_locations.find(id); it != syntax.raw_stream_locations.end()) {
            measure(id, it->second, object);
        }
        // ISO 19005-1, 6.1.7: no stream data in external files.
        StreamFailure external{{}, id};
        for (const char* key : {"F", "FFilter", "FDecodeParms"}) {
            if (contains_key(object, key)) external.keys.emplace_back(key);
        }
        if (!external.keys.empty()) summary.external_stream_entries.push_back(std::move(external));
        inspect_filters(resolver, object, id, summary);
    }

    // Streams in the file that the loaded document does not hold as streams (older
    // revisions, objects the reader could not read) are measured all the same.
    for (const auto& [id, location] : syntax.raw_stream_locations) {
        if (document.contains(id) && document.object(id).is_stream()) continue;
        measure(id, location, std::nullopt);
    }
    sort_unique(summary.invalid_lengths);
    sort_unique(summary.invalid_eol_markers);

    copy_raw_scan_flags(syntax, summary);
    copy_content_flags(content, summary);
    // The reader does not say whether it read a cross-reference stream: the newest
    // trailer is a stream dictionary (/Type /XRef) or names one (/XRefStm), or some
    // section of the chain the raw scan followed is a stream.
    const PdfObject trailer = document.trailer();
    summary.has_xref_stream =
        trailer.get_type() == std::optional<std::string>("XRef") || trailer.has_key("XRefStm") ||
        std::any_of(preparation.raw_scan.revisions.begin(), preparation.raw_scan.revisions.end(),
                    [](const Revision& revision) { return revision.xref_stream.has_value(); });
    return summary;
}

}  // namespace stream_safety

}  // namespace veltra
