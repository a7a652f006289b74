// SPDX-License-Identifier: Apache-2.0
// Annotation inspection: ISO 19005-1, 6.5.2-6.5.3; ISO 19005-2/-3, 6.3.1-6.3.3;
// ISO 14289-1, 7.18.
#include "structure/annotations.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/error.hpp"

namespace veltra {

namespace annotations {

namespace {

// ISO 19005-1, 6.5.2: the annotation types PDF 1.4 defines, less those that cannot
// be rendered faithfully (3D, Sound, Movie, FileAttachment).
constexpr std::string_view pdfa1_subtypes[] = {
    "Text",      "Link",     "FreeText", "Line",  "Square", "Circle", "Highlight", "Underline",
    "Squiggly",  "StrikeOut", "Stamp",   "Ink",   "Popup",  "Widget", "PrinterMark", "TrapNet",
};
// ISO 19005-2, 6.3.1: PDF 1.7 types, less 3D, Sound, Screen and Movie.
constexpr std::string_view pdfa2_extra_subtypes[] = {"Caret", "Polygon", "PolyLine", "FileAttachment", "Watermark",
                                                     "Redact"};

bool in_pdfa1_set(const std::optional<std::string>& subtype) {
    return subtype && std::ranges::find(pdfa1_subtypes, *subtype) != std::end(pdfa1_subtypes);
}

bool in_pdfa2_set(const std::optional<std::string>& subtype) {
    return in_pdfa1_set(subtype) ||
           (subtype && std::ranges::find(pdfa2_extra_subtypes, *subtype) != std::end(pdfa2_extra_subtypes));
}

// Annotation flags, ISO 32000-1, 12.5.3.
constexpr std::int64_t flag_hidden = 2;
constexpr std::int64_t flag_print = 4;
constexpr std::int64_t flag_mask = 0x27;  // Invisible, Hidden, Print, NoView
constexpr std::int64_t flag_toggle_no_view = 0x100;

bool is_dictionary_like(const PdfObject& object) { return object.is_dictionary() || object.is_stream(); }

std::optional<PdfObject> dictionary_entry(const Resolver& resolver, const PdfObject& dictionary,
                                          std::string_view key) {
    std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
    if (value && is_dictionary_like(*value)) return value;
    return std::nullopt;
}

// The catalog's structure tree root, when the catalog and the root are dictionaries.
std::optional<PdfObject> struct_tree_root(const Resolver& resolver) {
    std::optional<PdfObject> catalog = resolve_catalog(resolver);
    if (!catalog) return std::nullopt;
    return dictionary_entry(resolver, *catalog, "StructTreeRoot");
}

bool is_standard_annotation_type(std::string_view type) {
    return type == "Link" || type == "Form" || type == "Annot";
}

class AnnotationInspector {
public:
    AnnotationInspector(const Resolver& resolver, bool catalog_contains_lang, AnnotationSummary& summary)
        : resolver_(resolver), catalog_contains_lang_(catalog_contains_lang), summary_(summary) {}

    void inspect_tabs(std::span<const PageEntry> pages) {
        std::size_t page_number = 0;
        for (const PageEntry& page : pages) {
            ++page_number;
            const PdfObject dictionary = page.resolve(resolver_);
            if (!dictionary.is_dictionary()) continue;
            std::optional<PdfObject> annots = resolve_optional(resolver_, dictionary.get("Annots"));
            if (!annots || !annots->is_array() || annots->array_size() == 0) continue;
            // ISO 14289-1, 7.18.3: pages with annotations declare the structure tab order.
            if (resolved_name(resolver_, dictionary, "Tabs") != "S") {
                RuleFailure found{"page " + std::to_string(page_number) + " has annotations but no /Tabs /S entry",
                                  page.id()};
                found.page = static_cast<std::uint32_t>(page_number);
                summary_.pages_missing_tabs.push_back(std::move(found));
            }
        }
    }

