// SPDX-License-Identifier: Apache-2.0
#include "structure/actions.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "structure/file_spec.hpp"
#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "core/text.hpp"

namespace veltra {

namespace actions {

namespace {

using namespace std::string_view_literals;

// ISO 19005-1, 6.6.1 and ISO 19005-2, 6.6.1: the permitted action types.
constexpr std::array pdfa1_action_types = {"GoTo"sv, "GoToR"sv, "Thread"sv, "URI"sv, "Named"sv, "SubmitForm"sv};
constexpr std::array pdfa2_action_types = {"GoTo"sv,  "GoToR"sv, "GoToE"sv,     "Thread"sv,
                                           "URI"sv,   "Named"sv, "SubmitForm"sv};
// ISO 19005-1, 6.6.1: named actions other than page navigation are forbidden.
constexpr std::array allowed_named_actions = {"NextPage"sv, "PrevPage"sv, "FirstPage"sv, "LastPage"sv};

// ISO 32000-1, 12.6.3, Tables 194 to 197: the trigger events of each additional-action
// dictionary.
constexpr std::array catalog_keys = {"WC"sv, "WS"sv, "DS"sv, "WP"sv, "DP"sv};
constexpr std::array page_keys = {"O"sv, "C"sv};
constexpr std::array annotation_keys = {"E"sv, "X"sv, "D"sv, "U"sv, "Fo"sv, "Bl"sv, "PO"sv, "PC"sv, "PV"sv, "PI"sv};
constexpr std::array field_keys = {"K"sv, "F"sv, "V"sv, "C"sv};

template <std::size_t N>
bool is_one_of(const std::optional<std::string>& name, const std::array<std::string_view, N>& set) {
    if (!name) return false;
    for (std::string_view entry : set) {
        if (*name == entry) return true;
    }
    return false;
}

bool is_dictionary_like(const PdfObject& value) { return value.is_dictionary() || value.is_stream(); }

std::optional<PdfObjectId> indirect_id(const PdfObject& value) {
    return value.is_indirect() ? value.object_id() : std::nullopt;
}

// The working state of one walk. Each indirect action, annotation, outline item and
// media clip is handled once; that also ends /Next and outline cycles, and every chain
// is walked with an explicit stack, so no input nests the native stack.
class Inspector {
public:
    Inspector(const Resolver& resolver, const SafetyLimits& limits) : resolver_(resolver), limits_(limits) {}

    ActionSummary take() { return std::move(summary_); }
    ActionSummary& summary() { return summary_; }

    // The catalog holds what is found outside pages, outlines and fields.
    void set_catalog(std::optional<PdfObjectId> id) {
        catalog_id_ = id;
        holder_ = id;
    }

    void ensure_depth(std::uint64_t depth) const {
        if (depth > limits_.max_reference_depth) {
            throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
        }
    }

    void inspect_action_value(const PdfObject& value, const std::string& context, std::uint64_t depth) {
        inspect_action_value_with_shape(value, context, depth, false);
    }

