// SPDX-License-Identifier: Apache-2.0
// Standard structure types and the role map (ISO 32000-1, 14.7.3 and 14.8.4).
#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "structure/document_features.hpp"
#include "core/error.hpp"

namespace veltra {

namespace {

// ISO 32000-1, 14.8.4, Tables 333 to 341: the standard structure types, sorted.
constexpr std::array<std::string_view, 49> standard_types = [] {
    std::array<std::string_view, 49> types = {
        "Document", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption", "TOC", "TOCI", "Index",
        "NonStruct", "Private", "P", "H", "H1", "H2", "H3", "H4", "H5", "H6",
        "L", "LI", "Lbl", "LBody", "Table", "TR", "TH", "TD", "THead", "TBody",
        "TFoot", "Span", "Quote", "Note", "Reference", "BibEntry", "Code", "Link", "Annot", "Ruby",
        "RB", "RT", "RP", "Warichu", "WT", "WP", "Figure", "Formula", "Form",
    };
    std::sort(types.begin(), types.end());
    return types;
}();

// The standard type as a view of the static table (stable for the whole program).
std::optional<std::string_view> standard_type(std::string_view name) {
    const auto it = std::lower_bound(standard_types.begin(), standard_types.end(), name);
    if (it == standard_types.end() || *it != name) return std::nullopt;
    return *it;
}

// A ReferenceDepth error inside the role map makes the value count as absent.
template <class F>
auto ignoring_reference_depth(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const PdfError& error) {
        if (error.is<pdf_error::ReferenceDepth>()) return std::nullopt;
        throw;
    }
}

// Whether the functional graph of `mappings` has a cycle that a search limited to
// `max_steps` names per start would meet. A search from a key that lies on a cycle of
// length c revisits it at name c + 1, and a key reaching the cycle from outside needs
// more steps still; so some search finds a repetition exactly when the shortest cycle
// has c + 1 <= max_steps. Each name is visited once: linear in the role map's size.
bool has_cycle_within(const RoleMappings& mappings, std::uint64_t max_steps) {
    std::map<std::string_view, std::size_t> walk_of;  // name -> the walk that first met it
    std::uint64_t shortest = std::numeric_limits<std::uint64_t>::max();
    std::size_t walk = 0;
    for (const auto& [key, value] : mappings) {
        if (walk_of.contains(key)) continue;
        ++walk;
        std::vector<std::string_view> path;
        std::string_view current = key;
        for (;;) {
            const auto seen = walk_of.find(current);
            if (seen != walk_of.end()) {
                if (seen->second == walk) {
                    // A cycle closed within this walk: its length is the distance back.
                    const auto at = std::find(path.begin(), path.end(), current);
                    shortest = std::min<std::uint64_t>(shortest, static_cast<std::uint64_t>(path.end() - at));
                }
                break;
            }
            walk_of.emplace(current, walk);
            path.push_back(current);
            const auto next = mappings.find(current);
            if (next == mappings.end()) break;
            // A standard type mapped to itself is an identity, not a circle: resolution
            // stops at a standard type without consulting the map, and producers write
            // such entries (/Document /Document) routinely.
            if (next->second == current && standard_type(current)) break;
            current = next->second;
        }
    }
    return shortest != std::numeric_limits<std::uint64_t>::max() && shortest < max_steps;
}

}  // namespace

bool is_standard_structure_type(std::string_view name) { return standard_type(name).has_value(); }

std::optional<std::string_view> StandardTypeResolver::resolve(std::string_view source) const {
    if (max_steps_ == 0) return std::nullopt;
    if (mappings_->empty()) return standard_type(source);
    if (const auto known = answers_.find(source); known != answers_.end()) {
        return known->second.steps <= max_steps_ ? known->second.standard_type : std::nullopt;
    }
    // Follow the chain until a standard type, an unmapped name, a name already answered
    // or a repetition; then answer every name of the chain from its end backwards.
    std::vector<std::string_view> chain;
    std::map<std::string_view, std::size_t> on_chain;
    Answer tail{};  // the answer for the name after the chain's last one
    bool tail_known = false;
    std::string_view current = source;
    for (;;) {
        if (const auto known = answers_.find(current); known != answers_.end()) {
            tail = known->second;
            tail_known = true;
            break;
        }
        if (const auto standard = standard_type(current)) {
            tail = Answer{standard, 1};
            answers_.emplace(std::string(current), tail);
            tail_known = true;
            break;
        }
        if (on_chain.contains(current)) break;  // a cycle of non-standard names: never standard
        on_chain.emplace(current, chain.size());
        chain.push_back(current);
        const auto next = mappings_->find(current);
        if (next == mappings_->end()) break;  // unmapped: never standard
        current = next->second;
    }
    if (!tail_known) tail = Answer{std::nullopt, 0};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (tail.standard_type) {
            // Saturating: a chain longer than 2^64-1 cannot exist, but stay safe.
            tail.steps = tail.steps == std::numeric_limits<std::uint64_t>::max() ? tail.steps : tail.steps + 1;
        }
        answers_.emplace(std::string(*it), tail);
    }
    const Answer& answer = answers_.find(source)->second;
    return answer.steps <= max_steps_ ? answer.standard_type : std::nullopt;
}

std::optional<std::string_view> resolved_standard_type(std::string_view source, const RoleMappings& mappings,
                                                       std::uint64_t max_steps) {
    return StandardTypeResolver(mappings, max_steps).resolve(source);
}

RoleMapSummary inspect_role_map(const Resolver& resolver, const PdfObject& value) {
    RoleMapSummary summary;
    const std::uint64_t max_entries = resolver.limits().max_object_count;
    const std::optional<PdfObject> role_map =
        ignoring_reference_depth([&] { return resolve_optional(resolver, value); });
    if (!role_map || !(role_map->is_dictionary() || role_map->is_stream())) return summary;

    // The reader keeps entries sorted by key; that is the order read here.
    std::uint64_t read = 0;
    for (const std::string& key : role_map->keys()) {
        if (read >= max_entries) break;
        ++read;
        const std::optional<PdfObject> mapped =
            ignoring_reference_depth([&] { return resolve_optional(resolver, role_map->get(key)); });
        if (!mapped) continue;
        if (std::optional<std::string> name = mapped->as_name()) summary.mappings.emplace(key, std::move(*name));
    }

    // ISO 32000-1, 14.8.4: a standard type keeps its meaning. An entry mapping one to
    // itself changes nothing for PDF/A, but ISO 14289-1, 7.1 forbids any entry for a
    // standard type, so the two kinds are told apart.
    for (const auto& [key, mapped] : summary.mappings) {
        if (!is_standard_structure_type(key)) continue;
        (mapped == key ? summary.has_standard_self_map : summary.has_standard_remap) = true;
    }
    // ISO 32000-1, 14.7.3: the role map must not be circular.
    if (max_entries != 0) summary.has_cycle = has_cycle_within(summary.mappings, max_entries);
    return summary;
}

}  // namespace veltra