    void inspect_annotation(const PageAnnotation& entry) {
        const PdfObject& annotation = entry.annotation;
        const std::string context =
            "annotation " + std::to_string(entry.index) + " on page " + std::to_string(entry.page_number);
        auto add = [&](std::vector<RuleFailure>& list, std::string_view detail) {
            RuleFailure found = annotation_failure(entry.object_id, context, detail);
            found.page = static_cast<std::uint32_t>(entry.page_number);
            list.push_back(std::move(found));
        };

        const std::optional<std::string> subtype = resolved_name(resolver_, annotation, "Subtype");
        if (!in_pdfa1_set(subtype)) add(summary_.invalid_subtypes, "has a missing or forbidden /Subtype");

        const std::optional<std::int64_t> flags = resolved_integer(resolver_, annotation, "F");
        const bool exempt = (flags && (*flags & flag_hidden) != 0) ||
                            annotation_is_outside_crop_box(resolver_, entry.page, annotation);

        // The enclosing structure element, looked up once and only when needed.
        std::optional<std::optional<PdfObject>> element_cache;
        auto element = [&]() -> const std::optional<PdfObject>& {
            if (!element_cache) element_cache.emplace(structure_parents_.element_of(annotation));
            return *element_cache;
        };

        if (!exempt) {
            if (subtype == "PrinterMark") {
                // ISO 14289-1, 7.18.2: printer's marks are artifacts, never structure content.
                if (element()) {
                    add(summary_.printer_mark_annotations,
                        "is a visible, in-crop-box PrinterMark annotation included in logical structure");
                }
            } else if (subtype == "Link") {
                // ISO 14289-1, 7.18.5: links are tagged in Link elements and described.
                if (annotation_struct_parent_standard_type(resolver_, element()) != "Link") {
                    add(summary_.links_not_nested_in_link, "is not nested within a Link structure element");
                }
                if (!has_non_empty_string_entry(resolver_, annotation, "Contents")) {
                    add(summary_.links_missing_contents,
                        "does not include a non-empty /Contents alternate description");
                }
            } else if (subtype != "Widget") {
                // ISO 14289-1, 7.18.2: trapping annotations may not be visible.
                if (subtype == "TrapNet") {
                    add(summary_.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
                }
                // ISO 14289-1, 7.18.1: other annotations are tagged in Annot elements
                // and carry an alternate description.
                if (annotation_struct_parent_standard_type(resolver_, element()) != "Annot") {
                    add(summary_.annotations_not_nested_in_annot, "is not nested within an Annot structure element");
                }
                const bool has_alt = element() && has_non_empty_string_entry(resolver_, *element(), "Alt");
                if (!has_alt && !has_non_empty_string_entry(resolver_, annotation, "Contents")) {
                    add(summary_.annotations_missing_contents_or_alt,
                        "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing "
                        "structure element");
                }
            }
        }

        if (!in_pdfa2_set(subtype)) add(summary_.invalid_subtypes_pdfa2, "has a missing or forbidden /Subtype");

        // ISO 14289-1, 7.2: alternate descriptions have a language.
        if (!catalog_contains_lang_) {
            std::optional<PdfObject> contents = resolve_optional(resolver_, annotation.get("Contents"));
            if (contents && !contents->is_null()) {
                const std::optional<PdfObject>& found = element();
                const bool has_language = found && [&] {
                    std::optional<PdfObject> lang = resolve_optional(resolver_, found->get("Lang"));
                    return lang && !lang->is_null();
                }();
                if (!has_language) {
                    add(summary_.contents_language_failures, "has /Contents without a tagged-structure or catalog /Lang");
                }
            }
        }

        // ISO 19005-1, 6.5.3: constant opacity 1.0, compared at single precision.
        if (std::optional<PdfObject> ca = resolve_optional(resolver_, annotation.get("CA"))) {
            if (std::optional<double> number = ca->as_number()) {
                const double opacity = static_cast<double>(static_cast<float>(*number));
                if (std::fabs(opacity - 1.0) > 1.1920929e-7) add(summary_.invalid_opacities, "has /CA other than 1");
            }
        }

        // ISO 19005-1, 6.5.3; ISO 19005-2, 6.3.2: printable, never hidden, invisible or
        // unviewable; PDF/A-2 and -3 require /F except on pop-ups.
        constexpr std::string_view flags_detail = "is not printable or is hidden, invisible, or not viewable";
        if (!flags) {
            if (subtype != "Popup") add(summary_.missing_flags_pdfa2, "has no required /F annotation flags");
            add(summary_.invalid_flags, flags_detail);
        } else if ((*flags & flag_mask) != flag_print) {
            add(summary_.invalid_flags, flags_detail);
            add(summary_.invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags");
        } else if ((*flags & flag_toggle_no_view) != 0) {
            // ISO 19005-2, 6.3.2 adds ToggleNoView to the bits that must be 0, for every
            // annotation whose /F is present (a Popup may omit /F, not break it).
            add(summary_.invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags");
        }

        // ISO 19005-1, 6.5.3: colours need an RGB output intent.
        if (contains_array(resolver_, annotation, "C") || contains_array(resolver_, annotation, "IC")) {
            add(summary_.color_uses, "contains /C or /IC");
        }

        // ISO 19005-1, 6.5.3; ISO 19005-2, 6.3.3: appearances hold only a normal
        // appearance, a stream (a dictionary of state streams for buttons).
        if (contains_key(annotation, "AP")) {
            std::optional<PdfObject> ap = resolve_optional(resolver_, annotation.get("AP"));
            if (ap && is_dictionary_like(*ap)) {
                const std::vector<std::string> keys = ap->keys();
                if (keys.size() != 1 || keys.front() != "N") {
                    add(summary_.invalid_appearance_entries,
                        "has an /AP dictionary with entries other than only /N");
                } else {
                    std::optional<PdfObject> normal = resolve_optional(resolver_, ap->get("N"));
                    const bool button =
                        subtype == "Widget" && inherited_field_type(resolver_, annotation) == "Btn";
                    const bool state_dictionary =
                        normal && is_dictionary_like(*normal) && contains_appearance_stream(resolver_, *normal);
                    if (button) {
                        // ISO 19005-1 (Corrigendum 2), 6.5.3; ISO 19005-2, 6.3.3: for every
                        // Btn field, push buttons included, /N is a subdictionary of states.
                        if (!state_dictionary) {
                            add(summary_.invalid_button_appearances,
                                "is a button Widget whose normal appearance is not a nonempty subdictionary");
                        }
                    } else if (!normal || !normal->is_stream()) {
                        add(summary_.invalid_other_appearances, "has a normal appearance that is not a stream");
                    }
                }
            }
        } else if (subtype != "Link" && subtype != "Popup" && !zero_annotation_rect(resolver_, annotation)) {
            add(summary_.missing_appearances_pdfa2, "has no required /AP appearance dictionary");
        }
    }

private:
    const Resolver& resolver_;
    bool catalog_contains_lang_;
    AnnotationSummary& summary_;
    StructureParents structure_parents_{resolver_};
};

}  // namespace

void for_each_page_annotation(const Resolver& resolver, std::span<const PageEntry> pages,
                              std::set<PdfObjectId>& inspected, const PageAnnotationVisit& visit) {
    std::size_t page_number = 0;
    for (const PageEntry& page : pages) {
        ++page_number;
        const PdfObject dictionary = page.resolve(resolver);
        if (!dictionary.is_dictionary()) continue;
        std::optional<PdfObject> annots = resolve_optional(resolver, dictionary.get("Annots"));
        if (!annots || !annots->is_array()) continue;
        const std::size_t count = annots->array_size();
        for (std::size_t index = 0; index < count; ++index) {
            const PdfObject entry = annots->array_item(index);
            std::optional<PdfObjectId> id;
            if (entry.is_indirect()) {
                id = entry.object_id();
                if (id && !inspected.insert(*id).second) continue;
            }
            std::optional<PdfObject> annotation = resolve_optional(resolver, entry);
            if (!annotation || !annotation->is_dictionary()) continue;
            visit(PageAnnotation{page, dictionary, *annotation, id, index, page_number});
        }
    }
}

AnnotationSummary inspect(const RunContext& run, bool catalog_contains_lang, InspectionNeed need) {
    AnnotationSummary summary;
    if (need == InspectionNeed::NotApplicable || run.pages().empty()) return summary;
    const Resolver resolver = run.resolver();
    const std::span<const PageEntry> pages = run.pages();
    AnnotationInspector inspector(resolver, catalog_contains_lang, summary);
    inspector.inspect_tabs(pages);
    std::set<PdfObjectId> inspected;
    for_each_page_annotation(resolver, pages, inspected,
                             [&](const PageAnnotation& entry) { inspector.inspect_annotation(entry); });
    return summary;
}

RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail) {
    std::string description(context);
    description += ' ';
    description += detail;
    return RuleFailure{std::move(description), object_id};
}

std::optional<PdfObject> StructureParents::element_of(const PdfObject& annotation) {
    const std::optional<std::int64_t> key = resolved_integer(resolver_, annotation, "StructParent");
    if (!key) return std::nullopt;
    if (!tree_read_) {
        tree_read_ = true;
        if (std::optional<PdfObject> root = struct_tree_root(resolver_)) {
            if (std::optional<PdfObject> parent_tree = dictionary_entry(resolver_, *root, "ParentTree")) {
                tree_.emplace(resolver_, std::move(*parent_tree));
            }
        }
    }
    if (!tree_) return std::nullopt;
    std::optional<PdfObject> value = tree_->find(*key);
    if (!value) return std::nullopt;
    std::optional<PdfObject> element = resolve_optional(resolver_, *value);
    if (element && is_dictionary_like(*element)) return element;
    return std::nullopt;
}

std::optional<std::string> annotation_struct_parent_standard_type(const Resolver& resolver,
                                                                  const std::optional<PdfObject>& element) {
    if (!element) return std::nullopt;
    const PdfObject stored = element->get("S");
    if (stored.is_indirect()) return std::nullopt;
    std::optional<std::string> type = stored.as_name();
    if (!type) return std::nullopt;
    if (is_standard_annotation_type(*type)) return type;

    std::optional<PdfObject> root = struct_tree_root(resolver);
    if (!root) return std::nullopt;
    std::optional<PdfObject> role_map = dictionary_entry(resolver, *root, "RoleMap");
    if (!role_map) return std::nullopt;
    // A mapping that comes back to a name already met cannot reach a standard type; the
    // names met stop the walk even when the object limit is unlimited.
    std::set<std::string> met{*type};
    const std::uint64_t bound = resolver.limits().max_object_count;
    for (std::uint64_t step = 0; step < bound; ++step) {
        std::optional<std::string> mapped = resolved_name(resolver, *role_map, *type);
        if (!mapped) return std::nullopt;
        if (is_standard_annotation_type(*mapped)) return mapped;
        if (!met.insert(*mapped).second) return std::nullopt;
        type = std::move(mapped);
    }
    return std::nullopt;
}

std::optional<PdfObject> NumberTreeIndex::find(std::int64_t key) {
    for (;;) {
        if (const auto it = values_.find(key); it != values_.end()) return it->second;
        if (error_) throw *error_;
        if (finished_) return std::nullopt;
        try {
            advance();
        } catch (const PdfError& error) {
            error_ = error;
            finished_ = true;
            throw;
        }
    }
}

void NumberTreeIndex::advance() {
    if (!started_) {
        started_ = true;
        enter(root_, std::nullopt, 0);
        return;
    }
    while (!stack_.empty()) {
        Frame& frame = stack_.back();
        if (!frame.kids_read) {
            frame.kids_read = true;
            std::optional<PdfObject> kids = resolve_optional(resolver_, frame.node.get("Kids"));
            if (kids && kids->is_array()) frame.kids = std::move(kids);
        }
        if (!frame.kids || frame.next >= frame.kids->array_size()) {
            if (frame.id) ancestors_.erase(*frame.id);
            stack_.pop_back();
            continue;
        }
        const PdfObject entry = frame.kids->array_item(frame.next++);
        const std::uint64_t kid_depth = frame.depth + 1;
        std::optional<PdfObject> kid = resolve_optional(resolver_, entry);
        if (!kid || !kid->is_dictionary() || !entry.is_indirect()) continue;
        const std::optional<PdfObjectId> id = entry.object_id();
        if (!id) continue;
        if (!ancestors_.insert(*id).second) {
            throw PdfError(pdf_error::ReferenceDepth{resolver_.limits().max_reference_depth});
        }
        // `frame` may dangle once `enter` pushes: nothing below reads it.
        enter(*kid, id, kid_depth);
        return;
    }
    finished_ = true;
}

// Counts the node, takes the keys of its /Nums (the first pair of a key wins), and
// pushes it for its /Kids.
void NumberTreeIndex::enter(const PdfObject& node, std::optional<PdfObjectId> id, std::uint64_t depth) {
    const SafetyLimits& limits = resolver_.limits();
    if (depth > limits.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits.max_reference_depth});
    if (steps_ >= limits.max_object_count) {
        throw PdfError(pdf_error::TooManyObjects{steps_ == UINT64_MAX ? steps_ : steps_ + 1, limits.max_object_count});
    }
    ++steps_;
    if (std::optional<PdfObject> nums = resolve_optional(resolver_, node.get("Nums")); nums && nums->is_array()) {
        const std::size_t size = nums->array_size();
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            if (const std::optional<std::int64_t> key = nums->array_item(i).as_integer()) {
                values_.try_emplace(*key, nums->array_item(i + 1));
            }
        }
    }
    stack_.push_back(Frame{node, std::nullopt, false, 0, id, depth});
}

std::optional<std::array<double, 4>> rectangle(const PdfObject& object) {
    if (!object.is_array() || object.array_size() != 4) return std::nullopt;
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        const PdfObject item = object.array_item(i);
        if (item.is_indirect()) return std::nullopt;
        std::optional<double> number = item.as_number();
        if (!number) return std::nullopt;
        values[i] = *number;
    }
    return values;
}

bool annotation_is_outside_crop_box(const Resolver& resolver, const PageEntry& page, const PdfObject& annotation) {
    std::optional<PdfObject> rect_object = resolve_optional(resolver, annotation.get("Rect"));
    if (!rect_object) return false;
    const std::optional<std::array<double, 4>> rect = rectangle(*rect_object);
    if (!rect) return false;
    std::optional<std::array<double, 4>> box;
    for (std::string_view key : {"CropBox", "MediaBox"}) {
        if (std::optional<PdfObject> value = inherited_page_attribute(resolver, page, key)) box = rectangle(*value);
        if (box) break;
    }
    if (!box) return false;
    auto left = [](const std::array<double, 4>& r) { return std::min(r[0], r[2]); };
    auto right = [](const std::array<double, 4>& r) { return std::max(r[0], r[2]); };
    auto bottom = [](const std::array<double, 4>& r) { return std::min(r[1], r[3]); };
    auto top = [](const std::array<double, 4>& r) { return std::max(r[1], r[3]); };
    return left(*rect) < left(*box) || right(*rect) > right(*box) || bottom(*rect) < bottom(*box) ||
           top(*rect) > top(*box);
}

bool zero_annotation_rect(const Resolver& resolver, const PdfObject& annotation) {
    std::optional<PdfObject> value = resolve_optional(resolver, annotation.get("Rect"));
    if (!value) return false;
    const std::optional<std::array<double, 4>> rect = rectangle(*value);
    if (!rect) return false;
    auto close = [](double a, double b) {
        return std::fabs(static_cast<double>(static_cast<float>(a)) - static_cast<double>(static_cast<float>(b))) <=
               1.1920929e-7;
    };
    return close((*rect)[0], (*rect)[2]) && close((*rect)[1], (*rect)[3]);
}

bool contains_array(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
    return value && value->is_array();
}

bool contains_appearance_stream(const Resolver& resolver, const PdfObject& states) {
    for (const std::string& key : states.keys()) {
        std::optional<PdfObject> value = resolve_optional(resolver, states.get(key));
        if (value && value->is_stream()) return true;
    }
    return false;
}

std::optional<std::string> inherited_field_type(const Resolver& resolver, const PdfObject& annotation) {
    const std::optional<PdfObject> holder = inherited_field_holder(resolver, annotation, "FT");
    if (!holder) return std::nullopt;
    return resolved_name(resolver, *holder, "FT");
}

std::optional<PdfObject> inherited_field_holder(const Resolver& resolver, const PdfObject& annotation,
                                                std::string_view key) {
    const std::uint64_t limit = resolver.limits().max_reference_depth;
    std::set<PdfObjectId> met;
    PdfObject node = annotation;
    for (std::uint64_t steps = 0;; ++steps) {
        if (contains_key(node, key)) return node;
        const PdfObject parent = node.get("Parent");
        if (parent.is_null()) return std::nullopt;
        if (steps >= limit) throw PdfError(pdf_error::ReferenceDepth{limit});
        if (std::optional<PdfObjectId> id = parent.object_id(); id && parent.is_indirect()) {
            if (!met.insert(*id).second) throw PdfError(pdf_error::ReferenceDepth{limit});
        }
        std::optional<PdfObject> next = resolve_optional(resolver, parent);
        if (!next || !is_dictionary_like(*next)) return std::nullopt;
        node = *next;
    }
}

}  // namespace annotations

}  // namespace veltra