    void inspect_action_value_with_shape(const PdfObject& value, const std::string& context, std::uint64_t depth,
                                         bool dictionary_based_source) {
        // `hops` counts the single-action /Next steps since `context`: a chain is a
        // sequence, not nesting, so it adds no depth and its place is a number (a
        // context repeating "/Next" per step would grow with the square of the chain).
        struct Pending {
            PdfObject value;
            std::string context;
            std::uint64_t hops;
            std::uint64_t depth;
            bool dictionary_based_source;
        };
        std::vector<Pending> stack;
        stack.push_back(Pending{value, context, 0, depth, dictionary_based_source});
        while (!stack.empty()) {
            Pending item = std::move(stack.back());
            stack.pop_back();
            ensure_depth(item.depth);
            count_step();
            const std::optional<PdfObject> action = resolve_optional(resolver_, item.value);
            if (!action) continue;
            if (!(action->is_dictionary() || (item.dictionary_based_source && action->is_stream()))) continue;
            const std::optional<PdfObjectId> id = indirect_id(item.value);
            if (id && !seen_actions_.insert(*id).second) continue;
            const std::string here = chain_context(item.context, " /Next", item.hops);
            inspect_one_action(*action, here, id);

            // ISO 32000-1, 12.6.2: /Next is one action or an array of actions; the
            // actions of an array start sequences of their own, one level down.
            const std::optional<PdfObject> next = resolve_optional(resolver_, action->get("Next"));
            if (!next) continue;
            if (next->is_dictionary()) {
                stack.push_back(Pending{action->get("Next"), item.context, item.hops + 1, item.depth, false});
            } else if (next->is_array()) {
                for (std::size_t i = next->array_size(); i-- > 0;) {
                    stack.push_back(Pending{next->array_item(i), here + " /Next[" + std::to_string(i) + "]", 0,
                                            item.depth + 1, false});
                }
            }
        }
    }

    template <std::size_t N>
    void inspect_additional_actions(const std::optional<PdfObject>& value, const std::array<std::string_view, N>& keys,
                                    const std::string& context, std::uint64_t depth,
                                    bool dictionary_based_source = false) {
        if (!value) return;
        const std::optional<PdfObject> dictionary = resolve_optional(resolver_, *value);
        if (!dictionary || !(dictionary->is_dictionary() || (dictionary_based_source && dictionary->is_stream()))) {
            return;
        }
        for (std::string_view key : keys) {
            if (!contains_key(*dictionary, key)) continue;
            inspect_action_value(dictionary->get(key), context + " /" + utf8_lossy(key), depth);
        }
    }

    // ISO 32000-1, 12.3.3: the outline tree, depth first: an item, its children, then
    // its following siblings. Only a step to the children adds a level; a /Next chain
    // is one level of siblings, however long (Ghostscript writes hundreds), and a
    // sibling's place is its number in the chain.
    void inspect_outline(const PdfObject& value, const std::string& context, std::uint64_t depth) {
        struct Pending {
            PdfObject value;
            std::string context;  // the context of the first item of the sibling chain
            std::uint64_t sibling;
            std::uint64_t depth;
        };
        std::vector<Pending> stack;
        stack.push_back(Pending{value, context, 0, depth});
        while (!stack.empty()) {
            Pending item = std::move(stack.back());
            stack.pop_back();
            ensure_depth(item.depth);
            count_step();
            const std::optional<PdfObject> outline = resolve_optional(resolver_, item.value);
            if (!outline || !is_dictionary_like(*outline)) continue;
            const std::optional<PdfObjectId> id = indirect_id(item.value);
            if (id && !seen_outlines_.insert(*id).second) continue;
            const std::string here = chain_context(item.context, " sibling", item.sibling);
            holder_ = id ? id : catalog_id_;
            summary_.outline_entries.push_back(
                RuleFailure{here + " has no language: the document catalog has no /Lang", id});
            if (contains_key(*outline, "A")) {
                inspect_action_value_with_shape(outline->get("A"), here + " /A", item.depth, true);
            }
            if (contains_key(*outline, "Next")) {
                stack.push_back(Pending{outline->get("Next"), item.context, item.sibling + 1, item.depth});
            }
            if (contains_key(*outline, "First")) {
                stack.push_back(Pending{outline->get("First"), here + " child", 0, item.depth + 1});
            }
        }
    }

    // "{base}" for the first of a chain, "{base}{step}" for the next one and
    // "{base}{step} {n}" from the second step on.
    static std::string chain_context(const std::string& base, std::string_view step, std::uint64_t n) {
        if (n == 0) return base;
        std::string text = base + std::string(step);
        if (n > 1) text += " " + std::to_string(n);
        return text;
    }

