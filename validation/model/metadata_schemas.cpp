// SPDX-License-Identifier: Apache-2.0
// The predefined-schema and extension-schema checks of the XMP packet (ISO 19005-1,
// 6.7.8, 6.7.9 and 6.7.11; ISO 19005-2, 6.6.2.3), the value-type grammar they share,
// and the lexical-prefix checks of the identification properties (ISO 19005-1, 6.7.11;
// ISO 14289-1, 5). parse_xmp calls the inspections in its fixed order.
#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include <pugixml.hpp>
#include <utf8proc.h>

#include "model/metadata_dates.hpp"
#include "core/text.hpp"
#include "model/xmp_properties.hpp"

namespace veltra {
namespace {

// --- Shapes of values ------------------------------------------------------------------

std::vector<const XmlNode*> child_elements(const XmlNode& node) {
    std::vector<const XmlNode*> out;
    for (const XmlNode& child : node.children) {
        if (child.kind == XmlNode::Kind::Element) out.push_back(&child);
    }
    return out;
}

bool is_rdf_or_xml(std::string_view ns) { return ns == xmp_ns::rdf || ns == xmp_ns::xml; }

// The text of a simple value: an attribute; an element without rdf:parseType and
// without element children; or an element whose rdf:value qualified value is simple.
std::optional<std::string> simple_value(const XmpProperty& value) {
    const XmlNode* element = value.node();
    if (element == nullptr) return value.value();
    if (child_elements(*element).empty() && element->attribute(xmp_ns::rdf, "parseType") == nullptr) {
        return value.value().value_or(std::string());
    }
    return value.qualified_value();
}

// The fields of a structure: the property elements of an rdf:parseType="Resource"
// element, or those and the attributes of its single rdf:Description, or the
// non-RDF attributes of an empty element (the abbreviated structure form).
std::optional<std::vector<XmpProperty>> structure_fields(const XmpProperty& value) {
    const XmlNode* element = value.node();
    if (element == nullptr) return std::nullopt;
    std::vector<XmpProperty> fields;
    const std::vector<const XmlNode*> children = child_elements(*element);
    const XmlNode::Attribute* parse_type = element->attribute(xmp_ns::rdf, "parseType");
    if (parse_type != nullptr) {
        if (parse_type->value != "Resource") return std::nullopt;
        for (const XmlNode* child : children) fields.push_back(XmpProperty::element(*child));
        return fields;
    }
    if (children.size() == 1 && children.front()->is_element(xmp_ns::rdf, "Description")) {
        const XmlNode& description = *children.front();
        for (const XmlNode::Attribute& a : description.attributes) {
            if (!a.ns.empty() && !is_rdf_or_xml(a.ns)) fields.push_back(XmpProperty::attribute(a));
        }
        for (const XmlNode* child : child_elements(description)) fields.push_back(XmpProperty::element(*child));
        return fields;
    }
    if (children.empty()) {
        for (const XmlNode::Attribute& a : element->attributes) {
            if (!a.ns.empty() && !is_rdf_or_xml(a.ns)) fields.push_back(XmpProperty::attribute(a));
        }
        if (!fields.empty()) return fields;
    }
    return std::nullopt;
}

bool all_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_integer_text(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return all_ascii_digits(text);
}

bool is_real_text(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return all_ascii_digits(text);
    const std::string_view whole = text.substr(0, dot), fraction = text.substr(dot + 1);
    return (whole.empty() || all_ascii_digits(whole)) && all_ascii_digits(fraction);
}

bool is_mime_part(std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == '_';
    });
}

bool is_mime_type(std::string_view text) {
    const std::size_t slash = text.find('/');
    return slash != std::string_view::npos && is_mime_part(text.substr(0, slash)) &&
           is_mime_part(text.substr(slash + 1));
}

bool is_gps_coordinate(std::string_view t) {
    const auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    return t.size() == 9 && digit(0) && digit(1) && t[2] == ',' && digit(3) && digit(4) &&
           (t[5] == ',' || t[5] == '.') && digit(6) && digit(7) && std::string_view("NSEW").find(t[8]) != std::string_view::npos;
}

