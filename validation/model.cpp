#include "model.hpp"

namespace veltra {
namespace {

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
    out.encrypted = trailer.has_key("Encrypt") || document.is_encrypted();
    if (!out.encrypted) return;
    const PdfObject encrypt = trailer.get("Encrypt");
    out.encryption_dictionary_object = encrypt.object_id();
    // /P is a 32-bit signed value in the file; its bits are what the rules test, so a
    // negative value keeps its two's-complement bits.
    if (auto permissions = encrypt.get("P").as_integer()) {
        out.encryption_permissions = static_cast<std::uint64_t>(*permissions);
    }
}

ValidationPreparation prepare(std::span<const std::uint8_t> input, const SafetyLimits& limits,
                              bool with_font_summary) {
    if (input.size() > limits.max_input_size) {
        throw PdfError(pdf_error::InputTooLarge{input.size(), limits.max_input_size});
    }
    SyntaxSummary raw_syntax;
    RawScanIndex raw_scan = scan_raw_syntax(input, limits, raw_syntax);

    // No syntax repairs are made yet, so the lenient attempt reads the input itself
    // and `repaired` stays empty instead of holding a second copy of the bytes.
    std::vector<std::uint8_t> repaired;
    PdfReaderDocument document =
        load_pdf(input, input, ReaderOptions{.max_decoded_stream_size = limits.max_decoded_stream_size});
    PdfDocument normalized = normalize(document, with_font_summary);
    return ValidationPreparation{std::move(normalized), std::move(repaired), std::move(document),
                                 std::move(raw_scan), std::move(raw_syntax), std::nullopt, std::nullopt};
}

}  // namespace

PdfDocument normalize(const PdfReaderDocument& document, bool /*with_font_summary*/) {
    PdfDocument out;
    const PdfObject trailer = document.trailer();

    const PdfObject root = trailer.get("Root");
    out.catalog_reference = root.object_id();
    out.catalog_present = root.is_dictionary() && root.get_type() == "Catalog";

    read_encryption(document, trailer, out);
    out.trailer_keys = trailer.keys();
    out.trailer_id = read_trailer_id(trailer);
    out.object_count = document.object_count();
    out.version = document.version();
    return out;
}

void ValidationPreparation::with_syntax() { syntax = raw_syntax; }

ValidationPreparation prepare_for_validation(std::span<const std::uint8_t> input, const SafetyLimits& limits) {
    return prepare(input, limits, true);
}

ValidationPreparation prepare_for_validation_without_font_summary(std::span<const std::uint8_t> input,
                                                                 const SafetyLimits& limits) {
    return prepare(input, limits, false);
}

}  // namespace veltra