    // Chains and trees of actions and outline items are finite (each indirect one is
    // visited once), but a file may still hold very many: the walk stops where the
    // document would exceed the object limit.
    void count_step() {
        if (++steps_ > limits_.max_object_count) {
            throw PdfError(pdf_error::TooManyObjects{steps_, limits_.max_object_count});
        }
    }

    void inspect_outlines(const PdfObject& catalog) {
        const std::optional<PdfObject> outlines = resolve_optional(resolver_, catalog.get("Outlines"));
        if (outlines && is_dictionary_like(*outlines) && contains_key(*outlines, "First")) {
            inspect_outline(outlines->get("First"), "outline item", 0);
            holder_ = catalog_id_;
        }
    }

    void inspect_annotation(const PdfObject& value, const std::string& context) {
        const std::optional<PdfObject> annotation = resolve_optional(resolver_, value);
        if (!annotation || !annotation->is_dictionary()) return;
        const std::optional<PdfObjectId> id = indirect_id(value);
        if (id && !seen_annotations_.insert(*id).second) return;
        // A direct action or media clip is held by the annotation (or, direct too, its page).
        const std::optional<PdfObjectId> page_holder = holder_;
        if (id) holder_ = id;
        // ISO 19005-1, 6.6.1 and 6.9: a widget carries neither /A nor /AA.
        if (resolved_name(resolver_, *annotation, "Subtype") == "Widget") {
            if (contains_key(*annotation, "A")) {
                summary_.widgets_with_actions.push_back(found(context + " is a Widget containing /A", id));
            }
            if (contains_key(*annotation, "AA")) {
                summary_.widgets_with_additional_actions.push_back(
                    found(context + " is a Widget containing /AA", id));
            }
        }
        if (contains_key(*annotation, "A")) inspect_action_value(annotation->get("A"), context + " /A", 0);
        inspect_additional_actions(optional_entry(*annotation, "AA"), annotation_keys, context + " /AA", 0);
        holder_ = page_holder;
    }

    void inspect_pages(std::span<const PageEntry> pages) {
        for (std::size_t position = 0; position < pages.size(); ++position) {
            const PdfObject page = pages[position].resolve(resolver_);
            if (!page.is_dictionary()) continue;
            // Findings of the page, its annotations and their actions are placed on it.
            page_ = static_cast<std::uint32_t>(position + 1);
            holder_ = pages[position].id() ? pages[position].id() : catalog_id_;
            const std::string number = std::to_string(position + 1);
            // ISO 19005-2, 6.6.2: no additional actions on pages.
            if (contains_key(page, "AA")) {
                summary_.pages_with_additional_actions.push_back(
                    found("page " + number + " contains /AA", pages[position].id()));
            }
            inspect_additional_actions(optional_entry(page, "AA"), page_keys, "page " + number + " /AA", 0);
            const std::optional<PdfObject> annots = resolve_optional(resolver_, page.get("Annots"));
            if (!annots || !annots->is_array()) continue;
            for (std::size_t i = 0; i < annots->array_size(); ++i) {
                inspect_annotation(annots->array_item(i),
                                   "annotation " + std::to_string(i) + " on page " + number);
            }
        }
        page_.reset();
        holder_ = catalog_id_;
    }

