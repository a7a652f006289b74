// SPDX-License-Identifier: Apache-2.0
// The XMP packet parse: root search, the RDF structure check of the XMP 2004 RDF
// grammar (ISO 16684-1, 7; XMP Specification Part 1, 7.9), and the gathering of the
// facts the metadata rules read.
#include "model/metadata.hpp"

#include "core/error.hpp"

#include <map>
#include <memory>
#include <utility>

#include "core/text.hpp"
#include "core/xml_safety.hpp"

namespace veltra {

namespace {

using Name = std::pair<std::string, std::string>;  // (namespace URI, local name)
using Error = std::optional<std::string>;

enum class RdfTerm : std::uint8_t { Other, Rdf, Id, About, ParseType, Resource, NodeId, Datatype, Description, Li, Old };

RdfTerm rdf_term(std::string_view ns, std::string_view local) {
    if (ns != xmp_ns::rdf) return RdfTerm::Other;
    static const std::map<std::string_view, RdfTerm> terms = {
        {"RDF", RdfTerm::Rdf},           {"ID", RdfTerm::Id},
        {"about", RdfTerm::About},       {"parseType", RdfTerm::ParseType},
        {"resource", RdfTerm::Resource}, {"nodeID", RdfTerm::NodeId},
        {"datatype", RdfTerm::Datatype}, {"Description", RdfTerm::Description},
        {"li", RdfTerm::Li},             {"bagID", RdfTerm::Old},
        {"aboutEach", RdfTerm::Old},     {"aboutEachPrefix", RdfTerm::Old},
    };
    const auto found = terms.find(local);
    return found == terms.end() ? RdfTerm::Other : found->second;
}

bool is_xml_lang(std::string_view ns, std::string_view local) { return ns == xmp_ns::xml && local == "lang"; }
bool is_xml_lang(const XmlNode::Attribute& a) { return is_xml_lang(a.ns, a.local); }

// The white space the XMP toolkit's RDF parser skips between elements.
bool is_rdf_whitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // The text is valid UTF-8: the parser checked it.
        const Utf8Sequence sequence = decode_utf8(text, i);
        const char32_t c = sequence.code_point;
        i += sequence.length;
        const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
                           c == 0x2029 || c == 0x205F || c == 0x3000;
        if (!space) return false;
    }
    return true;
}

enum class RdfCompoundKind : std::uint8_t { Schema, Struct, Array };

struct RdfNodeState {
    std::set<Name> children;
    std::set<Name> qualifiers;
    std::unique_ptr<RdfNodeState> value_child;
    std::optional<RdfCompoundKind> kind;
};

