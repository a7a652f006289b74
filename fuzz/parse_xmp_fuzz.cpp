// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the XMP packet parser over arbitrary bytes (XML, namespaces, dates,
// schema and extension-schema checks).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = veltra::parse_xmp(bytes);
    (void)parsed.index();
    return 0;
}
