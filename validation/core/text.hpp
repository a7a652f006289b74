// SPDX-License-Identifier: Apache-2.0
// Text helpers shared by reports and messages: byte strings from the file are shown
// as UTF-8 with invalid sequences replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltra {

// One UTF-8 sequence as Unicode's Table 3-7 allows it: no overlong form, no surrogate,
// nothing past U+10FFFF. The one UTF-8 decoder: every reader of UTF-8 text calls it.
struct Utf8Sequence {
    char32_t code_point = 0;  // U+FFFD when not valid
    // The bytes read: the sequence, or when not valid the maximal subpart that the
    // Unicode recommendation replaces by one U+FFFD (at least 1).
    std::size_t length = 0;
    bool valid = false;
};
// The sequence starting at `pos`, which must be inside `text`.
Utf8Sequence decode_utf8(std::string_view text, std::size_t pos);
// True when the whole of `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the code point as UTF-8 (surrogates and values past U+10FFFF as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// The Unicode code point of a PDFDocEncoding byte.
char32_t pdfdoc_to_unicode(std::uint8_t byte);

// A PDF text string as UTF-8 (ISO 32000-1, 7.9.2.2): UTF-16BE after the bytes FE FF
// (an odd final byte becomes U+FFFD), UTF-8 after EF BB BF (invalid sequences
// replaced), otherwise PDFDocEncoding byte by byte.
std::string decode_info_pdf_string(std::string_view bytes);

}  // namespace veltra