class RdfStructureCheck {
public:
    Error check_root(const XmlNode& root) {
        RdfNodeState schema;
        schema.kind = RdfCompoundKind::Schema;
        for (const XmlNode& child : root.children) {
            if (child.kind == XmlNode::Kind::Comment) continue;
            if (child.kind == XmlNode::Kind::Text && is_rdf_whitespace(child.text)) continue;
            if (child.kind != XmlNode::Kind::Element) return "expected RDF element";
            if (Error e = node_element(child, schema, true)) return e;
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> first_about_;

    static Error add_child(RdfNodeState& state, std::string_view ns, std::string_view local) {
        if (ns.empty()) return "property \"" + std::string(local) + "\" has no XML namespace";
        // The older Dublin Core URI without "elements/" names the same schema.
        if (ns == xmp_ns::dc_short) ns = xmp_ns::dc;
        if (ns == xmp_ns::rdf && local == "li") {
            if (state.kind != RdfCompoundKind::Array) return "misplaced rdf:li element";
            return std::nullopt;
        }
        if (ns == xmp_ns::rdf && local == "value" && state.kind != RdfCompoundKind::Struct) {
            return "misplaced rdf:value element";
        }
        if (!state.children.emplace(std::string(ns), std::string(local)).second) {
            return "XMP property {" + std::string(ns) + "}" + std::string(local) + " is declared more than once";
        }
        return std::nullopt;
    }

    static Error add_qualifier(RdfNodeState& state, std::string_view ns, std::string_view local) {
        if (!state.qualifiers.emplace(std::string(ns), std::string(local)).second) {
            return "duplicate qualifier {" + std::string(ns) + "}" + std::string(local);
        }
        return std::nullopt;
    }

    Error node_element(const XmlNode& node, RdfNodeState& state, bool top_level) {
        const RdfTerm term = rdf_term(node.ns, node.local);
        if (term != RdfTerm::Description && term != RdfTerm::Other) {
            return "node element must be rdf:Description or a typed node";
        }
        if (term == RdfTerm::Other && top_level) return "top-level typed RDF node is not allowed";
        bool has_identity = false;
        for (const XmlNode::Attribute& a : node.attributes) {
            const RdfTerm attribute_term = rdf_term(a.ns, a.local);
            switch (attribute_term) {
                case RdfTerm::About:
                case RdfTerm::Id:
                case RdfTerm::NodeId:
                    if (has_identity) return "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes";
                    has_identity = true;
                    // XMP: every top-level description describes the same resource.
                    if (top_level && attribute_term == RdfTerm::About && !a.value.empty()) {
                        if (!first_about_) {
                            first_about_ = a.value;
                        } else if (*first_about_ != a.value) {
                            return "mismatched top-level rdf:about values";
                        }
                    }
                    break;
                case RdfTerm::Other:
                    if (Error e = add_child(state, a.ns, a.local)) return e;
                    break;
                default:
                    return "invalid RDF node-element attribute";
            }
        }
        return property_element_list(node, state, top_level);
    }

    Error property_element_list(const XmlNode& parent, RdfNodeState& state, bool top_level) {
        for (const XmlNode& child : parent.children) {
            if (child.kind == XmlNode::Kind::Comment) continue;
            if (child.kind == XmlNode::Kind::Text && is_rdf_whitespace(child.text)) continue;
            if (child.kind != XmlNode::Kind::Element) return "expected RDF element";
            if (Error e = property_element(child, state, top_level)) return e;
        }
        return std::nullopt;
    }

    enum class PropertyForm : std::uint8_t { Resource, Literal, ParseTypeResource, Empty };

    static std::variant<PropertyForm, std::string> property_form(const XmlNode& element) {
        if (element.attributes.size() > 3) return PropertyForm::Empty;
        for (const XmlNode::Attribute& a : element.attributes) {
            if (is_xml_lang(a)) continue;
            const RdfTerm term = rdf_term(a.ns, a.local);
            if (term == RdfTerm::ParseType) {
                if (a.value == "Resource") return PropertyForm::ParseTypeResource;
                if (a.value == "Literal") return std::string("rdf:parseType Literal is not allowed in XMP");
                if (a.value == "Collection") return std::string("rdf:parseType Collection is not allowed in XMP");
                return std::string("unsupported rdf:parseType value");
            }
            if (term == RdfTerm::Datatype) return PropertyForm::Literal;
            return PropertyForm::Empty;
        }
        bool has_child = false;
        for (const XmlNode& child : element.children) {
            if (child.kind != XmlNode::Kind::Text) return PropertyForm::Resource;
            has_child = true;
        }
        return has_child ? PropertyForm::Literal : PropertyForm::Empty;
    }

    Error property_element(const XmlNode& element, RdfNodeState& parent_state, bool top_level) {
        // Change logs some producers write at the top level; the XMP toolkit skips them.
        if (top_level && element.prefix == "iX" && element.local == "changes") {
            bool only_lang = true;
            for (const XmlNode::Attribute& a : element.attributes) only_lang = only_lang && is_xml_lang(a);
            if (only_lang) return std::nullopt;
        }
        const RdfTerm term = rdf_term(element.ns, element.local);
        if (term != RdfTerm::Other && term != RdfTerm::Li) return "invalid RDF property-element name";
        if (Error e = add_child(parent_state, element.ns, element.local)) return e;

        RdfNodeState state;
        const auto form = property_form(element);
        if (const std::string* error = std::get_if<std::string>(&form)) return *error;
        Error error;
        switch (std::get<PropertyForm>(form)) {
            case PropertyForm::Literal: error = literal_element(element, state); break;
            case PropertyForm::Resource: error = resource_element(element, state); break;
            case PropertyForm::ParseTypeResource: error = parse_type_resource_element(element, state); break;
            case PropertyForm::Empty: error = empty_element(element, state); break;
        }
        if (error) return error;

        if (state.value_child) {
            // The qualifiers of rdf:value and the fields beside it all become qualifiers
            // of the property; none may repeat.
            for (const Name& q : state.value_child->qualifiers) {
                if (state.qualifiers.contains(q)) return "duplicate qualifier on rdf:value property";
            }
            for (const Name& field : state.children) {
                if (field.first == xmp_ns::rdf && field.second == "value") continue;
                if (state.qualifiers.contains(field) || state.value_child->qualifiers.contains(field)) {
                    return "duplicate field and qualifier on rdf:value property";
                }
            }
        }
        if (element.ns == xmp_ns::rdf && element.local == "value") {
            parent_state.value_child = std::make_unique<RdfNodeState>(std::move(state));
        }
        return std::nullopt;
    }

    static Error literal_element(const XmlNode& element, RdfNodeState& state) {
        for (const XmlNode::Attribute& a : element.attributes) {
            const RdfTerm term = rdf_term(a.ns, a.local);
            if (term == RdfTerm::Id || term == RdfTerm::Datatype) continue;
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(state, a.ns, a.local)) return e;
                continue;
            }
            return "invalid literal-property attribute";
        }
        for (const XmlNode& child : element.children) {
            if (child.kind != XmlNode::Kind::Text) return "invalid child of literal RDF property";
        }
        return std::nullopt;
    }

