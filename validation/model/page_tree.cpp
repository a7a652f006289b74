// SPDX-License-Identifier: Apache-2.0
#include "model/page_tree.hpp"

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "core/error.hpp"

namespace veltra {

std::optional<PdfObjectId> PageEntry::id() const {
    if (const auto* id = std::get_if<PdfObjectId>(&page)) return *id;
    return std::nullopt;
}

PdfObject PageEntry::resolve(const Resolver& resolver) const {
    if (const auto* id = std::get_if<PdfObjectId>(&page)) return resolve_id(resolver, *id);
    return std::get<PdfObject>(page);
}

namespace {

// One /Pages node whose /Kids are being visited.
struct KidsFrame {
    PdfObject kids;                   // the resolved /Kids array
    std::size_t count = 0;            // its length
    std::size_t next = 0;             // index of the next element to visit
    std::uint64_t depth = 0;          // depth of the node that owns the array
    std::optional<PdfObjectId> id;    // the node's id, an ancestor while its kids are visited
};

// The walk keeps its own stack of frames instead of recursing, so its native stack use
// is fixed whatever the limits say: SafetyLimits::unlimited() cannot make a deep tree
// overflow it. It still stops on its own there: ancestors are distinct ids and direct
// dictionaries cannot nest without end, so every path down the tree is finite.
class PageTreeWalk {
public:
    PageTreeWalk(const Resolver& resolver, const SafetyLimits& limits) : resolver_(resolver), limits_(limits) {}

    std::vector<PageEntry> run(const PdfObject& root) {
        visit(root, 0);
        while (!stack_.empty()) {
            KidsFrame& top = stack_.back();
            if (top.next >= top.count) {
                if (top.id) ancestors_.erase(*top.id);
                stack_.pop_back();
                continue;
            }
            PdfObject kid = top.kids.array_item(top.next++);
            const std::uint64_t depth = top.depth + 1;  // `top` may dangle once visit pushes
            visit(kid, depth);
        }
        return std::move(pages_);
    }

private:
    [[noreturn]] void reference_depth() const {
        throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    }

    void visit(const PdfObject& node, std::uint64_t depth) {
        if (depth >= limits_.max_reference_depth) reference_depth();
        // Every node counts, pages and skipped elements alike, so a tree that shares
        // subtrees many times over is bounded by the object-count limit.
        ++steps_;
        if (steps_ > limits_.max_object_count) {
            throw PdfError(pdf_error::TooManyObjects{steps_, limits_.max_object_count});
        }

        std::optional<PdfObjectId> id;
        PdfObject dictionary = node;
        if (node.is_indirect()) {
            id = node.object_id();
            if (id && ancestors_.contains(*id)) reference_depth();  // a /Kids element names an ancestor
            std::optional<PdfObject> resolved = resolve_optional(resolver_, node);
            if (!resolved) return;  // a dangling /Kids element: the rules see the missing page, not us
            dictionary = std::move(*resolved);
        }
        if (!dictionary.is_dictionary()) return;

        // ISO 32000-1, 7.7.3.2 and 7.7.3.3: every node is /Type /Pages or /Type /Page.
        const std::optional<std::string> type = resolved_name(resolver_, dictionary, "Type");
        if (type == "Page") {
            pages_.push_back(id ? PageEntry::indirect(*id) : PageEntry::direct(dictionary));
            return;
        }
        if (type != "Pages") {
            throw PdfError(pdf_error::UnexpectedObject{"page tree node has a missing or unrecognized /Type"});
        }
        if (!dictionary.has_key("Kids")) return;
        std::optional<PdfObject> kids = resolve_optional(resolver_, dictionary.get("Kids"));
        if (!kids || !kids->is_array()) return;
        const std::size_t count = kids->array_size();
        if (count == 0) return;
        if (id) ancestors_.insert(*id);
        stack_.push_back(KidsFrame{std::move(*kids), count, 0, depth, id});
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    std::vector<KidsFrame> stack_;
    std::set<PdfObjectId> ancestors_;
    std::uint64_t steps_ = 0;  // nodes visited; one per visit, so 2^64 visits would be needed to wrap
    std::vector<PageEntry> pages_;
};

constexpr std::array<std::string_view, 4> inheritable_page_keys = {"Resources", "MediaBox", "CropBox", "Rotate"};

}  // namespace

std::vector<PageEntry> collect_pages(const Resolver& resolver, const PdfObject& catalog, const SafetyLimits& limits) {
    if (!catalog.has_key("Pages")) return {};
    return PageTreeWalk(resolver, limits).run(catalog.get("Pages"));
}

std::optional<PdfObject> inherited_page_attribute(const Resolver& resolver, const PageEntry& page,
                                                  std::string_view key) {
    bool inheritable = false;
    for (std::string_view candidate : inheritable_page_keys) inheritable = inheritable || candidate == key;

    const std::uint64_t limit = resolver.limits().max_reference_depth;
    Visited visited;  // the nodes met so far: a /Parent back to one of them is a loop
    if (std::optional<PdfObjectId> id = page.id()) visited.insert(*id);
    PdfObject node = page.resolve(resolver);
    if (std::optional<PdfObjectId> id = node.object_id()) visited.insert(*id);

    // Iterative: each step moves one /Parent up, so the native stack stays flat.
    std::uint64_t parents = 0;
    for (;;) {
        if (!node.is_dictionary()) return std::nullopt;
        if (node.has_key(key)) return resolve_optional(resolver, node.get(key));
        if (!inheritable || !node.has_key("Parent")) return std::nullopt;
        if (parents >= limit) throw PdfError(pdf_error::ReferenceDepth{limit});
        ++parents;
        PdfObject parent = node.get("Parent");
        if (std::optional<PdfObjectId> id = parent.object_id(); id && !visited.insert(*id)) {
            throw PdfError(pdf_error::ReferenceDepth{limit});
        }
        std::optional<PdfObject> resolved = resolve_optional(resolver, parent);
        if (!resolved) return std::nullopt;
        node = std::move(*resolved);
    }
}

}  // namespace veltra
