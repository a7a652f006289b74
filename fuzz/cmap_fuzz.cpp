// SPDX-License-Identifier: Apache-2.0
// Fuzz target: CMap program text (tokens, sections, usecmap into the predefined
// resources, the decoder built from the result, and the facts of the text). The first
// byte splits the input into the CMap text and the bytes shown through it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fonts/predefined_cmaps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = input.size() * data[0] / 256;
    const auto text = input.substr(split);
    const auto shown = input.substr(0, split);
    if (auto parsed = veltra::parse_cmap(text)) {
        const auto decoder = veltra::CmapDecoder::parsed(std::move(*parsed));
        (void)decoder.decode(shown);
        (void)decoder.codes(shown);
    }
    (void)veltra::cmap_maximal_cid(text);
    (void)veltra::cmap_content_wmode(text);
    (void)veltra::cmap_bytes_system_info(text);
    (void)veltra::cmap_usecmap_name(text);
    return 0;
}
