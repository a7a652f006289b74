// SPDX-License-Identifier: Apache-2.0
#include "core/error.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace veltra {
namespace {

template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string PdfError::render(const Variant& value) {
    using namespace pdf_error;
    return std::visit(
        Overloaded{
            [](const InputTooLarge& e) {
                return "input is " + std::to_string(e.actual) + " bytes, exceeding the " +
                       std::to_string(e.limit) + "-byte limit";
            },
            [](const Parse& e) { return "PDF parser rejected the input: " + e.cause.message; },
            [](const TooManyObjects& e) {
                return "PDF contains " + std::to_string(e.actual) + " objects, exceeding the " +
                       std::to_string(e.limit) + "-object limit";
            },
            [](const ReferenceDepth& e) {
                return "reference chain exceeds the configured depth of " + std::to_string(e.limit);
            },
            [](const UnexpectedObject& e) {
                return "required object has an unexpected type: " + std::string(e.description);
            },
            [](const XmpDecodeLimit& e) {
                return "XMP metadata stream exceeds the decoded-size limit: " + e.detail;
            },
            [](const IccDecodeLimit& e) {
                return "ICC profile stream exceeds the decoded-size limit: " + e.detail;
            },
            [](const ContentDecodeLimit& e) {
                return "a content stream exceeds the decoded-size limit of " + std::to_string(e.limit) +
                       " bytes";
            },
            [](const TotalContentDecodeLimit& e) {
                return "content streams exceed the total decoded-size limit of " +
                       std::to_string(e.limit) + " bytes";
            },
            [](const TotalDecodedStreamLimit& e) {
                return "decoded content and retained font streams exceed the total decoded-size limit of " +
                       std::to_string(e.limit) + " bytes";
            },
            [](const FormInvocationLimit& e) {
                return "Form XObject invocations exceed the configured limit of " + std::to_string(e.limit);
            },
            [](const TableSpanLimit& e) {
                return "table cell span " + std::to_string(e.actual) + " exceeds the configured " +
                       std::to_string(e.limit) + " span limit";
            },
            [](const TableGridLimit& e) {
                return "table grid dimensions " + std::to_string(e.rows) + "x" + std::to_string(e.columns) +
                       " violate configured limits: at most " + std::to_string(e.max_rows) + " rows, " +
                       std::to_string(e.max_columns) + " columns, and " + std::to_string(e.max_cells) +
                       " cells";
            },
            [](const UnicodeCmapMappingLimit& e) {
                return "ToUnicode CMap expands to " + std::to_string(e.actual) +
                       " mappings, exceeding the configured " + std::to_string(e.limit) + "-mapping limit";
            },
            [](const FontDecodeLimit& e) {
                return "embedded font program exceeds the decoded-size limit of " + std::to_string(e.limit) +
                       " bytes";
            },
            [](const XfaDecodeLimit& e) {
                return "an XFA stream exceeds the decoded-size limit of " + std::to_string(e.limit) + " bytes";
            },
            [](const EmptyInput&) { return std::string("empty file: the input has no bytes"); },
            [](const NotPdf&) {
                return std::string("not a PDF file: no %PDF- header in the first 1024 bytes");
            },
        },
        value);
}

bool PdfError::is_reader_decompression_limit() const {
    const auto* parse = get_if<pdf_error::Parse>();
    return parse != nullptr && parse->cause.decompression_limit;
}

std::vector<std::uint64_t SafetyLimits::*> PdfError::exceeded_limits() const {
    using namespace pdf_error;
    using Field = std::uint64_t SafetyLimits::*;
    using Fields = std::vector<Field>;
    return std::visit(
        Overloaded{
            [](const InputTooLarge&) { return Fields{&SafetyLimits::max_input_size}; },
            [](const Parse& e) {
                return e.cause.decompression_limit ? Fields{&SafetyLimits::max_decoded_stream_size} : Fields{};
            },
            [](const TooManyObjects&) { return Fields{&SafetyLimits::max_object_count}; },
            [](const ReferenceDepth&) { return Fields{&SafetyLimits::max_reference_depth}; },
            [](const UnexpectedObject&) { return Fields{}; },
            // Every single-stream decode is capped by max_decoded_stream_size.
            [](const XmpDecodeLimit&) { return Fields{&SafetyLimits::max_decoded_stream_size}; },
            [](const IccDecodeLimit&) { return Fields{&SafetyLimits::max_decoded_stream_size}; },
            [](const ContentDecodeLimit&) { return Fields{&SafetyLimits::max_decoded_stream_size}; },
            [](const FontDecodeLimit&) { return Fields{&SafetyLimits::max_decoded_stream_size}; },
            [](const XfaDecodeLimit&) { return Fields{&SafetyLimits::max_decoded_stream_size}; },
            // Content streams and retained font programs share one running total.
            [](const TotalContentDecodeLimit&) { return Fields{&SafetyLimits::max_total_decoded_content_size}; },
            [](const TotalDecodedStreamLimit&) { return Fields{&SafetyLimits::max_total_decoded_content_size}; },
            [](const FormInvocationLimit&) { return Fields{&SafetyLimits::max_form_invocations}; },
            [](const TableSpanLimit&) { return Fields{&SafetyLimits::max_table_span}; },
            [](const TableGridLimit& e) {
                // Only the bounds the grid breaks: raising the others would not help. The
                // cell count is checked without overflow (cells > max_cells / columns).
                Fields out;
                if (e.rows > e.max_rows) out.push_back(&SafetyLimits::max_table_grid_rows);
                if (e.columns > e.max_columns) out.push_back(&SafetyLimits::max_table_grid_columns);
                if (e.columns != 0 && e.rows > e.max_cells / e.columns) {
                    out.push_back(&SafetyLimits::max_table_grid_cells);
                }
                if (out.empty()) {
                    out = {&SafetyLimits::max_table_grid_rows, &SafetyLimits::max_table_grid_columns,
                           &SafetyLimits::max_table_grid_cells};
                }
                return out;
            },
            [](const UnicodeCmapMappingLimit&) { return Fields{&SafetyLimits::max_unicode_cmap_mappings}; },
            [](const EmptyInput&) { return Fields{}; },
            [](const NotPdf&) { return Fields{}; },
        },
        value_);
}

bool IoError::is_not_found() const { return os_errno == ENOENT; }

IoError IoError::from_errno(int os_errno) {
    // std::strerror is not required to be thread-safe; std::system_category's
    // message() is, and gives the same text.
    std::string text = std::system_category().message(os_errno);
    return IoError{os_errno, text + " (os error " + std::to_string(os_errno) + ")"};
}

ValidationErrorKind ValidationError::kind() const {
    return std::visit(
        Overloaded{
            [](const IoError&) { return ValidationErrorKind::InputIo; },
            [](const PdfError& e) {
                if (e.is<pdf_error::UnexpectedObject>() || e.is<pdf_error::EmptyInput>() ||
                    e.is<pdf_error::NotPdf>()) {
                    return ValidationErrorKind::Parser;
                }
                if (e.is<pdf_error::Parse>() && !e.is_reader_decompression_limit()) {
                    return ValidationErrorKind::Parser;
                }
                return ValidationErrorKind::SafetyLimit;
            },
            [](const validation_error::MissingProfileDeclaration&) { return ValidationErrorKind::Profile; },
            [](const validation_error::InvalidProfileDeclaration&) { return ValidationErrorKind::Profile; },
        },
        value_);
}

std::string ValidationError::message() const {
    return std::visit(
        Overloaded{
            [](const IoError& e) { return "could not read input: " + e.text; },
            [](const PdfError& e) { return e.message(); },
            [](const validation_error::MissingProfileDeclaration&) {
                return std::string(
                    "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is "
                    "required");
            },
            [](const validation_error::InvalidProfileDeclaration& e) {
                return "document has an invalid validation profile declaration: " + e.text;
            },
        },
        value_);
}

}  // namespace veltra
