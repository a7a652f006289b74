// SPDX-License-Identifier: Apache-2.0
// The metadata rules: the catalog's metadata stream and its XMP packet (ISO 19005-1,
// 6.7.2, 6.7.3 and 6.7.5; ISO 19005-2, 6.6.2.1; ISO 14289-1, 7.1 and 7.2), and the
// agreement of the Info dictionary with the XMP packet, reported for a run's profile.
#pragma once

#include <span>

#include "document/catalog.hpp"
#include "rules/rule_links.hpp"
#include "core/time_zone.hpp"

namespace veltra {

// The metadata-stream and packet rules of the PDF/A profiles (the stream's dictionary,
// its Filter, the parse error, the packet header and, for PDF/A-2 and PDF/A-3, the
// encoding).
void validate_metadata_stream_and_packet(const DocumentLevelSummary& summary, ValidationProfile profile,
                                         ValidationFailures& failures);

// The PDF/UA-1 metadata rules: the stream's dictionary, dc:title, and the language of
// the metadata when the catalog has no /Lang (`catalog_has_lang`).
void validate_pdfua_metadata(const DocumentLevelSummary& summary, bool catalog_has_lang,
                             ValidationFailures& failures);

// The first of them alone, the catalog metadata stream rule, which needs nothing but
// the prepared document (the compliance run's preflight).
void validate_pdfua_metadata_stream(const DocumentLevelSummary& summary, ValidationFailures& failures);

// What the Info rules compare: the document's Info and XMP values, and the zone an XMP
// date without an offset is read in (none: such a date cannot be placed).
struct InfoComparison {
    const DocumentLevelSummary& summary;
    const ZoneRules* local_zone = nullptr;
};

// ISO 19005-1, 6.7.3: each Info entry with an XMP counterpart equals it. Runs only for
// PDF/A-1 profiles (nothing is recorded otherwise). XMP dates without an offset are read
// in `local_zone`; when it is null they cannot be placed, so they equal no Info date.
void validate_info_consistency(const DocumentLevelSummary& summary, ValidationProfile profile,
                               ValidationFailures& failures, const ZoneRules* local_zone);
// The same in this machine's local zone (find_local_zone), looked up only when an XMP
// date without an offset is compared.
void validate_info_consistency(const DocumentLevelSummary& summary, ValidationProfile profile,
                               ValidationFailures& failures);

// The links behind the functions above, for the checks that every rule is linked.
std::span<const RuleLink<DocumentLevelSummary>> metadata_rule_links();
std::span<const RuleLink<InfoComparison>> info_rule_links();

}  // namespace veltra
