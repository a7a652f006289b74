// SPDX-License-Identifier: Apache-2.0
#include "structure/xobject.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"

namespace veltra {

namespace xobject {

namespace {

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::uint16_t be16(std::string_view bytes, std::size_t at) {
    return std::uint16_t((std::uint16_t(std::uint8_t(bytes[at])) << 8) | std::uint8_t(bytes[at + 1]));
}

std::uint8_t depth_of(std::uint8_t byte) { return std::uint8_t((byte & 0x7F) + 1); }

}  // namespace

void parse_jp2_boxes(std::string_view bytes, Jpeg2000Facts& facts) {
    // Superboxes are walked in file order on an explicit stack of (range, next box
    // offset): each nested box costs at least 8 bytes, so a crafted file can nest
    // deeply, but never on the native stack.
    struct Level {
        std::string_view range;
        std::size_t at;
    };
    std::vector<Level> stack{{bytes, 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const std::string_view range = level.range;
        if (range.size() - level.at < 8) {
            stack.pop_back();
            continue;
        }
        const std::uint32_t length = be32(range, level.at);
        // Lengths 0 (to the end) and 1 (64-bit length) are below 8 and end the walk of
        // this range, like a box reaching past its end.
        if (length < 8 || length > range.size() - level.at) {
            stack.pop_back();
            continue;
        }
        const std::string_view box = range.substr(level.at, length);
        level.at += length;
        const std::string_view type = box.substr(4, 4);
        if (type == "ihdr" && length >= 19) {
            facts.channels = be16(box, 16);
            facts.bit_depths.push_back(depth_of(std::uint8_t(box[18])));
        } else if (type == "colr" && length >= 11) {
            const std::uint8_t method = std::uint8_t(box[8]);
            facts.color_methods.push_back(method);
            if (std::uint8_t(box[10]) == 1) ++facts.approximate_specifications;
            if (length >= 15 && method == 1) facts.enumerated_color_space = be32(box, 11);
        } else if (type == "jp2h" || type == "jp2c") {
            stack.push_back({box.substr(8), 0});  // `level` is not used after this
        }
    }
}

std::optional<Jpeg2000Facts> parse_j2k_siz(std::string_view bytes) {
    static constexpr std::string_view marker("\xFF\x51", 2);
    const std::size_t i = bytes.find(marker);
    if (i == std::string_view::npos || bytes.size() < i + 4) return std::nullopt;
    const std::size_t lsiz = be16(bytes, i + 2);
    const std::size_t end = i + 2 + lsiz;
    if (end > bytes.size() || lsiz < 38) return std::nullopt;
    Jpeg2000Facts facts;
    const std::uint16_t components = be16(bytes, i + 38);
    facts.channels = components;
    for (std::size_t k = 0; k < components; ++k) {
        const std::size_t at = i + 40 + 3 * k;
        if (at >= end) return std::nullopt;
        facts.bit_depths.push_back(depth_of(std::uint8_t(bytes[at])));
    }
    return facts;
}

Jpeg2000Facts jpeg2000_facts(std::string_view bytes) {
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0x4F) {
        return parse_j2k_siz(bytes).value_or(Jpeg2000Facts{});
    }
    Jpeg2000Facts facts;
    parse_jp2_boxes(bytes, facts);
    return facts;
}

namespace {

bool is_name(const PdfObject& object, std::string_view name) {
    const std::optional<std::string> text = object.as_name();
    return text && *text == name;
}

// /Filter as stored names JPXDecode (references are not followed).
bool has_jpx_filter(const PdfObject& dictionary) {
    const PdfObject filter = dictionary.get("Filter");
    if (is_name(filter, "JPXDecode")) return true;
    for (std::size_t i = 0; i < filter.array_size(); ++i) {
        if (is_name(filter.array_item(i), "JPXDecode")) return true;
    }
    return false;
}

// The JPEG 2000 data of an image stream: its raw bytes under a lone JPXDecode filter,
// else the data after the filters in front of JPXDecode.
std::string jpx_stream_bytes(const PdfObject& stream, const SafetyLimits& limits) {
    const std::uint64_t cap = limits.max_decoded_stream_size;
    if (is_name(stream.get("Filter"), "JPXDecode")) {
        std::optional<std::string> raw = stream.raw_data();
        if (raw && raw->size() > cap) throw PdfError(pdf_error::ContentDecodeLimit{cap});
        return raw ? std::move(*raw) : std::string();
    }
    StreamDecodeResult decoded = stream.decode_leading_filters(cap);
    using Status = StreamDecodeResult::Status;
    if (decoded.status == Status::LimitExceeded) throw PdfError(pdf_error::ContentDecodeLimit{cap});
    if (decoded.status != Status::Ok) throw PdfError(pdf_error::Parse{ReaderError{decoded.error}});
    return std::move(decoded.data);
}

// ISO 19005-1, 6.2.4 / ISO 19005-2, 6.2.8: 1, 2, 4, 8 (and 16 for PDF/A-2 and 3).
bool is_power_of_two_up_to(std::int64_t value, std::int64_t largest) {
    return value > 0 && value <= largest && (value & (value - 1)) == 0;
}

class Inspector {
public:
    Inspector(const Resolver& resolver, const SafetyLimits& limits) : resolver_(resolver), limits_(limits) {}