    Error resource_element(const XmlNode& element, RdfNodeState& state) {
        for (const XmlNode::Attribute& a : element.attributes) {
            if (rdf_term(a.ns, a.local) == RdfTerm::Id) continue;
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(state, a.ns, a.local)) return e;
                continue;
            }
            return "invalid resource-property attribute";
        }
        const XmlNode* node = nullptr;
        for (const XmlNode& child : element.children) {
            if (child.kind == XmlNode::Kind::Comment) continue;
            if (child.kind == XmlNode::Kind::Text && is_rdf_whitespace(child.text)) continue;
            if (child.kind != XmlNode::Kind::Element || node != nullptr) {
                return "resource property must contain exactly one RDF node element";
            }
            node = &child;
        }
        if (node == nullptr) return "resource property must contain exactly one RDF node element";
        if (node->ns == xmp_ns::rdf && (node->local == "Bag" || node->local == "Seq" || node->local == "Alt")) {
            state.kind = RdfCompoundKind::Array;
        } else {
            state.kind = RdfCompoundKind::Struct;
            if (node->ns != xmp_ns::rdf) {
                if (Error e = add_qualifier(state, xmp_ns::rdf, "type")) return e;
            }
        }
        return node_element(*node, state, false);
    }

    Error parse_type_resource_element(const XmlNode& element, RdfNodeState& state) {
        for (const XmlNode::Attribute& a : element.attributes) {
            const RdfTerm term = rdf_term(a.ns, a.local);
            if (term == RdfTerm::Id || term == RdfTerm::ParseType) continue;
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(state, a.ns, a.local)) return e;
                continue;
            }
            return "invalid rdf:parseType Resource attribute";
        }
        state.kind = RdfCompoundKind::Struct;
        return property_element_list(element, state, false);
    }

    static Error empty_element(const XmlNode& element, RdfNodeState& state) {
        for (const XmlNode& child : element.children) {
            if (child.kind != XmlNode::Kind::Comment) return "nested content is not allowed on an empty RDF property";
        }
        bool has_resource = false, has_node_id = false, has_value = false;
        std::vector<const XmlNode::Attribute*> others;
        for (const XmlNode::Attribute& a : element.attributes) {
            if (a.ns == xmp_ns::rdf) {
                const RdfTerm term = rdf_term(a.ns, a.local);
                if (term == RdfTerm::Id) continue;
                if (term == RdfTerm::Resource) {
                    if (has_node_id || has_value) return "conflicting rdf:resource, rdf:nodeID, or rdf:value";
                    has_resource = true;
                } else if (term == RdfTerm::NodeId) {
                    if (has_resource) return "conflicting rdf:resource and rdf:nodeID";
                    has_node_id = true;
                } else if (a.local == "value") {
                    if (has_resource) return "conflicting rdf:value and rdf:resource";
                    has_value = true;
                } else {
                    return "unrecognized empty-property attribute";
                }
            } else if (is_xml_lang(a)) {
                if (Error e = add_qualifier(state, a.ns, a.local)) return e;
            } else if (a.ns.empty()) {
                return "qualifier has no XML namespace";
            } else {
                others.push_back(&a);
            }
        }
        // Beside a value (rdf:value or rdf:resource) the other attributes qualify it;
        // without one they are the fields of a structure.
        if (has_value) state.value_child = std::make_unique<RdfNodeState>();
        for (const XmlNode::Attribute* a : others) {
            if (has_value || has_resource) {
                if (Error e = add_qualifier(state, a->ns, a->local)) return e;
            } else {
                state.kind = RdfCompoundKind::Struct;
                if (Error e = add_child(state, a->ns, a->local)) return e;
            }
        }
        return std::nullopt;
    }
};

