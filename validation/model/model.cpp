// SPDX-License-Identifier: Apache-2.0
#include "model/model.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>

#include "model/declared_profile.hpp"
#include "model/metadata.hpp"
#include "syntax/model_repair.hpp"
#include "core/text.hpp"

namespace veltra {
namespace {

// The Info entries whose values are kept (ISO 32000-1, 14.3.3).
constexpr std::array<std::string_view, 9> info_keys = {"Title",        "Author",  "Subject",
                                                       "Keywords",     "Creator", "Producer",
                                                       "CreationDate", "ModDate", "Trapped"};

// Booleans have one text whatever their value; it must never carry an address, so
// that reports are reproducible.
constexpr std::string_view info_boolean_text = "veltra.model.PdfBoolean@0";

// How far from the start a PDF header may be for the input to count as a PDF at all.
constexpr std::size_t not_pdf_window = 1024;

// Fixed-point with six decimals, trailing zeros dropped but one decimal kept.
std::string real_text_form(double value) {
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    std::string text(buffer.data(), result.ec == std::errc() ? result.ptr : buffer.data());
    if (text.empty()) return std::to_string(value);
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

// The text of an Info value. References on the current path are shown as "n g R"
// instead of being followed again, so self-containing arrays end.
void append_info_text(std::string& out, const PdfObject& value, std::set<PdfObjectId>& path) {
    const std::optional<PdfObjectId> id = value.object_id();
    if (id && !path.insert(*id).second) {
        out += std::to_string(id->object_number) + " " + std::to_string(id->generation) + " R";
        return;
    }
    switch (value.kind()) {
        case PdfObjectKind::Null: out += "null"; break;
        case PdfObjectKind::Boolean: out += info_boolean_text; break;
        case PdfObjectKind::Integer: out += std::to_string(value.as_integer().value_or(0)); break;
        case PdfObjectKind::Real: out += real_text_form(value.as_number().value_or(0)); break;
        case PdfObjectKind::Name: out += "/" + utf8_lossy(value.as_name().value_or("")); break;
        case PdfObjectKind::String: out += decode_info_pdf_string(value.as_string().value_or("")); break;
        case PdfObjectKind::Array:
            out += '[';
            for (std::size_t i = 0; i < value.array_size(); ++i) {
                if (i != 0) out += ", ";
                // An element that is a reference reads as the reference; only the
                // value itself is resolved.
                const PdfObject item = value.array_item(i);
                const std::optional<PdfObjectId> item_id = item.is_indirect() ? item.object_id() : std::nullopt;
                if (item_id) {
                    out += std::to_string(item_id->object_number) + " " + std::to_string(item_id->generation) + " R";
                } else {
                    append_info_text(out, item, path);
                }
            }
            out += ']';
            break;
        case PdfObjectKind::Dictionary: out += "dictionary(size = " + std::to_string(value.dictionary_size()) + ")"; break;
        case PdfObjectKind::Stream:
            out += "stream(size = " + std::to_string(value.raw_data().value_or("").size()) + ")";
            break;
    }
    if (id) path.erase(*id);
}

std::optional<std::vector<std::string>> read_trailer_id(const PdfObject& trailer) {
    const PdfObject id = trailer.get("ID");
    if (!id.is_array()) return std::nullopt;
    std::vector<std::string> elements;
    for (std::size_t i = 0; i < id.array_size(); ++i) {
        if (auto text = id.array_item(i).as_string()) elements.push_back(std::move(*text));
    }
    return elements;
}

void read_encryption(const PdfReaderDocument& document, const PdfObject& trailer, PdfDocument& out) {
    PdfObject encrypt;
    if (document.encryption_unavailable()) {
        // Loaded with /Encrypt hidden: the reader could not decrypt the content.
        out.encrypted = true;
        out.encrypted_content_unavailable = true;
        encrypt = document.hidden_encryption_dictionary();
    } else {
        out.encrypted = trailer.has_key("Encrypt") || document.is_encrypted();
        if (!out.encrypted) return;
        encrypt = trailer.get("Encrypt");
    }
    out.encryption_dictionary_object = encrypt.object_id();
    // /P is a 32-bit signed value in the file; its bits are what the rules test, so a
    // negative value keeps its two's-complement bits.
    if (auto permissions = encrypt.get("P").as_integer()) {
        out.encryption_permissions = static_cast<std::uint64_t>(*permissions);
    }
}

void read_info(const PdfObject& trailer, PdfDocument& out) {
    const PdfObject info = trailer.get("Info");
    out.info_object = info.object_id();
    if (!info.is_dictionary()) return;
    for (std::string_view key : info_keys) {
        if (!info.has_key(key)) continue;
        out.info.values.emplace(std::string(key), info_object_string(info.get(key)));
    }
}

// Objects of /Type /Font, and those of them whose descriptor holds a font program
// (/FontFile, /FontFile2 or /FontFile3).
FontSummary count_fonts(const Resolver& resolver) {
    FontSummary fonts;
    const PdfReaderDocument& document = resolver.document();
    for (const PdfObjectId id : document.object_ids()) {
        const PdfObject object = document.object(id);
        if (!object.is_dictionary() || object.get_type() != "Font") continue;
        ++fonts.total;
        const std::optional<PdfObject> descriptor = resolve_optional(resolver, object.get("FontDescriptor"));
        if (descriptor && descriptor->is_dictionary() &&
            (descriptor->has_key("FontFile") || descriptor->has_key("FontFile2") || descriptor->has_key("FontFile3"))) {
            ++fonts.embedded;
        }
    }
    return fonts;
}

std::vector<ValidationProfile> settle_profiles(const PreparationOptions& options, const PdfDocument& document) {
    if (options.profile) return {*options.profile};
    Result<std::vector<ValidationProfile>> declared = declared_profiles(document);
    if (declared) return std::move(declared).value();
    if (options.fallback_profile && declared.error().is<validation_error::MissingProfileDeclaration>()) {
        return {*options.fallback_profile};
    }
    throw declared.error();
}

}  // namespace

ValidationPreparation prepare_for_validation(std::span<const std::uint8_t> input, const SafetyLimits& limits,
                                             const PreparationOptions& options) {
    if (input.size() > limits.max_input_size) {
        throw PdfError(pdf_error::InputTooLarge{input.size(), limits.max_input_size});
    }
    if (input.empty()) throw PdfError(pdf_error::EmptyInput{});
    // ISO 32000-1, Annex H.3: readers accept the header anywhere in the first 1024 bytes.
    // Nothing there means another kind of file, which deserves that name rather than the
    // reader's complaint about a missing startxref. A header later than byte 0 but inside
    // the window is a defect PDF/A reports (ISO 19005-1, 6.1.2), not an error.
    const std::string_view head(reinterpret_cast<const char*>(input.data()),
                                std::min<std::size_t>(input.size(), not_pdf_window));
    if (head.find("%PDF-") == std::string_view::npos) throw PdfError(pdf_error::NotPdf{});
    SyntaxSummary raw_syntax;
    object_limits::RawBodyCollector object_limit_collector;
    RawScanIndex raw_scan =
        scan_raw_syntax(input, limits, raw_syntax, &object_limit_collector, options.paging);
    object_limits::RawBodyFindings raw_object_limits = std::move(object_limit_collector).finish();

    // The copy the lenient attempt reads, with the defects the scan found corrected,
    // made only when the strict attempt fails (the reader then owns it). Empty when
    // there is nothing to correct: the input itself is read then.
    BareReferenceIndex bare_references(raw_scan);
    PdfReaderDocument document = load_pdf(
        input, [&] { return repair_for_loading(input, raw_scan, raw_syntax.header, options.paging); },
        ReaderOptions{.max_decoded_stream_size = limits.max_decoded_stream_size, .paging = options.paging});
    if (options.paging != nullptr) options.paging->release_all();
    std::optional<std::vector<PageEntry>> pages;
    PdfDocument normalized = normalize(Resolver(document, bare_references, limits), options.font_summary, pages);
    std::vector<ValidationProfile> profiles = settle_profiles(options, normalized);
    ObjectLimitsSummary object_limits = object_limits::inspect(raw_object_limits, document);
    return ValidationPreparation{
        .profiles = std::move(profiles),
        .normalized = std::move(normalized),
        .document = std::move(document),
        .raw_scan = std::move(raw_scan),
        .syntax = std::move(raw_syntax),
        .bare_references = std::move(bare_references),
        .pages = std::move(pages),
        .object_limits = std::move(object_limits),
        .paging = options.paging,
    };
}

std::string info_object_string(const PdfObject& value) {
    std::string text;
    std::set<PdfObjectId> path;
    append_info_text(text, value, path);
    return text;
}

PdfDocument normalize(const Resolver& resolver, bool with_font_summary,
                      std::optional<std::vector<PageEntry>>& pages) {
    const PdfReaderDocument& document = resolver.document();
    PdfDocument out;
    const PdfObject trailer = document.trailer();

    out.catalog_reference = trailer.get("Root").object_id();
    const std::optional<PdfObject> catalog = resolve_catalog(resolver);
    out.catalog_present = catalog.has_value();

    read_encryption(document, trailer, out);

    pages.reset();
    if (catalog) pages = collect_pages(resolver, *catalog, resolver.limits());
    out.page_count = pages ? pages->size() : 0;

    if (with_font_summary) out.fonts = count_fonts(resolver);
    out.trailer_keys = trailer.keys();
    out.trailer_id = read_trailer_id(trailer);
    read_info(trailer, out);
    if (catalog) {
        XmpExtraction xmp = extract_catalog_xmp(resolver, *catalog, resolver.limits(), out.catalog_metadata);
        out.xmp = std::move(xmp.xmp);
        out.xmp_parse_error = std::move(xmp.parse_error);
        out.xmp_object = xmp.object_id;
        out.output_intents_summary = extract_output_intents(resolver, *catalog);
    }
    out.object_count = document.object_count();
    out.version = document.version();
    return out;
}

}  // namespace veltra