// XPath values only have to be well-formed XPath 1.0: the expression is compiled, never
// evaluated against anything.
bool compiles_as_xpath(const std::string& text) {
    try {
        const pugi::xpath_query query(text.c_str());
        return static_cast<bool>(query);
    } catch (const pugi::xpath_exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool simple_value_matches(std::string_view key, const std::string& text) {
    static const std::set<std::string_view, std::less<>> any_text = {
        "text", "uri", "url", "rational", "propername", "agentname", "locale", "renditionclass"};
    if (any_text.contains(key)) return true;
    if (key == "boolean") return text == "True" || text == "False";
    if (key == "integer") return is_integer_text(text);
    if (key == "real") return is_real_text(text);
    if (key == "date") return ParsedDate::from_xmp(text).has_value();
    if (key == "mimetype") return is_mime_type(text);
    if (key == "gpscoordinate") return is_gps_coordinate(text);
    if (key == "xpath") return compiles_as_xpath(text);
    return false;
}

using OwnTypes = std::map<std::string, ExtensionTypeDefinition>;

bool key_matches(const XmpProperty& value, std::string_view key, const OwnTypes* own_types);

template <class FieldType>
bool structure_matches(const XmpProperty& value, std::string_view field_namespace, const FieldType& field_type,
                       const OwnTypes* own_types) {
    const std::optional<std::vector<XmpProperty>> fields = structure_fields(value);
    if (!fields) return false;
    for (const XmpProperty& field : *fields) {
        if (field.ns() != field_namespace) return false;
        const std::optional<std::string_view> type = field_type(field.local());
        if (!type) return false;
        if (!key_matches(field, xmp_type_key(*type), own_types)) return false;
    }
    return true;
}

bool key_matches(const XmpProperty& value, std::string_view key, const OwnTypes* own_types) {
    static constexpr std::pair<std::string_view, XmpProperty::ArrayKind> arrays[] = {
        {"bag ", XmpProperty::ArrayKind::Bag}, {"seq ", XmpProperty::ArrayKind::Seq}, {"alt ", XmpProperty::ArrayKind::Alt}};
    for (const auto& [prefix, kind] : arrays) {
        if (!key.starts_with(prefix)) continue;
        if (value.array_kind() != kind) return false;
        const std::string_view item_key = key.substr(prefix.size());
        for (const XmlNode* item : value.array_items()) {
            if (!key_matches(XmpProperty::element(*item), item_key, own_types)) return false;
        }
        return true;
    }
    if (key == "lang alt") {
        if (value.array_kind() != XmpProperty::ArrayKind::Alt) return false;
        const std::vector<const XmlNode*> items = value.array_items();
        return items.empty() || std::any_of(items.begin(), items.end(), [](const XmlNode* item) {
                   return item->attribute(xmp_ns::xml, "lang") != nullptr;
               });
    }
    if (key == "any") return true;
    if (own_types != nullptr) {
        if (const auto it = own_types->find(std::string(key)); it != own_types->end()) {
            const ExtensionTypeDefinition& definition = it->second;
            if (!definition.structured) return simple_value(value).has_value();
            return structure_matches(
                value, definition.namespace_uri,
                [&](std::string_view name) -> std::optional<std::string_view> {
                    const auto field = definition.fields.find(std::string(name));
                    if (field == definition.fields.end()) return std::nullopt;
                    return field->second;
                },
                own_types);
        }
    }
    if (const BuiltinStructure* structure = builtin_xmp_structure(key)) {
        return structure_matches(
            value, structure->field_namespace,
            [&](std::string_view name) -> std::optional<std::string_view> {
                for (const auto& [field, type] : structure->fields) {
                    if (field == name) return type;
                }
                return std::nullopt;
            },
            own_types);
    }
    const std::optional<std::string> text = simple_value(value);
    return text && simple_value_matches(key, *text);
}

std::string braced_name(const XmpProperty& property) {
    return "{" + std::string(property.ns()) + "}" + std::string(property.local());
}

// --- Extension schema definitions ------------------------------------------------------

std::vector<XmpProperty> schema_containers(const XmpPacketView& packet) {
    std::vector<XmpProperty> out;
    for (const XmpProperty& p : packet.all_properties) {
        if (p.ns() == xmp_ns::pdfa_extension && p.local() == "schemas") out.push_back(p);
    }
    return out;
}

// The children of a definition (an array item): the fields of its structure.
std::vector<XmpProperty> definition_fields(const XmlNode& item) {
    return structure_fields(XmpProperty::element(item)).value_or(std::vector<XmpProperty>());
}

std::vector<XmpProperty> named(const std::vector<XmpProperty>& fields, std::string_view ns, std::string_view name) {
    std::vector<XmpProperty> out;
    for (const XmpProperty& f : fields) {
        if (f.ns() == ns && f.local() == name) out.push_back(f);
    }
    return out;
}

// The first field of that name, simple and written with `prefix`: its value.
std::optional<std::string> valid_simple_field(const std::vector<XmpProperty>& fields, std::string_view ns,
                                              std::string_view name, std::string_view prefix) {
    const std::vector<XmpProperty> found = named(fields, ns, name);
    if (found.empty() || found.front().prefix() != prefix) return std::nullopt;
    return simple_value(found.front());
}

// Every field of that name written with `prefix` as an rdf:Seq.
bool valid_sequence(const std::vector<XmpProperty>& fields, std::string_view ns, std::string_view name,
                    std::string_view prefix) {
    for (const XmpProperty& f : named(fields, ns, name)) {
        if (f.prefix() != prefix || f.array_kind() != XmpProperty::ArrayKind::Seq) return false;
    }
    return true;
}

// The items of every field of that name that is an array.
std::vector<const XmlNode*> sequence_items(const std::vector<XmpProperty>& fields, std::string_view ns,
                                           std::string_view name) {
    std::vector<const XmlNode*> out;
    for (const XmpProperty& f : named(fields, ns, name)) {
        for (const XmlNode* item : f.array_items()) out.push_back(item);
    }
    return out;
}

bool only_allowed(const std::vector<XmpProperty>& fields, std::string_view ns,
                  std::initializer_list<std::string_view> allowed) {
    return std::all_of(fields.begin(), fields.end(), [&](const XmpProperty& f) {
        return f.ns() == ns && std::find(allowed.begin(), allowed.end(), f.local()) != allowed.end();
    });
}

// The keys of the value types a schema declares.
std::vector<std::string> declared_type_keys(const std::vector<XmpProperty>& schema) {
    std::vector<std::string> keys;
    for (const XmlNode* item : sequence_items(schema, xmp_ns::pdfa_schema, "valueType")) {
        for (const XmpProperty& type : named(definition_fields(*item), xmp_ns::pdfa_type, "type")) {
            if (auto text = simple_value(type)) keys.push_back(xmp_type_key(*text));
        }
    }
    return keys;
}

void inspect_schema_definition(const XmlNode& schema_item, std::set<std::uint8_t>& failed) {
    using namespace xmp_ns;
    const std::vector<XmpProperty> schema = definition_fields(schema_item);
    if (!only_allowed(schema, pdfa_schema, {"schema", "namespaceURI", "prefix", "property", "valueType"})) {
        failed.insert(1);
    }
    if (!valid_simple_field(schema, pdfa_schema, "schema", "pdfaSchema")) failed.insert(3);
    if (!valid_simple_field(schema, pdfa_schema, "namespaceURI", "pdfaSchema")) failed.insert(4);
    if (!valid_simple_field(schema, pdfa_schema, "prefix", "pdfaSchema")) failed.insert(5);
    const std::vector<std::string> known = declared_type_keys(schema);
    const auto known_type = [&](const std::optional<std::string>& text) {
        return text && xmp_type_is_known(*text, known);
    };

    if (!valid_sequence(schema, pdfa_schema, "property", "pdfaSchema")) failed.insert(6);
    for (const XmlNode* item : sequence_items(schema, pdfa_schema, "property")) {
        const std::vector<XmpProperty> property = definition_fields(*item);
        if (!only_allowed(property, pdfa_property, {"name", "valueType", "category", "description"})) failed.insert(1);
        if (!valid_simple_field(property, pdfa_property, "name", "pdfaProperty")) failed.insert(8);
        if (!known_type(valid_simple_field(property, pdfa_property, "valueType", "pdfaProperty"))) failed.insert(9);
        const std::optional<std::string> category = valid_simple_field(property, pdfa_property, "category", "pdfaProperty");
        if (category != "internal" && category != "external") failed.insert(10);
        if (!valid_simple_field(property, pdfa_property, "description", "pdfaProperty")) failed.insert(11);
    }

    if (!valid_sequence(schema, pdfa_schema, "valueType", "pdfaSchema")) failed.insert(7);
    for (const XmlNode* item : sequence_items(schema, pdfa_schema, "valueType")) {
        const std::vector<XmpProperty> type = definition_fields(*item);
        if (!only_allowed(type, pdfa_type, {"type", "namespaceURI", "prefix", "description", "field"})) failed.insert(1);
        if (!valid_simple_field(type, pdfa_type, "type", "pdfaType")) failed.insert(12);
        if (!valid_simple_field(type, pdfa_type, "namespaceURI", "pdfaType")) failed.insert(13);
        if (!valid_simple_field(type, pdfa_type, "prefix", "pdfaType")) failed.insert(14);
        if (!valid_simple_field(type, pdfa_type, "description", "pdfaType")) failed.insert(15);
        if (!valid_sequence(type, pdfa_type, "field", "pdfaType")) failed.insert(16);
        for (const XmlNode* field_item : sequence_items(type, pdfa_type, "field")) {
            const std::vector<XmpProperty> field = definition_fields(*field_item);
            if (!only_allowed(field, pdfa_field, {"name", "valueType", "description"})) failed.insert(1);
            if (!valid_simple_field(field, pdfa_field, "name", "pdfaField")) failed.insert(17);
            if (!known_type(valid_simple_field(field, pdfa_field, "valueType", "pdfaField"))) failed.insert(18);
            if (!valid_simple_field(field, pdfa_field, "description", "pdfaField")) failed.insert(19);
        }
    }
}

std::optional<std::string> first_simple(const std::vector<XmpProperty>& fields, std::string_view ns,
                                        std::string_view name) {
    const std::vector<XmpProperty> found = named(fields, ns, name);
    if (found.empty()) return std::nullopt;
    return simple_value(found.front());
}

void prefix_tests(const XmpPacketView& packet, std::string_view ns, std::string_view expected,
                  std::initializer_list<std::pair<std::string_view, std::uint8_t>> tests, std::set<std::uint8_t>& out) {
    for (const auto& [name, test] : tests) {
        for (const XmpProperty& p : packet.properties) {
            if (p.ns() != ns || p.local() != name) continue;
            if (p.prefix() != expected) out.insert(test);
            break;
        }
    }
}

}  // namespace

// --- The value-type grammar ------------------------------------------------------------

std::string xmp_type_key(std::string_view type_text) {
    std::string text(type_text);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto erase_with_qualifier = [&](std::size_t start, std::size_t end) {
        if (start >= 5 && text.compare(start - 5, 5, "open ") == 0) {
            start -= 5;
        } else if (start >= 7 && text.compare(start - 7, 7, "closed ") == 0) {
            start -= 7;
        }
        text.erase(start, end - start);
        return start;
    };
    for (std::size_t at = text.find("choice "); at != std::string::npos; at = text.find("choice ", at)) {
        std::size_t end = at + 7;
        if (text.compare(end, 3, "of ") == 0) end += 3;
        at = erase_with_qualifier(at, end);
    }
    if (text.ends_with("choice")) erase_with_qualifier(text.size() - 6, text.size());
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first])) ++first;
    text.erase(0, first);
    if (text.empty()) return "text";
    if (text.ends_with("lang alt")) return text;
    for (std::string_view container : {"bag", "seq", "alt"}) {
        if (text == container || (text.ends_with(container) && text[text.size() - 4] == ' ')) return text + " text";
    }
    return text;
}

