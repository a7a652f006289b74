// Facts of the raw byte-level syntax scan, made before any repair of the input.
#pragma once

namespace veltra {

// Header, binary comment, trailer and linearization facts of the raw bytes.
struct HeaderSummary {};

// The raw scan's index of revisions, objects and streams.
struct RawScanIndex {};

// The syntax findings that complete a preparation.
struct SyntaxSummary {
    HeaderSummary header;
};

}  // namespace veltra