    // ISO 32000-1, 12.7.3: the field tree from /Fields through /Kids. A kid without /T
    // is a widget, not a field, and its /Kids are not followed.
    void inspect_acro_form(const std::optional<PdfObject>& value) {
        if (!value) return;
        const std::optional<PdfObject> form = resolve_optional(resolver_, *value);
        if (!form || !is_dictionary_like(*form)) return;
        const std::optional<PdfObject> fields = resolve_optional(resolver_, form->get("Fields"));
        if (!fields || !fields->is_array()) return;
        struct Pending {
            PdfObject value;
            std::string context;
            std::uint64_t depth;
            bool top_level;
        };
        std::set<PdfObjectId> seen_fields;
        std::vector<Pending> stack;
        for (std::size_t i = fields->array_size(); i-- > 0;) {
            stack.push_back(Pending{fields->array_item(i), "AcroForm field " + std::to_string(i), 0, true});
        }
        while (!stack.empty()) {
            Pending item = std::move(stack.back());
            stack.pop_back();
            ensure_depth(item.depth);
            const std::optional<PdfObjectId> id = indirect_id(item.value);
            const std::optional<PdfObject> field = resolve_optional(resolver_, item.value);
            if (!field || !is_dictionary_like(*field)) continue;
            if (!item.top_level && !contains_key(*field, "T")) continue;
            if (id && !seen_fields.insert(*id).second) continue;
            holder_ = id ? id : catalog_id_;
            // ISO 19005-1, 6.9: no additional actions on form fields.
            if (contains_key(*field, "AA")) {
                summary_.fields_with_additional_actions.push_back(found(item.context + " contains /AA", id));
            }
            inspect_additional_actions(optional_entry(*field, "AA"), field_keys, item.context + " /AA", item.depth);
            const std::optional<PdfObject> kids = resolve_optional(resolver_, field->get("Kids"));
            if (!kids || !kids->is_array()) continue;
            for (std::size_t j = kids->array_size(); j-- > 0;) {
                stack.push_back(
                    Pending{kids->array_item(j), item.context + " child " + std::to_string(j), item.depth + 1, false});
            }
        }
        holder_ = catalog_id_;
    }

    // ISO 14289-1, 7.18.6.2: /Alt holds language/text pairs; every text is non-empty.
    bool has_correct_media_clip_alt(const PdfObject& clip) const {
        const std::optional<PdfObject> alt = resolve_optional(resolver_, clip.get("Alt"));
        if (!alt || !alt->is_array() || alt->array_size() % 2 != 0) return false;
        for (std::size_t i = 1; i < alt->array_size(); i += 2) {
            const std::optional<PdfObject> text = resolve_optional(resolver_, alt->array_item(i));
            const std::optional<std::string> bytes = text ? text->as_string() : std::nullopt;
            if (!bytes || bytes->empty()) return false;
        }
        return true;
    }

    // ISO 14289-1, 7.18.6.2: the media clip of a media rendition names its content
    // type and describes itself.
    void inspect_rendition_media_clip(const PdfObject& action, const std::string& context) {
        const std::optional<PdfObject> rendition = resolve_optional(resolver_, action.get("R"));
        if (!rendition || !is_dictionary_like(*rendition)) return;
        if (resolved_name(resolver_, *rendition, "S") != "MR") return;
        const PdfObject clip_entry = rendition->get("C");
        const std::optional<PdfObject> clip = resolve_optional(resolver_, clip_entry);
        if (!clip || !is_dictionary_like(*clip)) return;
        const std::optional<PdfObjectId> id = indirect_id(clip_entry);
        if (id && !seen_media_clips_.insert(*id).second) return;
        const std::optional<PdfObject> ct = resolve_optional(resolver_, clip->get("CT"));
        if (!ct || ct->is_null()) {
            summary_.media_clips_missing_ct.push_back(found(context + " media clip is missing /CT", id));
        }
        if (!has_correct_media_clip_alt(*clip)) {
            summary_.media_clips_missing_alt.push_back(
                found(context + " media clip is missing /Alt or /Alt has an incorrect value", id));
        }
    }