std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Magnitude bound: 2^31 for negative values, 2^31 - 1 otherwise.
    const std::int64_t bound = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t magnitude = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = decode_utf8(text, i);
        const auto cp = static_cast<utf8proc_int32_t>(sequence.code_point);
        if (!sequence.valid || utf8proc_category(cp) != UTF8PROC_CATEGORY_ND) return std::nullopt;
        i += sequence.length;
        // Decimal digits come in runs of ten: a digit's value is its place in its run.
        utf8proc_int32_t start = cp;
        while (start > 0 && utf8proc_category(start - 1) == UTF8PROC_CATEGORY_ND) --start;
        magnitude = magnitude * 10 + (cp - start) % 10;
        if (magnitude > bound) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool value_type_matches(const XmpProperty& value, std::string_view type_text, const OwnTypes* own_types) {
    return key_matches(value, xmp_type_key(type_text), own_types);
}

bool xmp_type_is_known(std::string_view type_text, const std::vector<std::string>& declared_keys) {
    static const std::set<std::string_view, std::less<>> builtin = {
        "agentname", "any", "boolean", "cfapattern", "colorant", "date", "devicesettings", "dimensions",
        "flash", "gpscoordinate", "integer", "job", "lang alt", "locale", "mimetype", "oecf/sfr",
        "propername", "rational", "real", "renditionclass", "resourceevent", "resourceref", "text",
        "thumbnail", "uri", "url", "version", "xpath"};
    std::string_view key_view;
    const std::string key = xmp_type_key(type_text);
    key_view = key;
    while (true) {
        if (builtin.contains(key_view)) return true;
        if (std::find(declared_keys.begin(), declared_keys.end(), key_view) != declared_keys.end()) return true;
        if (key_view.starts_with("bag ") || key_view.starts_with("seq ") || key_view.starts_with("alt ")) {
            key_view.remove_prefix(4);
            continue;
        }
        return false;
    }
}

