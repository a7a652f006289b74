// SPDX-License-Identifier: Apache-2.0
#include "fonts/unicode_names.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <tuple>

#include "core/error.hpp"
#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "reader/pdf_reader.hpp"
#include "core/text.hpp"

namespace veltra {

namespace unicode_names {

namespace {

// One object to examine: a handle and how many references lie between it and the
// page it was reached from, and the indirect object that owns it.
struct Pending {
    PdfObject object;
    std::uint64_t references;
    std::optional<PdfObjectId> owner;
};

class NameWalk {
public:
    NameWalk(const Resolver& resolver, const SafetyLimits& limits) : resolver_(resolver), limits_(limits) {}

    void from_page(const PageEntry& page, const PdfReaderDocument& document) {
        if (const PdfObjectId* id = std::get_if<PdfObjectId>(&page.page)) {
            if (visited_.insert(*id).second) queue_.push_back({document.object(*id), 0, *id});
        } else {
            queue_.push_back({std::get<PdfObject>(page.page), 0, std::nullopt});
        }
    }

    // Breadth first: an object's distance from the pages is the number of references
    // on the shortest way to it, so long legitimate chains reached another way (links
    // from page to page, for instance) do not count as depth.
    void run() {
        while (!queue_.empty()) {
            const Pending item = std::move(queue_.front());
            queue_.pop_front();
            examine(item);
        }
    }

    UnicodeNameSummary take() {
        std::stable_sort(summary_.failures.begin(), summary_.failures.end(),
                         [](const RuleFailure& a, const RuleFailure& b) {
                             return std::tie(a.object_id, a.description) < std::tie(b.object_id, b.description);
                         });
        return std::move(summary_);
    }

private:
    void enqueue(const PdfObject& object, std::uint64_t references, std::optional<PdfObjectId> owner) {
        if (const std::optional<PdfObjectId> id = object.is_indirect() ? object.object_id() : std::nullopt) {
            if (!visited_.insert(*id).second) return;
            const std::uint64_t distance = references + 1;  // at most the object count
            if (distance > limits_.max_reference_depth) {
                throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
            }
            queue_.push_back({object, distance, id});
            return;
        }
        queue_.push_back({object, references, owner});
    }

    void finding(std::string_view what, std::optional<PdfObjectId> owner) {
        summary_.failures.push_back({"a " + std::string(what) + " name is not valid UTF-8", owner});
    }

    void examine(const Pending& item) {
        const PdfObject& object = item.object;
        if (object.is_array()) {
            colour_space_names(object, item.owner);
            for (std::size_t i = 0; i < object.array_size(); ++i) {
                enqueue(object.array_item(i), item.references, item.owner);
            }
        } else if (object.is_dictionary() || object.is_stream()) {
            const std::optional<std::string> type = object.get("Type").as_name();
            if (!type || *type == "Font") {
                const std::optional<std::string> base_font = object.get("BaseFont").as_name();
                if (base_font && !is_valid_utf8(*base_font)) finding("font /BaseFont", item.owner);
            }
            for (const PdfObject& value : object.values()) enqueue(value, item.references, item.owner);
        }
    }

    // ISO 32000-1, 8.6.6.4-8.6.6.5: [/Separation name ...] and [/DeviceN [names] ...].
    void colour_space_names(const PdfObject& array, std::optional<PdfObjectId> owner) {
        if (array.array_size() < 2) return;
        const std::optional<std::string> family = array.array_item(0).as_name();
        if (family == "Separation") {
            const std::optional<std::string> name = array.array_item(1).as_name();
            if (name && !is_valid_utf8(*name)) finding("Separation colourant", owner);
        } else if (family == "DeviceN") {
            const std::optional<PdfObject> names = resolve_optional(resolver_, array.array_item(1));
            if (!names) return;
            for (std::size_t i = 0; i < names->array_size(); ++i) {
                const std::optional<std::string> name = names->array_item(i).as_name();
                if (name && !is_valid_utf8(*name)) finding("DeviceN colourant", owner);
            }
        }
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    std::deque<Pending> queue_;
    std::set<PdfObjectId> visited_;
    UnicodeNameSummary summary_;
};

}  // namespace

UnicodeNameSummary inspect(const RunContext& run, InspectionNeed need) {
    if (need == InspectionNeed::NotApplicable || run.pages().empty()) return {};
    const Resolver resolver = run.resolver();
    NameWalk walk(resolver, run.limits);
    for (const PageEntry& page : run.pages()) walk.from_page(page, resolver.document());
    walk.run();
    return walk.take();
}

}  // namespace unicode_names

}  // namespace veltra
