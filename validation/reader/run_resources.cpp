// SPDX-License-Identifier: Apache-2.0
#include "reader/run_resources.hpp"

#include <algorithm>

namespace veltra {

bool RunResources::charge(RunLimit limit, std::uint64_t n) {
    auto it = std::find_if(charged_.begin(), charged_.end(), [&](const auto& entry) { return entry.first == limit; });
    if (it == charged_.end()) it = charged_.insert(charged_.end(), {limit, 0});
    return charge_within(it->second, n, (*limits_).*limit);
}

std::uint64_t RunResources::charged(RunLimit limit) const {
    const auto it =
        std::find_if(charged_.begin(), charged_.end(), [&](const auto& entry) { return entry.first == limit; });
    return it == charged_.end() ? 0 : it->second;
}

std::shared_ptr<const std::string> EquivalenceCache::data(const PdfObject& stream, std::uint64_t max_bytes) {
    const auto decode = [&]() -> std::shared_ptr<const std::string> {
        ++decode_count_;
        StreamDecodeResult decoded = stream.decode(max_bytes);
        if (decoded.status != StreamDecodeResult::Status::Ok) return nullptr;
        return std::make_shared<const std::string>(std::move(decoded.data));
    };
    const std::optional<PdfObjectId> id = stream.object_id();
    if (!id) return decode();
    auto it = by_id_.find(*id);
    if (it == by_id_.end()) it = by_id_.emplace(*id, decode()).first;
    return it->second;
}

}  // namespace veltra
