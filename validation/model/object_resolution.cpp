// SPDX-License-Identifier: Apache-2.0
#include "model/object_resolution.hpp"

#include <algorithm>
#include <limits>

#include "core/error.hpp"
#include "syntax/syntax.hpp"

namespace veltra {

// ---------------------------------------------------------------------------
// Visited

bool Visited::insert(PdfObjectId id) {
    if (!spilled_.empty()) return spilled_.insert(id).second;
    const auto end = inline_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (std::find(inline_.begin(), end, id) != end) return false;
    if (count_ < inline_capacity) {
        inline_[count_++] = id;
        return true;
    }
    spilled_.insert(inline_.begin(), inline_.end());
    spilled_.insert(id);
    count_ = 0;
    return true;
}

bool Visited::contains(PdfObjectId id) const {
    if (!spilled_.empty()) return spilled_.contains(id);
    const auto end = inline_.begin() + static_cast<std::ptrdiff_t>(count_);
    return std::find(inline_.begin(), end, id) != end;
}

// ---------------------------------------------------------------------------
// BareReferenceIndex

namespace {

std::optional<PdfObjectId> object_id_of(RawInteger number, RawInteger generation) {
    if (number < 0 || generation < 0) return std::nullopt;
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    if (generation > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return PdfObjectId{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
}

}  // namespace

BareReferenceIndex::BareReferenceIndex(const RawScanIndex& raw_scan) {
    // Every definition in offset order, then the last one of each id: a later
    // definition replaces an earlier one whether or not it is a bare reference.
    struct Definition {
        PdfObjectId id;
        const RawReference* reference;  // null when the body is anything else
    };
    std::vector<Definition> definitions;
    definitions.reserve(raw_scan.objects.size());
    for (const auto& [offset, location] : raw_scan.objects) {
        if (location.object_number > std::numeric_limits<std::uint32_t>::max() ||
            location.generation > std::numeric_limits<std::uint16_t>::max()) {
            continue;  // the reader cannot hold such an object either
        }
        const PdfObjectId id{static_cast<std::uint32_t>(location.object_number),
                             static_cast<std::uint16_t>(location.generation)};
        const RawReference* reference =
            location.body.body_form == RawBodyFacts::Form::Reference && !location.stream ? &location.body.body_value
                                                                                         : nullptr;
        definitions.push_back({id, reference});
    }
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const Definition& a, const Definition& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const bool last_of_id = i + 1 == definitions.size() || definitions[i + 1].id != definitions[i].id;
        if (!last_of_id || definitions[i].reference == nullptr) continue;
        const RawReference& reference = *definitions[i].reference;
        entries_.push_back({definitions[i].id, object_id_of(reference.number, reference.generation)});
    }
}

const BareReferenceIndex::Entry* BareReferenceIndex::find(PdfObjectId id) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& entry, PdfObjectId wanted) { return entry.id < wanted; });
    if (it == entries_.end() || it->id != id) return nullptr;
    return &*it;
}

// ---------------------------------------------------------------------------
// Resolution

namespace {

[[noreturn]] void throw_reference_depth(const Resolver& resolver) {
    throw PdfError(pdf_error::ReferenceDepth{resolver.limits().max_reference_depth});
}

// Follows the chain that starts with a reference to `id`; `handle` is the reader's
// handle of `id` when the caller already has it. None when an object on the chain is
// missing. The loop stops on its own: every step adds an id to `visited`, and ids
// repeat after at most as many steps as there are bare references.
std::optional<PdfObject> follow(const Resolver& resolver, PdfObjectId id, const PdfObject* handle) {
    const std::uint64_t limit = resolver.limits().max_reference_depth;
    std::uint64_t references = 1;  // references followed so far, the one to `id` included
    if (references > limit) throw_reference_depth(resolver);
    Visited visited;
    visited.insert(id);
    PdfObjectId current = id;
    for (;;) {
        if (!resolver.document().contains(current)) return std::nullopt;
        const BareReferenceIndex::Entry* bare = resolver.bare_references().find(current);
        if (bare == nullptr) {
            if (handle != nullptr && current == id) return *handle;
            return resolver.document().object(current);
        }
        if (!bare->target) return std::nullopt;  // names an object number no table can hold
        current = *bare->target;
        if (!visited.insert(current)) throw_reference_depth(resolver);
        if (references >= limit) throw_reference_depth(resolver);
        ++references;
    }
}

std::optional<PdfObject> follow(const Resolver& resolver, const PdfObject& object) {
    if (!object.is_indirect()) return object;
    const std::optional<PdfObjectId> id = object.object_id();
    if (!id) return object;
    return follow(resolver, *id, &object);
}

[[noreturn]] void throw_missing() {
    throw PdfError(pdf_error::UnexpectedObject{"missing indirect object"});
}

std::optional<PdfObject> resolved_entry(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    return resolve_optional(resolver, dictionary.get(key));
}

}  // namespace

PdfObject resolve(const Resolver& resolver, const PdfObject& object) {
    std::optional<PdfObject> resolved = follow(resolver, object);
    if (!resolved) throw_missing();
    return std::move(*resolved);
}

PdfObject resolve_id(const Resolver& resolver, PdfObjectId id) {
    std::optional<PdfObject> resolved = follow(resolver, id, nullptr);
    if (!resolved) throw_missing();
    return std::move(*resolved);
}

std::optional<PdfObject> resolve_optional(const Resolver& resolver, const PdfObject& object) {
    return follow(resolver, object);
}

std::optional<bool> resolved_bool(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    std::optional<PdfObject> value = resolved_entry(resolver, dictionary, key);
    return value ? value->as_bool() : std::nullopt;
}

std::optional<std::int64_t> resolved_integer(const Resolver& resolver, const PdfObject& dictionary,
                                             std::string_view key) {
    std::optional<PdfObject> value = resolved_entry(resolver, dictionary, key);
    return value ? value->as_integer() : std::nullopt;
}

std::optional<std::string> resolved_name(const Resolver& resolver, const PdfObject& dictionary,
                                         std::string_view key) {
    std::optional<PdfObject> value = resolved_entry(resolver, dictionary, key);
    return value ? value->as_name() : std::nullopt;
}

bool has_non_empty_string_entry(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    std::optional<PdfObject> value = resolved_entry(resolver, dictionary, key);
    if (!value) return false;
    std::optional<std::string> text = value->as_string();
    return text && !text->empty();
}

bool contains_key(const PdfObject& dictionary, std::string_view key) { return dictionary.has_key(key); }

std::optional<std::uint32_t> object_number(const PdfObject& object) {
    std::optional<PdfObjectId> id = object.object_id();
    if (!id) return std::nullopt;
    return id->object_number;
}

std::optional<PdfObject> resolve_catalog(const Resolver& resolver) {
    std::optional<PdfObject> root = resolve_optional(resolver, resolver.document().trailer().get("Root"));
    if (!root || !root->is_dictionary()) return std::nullopt;
    if (resolved_name(resolver, *root, "Type") != "Catalog") return std::nullopt;
    return root;
}

}  // namespace veltra