// --- Property values ---------------------------------------------------------------

std::vector<const XmlNode*> element_children(const XmlNode& node) {
    std::vector<const XmlNode*> out;
    for (const XmlNode& child : node.children) {
        if (child.kind == XmlNode::Kind::Element) out.push_back(&child);
    }
    return out;
}

std::optional<std::string> simple_text(const XmlNode& node) {
    std::optional<std::string> text;
    for (const XmlNode& child : node.children) {
        if (child.kind == XmlNode::Kind::Element) return std::nullopt;
        if (child.kind == XmlNode::Kind::Text || child.kind == XmlNode::Kind::CData) {
            if (!text) text.emplace();
            *text += child.text;
        }
    }
    return text;
}

std::optional<std::string> attribute_value(const XmlNode& node, std::string_view ns, std::string_view local) {
    if (const XmlNode::Attribute* a = node.attribute(ns, local)) return a->value;
    return std::nullopt;
}

std::optional<std::string> qualified_value_of(const XmlNode& element) {
    const std::vector<const XmlNode*> children = element_children(element);
    for (const XmlNode* child : children) {
        if (child->is_element(xmp_ns::rdf, "value")) return simple_text(*child).value_or("");
    }
    if (children.size() == 1 && children.front()->is_element(xmp_ns::rdf, "Description")) {
        const XmlNode& description = *children.front();
        for (const XmlNode* child : element_children(description)) {
            if (child->is_element(xmp_ns::rdf, "value")) return simple_text(*child).value_or("");
        }
        if (auto value = attribute_value(description, xmp_ns::rdf, "value")) return value;
    }
    return std::nullopt;
}

const XmlNode* array_container(const XmlNode& element) {
    const std::vector<const XmlNode*> children = element_children(element);
    if (children.size() != 1) return nullptr;
    const XmlNode& only = *children.front();
    if (only.ns == xmp_ns::rdf && (only.local == "Bag" || only.local == "Seq" || only.local == "Alt")) return &only;
    return nullptr;
}

}  // namespace

std::optional<std::string> xmp_element_value(const XmlNode& element) {
    if (auto value = qualified_value_of(element)) return value;
    if (auto value = simple_text(element)) return value;
    if (auto value = attribute_value(element, xmp_ns::rdf, "value")) return value;
    if (auto value = attribute_value(element, xmp_ns::rdf, "resource")) return value;
    // An empty property element (<pdf:Keywords></pdf:Keywords>) holds the empty text.
    if (element_children(element).empty()) return std::string();
    return std::nullopt;
}

std::string_view XmpProperty::ns() const { return element_ ? element_->ns : attribute_->ns; }
std::string_view XmpProperty::local() const { return element_ ? element_->local : attribute_->local; }
std::string_view XmpProperty::prefix() const { return element_ ? element_->prefix : attribute_->prefix; }

std::optional<std::string> XmpProperty::value() const {
    if (attribute_) return attribute_->value;
    return xmp_element_value(*element_);
}

std::optional<std::string> XmpProperty::qualified_value() const {
    if (attribute_) return std::nullopt;
    return qualified_value_of(*element_);
}

bool XmpProperty::is_simple() const {
    if (attribute_) return true;
    if (!element_children(*element_).empty()) return false;
    const std::optional<std::string> parse_type = attribute_value(*element_, xmp_ns::rdf, "parseType");
    return parse_type != "Resource";
}