// --- The inspections parse_xmp runs --------------------------------------------------

void inspect_extension_schemas(const XmpPacketView& packet, XmpMetadata& facts) {
    for (const XmpProperty& container : schema_containers(packet)) {
        // ISO 19005-1, 6.7.8: the container is an unordered array written pdfaExtension:schemas.
        if (container.array_kind() != XmpProperty::ArrayKind::Bag || container.prefix() != "pdfaExtension") {
            facts.extension_schema_failed_tests.insert(2);
        }
        for (const XmlNode* schema : container.array_items()) {
            inspect_schema_definition(*schema, facts.extension_schema_failed_tests);
        }
    }
}

void inspect_predefined_properties(const XmpPacketView& packet, bool declares_pdfa_2_or_3, XmpMetadata& facts) {
    for (const XmpProperty& p : packet.properties) {
        if (p.ns().empty() || !predefined_xmp2004_namespace(p.ns(), declares_pdfa_2_or_3)) continue;
        if (!predefined_xmp2004_type(p.ns(), p.local(), declares_pdfa_2_or_3)) {
            facts.invalid_predefined_xmp_properties.insert(braced_name(p));
        }
    }
}

void inspect_predefined_value_types(const XmpPacketView& packet, bool declares_pdfa_2_or_3, XmpMetadata& facts) {
    for (const XmpProperty& p : packet.properties) {
        if (p.ns().empty()) continue;
        if (const auto type = predefined_xmp2004_type(p.ns(), p.local(), declares_pdfa_2_or_3)) {
            if (!value_type_matches(p, *type, nullptr)) {
                facts.invalid_predefined_xmp_value_types.insert(braced_name(p) + " (" + std::string(*type) + ")");
            }
        } else if (predefined_xmp2004_namespace(p.ns(), declares_pdfa_2_or_3)) {
            facts.invalid_predefined_xmp_value_types.insert(braced_name(p) + " (undefined)");
        }
    }
}

