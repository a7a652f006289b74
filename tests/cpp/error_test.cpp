// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace veltra {
namespace {

using namespace pdf_error;

struct ErrorCase {
    PdfError error;
    std::string message;
    ValidationErrorKind kind;
};

TEST(PdfError, EveryVariantHasItsMessageAndKind) {
    const std::vector<ErrorCase> cases = {
        {InputTooLarge{1025, 1024}, "input is 1025 bytes, exceeding the 1024-byte limit",
         ValidationErrorKind::SafetyLimit},
        {Parse{ReaderError{"xref not found", false}}, "PDF parser rejected the input: xref not found",
         ValidationErrorKind::Parser},
        {Parse{ReaderError{"stream 5 0 inflates past 64 bytes", true}},
         "PDF parser rejected the input: stream 5 0 inflates past 64 bytes", ValidationErrorKind::SafetyLimit},
        {TooManyObjects{1000001, 1000000}, "PDF contains 1000001 objects, exceeding the 1000000-object limit",
         ValidationErrorKind::SafetyLimit},
        {ReferenceDepth{256}, "reference chain exceeds the configured depth of 256", ValidationErrorKind::SafetyLimit},
        {UnexpectedObject{"Metadata is not a stream"},
         "required object has an unexpected type: Metadata is not a stream", ValidationErrorKind::Parser},
        {XmpDecodeLimit{"object 7 0"}, "XMP metadata stream exceeds the decoded-size limit: object 7 0",
         ValidationErrorKind::SafetyLimit},
        {IccDecodeLimit{"object 9 0"}, "ICC profile stream exceeds the decoded-size limit: object 9 0",
         ValidationErrorKind::SafetyLimit},
        {ContentDecodeLimit{33554432}, "a content stream exceeds the decoded-size limit of 33554432 bytes",
         ValidationErrorKind::SafetyLimit},
        {TotalContentDecodeLimit{10}, "content streams exceed the total decoded-size limit of 10 bytes",
         ValidationErrorKind::SafetyLimit},
        {TotalDecodedStreamLimit{11},
         "decoded content and retained font streams exceed the total decoded-size limit of 11 bytes",
         ValidationErrorKind::SafetyLimit},
        {FormInvocationLimit{10000}, "Form XObject invocations exceed the configured limit of 10000",
         ValidationErrorKind::SafetyLimit},
        {TableSpanLimit{2000, 1024}, "table cell span 2000 exceeds the configured 1024 span limit",
         ValidationErrorKind::SafetyLimit},
        {TableGridLimit{3000, 4, 1024, 1024, 1000000},
         "table grid dimensions 3000x4 violate configured limits: at most 1024 rows, 1024 columns, and 1000000 cells",
         ValidationErrorKind::SafetyLimit},
        {UnicodeCmapMappingLimit{1000001, 1000000},
         "ToUnicode CMap expands to 1000001 mappings, exceeding the configured 1000000-mapping limit",
         ValidationErrorKind::SafetyLimit},
        {FontDecodeLimit{12}, "embedded font program exceeds the decoded-size limit of 12 bytes",
         ValidationErrorKind::SafetyLimit},
        {XfaDecodeLimit{13}, "an XFA stream exceeds the decoded-size limit of 13 bytes",
         ValidationErrorKind::SafetyLimit},
        {InputTooLarge{18446744073709551615u, 18446744073709551614u},
         "input is 18446744073709551615 bytes, exceeding the 18446744073709551614-byte limit",
         ValidationErrorKind::SafetyLimit},
        {EmptyInput{}, "empty file: the input has no bytes", ValidationErrorKind::Parser},
        {NotPdf{}, "not a PDF file: no %PDF- header in the first 1024 bytes", ValidationErrorKind::Parser},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_STREQ(c.error.what(), c.message.c_str());
        const ValidationError run_error(c.error);
        // A PdfError ending a run keeps its message unchanged.
        EXPECT_EQ(run_error.message(), c.message);
        EXPECT_EQ(run_error.kind(), c.kind);
    }
}

TEST(PdfError, LimitErrorsNameTheLimitThatRaisesThem) {
    using Field = std::uint64_t SafetyLimits::*;
    struct LimitCase {
        PdfError error;
        std::vector<Field> fields;
    };
    const std::vector<LimitCase> cases = {
        {InputTooLarge{1025, 1024}, {&SafetyLimits::max_input_size}},
        {Parse{ReaderError{"stream 5 0 inflates past 64 bytes", true}}, {&SafetyLimits::max_decoded_stream_size}},
        {TooManyObjects{11, 10}, {&SafetyLimits::max_object_count}},
        {ReferenceDepth{256}, {&SafetyLimits::max_reference_depth}},
        {XmpDecodeLimit{"object 7 0"}, {&SafetyLimits::max_decoded_stream_size}},
        {IccDecodeLimit{"object 9 0"}, {&SafetyLimits::max_decoded_stream_size}},
        {ContentDecodeLimit{1}, {&SafetyLimits::max_decoded_stream_size}},
        {FontDecodeLimit{1}, {&SafetyLimits::max_decoded_stream_size}},
        {XfaDecodeLimit{1}, {&SafetyLimits::max_decoded_stream_size}},
        {TotalContentDecodeLimit{1}, {&SafetyLimits::max_total_decoded_content_size}},
        {TotalDecodedStreamLimit{1}, {&SafetyLimits::max_total_decoded_content_size}},
        {FormInvocationLimit{1}, {&SafetyLimits::max_form_invocations}},
        {TableSpanLimit{2000, 1024}, {&SafetyLimits::max_table_span}},
        {UnicodeCmapMappingLimit{11, 10}, {&SafetyLimits::max_unicode_cmap_mappings}},
        // A grid names the bounds it breaks, and only those.
        {TableGridLimit{3000, 4, 1024, 1024, 1000000}, {&SafetyLimits::max_table_grid_rows}},
        {TableGridLimit{10, 2000, 1024, 1024, 1000000}, {&SafetyLimits::max_table_grid_columns}},
        {TableGridLimit{1000, 1000, 1024, 1024, 999999}, {&SafetyLimits::max_table_grid_cells}},
        {TableGridLimit{2000, 2000, 1024, 1024, 1000000},
         {&SafetyLimits::max_table_grid_rows, &SafetyLimits::max_table_grid_columns,
          &SafetyLimits::max_table_grid_cells}},
        // Errors no limit can lift.
        {Parse{ReaderError{"xref not found", false}}, {}},
        {UnexpectedObject{"Metadata is not a stream"}, {}},
        {EmptyInput{}, {}},
        {NotPdf{}, {}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.error.message());
        EXPECT_EQ(c.error.exceeded_limits(), c.fields);
        // Exactly the errors that name a limit are safety-limit errors.
        EXPECT_EQ(ValidationError(c.error).kind() == ValidationErrorKind::SafetyLimit, !c.fields.empty());
    }
}

TEST(ValidationError, RunErrorsHaveTheirMessagesAndKinds) {
    const ValidationError missing(validation_error::MissingProfileDeclaration{});
    EXPECT_EQ(missing.message(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required");
    EXPECT_EQ(missing.kind(), ValidationErrorKind::Profile);

    const ValidationError invalid(validation_error::InvalidProfileDeclaration{"pdfaid:part value \"x\" is not an integer"});
    EXPECT_EQ(invalid.message(),
              "document has an invalid validation profile declaration: pdfaid:part value \"x\" is not an integer");
    EXPECT_EQ(invalid.kind(), ValidationErrorKind::Profile);

    const ValidationError io(IoError::from_errno(ENOENT));
    EXPECT_EQ(io.message(), "could not read input: No such file or directory (os error 2)");
    EXPECT_EQ(io.kind(), ValidationErrorKind::InputIo);
    EXPECT_TRUE(io.get_if<IoError>()->is_not_found());
    EXPECT_FALSE(IoError::from_errno(EISDIR).is_not_found());
}

}  // namespace
}  // namespace veltra