std::optional<XmpProperty::ArrayKind> XmpProperty::array_kind() const {
    if (attribute_) return std::nullopt;
    const XmlNode* container = array_container(*element_);
    if (container == nullptr) return std::nullopt;
    if (container->local == "Bag") return ArrayKind::Bag;
    if (container->local == "Seq") return ArrayKind::Seq;
    return ArrayKind::Alt;
}

std::vector<const XmlNode*> XmpProperty::array_items() const {
    std::vector<const XmlNode*> items;
    if (attribute_) return items;
    const XmlNode* container = array_container(*element_);
    if (container == nullptr) return items;
    for (const XmlNode* child : element_children(*container)) {
        if (child->is_element(xmp_ns::rdf, "li")) items.push_back(child);
    }
    return items;
}

std::string normalize_xmp_language(std::string_view language) {
    if (language == "x-default") return std::string(language);
    std::string out;
    int subtag = 0;
    for (char c : language) {
        if (c == ' ') continue;
        if (c == '_') c = '-';
        if (c == '-') {
            ++subtag;
            out += c;
            continue;
        }
        if (subtag == 1) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        out += c;
    }
    return out;
}

bool has_quoted_assignment(std::string_view header, std::string_view name) {
    if (name.empty()) return false;
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    for (std::size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        std::size_t i = at + name.size();
        while (i < header.size() && is_space(header[i])) ++i;
        if (i >= header.size() || header[i] != '=') continue;
        ++i;
        while (i < header.size() && is_space(header[i])) ++i;
        if (i >= header.size() || (header[i] != '"' && header[i] != '\'')) continue;
        if (header.find(header[i], i + 1) != std::string_view::npos) return true;
    }
    return false;
}

