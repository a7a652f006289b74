// SPDX-License-Identifier: Apache-2.0
// PDFDocEncoding (ISO 32000-1, Annex D.2 and D.3): the code point of every byte.
// Bytes the encoding leaves undefined (7F, 9F, AD) map to U+FFFD; the control bytes
// below 18h keep their own code points.
#include <array>

#include "core/text.hpp"

namespace veltra {
namespace {

constexpr std::array<char32_t, 256> build_table() {
    std::array<char32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) table[byte] = byte;  // ASCII and Latin-1 by default
    constexpr char32_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (unsigned i = 0; i < 8; ++i) table[0x18 + i] = accents[i];
    constexpr char32_t high[32] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80-87
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88-8F
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90-97
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 98-9F
    };
    for (unsigned i = 0; i < 32; ++i) table[0x80 + i] = high[i];
    table[0x7F] = 0xFFFD;
    table[0xA0] = 0x20AC;  // Euro sign
    table[0xAD] = 0xFFFD;
    return table;
}

constexpr std::array<char32_t, 256> pdfdoc_table = build_table();

}  // namespace

char32_t pdfdoc_to_unicode(std::uint8_t byte) { return pdfdoc_table[byte]; }

}  // namespace veltra