ExtensionPropertyDefinitions extension_property_definitions(const XmpPacketView& packet) {
    using namespace xmp_ns;
    ExtensionPropertyDefinitions definitions;
    for (const XmpProperty& container : schema_containers(packet)) {
        for (const XmlNode* item : container.array_items()) {
            const std::vector<XmpProperty> schema = definition_fields(*item);
            const std::optional<std::string> ns = first_simple(schema, pdfa_schema, "namespaceURI");
            if (!ns) continue;
            std::map<std::string, ExtensionTypeDefinition>& types = definitions.types[*ns];
            for (const XmlNode* type_item : sequence_items(schema, pdfa_schema, "valueType")) {
                const std::vector<XmpProperty> type = definition_fields(*type_item);
                const std::optional<std::string> name = first_simple(type, pdfa_type, "type");
                if (!name) continue;
                ExtensionTypeDefinition definition;
                const std::vector<XmpProperty> field_sequences = named(type, pdfa_type, "field");
                if (!field_sequences.empty()) {
                    definition.structured = true;
                    definition.namespace_uri = first_simple(type, pdfa_type, "namespaceURI").value_or("");
                    for (const XmlNode* field_item : sequence_items(type, pdfa_type, "field")) {
                        const std::vector<XmpProperty> field = definition_fields(*field_item);
                        const auto field_name = first_simple(field, pdfa_field, "name");
                        const auto field_type = first_simple(field, pdfa_field, "valueType");
                        if (field_name && field_type) definition.fields.emplace(*field_name, *field_type);
                    }
                }
                types.emplace(xmp_type_key(*name), std::move(definition));
            }
            const std::vector<std::string> known = declared_type_keys(schema);
            for (const XmlNode* property_item : sequence_items(schema, pdfa_schema, "property")) {
                const std::vector<XmpProperty> property = definition_fields(*property_item);
                const auto name = first_simple(property, pdfa_property, "name");
                const auto type = first_simple(property, pdfa_property, "valueType");
                if (name && type && xmp_type_is_known(*type, known)) {
                    definitions.properties.emplace(std::pair{*ns, *name}, *type);
                }
            }
        }
    }
    return definitions;
}