namespace {

struct RootSearch {
    const XmlNode* root = nullptr;
    bool done = false;
    std::optional<std::string> header;
};

// Depth-first in document order; recursion is bounded by the depth preflight.
void find_root(const XmlNode& node, RootSearch& search) {
    for (const XmlNode& child : node.children) {
        if (search.done) return;
        if (child.kind == XmlNode::Kind::ProcessingInstruction && child.local == "xpacket") {
            search.header = child.text;
        } else if (child.kind == XmlNode::Kind::Element) {
            if (child.is_element(xmp_ns::rdf, "RDF")) {
                search.root = &child;
                search.done = true;
            } else if (child.is_element(xmp_ns::x, "xmpmeta") || child.is_element(xmp_ns::x, "xapmeta")) {
                find_root(child, search);
                search.done = true;
            } else {
                find_root(child, search);
            }
        }
    }
}

bool contains_cdata(const XmlNode& node) {
    for (const XmlNode& child : node.children) {
        if (child.kind == XmlNode::Kind::CData) return true;
        if (child.kind == XmlNode::Kind::Element && contains_cdata(child)) return true;
    }
    return false;
}

bool is_skipped_change_log(const XmlNode& element) {
    if (element.prefix != "iX" || element.local != "changes") return false;
    for (const XmlNode::Attribute& a : element.attributes) {
        if (!is_xml_lang(a)) return false;
    }
    return true;
}

std::optional<std::string> localized_text_value(const XmpProperty& property) {
    if (property.array_kind() != XmpProperty::ArrayKind::Alt) return std::nullopt;
    const std::vector<const XmlNode*> items = property.array_items();
    for (const XmlNode* item : items) {
        if (item->attribute(xmp_ns::xml, "lang") == nullptr) return std::nullopt;
    }
    for (const XmlNode* item : items) {
        if (normalize_xmp_language(item->attribute(xmp_ns::xml, "lang")->value) == "x-default") {
            return xmp_element_value(*item);
        }
    }
    return std::nullopt;
}

bool lacks_x_default(const XmpProperty& property) {
    const std::vector<const XmlNode*> items = property.array_items();
    if (items.size() < 2) return false;
    for (const XmlNode* item : items) {
        const XmlNode::Attribute* lang = item->attribute(xmp_ns::xml, "lang");
        if (lang == nullptr || normalize_xmp_language(lang->value) == "x-default") return false;
    }
    return true;
}

XmpMetadata gather_facts(std::span<const XmpProperty> properties) {
    XmpMetadata facts;
    const auto is = [](const XmpProperty& p, std::string_view ns, std::string_view local) {
        return p.ns() == ns && p.local() == local;
    };
    const auto collect = [&](const XmpProperty& p, std::vector<std::string>& out) {
        if (auto value = p.value()) out.push_back(std::move(*value));
    };
    for (const XmpProperty& p : properties) {
        if (p.ns() == xmp_ns::pdfaid) facts.pdfa_identification_present = true;
        if (p.ns() == xmp_ns::pdfuaid) facts.pdfua_identification_present = true;
        if (is(p, xmp_ns::pdfaid, "part")) collect(p, facts.pdfa_parts);
        if (is(p, xmp_ns::pdfaid, "conformance")) collect(p, facts.pdfa_conformances);
        if (is(p, xmp_ns::pdfuaid, "part")) collect(p, facts.pdfua_parts);
        if (is(p, xmp_ns::pdf, "Keywords")) collect(p, facts.keywords);
        if (is(p, xmp_ns::pdf, "Producer")) collect(p, facts.producers);
        if (is(p, xmp_ns::xmp, "CreatorTool")) collect(p, facts.creator_tools);
        if (is(p, xmp_ns::xmp, "CreateDate")) collect(p, facts.create_dates);
        if (is(p, xmp_ns::xmp, "ModifyDate")) collect(p, facts.modify_dates);
        if (is(p, xmp_ns::dc, "title")) {
            facts.dc_title_present = true;
            if (auto value = localized_text_value(p)) facts.title_x_default.push_back(std::move(*value));
        }
        if (is(p, xmp_ns::dc, "description")) {
            if (auto value = localized_text_value(p)) facts.description_x_default.push_back(std::move(*value));
        }
        if (is(p, xmp_ns::dc, "creator")) {
            ++facts.creator_container_count;
            if (p.array_kind()) {
                for (const XmlNode* item : p.array_items()) {
                    if (auto value = xmp_element_value(*item)) facts.creators.push_back(std::move(*value));
                }
            } else {
                collect(p, facts.creators);
            }
        }
        if (lacks_x_default(p)) facts.lang_alt_without_x_default = true;
    }
    if (!facts.pdfa_parts.empty()) facts.pdfa_part = facts.pdfa_parts.front();
    if (!facts.pdfa_conformances.empty()) facts.pdfa_conformance = facts.pdfa_conformances.front();
    return facts;
}

std::variant<XmlNode, std::string> parse_bounded(std::string_view text) {
    if (Error e = preflight_xml_depth(text)) return *e;
    return parse_xml_tree(text);
}

}  // namespace

