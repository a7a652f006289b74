// SPDX-License-Identifier: Apache-2.0
// Errors of a run: inputs that cannot be read, parsed or bounded. A defect of the
// document under test is never an error; it is a finding in the report.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/limits.hpp"

namespace veltra {

// The PDF object reader's own failure, carried inside PdfError::Parse.
struct ReaderError {
    std::string message;
    // The reader stopped because a stream's decoded output would exceed the cap it
    // was given. Such a Parse error is a safety-limit error, not a parser error.
    bool decompression_limit = false;
};

namespace pdf_error {
struct InputTooLarge { std::uint64_t actual, limit; };
struct Parse { ReaderError cause; };
struct TooManyObjects { std::uint64_t actual, limit; };
struct ReferenceDepth { std::uint64_t limit; };
struct UnexpectedObject { std::string_view description; };  // a static text
struct XmpDecodeLimit { std::string detail; };
struct IccDecodeLimit { std::string detail; };
struct ContentDecodeLimit { std::uint64_t limit; };
struct TotalContentDecodeLimit { std::uint64_t limit; };
struct TotalDecodedStreamLimit { std::uint64_t limit; };
struct FormInvocationLimit { std::uint64_t limit; };
struct TableSpanLimit { std::uint64_t actual, limit; };
struct TableGridLimit { std::uint64_t rows, columns, max_rows, max_columns, max_cells; };
struct UnicodeCmapMappingLimit { std::uint64_t actual, limit; };
struct FontDecodeLimit { std::uint64_t limit; };
struct XfaDecodeLimit { std::uint64_t limit; };
struct EmptyInput {};  // zero bytes
struct NotPdf {};      // no "%PDF-" in the first 1024 bytes
}  // namespace pdf_error

// The error of loading, decoding or traversing a document. It may travel inside the
// library as an exception; the entry routines turn it into a ValidationError value.
class PdfError : public std::exception {
public:
    using Variant = std::variant<pdf_error::InputTooLarge, pdf_error::Parse, pdf_error::TooManyObjects,
                                 pdf_error::ReferenceDepth, pdf_error::UnexpectedObject,
                                 pdf_error::XmpDecodeLimit, pdf_error::IccDecodeLimit,
                                 pdf_error::ContentDecodeLimit, pdf_error::TotalContentDecodeLimit,
                                 pdf_error::TotalDecodedStreamLimit, pdf_error::FormInvocationLimit,
                                 pdf_error::TableSpanLimit, pdf_error::TableGridLimit,
                                 pdf_error::UnicodeCmapMappingLimit, pdf_error::FontDecodeLimit,
                                 pdf_error::XfaDecodeLimit, pdf_error::EmptyInput, pdf_error::NotPdf>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    PdfError(V&& value) : value_(std::forward<V>(value)), message_(render(value_)) {}  // NOLINT: implicit by design

    const Variant& value() const { return value_; }
    template <class V> bool is() const { return std::holds_alternative<V>(value_); }
    template <class V> const V* get_if() const { return std::get_if<V>(&value_); }

    // True for a Parse error caused by the reader's own decompression cap.
    bool is_reader_decompression_limit() const;

    // The SafetyLimits fields a caller may raise to get past this error: one for most
    // limit errors, those the grid breaks for a table grid, none for the others.
    std::vector<std::uint64_t SafetyLimits::*> exceeded_limits() const;

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    static std::string render(const Variant& value);
    Variant value_;
    std::string message_;
};

// An operating-system error while reading the input file.
struct IoError {
    int os_errno = 0;
    std::string text;  // the system's text, e.g. "No such file or directory (os error 2)"
    bool is_not_found() const;
    static IoError from_errno(int os_errno);
};

enum class ValidationErrorKind : std::uint8_t { InputIo = 0, Parser = 1, SafetyLimit = 2, Profile = 3 };

namespace validation_error {
struct MissingProfileDeclaration {};
struct InvalidProfileDeclaration { std::string text; };
}  // namespace validation_error

// The error that ends a run: what the entry routines return instead of a result.
class ValidationError {
public:
    using Variant = std::variant<IoError, PdfError, validation_error::MissingProfileDeclaration,
                                 validation_error::InvalidProfileDeclaration>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    ValidationError(V&& value) : value_(std::forward<V>(value)) {}  // NOLINT: implicit by design

    const Variant& value() const { return value_; }
    template <class V> bool is() const { return std::holds_alternative<V>(value_); }
    template <class V> const V* get_if() const { return std::get_if<V>(&value_); }

    ValidationErrorKind kind() const;
    std::string message() const;

private:
    Variant value_;
};

// The value of a routine that either succeeds with T or ends with a ValidationError.
template <class T>
class Result {
public:
    Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}                      // NOLINT
    Result(ValidationError error) : value_(std::in_place_index<1>, std::move(error)) {}        // NOLINT
    Result(PdfError error) : value_(std::in_place_index<1>, ValidationError(std::move(error))) {}  // NOLINT

    bool ok() const { return value_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(value_); }
    const T& value() const& { return std::get<0>(value_); }
    T&& value() && { return std::get<0>(std::move(value_)); }
    const ValidationError& error() const { return std::get<1>(value_); }

private:
    std::variant<T, ValidationError> value_;
};

}  // namespace veltra