    static std::optional<PdfObject> optional_entry(const PdfObject& dictionary, std::string_view key) {
        if (!contains_key(dictionary, key)) return std::nullopt;
        return dictionary.get(key);
    }

private:
    void inspect_one_action(const PdfObject& action, const std::string& context, std::optional<PdfObjectId> id) {
        const std::optional<std::string> type = resolved_name(resolver_, action, "S");
        if (type == "Rendition") inspect_rendition_media_clip(action, context);
        if (!is_one_of(type, pdfa1_action_types)) {
            summary_.invalid_action_types.push_back(found(context + " has a missing or forbidden /S", id));
        }
        if (!is_one_of(type, pdfa2_action_types)) {
            summary_.invalid_action_types_pdfa2.push_back(
                found(context + " has a missing or forbidden /S", id));
        }
        if (type == "Named" && !is_one_of(resolved_name(resolver_, action, "N"), allowed_named_actions)) {
            summary_.invalid_named_actions.push_back(
                found(context + " has a missing or forbidden named action /N", id));
        }
        if ((type == "GoToR" || type == "SubmitForm") && contains_key(action, "F")) {
            inspect_action_file_spec(action.get("F"), context);
        }
    }

    // The file specification of a GoToR or SubmitForm action (ISO 32000-1, 12.6.4.3).
    void inspect_action_file_spec(const PdfObject& stored, const std::string& context) {
        const std::optional<PdfObject> spec = resolve_optional(resolver_, stored);
        if (spec && file_spec::is_embedded_file_spec(*spec)) {
            if (!contains_key(*spec, "F") || !contains_key(*spec, "UF")) {
                summary_.file_specs_missing_f_or_uf.push_back(
                    found(context + " /F embedded-file specification is missing /F or /UF", std::nullopt));
            }
            if (!stored.is_indirect() && !(has_non_empty_string_entry(resolver_, *spec, "F") &&
                                           has_non_empty_string_entry(resolver_, *spec, "UF"))) {
                summary_.file_specs_missing_or_empty_f_or_uf.push_back(found(context + " /F embedded-file specification is missing or has an empty /F or /UF", std::nullopt));
            }
        }
        if (std::optional<RuleFailure> finding = file_spec::inspect(resolver_, stored, context + " /F")) {
            finding->page = page_;
            summary_.file_specs_with_embedded_files.push_back(std::move(*finding));
        }
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    ActionSummary summary_;
    std::uint64_t steps_ = 0;
    std::set<PdfObjectId> seen_actions_;
    std::set<PdfObjectId> seen_annotations_;
    std::set<PdfObjectId> seen_outlines_;
    std::set<PdfObjectId> seen_media_clips_;
    std::optional<std::uint32_t> page_;  // 1-based, while a page and its annotations are walked
    std::optional<PdfObjectId> catalog_id_;
    // The nearest indirect object around what is walked: it holds a direct action's faults.
    std::optional<PdfObjectId> holder_;

    // A finding on the page being walked, if any; a direct object's names its holder.
    RuleFailure found(std::string description, std::optional<PdfObjectId> id) const {
        return RuleFailure{std::move(description), id ? id : holder_, page_};
    }
};

}  // namespace

ActionSummary inspect(const RunContext& run, InspectionNeed need) {
    if (need == InspectionNeed::NotApplicable) return {};
    const Resolver resolver = run.resolver();
    const std::optional<PdfObject> catalog = resolve_catalog(resolver);
    if (!catalog) return {};
    Inspector inspector(resolver, run.limits);
    inspector.set_catalog(indirect_id(resolver.document().trailer().get("Root")));
    // ISO 19005-1, 6.6.2: the catalog has no additional actions.
    if (contains_key(*catalog, "AA")) {
        inspector.summary().catalog_with_additional_actions.push_back(
            RuleFailure{"document catalog contains /AA", indirect_id(*catalog)});
    }
    if (contains_key(*catalog, "OpenAction")) {
        inspector.inspect_action_value(catalog->get("OpenAction"), "catalog /OpenAction", 0);
    }
    inspector.inspect_additional_actions(Inspector::optional_entry(*catalog, "AA"), catalog_keys, "catalog /AA", 0);
    inspector.inspect_outlines(*catalog);
    inspector.inspect_pages(run.pages());
    inspector.inspect_acro_form(Inspector::optional_entry(*catalog, "AcroForm"));
    return inspector.take();
}

}  // namespace actions

}  // namespace veltra