std::variant<XmpMetadata, std::string> parse_xmp(std::string_view bytes) {
    std::string text = decode_xmp_text(bytes);
    std::variant<XmlNode, std::string> parsed = parse_bounded(text);
    if (std::holds_alternative<std::string>(parsed)) {
        // Stray control characters are the common defect of producers' packets: retry once
        // with them blanked, and report the second failure as it is.
        text = repair_xml_controls(text);
        parsed = parse_bounded(text);
        if (const std::string* error = std::get_if<std::string>(&parsed)) return *error;
    }
    const XmlNode& document = std::get<XmlNode>(parsed);
    for (const XmlNode* top : element_children(document)) {
        if (Error e = validate_xml_depth(top, [](const XmlNode* node) { return element_children(*node); })) return *e;
    }

    RootSearch search;
    find_root(document, search);
    if (search.root == nullptr) return XmpMetadata{};
    const XmlNode& root = *search.root;

    for (const XmlNode* description : element_children(root)) {
        if (description->is_element(xmp_ns::rdf, "Description") && contains_cdata(*description)) {
            return std::string("CDATA nodes are not accepted by the XMP 2004 RDF parser");
        }
    }
    if (Error e = RdfStructureCheck().check_root(root)) return *e;

    std::vector<XmpProperty> all_properties;
    std::vector<XmpProperty> properties;
    for (const XmlNode* description : element_children(root)) {
        if (!description->is_element(xmp_ns::rdf, "Description")) continue;
        for (const XmlNode::Attribute& a : description->attributes) {
            if (a.ns != xmp_ns::rdf && a.ns != xmp_ns::xml) all_properties.push_back(XmpProperty::attribute(a));
        }
        for (const XmlNode* element : element_children(*description)) {
            if (!is_skipped_change_log(*element)) all_properties.push_back(XmpProperty::element(*element));
        }
    }
    for (const XmpProperty& p : all_properties) {
        if (!(p.ns() == xmp_ns::pdfa_extension && p.local() == "schemas")) properties.push_back(p);
    }

    bool declares_pdfa_2_or_3 = false;
    for (const XmpProperty& p : properties) {
        if (p.ns() != xmp_ns::pdfaid || p.local() != "part") continue;
        const std::optional<std::string> value = p.value();
        if (value == "2" || value == "3") declares_pdfa_2_or_3 = true;
    }

    XmpMetadata facts = gather_facts(properties);
    const XmpPacketView packet{root, properties, all_properties};
    inspect_extension_schemas(packet, facts);
    inspect_predefined_properties(packet, declares_pdfa_2_or_3, facts);
    inspect_predefined_value_types(packet, declares_pdfa_2_or_3, facts);
    const ExtensionPropertyDefinitions definitions = extension_property_definitions(packet);
    inspect_undefined_properties(packet, definitions, declares_pdfa_2_or_3, facts);
    inspect_extension_value_types(packet, definitions, declares_pdfa_2_or_3, facts);
    inspect_pdfa_identification_prefixes(packet, facts);
    inspect_pdfua_identification_prefixes(packet, facts);

    if (search.header) {
        facts.packet_header_has_bytes = has_quoted_assignment(*search.header, "bytes");
        facts.packet_header_has_encoding = has_quoted_assignment(*search.header, "encoding");
    }
    facts.actual_encoding_is_utf8 = actual_encoding_is_utf8(bytes);
    return facts;
}

XmpExtraction extract_catalog_xmp(const Resolver& resolver, const PdfObject& catalog, const SafetyLimits& limits,
                                  CatalogMetadataStream& facts) {
    XmpExtraction extraction;
    facts = CatalogMetadataStream{};
    // A reference to a missing object is an entry that cannot be read, not an absent one.
    const std::optional<PdfObjectId> reference = catalog.reference_at("Metadata");
    const bool readable = contains_key(catalog, "Metadata");
    if (!readable && !reference) return extraction;
    facts.present = true;
    extraction.object_id = reference;
    const std::optional<PdfObject> stream =
        readable ? resolve_optional(resolver, catalog.get("Metadata")) : std::nullopt;
    if (!stream) {
        extraction.parse_error = PdfError(pdf_error::UnexpectedObject{"Metadata reference does not resolve to an object"})
                                     .message();
        return extraction;
    }
    if (stream->object_id()) extraction.object_id = stream->object_id();
    if (!stream->is_stream()) {
        extraction.parse_error = PdfError(pdf_error::UnexpectedObject{"Metadata is not a stream"}).message();
        return extraction;
    }
    facts.is_stream = true;
    facts.type_is_metadata = resolved_name(resolver, *stream, "Type") == "Metadata";
    facts.subtype_is_xml = resolved_name(resolver, *stream, "Subtype") == "XML";
    facts.has_filter = contains_key(*stream, "Filter");

    StreamDecodeResult decoded = stream->decode(limits.max_decoded_stream_size);
    switch (decoded.status) {
        case StreamDecodeResult::Status::Ok: break;
        case StreamDecodeResult::Status::LimitExceeded: throw PdfError(pdf_error::XmpDecodeLimit{decoded.error});
        case StreamDecodeResult::Status::Unfilterable:
        case StreamDecodeResult::Status::Failed:
            extraction.parse_error = "could not decode XMP stream: " + decoded.error;
            return extraction;
    }
    std::variant<XmpMetadata, std::string> parsed = parse_xmp(decoded.data);
    if (std::string* error = std::get_if<std::string>(&parsed)) {
        extraction.parse_error = std::move(*error);
    } else {
        extraction.xmp = std::move(std::get<XmpMetadata>(parsed));
    }
    return extraction;
}

}  // namespace veltra
