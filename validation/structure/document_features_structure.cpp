// SPDX-License-Identifier: Apache-2.0
// The walk of the logical structure tree (ISO 32000-1, 14.7) and the structure-element
// checks of ISO 14289-1, 7 and ISO 19005-1, 6.8.
//
// The walk is depth-first and pre-order (an element's checks run before its kids,
// kids in /K order) on an explicit stack, so a deep tree under unlimited limits costs
// heap memory proportional to its depth, never native stack.
#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "structure/document_features.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

namespace veltra {

namespace {

std::optional<PdfObjectId> indirect_id(const PdfObject& value) {
    return value.is_indirect() ? value.object_id() : std::nullopt;
}

// ISO 14289-1, 7.3 and 7.9: attribute texts. An empty string is still a text.
std::optional<std::string> text_attribute(const Resolver& resolver, const PdfObject& dictionary,
                                          std::string_view key) {
    const std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
    return value ? value->as_string() : std::nullopt;
}

bool has_text_attribute(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    return text_attribute(resolver, dictionary, key).has_value();
}

std::optional<std::string> non_empty_text_attribute_bytes(const Resolver& resolver, const PdfObject& dictionary,
                                                          std::string_view key) {
    std::optional<std::string> text = text_attribute(resolver, dictionary, key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

bool has_non_empty_text_attribute(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    return non_empty_text_attribute_bytes(resolver, dictionary, key).has_value();
}

bool is_one_of(std::optional<std::string_view> type, std::initializer_list<std::string_view> names) {
    return type && std::find(names.begin(), names.end(), *type) != names.end();
}

std::uint64_t entries_to_examine(const PdfObject& array, std::uint64_t max_object_count) {
    return std::min<std::uint64_t>(array.array_size(), max_object_count);
}

// ISO 32000-1, 14.7.2: a structure kid is an entry of /K that is a structure element
// (a dictionary with a name /S); MCIDs, marked-content and object references are not.
// Calls `predicate` with each structure kid's resolved type, in order, until it
// answers true.
using KidPredicate = std::function<bool(std::optional<std::string_view>)>;

bool any_direct_structure_kid(const Resolver& resolver, const PdfObject& element, const StandardTypeResolver& types,
                              const KidPredicate& predicate) {
    const std::optional<PdfObject> kids = resolve_optional(resolver, element.get("K"));
    if (!kids) return false;
    const auto examine = [&](const PdfObject& entry) {
        const std::optional<PdfObject> kid = resolve_optional(resolver, entry);
        if (!kid || !kid->is_dictionary()) return false;
        const std::optional<std::string> type = resolved_name(resolver, *kid, "S");
        if (!type) return false;
        return predicate(types.resolve(*type));
    };
    if (!kids->is_array()) return examine(*kids);
    const std::uint64_t count = entries_to_examine(*kids, resolver.limits().max_object_count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (examine(kids->array_item(static_cast<std::size_t>(i)))) return true;
    }
    return false;
}

bool contains_caption_not_first(const Resolver& resolver, const PdfObject& element,
                                const StandardTypeResolver& types) {
    bool first = true;
    return any_direct_structure_kid(resolver, element, types, [&](std::optional<std::string_view> type) {
        const bool late_caption = !first && type == "Caption";
        first = false;
        return late_caption;
    });
}

bool list_contains_invalid_child(const Resolver& resolver, const PdfObject& element,
                                 const StandardTypeResolver& types) {
    return any_direct_structure_kid(resolver, element, types, [](std::optional<std::string_view> type) {
        return !is_one_of(type, {"L", "LI", "Caption"});
    });
}

bool list_item_contains_invalid_child(const Resolver& resolver, const PdfObject& element,
                                      const StandardTypeResolver& types) {
    return any_direct_structure_kid(resolver, element, types, [](std::optional<std::string_view> type) {
        return !is_one_of(type, {"Lbl", "LBody"});
    });
}

bool contains_multiple_h_children(const Resolver& resolver, const PdfObject& element,
                                  const StandardTypeResolver& types) {
    int headings = 0;
    return any_direct_structure_kid(resolver, element, types, [&](std::optional<std::string_view> type) {
        if (type == "H") ++headings;
        return headings > 1;
    });
}

// ISO 32000-1, 14.8.5.6: a PrintField attribute object with /Role names the role of a
// Form element's content.
bool attributes_contain_role(const Resolver& resolver, const PdfObject& attributes) {
    const auto examine = [&](const PdfObject& entry) {
        const std::optional<PdfObject> object = resolve_optional(resolver, entry);
        if (!object || !object->is_dictionary()) return false;
        return resolved_name(resolver, *object, "O") == "PrintField" &&
               resolved_name(resolver, *object, "Role").has_value();
    };
    if (!attributes.is_array()) return examine(attributes);
    const std::uint64_t count = entries_to_examine(attributes, resolver.limits().max_object_count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (examine(attributes.array_item(static_cast<std::size_t>(i)))) return true;
    }
    return false;
}

bool is_dictionary_or_stream(const std::optional<PdfObject>& object) {
    return object && (object->is_dictionary() || object->is_stream());
}

// The element's own attributes (/A), then those of its classes (/C) through the
// structure tree root's /ClassMap (ISO 32000-1, 14.7.5.2).
bool has_role_attribute(const Resolver& resolver, const PdfObject& element) {
    if (const std::optional<PdfObject> attributes = resolve_optional(resolver, element.get("A"))) {
        if (attributes_contain_role(resolver, *attributes)) return true;
    }
    const std::optional<PdfObject> classes = resolve_optional(resolver, element.get("C"));
    if (!classes) return false;
    const std::optional<PdfObject> catalog = resolve_catalog(resolver);
    if (!catalog) return false;
    const std::optional<PdfObject> root = resolve_optional(resolver, catalog->get("StructTreeRoot"));
    if (!is_dictionary_or_stream(root)) return false;
    const std::optional<PdfObject> class_map = resolve_optional(resolver, root->get("ClassMap"));
    if (!is_dictionary_or_stream(class_map)) return false;
    const auto examine = [&](const PdfObject& entry) {
        const std::optional<PdfObject> name_object = resolve_optional(resolver, entry);
        const std::optional<std::string> name = name_object ? name_object->as_name() : std::nullopt;
        if (!name) return false;
        const std::optional<PdfObject> attributes = resolve_optional(resolver, class_map->get(*name));
        return attributes && attributes_contain_role(resolver, *attributes);
    };
    if (!classes->is_array()) return examine(*classes);
    const std::uint64_t count = entries_to_examine(*classes, resolver.limits().max_object_count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (examine(classes->array_item(static_cast<std::size_t>(i)))) return true;
    }
    return false;
}

// ISO 14289-1, 7.18.4: a Form element without a role is the structure parent of exactly
// one widget annotation, through one object reference (OBJR).
bool has_one_interactive_child(const Resolver& resolver, const PdfObject& element) {
    std::optional<PdfObject> kid = resolve_optional(resolver, element.get("K"));
    if (!kid) return false;
    if (kid->is_array()) {
        if (kid->array_size() != 1) return false;
        kid = resolve_optional(resolver, kid->array_item(0));
        if (!kid) return false;
    }
    if (!kid->is_dictionary() || resolved_name(resolver, *kid, "Type") != "OBJR") return false;
    const PdfObject target = kid->get("Obj");
    if (!target.is_indirect()) return false;
    const std::optional<PdfObject> annotation = resolve_optional(resolver, target);
    return annotation && annotation->is_dictionary() && resolved_name(resolver, *annotation, "Subtype") == "Widget";
}

// What an element passes to its kids.
struct TraversalContext {
    std::optional<std::string_view> parent_standard_type;  // parent's resolved type (element checks only)
    std::optional<PdfObjectId> parent_page_id;             // nearest /Pg on the path
    bool parent_has_lang = false;                          // some element on the path has /Lang
};

class StructureWalk {
public:
    StructureWalk(const Resolver& resolver, const std::map<PdfObjectId, std::uint32_t>& page_numbers,
                  FeatureDemand demand, const StandardTypeResolver& types, StructureTreeSummary& summary)
        : resolver_(resolver),
          limits_(resolver.limits()),
          page_numbers_(page_numbers),
          demand_(demand),
          types_(types),
          summary_(summary) {}

    void run(const PdfObject& kids, std::optional<PdfObjectId> root_id) {
        if (root_id) ancestors_.insert(*root_id);
        stack_.push_back(Frame{Frame::Kind::Visit, kids, 0, 0, TraversalContext{}, {}});
        while (!stack_.empty()) {
            Frame frame = std::move(stack_.back());
            stack_.pop_back();
            switch (frame.kind) {
                case Frame::Kind::Visit: visit(frame.value, frame.depth, frame.context); break;
                case Frame::Kind::NextEntry: next_entry(std::move(frame)); break;
                case Frame::Kind::Leave: ancestors_.erase(frame.element_id); break;
            }
        }
    }

private:
    struct Frame {
        enum class Kind : std::uint8_t { Visit, NextEntry, Leave };
        Kind kind;
        PdfObject value;        // Visit: the /K value; NextEntry: the array
        std::uint64_t index;    // NextEntry: the next entry
        std::uint64_t depth;    // Visit: this value's depth; NextEntry: the array's
        TraversalContext context;
        PdfObjectId element_id; // Leave: the element to take off the path
    };

    [[noreturn]] void reference_depth() const {
        throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    }

    // A finding about the element being checked carries its page and structure type.
    void finding(std::vector<RuleFailure>& list, std::string description, std::optional<PdfObjectId> id) {
        RuleFailure found{std::move(description), id};
        if (id == element_.id) {
            found.page = element_.page;
            found.location = element_.type;
        }
        list.push_back(std::move(found));
    }

    // One /K value: an element, a marked-content reference, or an array of them.
    void visit(const PdfObject& value, std::uint64_t depth, const TraversalContext& context) {
        if (depth > limits_.max_reference_depth) reference_depth();
        if (steps_ >= limits_.max_object_count) {
            const std::uint64_t actual = steps_ == std::numeric_limits<std::uint64_t>::max() ? steps_ : steps_ + 1;
            throw PdfError(pdf_error::TooManyObjects{actual, limits_.max_object_count});
        }
        ++steps_;
        const std::optional<PdfObject> resolved = resolve_optional(resolver_, value);
        if (!resolved) return;
        if (resolved->is_array()) {
            stack_.push_back(Frame{Frame::Kind::NextEntry, *resolved, 0, depth, context, {}});
            return;
        }
        if (!resolved->is_dictionary()) return;

        // ISO 32000-1, 14.7.4.3: a marked-content reference inherits the element's language.
        if (context.parent_has_lang && resolved_name(resolver_, *resolved, "Type") == "MCR") {
            const PdfObject page = resolved->get("Pg");
            const std::optional<PdfObjectId> page_id = page.is_indirect() ? page.object_id() : context.parent_page_id;
            const PdfObject mcid = resolved->get("MCID");
            const std::optional<std::int64_t> number = mcid.is_indirect() ? std::nullopt : mcid.as_integer();
            if (page_id && number) summary_.tagged_text_language.emplace(*page_id, *number);
        }

        const std::optional<PdfObjectId> element_id = indirect_id(value);
        if (element_id) {
            // An element that is its own ancestor would make the tree infinite.
            if (!ancestors_.insert(*element_id).second) reference_depth();
            stack_.push_back(Frame{Frame::Kind::Leave, PdfObject{}, 0, 0, {}, *element_id});
        }
        inspect_element(*resolved, element_id, depth, context);
    }

    void next_entry(Frame frame) {
        if (frame.index >= frame.value.array_size()) return;
        PdfObject entry = frame.value.array_item(static_cast<std::size_t>(frame.index));
        const std::uint64_t depth = frame.depth;
        const TraversalContext context = frame.context;
        ++frame.index;
        stack_.push_back(std::move(frame));
        stack_.push_back(Frame{Frame::Kind::Visit, std::move(entry), 0, depth + 1, context, {}});
    }

    void inspect_element(const PdfObject& element, std::optional<PdfObjectId> id, std::uint64_t depth,
                         const TraversalContext& context) {
        const bool pdfa_language = demand_.contains(FeatureDemand::pdfa_element_language);
        const bool pdfua_language = demand_.contains(FeatureDemand::pdfua_element_language);
        if (pdfa_language || pdfua_language) {
            language::check_structure_element_language(resolver_, element, id, pdfa_language, pdfua_language,
                                                       summary_.language);
        }
        const std::optional<std::string> type = resolved_name(resolver_, element, "S");
        if (!type) return;  // not a structure element: its subtree is not visited
        summary_.structure_types.insert(*type);
        const PdfObject page = element.get("Pg");
        const std::optional<PdfObjectId> page_id = page.is_indirect() ? page.object_id() : context.parent_page_id;
        const auto number = page_id ? page_numbers_.find(*page_id) : page_numbers_.end();
        element_ = ElementPlace{id, number == page_numbers_.end() ? std::nullopt : std::optional(number->second), *type};
        // ISO 19005-2, 6.2.11.8: names used as structure types must be valid UTF-8.
        if (demand_.needs_structure_names() && !is_valid_utf8(*type)) {
            finding(summary_.invalid_unicode_structure_types, "a structure element /S name is not valid UTF-8", id);
        }
        if (demand_.contains(FeatureDemand::structure_elements)) check_element(element, *type, id, context);
        inspect_children(element, id, *type, depth, context);
    }

    void check_element(const PdfObject& element, const std::string& type, std::optional<PdfObjectId> id,
                       const TraversalContext& context) {
        StructureTreeSummary& s = summary_;
        const std::optional<std::string_view> parent = context.parent_standard_type;
        // ISO 32000-1, 14.7.2, Table 323: /P is required.
        if (!element.has_key("P")) {
            finding(s.structure_elements_missing_parent,
                    "a structure element dictionary does not contain the /P parent entry", id);
        }
        // ISO 14289-1, 7.1 and ISO 32000-1, 14.8.4.3.2: TOCI as written belongs in a TOC.
        if (type == "TOCI" && parent != "TOC") {
            finding(s.toci_elements_not_contained_in_toc,
                    "a TOCI structure element is not contained in a TOC structure element", id);
        }
        const std::optional<std::string_view> resolved = types_.resolve(type);

        if (resolved == "Form" && !has_role_attribute(resolver_, element) &&
            !has_one_interactive_child(resolver_, element)) {
            finding(s.form_elements_without_role_with_invalid_children,
                    "a Form structure element without a /Role attribute does not have exactly one OBJR child "
                    "identifying a Widget annotation",
                    id);
        }
        if (is_one_of(resolved, {"TR", "TH", "TD", "THead", "TBody", "TFoot"})) {
            tables::check_table_element_parent(*resolved, parent, id, s.tables);
        }
        // ISO 32000-1, 14.8.4.3.3: list items belong in lists, list bodies in list items.
        if (resolved == "LI" && parent != "L") {
            finding(s.li_elements_not_contained_in_list,
                    "an LI structure element is not contained in an L structure element", id);
        }
        if (resolved == "LBody" && parent != "LI") {
            finding(s.lbody_elements_not_contained_in_li,
                    "an LBody structure element is not contained in an LI structure element", id);
        }
        if (resolved == "TR") tables::check_table_row_kids(resolver_, element, types_, id, s.tables);
        // ISO 14289-1, 7.4.2: numbered headings must not skip a level, starting at H1.
        if (resolved && resolved->size() == 2 && (*resolved)[0] == 'H' && (*resolved)[1] >= '1' &&
            (*resolved)[1] <= '6') {
            const auto level = static_cast<std::uint8_t>((*resolved)[1] - '0');
            const bool skips = s.last_heading_level ? level > *s.last_heading_level + 1 : level != 1;
            if (skips) {
                finding(s.heading_elements_with_invalid_nesting,
                        "heading level H" + std::to_string(level) + " skips an intervening heading level", id);
            }
            s.last_heading_level = level;
            s.uses_hn = true;
        }
        // ISO 14289-1, 7.4.4: strongly structured documents have one H per section.
        if (contains_multiple_h_children(resolver_, element, types_)) {
            finding(s.structure_elements_with_multiple_h_children,
                    "a structure element contains more than one H child", id);
        }
        if (resolved == "H") {
            finding(s.h_heading_elements, "an H structure element is present together with H1-H6 structure elements",
                    id);
        }
        // ISO 14289-1, 7.3: figures need an alternative description or replacement text.
        if (resolved == "Figure" && !has_non_empty_text_attribute(resolver_, element, "Alt") &&
            !has_text_attribute(resolver_, element, "ActualText")) {
            finding(s.figure_elements_missing_alternative_text,
                    "a Figure structure element has neither a non-empty /Alt nor an /ActualText string", id);
        }
        if (parent == "TOC" && !is_one_of(resolved, {"TOC", "TOCI", "Caption"})) {
            finding(s.toc_elements_with_invalid_children,
                    "a TOC structure element contains a child other than TOC, TOCI, or Caption", id);
        }
        // ISO 14289-1, 7.7: formulas as figures.
        if (resolved == "Formula" && !has_non_empty_text_attribute(resolver_, element, "Alt") &&
            !has_text_attribute(resolver_, element, "ActualText")) {
            finding(s.formula_elements_missing_alternative_text,
                    "a Formula structure element has neither a non-empty /Alt nor an /ActualText string", id);
        }
        // ISO 14289-1, 7.9: every Note has an /ID unique among Notes.
        if (resolved == "Note") check_note(element, id);
        if (resolved == "TOC" && contains_caption_not_first(resolver_, element, types_)) {
            finding(s.toc_elements_with_caption_not_first,
                    "a TOC structure element contains a Caption child after its first child", id);
        }
        if (resolved == "L") {
            if (contains_caption_not_first(resolver_, element, types_)) {
                finding(s.list_elements_with_caption_not_first,
                        "an L structure element contains a Caption child after its first child", id);
            }
            if (list_contains_invalid_child(resolver_, element, types_)) {
                finding(s.list_elements_with_invalid_children,
                        "an L structure element contains a child other than L, LI, or Caption", id);
            }
        }
        if (resolved == "LI" && list_item_contains_invalid_child(resolver_, element, types_)) {
            finding(s.list_items_with_invalid_children,
                    "an LI structure element contains a child other than Lbl or LBody", id);
        }
        if (is_one_of(resolved, {"Table", "THead", "TBody", "TFoot"})) {
            tables::check_table_structure(resolver_, element, *resolved, types_, id, s.tables);
        }
    }

    void check_note(const PdfObject& element, std::optional<PdfObjectId> id) {
        StructureTreeSummary& s = summary_;
        std::optional<std::string> note_id = non_empty_text_attribute_bytes(resolver_, element, "ID");
        if (!note_id) {
            finding(s.note_elements_missing_id, "a Note structure element does not contain a non-empty /ID string",
                    id);
            return;
        }
        const auto owner = s.note_id_owners.find(*note_id);
        if (owner == s.note_id_owners.end()) {
            s.note_id_owners.emplace(std::move(*note_id), id);
            return;
        }
        constexpr std::string_view shared = "a Note structure element has an ID shared with another Note";
        // The first owner is reported once, however often its ID recurs.
        if (s.duplicate_note_ids.insert(*note_id).second) {
            finding(s.note_elements_with_duplicate_id, std::string(shared), owner->second);
        }
        finding(s.note_elements_with_duplicate_id, std::string(shared), id);
    }

    void inspect_children(const PdfObject& element, std::optional<PdfObjectId> id, const std::string& type,
                          std::uint64_t depth, const TraversalContext& context) {
        const bool contains_lang = element.has_key("Lang");
        const PdfObject page = element.get("Pg");
        const std::optional<PdfObjectId> page_id = page.is_indirect() ? page.object_id() : context.parent_page_id;
        if (demand_.contains(FeatureDemand::structure_elements)) {
            language::check_alternative_text_language(resolver_, element, id, contains_lang,
                                                      context.parent_has_lang, summary_.language);
        }
        // ISO 14289-1, 7.2: marked content inherits the language of its structure element.
        if (demand_.contains(FeatureDemand::role_map) && (contains_lang || context.parent_has_lang) && page_id) {
            if (const std::optional<PdfObject> kids = resolve_optional(resolver_, element.get("K"))) {
                const auto record = [&](const PdfObject& entry) {
                    if (const std::optional<std::int64_t> mcid = entry.as_integer()) {
                        summary_.tagged_text_language.emplace(*page_id, *mcid);
                    }
                };
                if (kids->is_array()) {
                    const std::uint64_t count = entries_to_examine(*kids, limits_.max_object_count);
                    for (std::uint64_t i = 0; i < count; ++i) record(kids->array_item(static_cast<std::size_t>(i)));
                } else {
                    record(*kids);
                }
            }
        }
        if (!element.has_key("K")) return;
        TraversalContext kids_context;
        if (demand_.contains(FeatureDemand::structure_elements)) kids_context.parent_standard_type = types_.resolve(type);
        kids_context.parent_has_lang = contains_lang || context.parent_has_lang;
        kids_context.parent_page_id = page_id;
        stack_.push_back(Frame{Frame::Kind::Visit, element.get("K"), 0, depth + 1, kids_context, {}});
    }

    // The element being checked, where its findings are placed.
    struct ElementPlace {
        std::optional<PdfObjectId> id;
        std::optional<std::uint32_t> page;  // of its /Pg or the nearest ancestor's
        std::string type;                   // /S as written
    };

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    const std::map<PdfObjectId, std::uint32_t>& page_numbers_;
    ElementPlace element_;
    FeatureDemand demand_;
    const StandardTypeResolver& types_;
    StructureTreeSummary& summary_;
    std::uint64_t steps_ = 0;
    std::set<PdfObjectId> ancestors_;  // indirect elements on the current path
    std::vector<Frame> stack_;
};

}  // namespace

StructureTreeSummary inspect_structure_tree(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                                            std::span<const PageEntry> pages) {
    StructureTreeSummary summary;
    if ((demand.bits & (FeatureDemand::role_map | FeatureDemand::structure_elements | FeatureDemand::structure_names)) ==
        0) {
        return summary;
    }
    if (!catalog.has_key("StructTreeRoot")) return summary;
    const PdfObject entry = catalog.get("StructTreeRoot");
    summary.root_object_id = indirect_id(entry);
    summary.present = true;
    const std::optional<PdfObject> root = resolve_optional(resolver, entry);
    if (!root || !root->is_dictionary()) return summary;
    summary.valid = true;

    RoleMapSummary role_map;
    if (demand.contains(FeatureDemand::role_map)) {
        role_map = inspect_role_map(resolver, root->get("RoleMap"));
        summary.role_map_has_cycle = role_map.has_cycle;
        summary.role_map_has_standard_remap = role_map.has_standard_remap;
        summary.role_map_has_standard_self_map = role_map.has_standard_self_map;
    }
    const StandardTypeResolver types(role_map.mappings, resolver.limits().max_object_count);
    if (root->has_key("K")) {
        // Page numbers by page object, for placing findings (the first entry of a page
        // listed twice).
        std::map<PdfObjectId, std::uint32_t> page_numbers;
        std::uint32_t number = 0;
        for (const PageEntry& page : pages) {
            ++number;
            if (const std::optional<PdfObjectId> page_id = page.id()) page_numbers.emplace(*page_id, number);
        }
        StructureWalk(resolver, page_numbers, demand, types, summary).run(root->get("K"), summary.root_object_id);
    }
    if (demand.contains(FeatureDemand::role_map)) {
        summary.has_unmapped_type = std::any_of(summary.structure_types.begin(), summary.structure_types.end(),
                                                [&](const std::string& type) { return !types.resolve(type); });
    }
    // ISO 14289-1, 7.4.4: H and H1-H6 must not be mixed; H alone is fine.
    if (demand.contains(FeatureDemand::structure_elements) && summary.uses_hn) {
        summary.heading_elements_with_h_in_presence_of_hn = std::move(summary.h_heading_elements);
        summary.h_heading_elements.clear();
    }
    return summary;
}

}  // namespace veltra
