// SPDX-License-Identifier: Apache-2.0
// Bounds on XML text (XMP packets, XFA configuration) checked before and after the
// XML parser sees it: no document type declarations (no entity expansion) and a fixed
// limit on element nesting, so the parser and the tree walks behind it stay bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra {

// Deepest element nesting accepted: the outermost element is at depth 1.
inline constexpr std::uint64_t max_xml_depth = 128;

// Scans the markup of `xml` before parsing. Comments, CDATA sections and processing
// instructions are skipped whole; any other "<!" (a DOCTYPE, ENTITY or other
// declaration) is refused; a construct or tag without its end, and element nesting
// deeper than max_xml_depth, are refused. Returns the reason for refusing, or none.
std::optional<std::string> preflight_xml_depth(std::string_view xml);

// The same depth bound for a parsed tree whose deepest element lies at
// `element_depth` (the outermost element at 1). Returns the reason, or none.
std::optional<std::string> validate_xml_depth(std::uint64_t element_depth);

// The same depth bound walked over a parsed tree of any XML parser: `root` is the
// outermost element and `element_children(node)` gives a node's element children as
// an iterable of nodes. Iterative, stopping at the first element too deep, so the walk
// never recurses whatever the tree.
template <class Node, class ElementChildren>
std::optional<std::string> validate_xml_depth(const Node& root, ElementChildren&& element_children) {
    std::vector<std::pair<Node, std::uint64_t>> pending{{root, 1}};
    while (!pending.empty()) {
        auto [node, depth] = std::move(pending.back());
        pending.pop_back();
        if (std::optional<std::string> error = validate_xml_depth(depth)) return error;
        for (const auto& child : element_children(node)) pending.emplace_back(child, depth + 1);
    }
    return std::nullopt;
}

}  // namespace veltra
