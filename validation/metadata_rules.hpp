// The rules on the catalog's metadata stream and its XMP packet (ISO 19005-1, 6.7.2, 6.7.3 and 6.7.5; ISO 19005-2, 6.6.2.1; ISO 14289-1, 7.1).
#pragma once

#include "limits.hpp"
#include "metadata.hpp"
#include "model.hpp"
#include "object_resolution.hpp"
#include "profile.hpp"
#include "rule_recording.hpp"

namespace veltra {

// The metadata-stream and packet rules of the PDF/A profiles (the stream's dictionary,
// its Filter, the parse error, the packet header and, for PDF/A-2 and PDF/A-3, the
// encoding).
void validate_metadata_stream_and_packet(const PdfDocument& document, ValidationProfile profile,
                                         ValidationFailures& failures);

// The PDF/UA-1 metadata rules: the stream's dictionary, dc:title, and the language of
// the metadata when the catalog has no /Lang (`catalog_has_lang`).
void validate_pdfua_metadata(const PdfDocument& document, bool catalog_has_lang, ValidationFailures& failures);

// The first of them alone, the catalog metadata stream rule, which needs nothing but
// the prepared document (the compliance run's preflight).
void validate_pdfua_metadata_stream(const PdfDocument& document, ValidationFailures& failures);

}  // namespace veltra