void inspect_undefined_properties(const XmpPacketView& packet, const ExtensionPropertyDefinitions& definitions,
                                  bool declares_pdfa_2_or_3, XmpMetadata& facts) {
    for (const XmpProperty& p : packet.properties) {
        if (p.ns().empty() || predefined_xmp2004_namespace(p.ns(), declares_pdfa_2_or_3)) continue;
        if (!definitions.properties.contains(std::pair{std::string(p.ns()), std::string(p.local())})) {
            facts.undefined_extension_xmp_properties.insert(braced_name(p));
        }
    }
}

void inspect_extension_value_types(const XmpPacketView& packet, const ExtensionPropertyDefinitions& definitions,
                                   bool declares_pdfa_2_or_3, XmpMetadata& facts) {
    for (const XmpProperty& p : packet.properties) {
        if (p.ns().empty() || predefined_xmp2004_namespace(p.ns(), declares_pdfa_2_or_3)) continue;
        const auto declared = definitions.properties.find(std::pair{std::string(p.ns()), std::string(p.local())});
        if (declared == definitions.properties.end()) {
            facts.invalid_extension_xmp_value_types.insert(braced_name(p) + " (undefined)");
            continue;
        }
        const auto types = definitions.types.find(std::string(p.ns()));
        const OwnTypes* own = types == definitions.types.end() ? nullptr : &types->second;
        if (!value_type_matches(p, declared->second, own)) {
            facts.invalid_extension_xmp_value_types.insert(braced_name(p) + " (" + declared->second + ")");
        }
    }
}

void inspect_pdfa_identification_prefixes(const XmpPacketView& packet, XmpMetadata& facts) {
    prefix_tests(packet, xmp_ns::pdfaid, "pdfaid", {{"part", 4}, {"conformance", 5}, {"amd", 6}, {"corr", 7}},
                 facts.identification_prefix_failed_tests);
}

void inspect_pdfua_identification_prefixes(const XmpPacketView& packet, XmpMetadata& facts) {
    prefix_tests(packet, xmp_ns::pdfuaid, "pdfuaid", {{"part", 3}, {"amd", 4}, {"corr", 5}},
                 facts.pdfua_identification_prefix_failed_tests);
}

}  // namespace veltra
