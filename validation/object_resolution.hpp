// Identities of resources and the bounded helpers that resolve references.
#pragma once

#include <compare>
#include <string>
#include <variant>

#include "object_id.hpp"

namespace veltra {

// The identity of a resource: the object it lives in, or, for a direct object, the
// text path that reaches it. Indirect keys order before direct ones; indirect keys by
// (number, generation), direct keys by path, byte by byte.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> value;

    static ResourceKey indirect(PdfObjectId id) { return ResourceKey{id}; }
    static ResourceKey direct(std::string path) { return ResourceKey{std::move(path)}; }

    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
};

}  // namespace veltra
