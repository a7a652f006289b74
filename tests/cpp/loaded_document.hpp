// SPDX-License-Identifier: Apache-2.0
// Test helpers shared by the unit tests: a document loaded the way a run loads it,
// and a runner that expects a PdfError.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "model/object_resolution.hpp"
#include "reader/pdf_reader.hpp"
#include "syntax/syntax.hpp"
#include "test_pdf.hpp"

namespace veltra::test {

// Which limits the raw scan and the reader get: the defaults (so that only the walk
// under test meets `run_limits`), or the run's own.
enum class LoadLimits : std::uint8_t { Default, Run };

// The raw scan, bare-reference index, reader document and resolver of one PDF text.
struct LoadedDocument {
    explicit LoadedDocument(std::string text, const SafetyLimits& run_limits = {},
                            LoadLimits load_limits = LoadLimits::Default)
        : pdf(std::move(text)),
          limits(run_limits),
          raw(scan_raw_syntax(bytes_of(pdf), load_limits == LoadLimits::Run ? limits : SafetyLimits{}, syntax)),
          bare(raw),
          document(load_pdf(bytes_of(pdf), bytes_of(pdf),
                            ReaderOptions{load_limits == LoadLimits::Run
                                              ? limits.max_decoded_stream_size
                                              : SafetyLimits::default_max_decoded_stream_size})),
          resolver(document, bare, limits) {}

    PdfObject object(std::uint32_t number) const { return document.object(PdfObjectId{number, 0}); }
    PdfObject catalog() const { return object(1); }

    std::string pdf;
    SafetyLimits limits;
    SyntaxSummary syntax;
    RawScanIndex raw;
    BareReferenceIndex bare;
    PdfReaderDocument document;
    Resolver resolver;
};

// Runs `body`, which must throw PdfError, and returns the error.
template <class F> PdfError expect_pdf_error(F&& body) {
    try {
        body();
    } catch (const PdfError& error) {
        return error;
    }
    ADD_FAILURE() << "no PdfError thrown";
    return PdfError(pdf_error::UnexpectedObject{"<nothing thrown>"});
}

}  // namespace veltra::test
