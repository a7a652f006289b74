// SPDX-License-Identifier: Apache-2.0
// The identity of an indirect object: the vocabulary type shared by the reader,
// the document model and the report.
#pragma once

#include <compare>
#include <cstdint>

namespace veltra {

struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;

    // Ordered by number, then generation.
    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace veltra
