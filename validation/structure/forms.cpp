// SPDX-License-Identifier: Apache-2.0
// Interactive forms: ISO 19005-1, 6.9; ISO 19005-2/-3, 6.4; ISO 14289-1, 7.2, 7.15 and
// 7.18.4.
#include "structure/forms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <variant>

#include "structure/annotations.hpp"
#include "core/error.hpp"
#include "model/metadata.hpp"
#include "core/text.hpp"
#include "core/xml_safety.hpp"

namespace veltra {

namespace forms {

namespace {

bool is_dictionary_like(const PdfObject& object) { return object.is_dictionary() || object.is_stream(); }

// ISO 32000-1, 12.7.8 / XFA 3.3 config: <dynamicRender>required</dynamicRender>
// anywhere below the root, its first child the exact text (no trimming, any namespace).
bool declares_dynamic_render(const XmlNode& document) {
    std::vector<const XmlNode*> pending;
    for (const XmlNode& child : document.children) pending.push_back(&child);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        if (node->kind != XmlNode::Kind::Element) continue;
        if (node->local == "dynamicRender" && !node->children.empty() &&
            node->children.front().kind == XmlNode::Kind::Text && node->children.front().text == "required") {
            return true;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
    }
    return false;
}

// The deepest element nesting of a parsed tree (the outermost element at 1).
std::uint64_t element_depth(const XmlNode& document) {
    std::uint64_t deepest = 0;
    std::vector<std::pair<const XmlNode*, std::uint64_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const XmlNode& child : node->children) {
            if (child.kind == XmlNode::Kind::Element) pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

// A rectangle of zero width and height: four direct numbers, x1 = x2 and y1 = y2 to
// within double precision.
bool is_point_rect(const Resolver& resolver, const PdfObject& widget) {
    std::optional<PdfObject> value = resolve_optional(resolver, widget.get("Rect"));
    if (!value) return false;
    const std::optional<std::array<double, 4>> rect = annotations::rectangle(*value);
    if (!rect) return false;
    constexpr double epsilon = 2.220446049250313e-16;
    return std::fabs((*rect)[0] - (*rect)[2]) <= epsilon && std::fabs((*rect)[1] - (*rect)[3]) <= epsilon;
}

}  // namespace

FormSummary inspect(const RunContext& run, InspectionNeed need) {
    FormSummary summary;
    if (need == InspectionNeed::NotApplicable) return summary;
    const Resolver resolver = run.resolver();
    inspect_acro_form(resolver, summary);
    inspect_page_widgets(resolver, run.pages(), summary);
    return summary;
}

void inspect_acro_form(const Resolver& resolver, FormSummary& summary) {
    std::optional<PdfObject> catalog = resolve_catalog(resolver);
    if (!catalog) return;
    const PdfObject stored = catalog->get("AcroForm");
    // A direct AcroForm dictionary is held by the catalog.
    const PdfObject& holder = stored.is_indirect() ? stored : *catalog;
    const std::optional<PdfObjectId> acro_form_id = holder.is_indirect() ? holder.object_id() : std::nullopt;
    std::optional<PdfObject> acro_form = resolve_optional(resolver, stored);
    if (!acro_form || !is_dictionary_like(*acro_form)) return;

    // ISO 19005-1, 6.9: viewers must not be asked to regenerate appearances.
    if (contains_key(*acro_form, "NeedAppearances")) {
        std::optional<PdfObject> value = resolve_optional(resolver, acro_form->get("NeedAppearances"));
        if (value && !value->is_null() && value->as_bool() != false) {
            summary.invalid_need_appearances.push_back(
                RuleFailure{"the catalog AcroForm has /NeedAppearances true or a non-boolean value", acro_form_id});
        }
    }

    // ISO 14289-1, 7.15: dynamic XFA forms are not accessible.
    std::optional<PdfObject> xfa;
    if (contains_key(*acro_form, "XFA")) xfa = acro_form->get("XFA");
    if (xfa_is_dynamic(resolver, xfa)) {
        summary.dynamic_xfa_forms.push_back(RuleFailure{"the catalog AcroForm contains dynamic XFA", acro_form_id});
    }

    // ISO 14289-1, 7.2: a field description (/TU) needs a language, from its structure
    // element or the catalog.
    const bool catalog_contains_lang = contains_key(*catalog, "Lang");
    annotations::StructureParents structure_parents(resolver);
    for_each_form_field(resolver, *acro_form,
                        [&](const PdfObject& field, const std::string& context, std::optional<PdfObjectId> id) {
                            std::optional<PdfObject> element = structure_parents.element_of(field);
                            bool element_has_lang = false;
                            if (element) {
                                std::optional<PdfObject> lang = resolve_optional(resolver, element->get("Lang"));
                                element_has_lang = lang && !lang->is_null();
                            }
                            std::optional<PdfObject> tu = resolve_optional(resolver, field.get("TU"));
                            if (tu && !tu->is_null() && !element_has_lang && !catalog_contains_lang) {
                                summary.tu_language_failures.push_back(RuleFailure{
                                    context + " has /TU without an associated structure or catalog /Lang", id});
                            }
                        });
}

void for_each_form_field(const Resolver& resolver, const PdfObject& acro_form, const FormFieldVisit& visit) {
    std::optional<PdfObject> fields = resolve_optional(resolver, acro_form.get("Fields"));
    if (!fields || !fields->is_array()) return;
    std::set<PdfObjectId> seen_fields;
    const std::size_t count = fields->array_size();
    for (std::size_t i = 0; i < count; ++i) {
        visit_form_field(resolver, fields->array_item(i), "AcroForm field " + std::to_string(i), 0, true, seen_fields,
                         visit);
    }
}

void visit_form_field(const Resolver& resolver, const PdfObject& value, const std::string& context,
                      std::uint64_t depth, bool top_level, std::set<PdfObjectId>& seen_fields,
                      const FormFieldVisit& visit) {
    const std::uint64_t max_depth = resolver.limits().max_reference_depth;
    // The context of the field being visited; a kid's context extends its parent's, so
    // one buffer cut back to the parent's length serves the whole walk.
    std::string buffer = context;
    struct Frame {
        PdfObject kids;
        std::size_t next = 0;
        std::size_t context_length = 0;
        std::uint64_t depth = 0;
    };
    std::vector<Frame> stack;

    auto enter = [&](const PdfObject& current, std::uint64_t current_depth, bool is_top_level) {
        if (current_depth > max_depth) throw PdfError(pdf_error::ReferenceDepth{max_depth});
        const std::optional<PdfObjectId> id = current.is_indirect() ? current.object_id() : std::nullopt;
        std::optional<PdfObject> field = resolve_optional(resolver, current);
        if (!field || !is_dictionary_like(*field)) return;
        // A kid without /T is a widget annotation, not a field.
        if (!is_top_level && !contains_key(*field, "T")) return;
        if (id && !seen_fields.insert(*id).second) return;
        visit(*field, buffer, id);
        std::optional<PdfObject> kids = resolve_optional(resolver, field->get("Kids"));
        if (kids && kids->is_array()) stack.push_back(Frame{*kids, 0, buffer.size(), current_depth});
    };

    enter(value, depth, top_level);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.kids.array_size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t j = frame.next++;
        const PdfObject kid = frame.kids.array_item(j);
        const std::uint64_t kid_depth = frame.depth + 1;
        buffer.resize(frame.context_length);
        buffer += " child ";
        buffer += std::to_string(j);
        enter(kid, kid_depth, false);  // may push, invalidating `frame`
    }
}

bool xfa_is_dynamic(const Resolver& resolver, const std::optional<PdfObject>& value) {
    if (!value) return false;
    std::optional<PdfObject> xfa = resolve_optional(resolver, *value);
    if (!xfa) return false;
    const SafetyLimits& limits = resolver.limits();
    if (xfa->is_stream()) return xfa_stream_is_dynamic(*xfa, limits);
    if (!xfa->is_array()) return false;

    std::optional<PdfObject> config;
    std::vector<PdfObject> packets;
    const std::size_t size = xfa->array_size();
    for (std::size_t k = 0; k < size; ++k) {
        std::optional<PdfObject> element = resolve_optional(resolver, xfa->array_item(k));
        if (!element) continue;
        if (k % 2 == 0) {
            if (element->as_string() == "config") {
                config = k + 1 < size ? std::optional<PdfObject>(xfa->array_item(k + 1)) : std::nullopt;
            }
        } else if (element->is_stream()) {
            packets.push_back(*element);
        }
    }
    if (config) {
        std::optional<PdfObject> stream = resolve_optional(resolver, *config);
        if (stream && stream->is_stream()) return xfa_stream_is_dynamic(*stream, limits);
    }
    for (const PdfObject& packet : packets) {
        if (xfa_stream_is_dynamic(packet, limits)) return true;
    }
    return false;
}

bool xfa_stream_is_dynamic(const PdfObject& stream, const SafetyLimits& limits) {
    StreamDecodeResult decoded = stream.decode(limits.max_decoded_stream_size);
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) {
        throw PdfError(pdf_error::XfaDecodeLimit{limits.max_decoded_stream_size});
    }
    if (decoded.status != StreamDecodeResult::Status::Ok) return false;
    const std::string& text = decoded.data;
    if (!is_valid_utf8(text)) return false;
    if (preflight_xml_depth(text)) return false;
    std::variant<XmlNode, std::string> parsed = parse_xml_tree(text);
    const XmlNode* document = std::get_if<XmlNode>(&parsed);
    if (document == nullptr) return false;
    if (validate_xml_depth(element_depth(*document))) return false;
    return declares_dynamic_render(*document);
}

bool widget_has_non_empty_tu(const Resolver& resolver, const PdfObject& widget) {
    const std::uint64_t limit = resolver.limits().max_reference_depth;
    PdfObject node = widget;
    // A widget merged with its field has no /Parent with /FT: start from the widget.
    if (std::optional<PdfObject> parent = resolve_optional(resolver, widget.get("Parent"));
        parent && is_dictionary_like(*parent) && contains_key(*parent, "FT")) {
        node = *parent;
    }
    std::set<PdfObjectId> met;
    for (std::uint64_t steps = 0;; ++steps) {
        if (contains_key(node, "TU")) {
            std::optional<PdfObject> tu = resolve_optional(resolver, node.get("TU"));
            const std::optional<std::string> text = tu ? tu->as_string() : std::nullopt;
            return text && !text->empty();
        }
        const PdfObject parent = node.get("Parent");
        if (parent.is_null()) return false;
        if (steps >= limit) throw PdfError(pdf_error::ReferenceDepth{limit});
        if (parent.is_indirect()) {
            if (std::optional<PdfObjectId> id = parent.object_id(); id && !met.insert(*id).second) {
                throw PdfError(pdf_error::ReferenceDepth{limit});
            }
        }
        std::optional<PdfObject> next = resolve_optional(resolver, parent);
        if (!next || !is_dictionary_like(*next)) return false;
        node = *next;
    }
}

void inspect_page_widgets(const Resolver& resolver, std::span<const PageEntry> pages, FormSummary& summary) {
    std::set<PdfObjectId> inspected;
    annotations::StructureParents structure_parents(resolver);
    annotations::for_each_page_annotation(resolver, pages, inspected, [&](const annotations::PageAnnotation& entry) {
        const PdfObject& widget = entry.annotation;
        if (resolved_name(resolver, widget, "Subtype") != "Widget") return;
        const std::string context =
            "Widget annotation " + std::to_string(entry.index) + " on page " + std::to_string(entry.page_number);
        const auto on_page = [&](std::string description) {
            return RuleFailure{std::move(description), entry.object_id, static_cast<std::uint32_t>(entry.page_number)};
        };
        const std::optional<std::int64_t> flags = resolved_integer(resolver, widget, "F");
        const bool exempt = (flags && (*flags & 2) != 0) ||
                            annotations::annotation_is_outside_crop_box(resolver, entry.page, widget);
        const std::optional<PdfObject> element = structure_parents.element_of(widget);
        // ISO 14289-1, 7.18.4: visible widgets are tagged inside Form elements and
        // described by /TU or the element's /Alt.
        if (!exempt && annotations::annotation_struct_parent_standard_type(resolver, element) != "Form") {
            summary.widgets_not_nested_in_form.push_back(
                on_page(context + " is not nested within a Form structure element"));
        }
        const bool has_alt = element && has_non_empty_string_entry(resolver, *element, "Alt");
        if (!exempt && !widget_has_non_empty_tu(resolver, widget) && !has_alt) {
            summary.widgets_missing_tu_or_alt.push_back(on_page(context +
                    " has neither a non-empty inherited /TU entry nor a non-empty /Alt entry in its enclosing "
                    "structure element"));
        }
        // ISO 19005-1, 6.9 / ISO 19005-2, 6.4.1: a widget that shows anything has an
        // appearance dictionary.
        std::optional<PdfObject> ap = resolve_optional(resolver, widget.get("AP"));
        const bool has_appearance_dictionary = ap && ap->is_dictionary();
        if (!is_point_rect(resolver, widget) && !has_appearance_dictionary) {
            summary.widgets_without_appearances.push_back(
                on_page(context + " has no appearance dictionary"));
        }
    });
}

std::optional<RuleFailure> acro_form_xfa_finding(const Resolver& resolver, const PdfObject& catalog) {
    std::optional<PdfObject> acro_form = resolve_optional(resolver, catalog.get("AcroForm"));
    if (!acro_form || !is_dictionary_like(*acro_form) || !contains_key(*acro_form, "XFA")) return std::nullopt;
    return RuleFailure{"the catalog AcroForm contains /XFA", catalog.is_indirect() ? catalog.object_id() : std::nullopt};
}

}  // namespace forms

}  // namespace veltra
