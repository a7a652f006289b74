// SPDX-License-Identifier: Apache-2.0
// Identities of resources and the bounded helpers that resolve references.
//
// Every inspector follows references through a possibly hostile object graph: chains
// of objects whose bodies are bare references, cycles, dangling references. The
// helpers here follow them with a visited set and the reference-depth limit, so a
// cycle ends in PdfError::ReferenceDepth instead of a hang, and a missing object is
// either an error (`resolve`) or absence (everything else).
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "reader/pdf_reader.hpp"

namespace veltra {

struct RawScanIndex;

// The identity of a resource: the object it lives in, or, for a direct object, the
// text path that reaches it. Indirect keys order before direct ones; indirect keys by
// (number, generation), direct keys by path, byte by byte.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> value;

    static ResourceKey indirect(PdfObjectId id) { return ResourceKey{id}; }
    static ResourceKey direct(std::string path) { return ResourceKey{std::move(path)}; }

    friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
};

// The object ids already met on one resolution chain. The first eight ids are kept in
// place, so the usual short chains cost no allocation; from the ninth on, the ids move
// to an ordered set (logarithmic look-ups, so a long hostile chain under unlimited
// limits stays cheap to check).
class Visited {
public:
    static constexpr std::size_t inline_capacity = 8;

    // Adds `id`; true when it was not there before.
    bool insert(PdfObjectId id);
    bool contains(PdfObjectId id) const;
    std::size_t size() const { return spilled_.empty() ? count_ : spilled_.size(); }
    // True once the ids no longer fit in place.
    bool is_spilled() const { return !spilled_.empty(); }

private:
    std::array<PdfObjectId, inline_capacity> inline_{};
    std::size_t count_ = 0;
    std::set<PdfObjectId> spilled_;
};

// The objects whose body in the file is a bare reference ("3 0 obj 4 0 R endobj"),
// each with the id it refers to. The reader collapses such bodies (or reads them as
// something else), hiding the chain; the raw scan keeps them, so chains and cycles
// through them are followed here. Built once per run from the raw scan: when an id is
// defined more than once, the definition at the later offset wins, as in the scan.
class BareReferenceIndex {
public:
    BareReferenceIndex() = default;
    explicit BareReferenceIndex(const RawScanIndex& raw_scan);

    // For an object whose body is a bare reference: the id it names, or none when that
    // id cannot be an object id (number or generation out of range, so never in the
    // document). Not found: the object is not a bare reference.
    struct Entry {
        PdfObjectId id;
        std::optional<PdfObjectId> target;
    };
    const Entry* find(PdfObjectId id) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;  // ascending by id
};

// The view through which references are followed: the loaded document, the bare
// references of the raw scan and the run's limits. Holds three references and nothing
// else, so it is free to construct wherever a run context is at hand; all three must
// outlive it (build the BareReferenceIndex once per run, not per use).
class Resolver {
public:
    Resolver(const PdfReaderDocument& document, const BareReferenceIndex& bare_references, const SafetyLimits& limits)
        : document_(&document), bare_references_(&bare_references), limits_(&limits) {}
    // The limits are kept by reference: a temporary would dangle.
    Resolver(const PdfReaderDocument&, const BareReferenceIndex&, const SafetyLimits&&) = delete;

    const PdfReaderDocument& document() const { return *document_; }
    const BareReferenceIndex& bare_references() const { return *bare_references_; }
    const SafetyLimits& limits() const { return *limits_; }

private:
    const PdfReaderDocument* document_;
    const BareReferenceIndex* bare_references_;
    const SafetyLimits* limits_;
};

// Follows references from `object` until a value that is not a reference is reached
// (a direct object comes back as it is). Throws
// PdfError(pdf_error::UnexpectedObject{"missing indirect object"}) for a reference to
// an object not in the cross-reference table, and
// PdfError(pdf_error::ReferenceDepth{max_reference_depth}) when an id comes back on the
// chain or following one more reference would exceed max_reference_depth references.
// A chain of exactly max_reference_depth references resolves.
// Note: the reader drops dictionary entries whose value is a dangling reference, so
// `dictionary.get(key)` of such an entry is a direct null, never an error here.
PdfObject resolve(const Resolver& resolver, const PdfObject& object);
// The same, starting from an object id.
PdfObject resolve_id(const Resolver& resolver, PdfObjectId id);

// Like `resolve`, but a missing object is none; only ReferenceDepth is thrown.
std::optional<PdfObject> resolve_optional(const Resolver& resolver, const PdfObject& object);

// The entry `key` of `dictionary` (or of a stream's dictionary), resolved and read as
// the given kind: none when the entry is absent, dangling or of another kind.
// ReferenceDepth propagates.
std::optional<bool> resolved_bool(const Resolver& resolver, const PdfObject& dictionary, std::string_view key);
std::optional<std::int64_t> resolved_integer(const Resolver& resolver, const PdfObject& dictionary,
                                             std::string_view key);
// Names without the leading slash, #-escapes decoded.
std::optional<std::string> resolved_name(const Resolver& resolver, const PdfObject& dictionary,
                                         std::string_view key);

// True when the entry `key` resolves to a string of at least one byte.
bool has_non_empty_string_entry(const Resolver& resolver, const PdfObject& dictionary, std::string_view key);

// True when `dictionary` has the entry `key` with a value that is not null (a dangling
// reference counts as absent). Reads a stream's dictionary for a stream.
bool contains_key(const PdfObject& dictionary, std::string_view key);
// The object number of a handle reached through a reference; none for a direct object.
std::optional<std::uint32_t> object_number(const PdfObject& object);

// ISO 32000-1, 7.7.2: the trailer's /Root, resolved, when it is a dictionary whose
// /Type is /Catalog; otherwise none. ReferenceDepth propagates.
std::optional<PdfObject> resolve_catalog(const Resolver& resolver);

}  // namespace veltra