    void use(const XObjectUse& use) {
        const PdfObject& object = use.object;
        if (!object.is_dictionary() && !object.is_stream()) return;
        id_ = std::holds_alternative<PdfObjectId>(use.key.value) ? std::optional(std::get<PdfObjectId>(use.key.value))
                                                                 : std::nullopt;
        page_ = use.first_page;
        const std::optional<std::string> subtype = resolved_name(resolver_, object, "Subtype");
        const bool ordinary = use.painted || use.alternate || use.soft_mask;
        const bool declared = ordinary || use.explicit_mask;
        if (subtype == "Image") {
            if (ordinary || use.explicit_mask) image(object, ordinary, use.explicit_mask);
        }
        if ((subtype == "Form" && declared) || use.appearance) form(object);
        if (subtype == "PS" && declared) add(summary_.postscript_xobject, "XObject has /Subtype /PS");
    }

    XObjectSummary take() { return std::move(summary_); }

private:
    void add(std::vector<RuleFailure>& list, std::string message) { list.emplace_back(std::move(message), id_, page_); }

    void image(const PdfObject& image, bool ordinary, bool explicit_mask) {
        if (ordinary && image.is_stream() && has_jpx_filter(image)) jpeg2000(image);
        if (image.has_key("OPI")) add(summary_.image_opi, "image dictionary contains /OPI");
        if (image.has_key("Alternates")) add(summary_.image_alternates, "image dictionary contains /Alternates");
        if (image.has_key("Interpolate") && resolved_bool(resolver_, image, "Interpolate") != false) {
            add(summary_.image_interpolate, "image dictionary /Interpolate is not false");
        }
        const std::optional<std::int64_t> bits = resolved_integer(resolver_, image, "BitsPerComponent");
        const bool image_mask = image.get("ImageMask").as_bool() == true;
        if (explicit_mask && bits && *bits != 1) {
            add(summary_.mask_bits_per_component, "image mask dictionary has /BitsPerComponent " + std::to_string(*bits));
        }
        if (ordinary && !image_mask && bits) {
            const std::string message = "image dictionary has /BitsPerComponent " + std::to_string(*bits);
            if (!is_power_of_two_up_to(*bits, 8)) add(summary_.image_bits_per_component, message);
            if (!is_power_of_two_up_to(*bits, 16)) add(summary_.image_bits_per_component_pdfa2, message);
        }
    }

    void form(const PdfObject& form) {
        const bool subtype2_ps = resolved_name(resolver_, form, "Subtype2") == "PS";
        bool ps_stream = false;
        if (form.has_key("PS")) {
            const std::optional<PdfObject> ps = resolve_optional(resolver_, form.get("PS"));
            ps_stream = ps && ps->is_stream();
        }
        if (form.has_key("OPI")) add(summary_.form_opi, "Form dictionary contains /OPI");
        if (subtype2_ps || ps_stream) add(summary_.form_postscript, "Form dictionary contains /PS or /Subtype2 /PS");
        if (form.has_key("Ref")) add(summary_.form_reference, "Form dictionary contains /Ref");
    }

    // ISO 19005-2, 6.2.8.3: channels, colour specifications and bit depths.
    void jpeg2000(const PdfObject& image) {
        const std::string bytes = jpx_stream_bytes(image, limits_);
        const Jpeg2000Facts facts = jpeg2000_facts(bytes);
        auto& lists = summary_.jpeg2000_failures;
        if (facts.channels && *facts.channels != 1 && *facts.channels != 3 && *facts.channels != 4) {
            add(lists[Jpeg2000Channels], "has " + std::to_string(*facts.channels) + " colour channels");
        }
        if (facts.color_methods.size() > 1 && facts.approximate_specifications != 1) {
            add(lists[Jpeg2000ColorSpecs], "has an invalid number of APPROX=1 colour specifications");
        }
        if (std::any_of(facts.color_methods.begin(), facts.color_methods.end(),
                        [](std::uint8_t method) { return method < 1 || method > 3; })) {
            add(lists[Jpeg2000ColorMethod], "has an invalid JPEG2000 colour method");
        }
        if (facts.enumerated_color_space == 19u) {
            add(lists[Jpeg2000ColorSpace], "uses enumerated colour space 19 (CIEJab)");
        }
        const auto& depths = facts.bit_depths;
        if (!depths.empty() &&
            (std::any_of(depths.begin(), depths.end(), [](std::uint8_t d) { return d < 1 || d > 38; }) ||
             std::adjacent_find(depths.begin(), depths.end(), std::not_equal_to<>()) != depths.end())) {
            add(lists[Jpeg2000BitDepth], "has an invalid or inconsistent bit depth");
        }
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    XObjectSummary summary_;
    std::optional<PdfObjectId> id_;
    std::optional<std::uint32_t> page_;  // where the XObject inspected now is first used
};

}  // namespace

XObjectSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need) {
    if (need == InspectionNeed::NotApplicable || content.xobjects.empty()) return {};
    const Resolver resolver = run.resolver();
    Inspector inspector(resolver, run.limits);
    for (const auto& [key, use] : content.xobjects) inspector.use(use);
    return inspector.take();
}

}  // namespace xobject

}  // namespace veltra
