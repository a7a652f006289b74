// SPDX-License-Identifier: Apache-2.0
// The repaired copy of the input: the bytes the lenient load reads when the strict
// load of the input itself fails.
//
// Only defects the raw scan has already located are corrected, so that a tolerant
// reader can find the objects the file declares. The input itself is never changed:
// every syntax finding is made on the unrepaired bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "syntax/syntax.hpp"

namespace veltra {

// Returns the repaired copy of `input`, or an empty vector when nothing needs
// repairing: the caller then loads `input` itself, so a clean file costs no copy.
//
// `raw_scan` and `header` must come from scanning this same `input`. The repairs, in
// order:
//  (a) the bytes before "%PDF-" (header.offset) are removed;
//  (b) the offsets of the cross-reference data move with the bytes: the final
//      startxref value, /Prev and /XRefStm in trailers and cross-reference stream
//      dictionaries, and every entry of the classic cross-reference tables of the
//      revision chain. The binary entries inside cross-reference streams are not
//      rewritten (that would mean re-encoding the stream): the lenient reader has to
//      recover those objects by itself;
//  (c) the startxref value is written as "startxref" EOL value EOL;
//  (d) classic tables are rewritten with 20-byte entries ending CR LF
//      (ISO 32000-1, 7.5.4);
//  (e) subsection headers are written "first count" with one space, count being
//      the number of entries that follow;
//  (f) an in-use entry whose offset does not point at "n g obj" for the object it
//      names takes the offset of that object from the raw object index;
//  (g) inside every hexadecimal string, each byte that is neither a hexadecimal
//      digit nor white space becomes '0' (comments, literal strings and stream data
//      are skipped).
// Linear in the size of the input; never fails. With `paging`, the mapped pages the
// search for defects has gone by are given back as it goes.
std::vector<std::uint8_t> repair_for_loading(std::span<const std::uint8_t> input, const RawScanIndex& raw_scan,
                                             const HeaderSummary& header, const InputPaging* paging = nullptr);

}  // namespace veltra
