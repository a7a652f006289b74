// SPDX-License-Identifier: Apache-2.0
// The catalog's XMP metadata packet: decoding, encoding detection, the XML parse under
// the safety bounds, the RDF structure check and the facts every metadata rule reads.
// The rules on the metadata stream and packet are in metadata_rules.hpp; dates and the
// Info/XMP comparison in metadata_dates.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "model/object_resolution.hpp"

namespace veltra {

// The parsed XMP packet of the catalog's /Metadata stream.
struct XmpMetadata {
    std::vector<std::string> pdfa_parts;            // every top-level pdfaid:part
    std::vector<std::string> pdfa_conformances;     // every top-level pdfaid:conformance
    std::vector<std::string> pdfua_parts;           // every top-level pdfuaid:part
    std::vector<std::string> title_x_default;       // x-default text of each dc:title
    std::vector<std::string> creators;              // item texts of the dc:creator properties
    std::vector<std::string> description_x_default; // x-default text of each dc:description
    std::vector<std::string> keywords;              // pdf:Keywords
    std::vector<std::string> creator_tools;         // xmp:CreatorTool
    std::vector<std::string> producers;             // pdf:Producer
    std::vector<std::string> create_dates;          // xmp:CreateDate
    std::vector<std::string> modify_dates;          // xmp:ModifyDate
    std::optional<std::string> pdfa_part;           // the first of pdfa_parts
    std::optional<std::string> pdfa_conformance;    // the first of pdfa_conformances
    std::uint64_t creator_container_count = 0;      // dc:creator properties
    std::set<std::uint8_t> extension_schema_failed_tests;   // 1..19
    std::set<std::string> invalid_predefined_xmp_properties;
    std::set<std::string> invalid_predefined_xmp_value_types;
    std::set<std::string> undefined_extension_xmp_properties;
    std::set<std::string> invalid_extension_xmp_value_types;
    std::set<std::uint8_t> identification_prefix_failed_tests;
    std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;
    bool pdfa_identification_present = false;
    bool pdfua_identification_present = false;
    bool dc_title_present = false;
    bool packet_header_has_bytes = false;     // the xpacket header assigns a quoted "bytes"
    bool packet_header_has_encoding = false;  // the xpacket header assigns a quoted "encoding"
    bool actual_encoding_is_utf8 = false;     // the raw bytes begin like UTF-8 text
    bool lang_alt_without_x_default = false;  // a top-level language alternative lacks x-default

    friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

// The outcome of preparation's metadata step.
struct XmpExtraction {
    std::optional<XmpMetadata> xmp;          // absent without /Metadata or when it could not be parsed
    std::optional<std::string> parse_error;  // why it could not be read or parsed
    std::optional<PdfObjectId> object_id;    // the metadata stream's object
};

// Facts of the catalog's /Metadata entry (ISO 19005-1, 6.7.2).
struct CatalogMetadataStream {
    bool present = false;           // written, even as a reference to a missing object
    bool is_stream = false;
    bool type_is_metadata = false;  // /Type /Metadata
    bool subtype_is_xml = false;    // /Subtype /XML
    bool has_filter = false;        // a /Filter key
};

// Resolves the catalog's /Metadata, records its dictionary facts in `facts`, decodes it
// under max_decoded_stream_size and parses the packet. Throws
// PdfError(pdf_error::XmpDecodeLimit{...}) when the decoded stream exceeds the cap, and
// lets ReferenceDepth propagate; every other failure is the result's parse_error.
XmpExtraction extract_catalog_xmp(const Resolver& resolver, const PdfObject& catalog, const SafetyLimits& limits,
                                  CatalogMetadataStream& facts);

// Namespace URIs compared by this subsystem (exactly, never by prefix).
namespace xmp_ns {
inline constexpr std::string_view rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view xml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view x = "adobe:ns:meta/";
inline constexpr std::string_view pdfaid = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view pdfuaid = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view dc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view dc_short = "http://purl.org/dc/1.1/";
inline constexpr std::string_view pdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view xmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view pdfa_extension = "http://www.aiim.org/pdfa/ns/extension/";
}  // namespace xmp_ns

// One node of a parsed XMP packet, with its source position.
struct XmlNode {
    enum class Kind : std::uint8_t { Document, Element, Text, CData, Comment, ProcessingInstruction };
    struct Attribute {
        std::string ns;      // namespace URI; empty when the name has none
        std::string local;
        std::string prefix;
        std::string value;
    };
    Kind kind = Kind::Document;
    std::string ns;      // element namespace URI
    std::string local;   // element local name; the target of a processing instruction
    std::string prefix;  // element prefix as written
    std::string text;    // text, CDATA, comment or processing-instruction data
    std::vector<Attribute> attributes;  // in document order
    std::vector<XmlNode> children;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    bool is_element(std::string_view namespace_uri, std::string_view name) const {
        return kind == Kind::Element && ns == namespace_uri && local == name;
    }
    const Attribute* attribute(std::string_view namespace_uri, std::string_view name) const;
};

// Most nodes (elements, text runs, CDATA sections, comments, processing instructions)
// one packet may hold.
inline constexpr std::uint64_t max_xmp_nodes = 100000;

// Parses UTF-8 XML text with document type declarations refused, no entity of any kind
// expanded, no external resource opened and at most max_xmp_nodes nodes. Returns the
// document node, or the parser's error text.
std::variant<XmlNode, std::string> parse_xml_tree(std::string_view text);

// A top-level XMP property: a property element of a top-level rdf:Description, or a
// simple property written as one of its non-RDF attributes.
class XmpProperty {
public:
    enum class ArrayKind : std::uint8_t { Bag = 0, Seq = 1, Alt = 2 };

    static XmpProperty element(const XmlNode& node) { return XmpProperty(&node, nullptr); }
    static XmpProperty attribute(const XmlNode::Attribute& attribute) { return XmpProperty(nullptr, &attribute); }

    std::string_view ns() const;
    std::string_view local() const;
    std::string_view prefix() const;
    const XmlNode* node() const { return element_; }  // none for an attribute
    std::optional<std::string> value() const;
    std::optional<std::string> qualified_value() const;
    bool is_simple() const;
    std::optional<ArrayKind> array_kind() const;
    std::vector<const XmlNode*> array_items() const;

private:
    XmpProperty(const XmlNode* element, const XmlNode::Attribute* attribute) : element_(element), attribute_(attribute) {}
    const XmlNode* element_;
    const XmlNode::Attribute* attribute_;
};

// The value of a property element (a top-level one or an array item).
std::optional<std::string> xmp_element_value(const XmlNode& element);

// What the predefined-schema and extension-schema checks read: the rdf:RDF root, the
// top-level properties used for the fact lists (pdfaExtension:schemas left out), and
// every top-level property (pdfaExtension:schemas included).
struct XmpPacketView {
    const XmlNode& rdf_root;
    std::span<const XmpProperty> properties;
    std::span<const XmpProperty> all_properties;
};

// A value type an extension schema declares: simple, or a structure whose fields use
// `namespace_uri` and have the listed value types.
struct ExtensionTypeDefinition {
    bool structured = false;
    std::string namespace_uri;
    std::map<std::string, std::string> fields;  // field name -> value-type text

    friend bool operator==(const ExtensionTypeDefinition&, const ExtensionTypeDefinition&) = default;
};

// Extension property definitions gathered from pdfaExtension:schemas: for each
// (namespace URI, local name), the declared value type, and per schema namespace the
// packet's own value types by type key.
struct ExtensionPropertyDefinitions {
    std::map<std::pair<std::string, std::string>, std::string> properties;
    std::map<std::string, std::map<std::string, ExtensionTypeDefinition>> types;
};

// The schema checks parse_xmp runs, in its order. ISO 19005-1, 6.7.8 / ISO 19005-2,
// 6.6.2.3: predefined schemas may carry only their defined properties with their value
// types, and every other property needs an extension schema.
void inspect_extension_schemas(const XmpPacketView& packet, XmpMetadata& facts);
void inspect_predefined_properties(const XmpPacketView& packet, bool declares_pdfa_2_or_3, XmpMetadata& facts);
void inspect_predefined_value_types(const XmpPacketView& packet, bool declares_pdfa_2_or_3, XmpMetadata& facts);
ExtensionPropertyDefinitions extension_property_definitions(const XmpPacketView& packet);
void inspect_undefined_properties(const XmpPacketView& packet, const ExtensionPropertyDefinitions& definitions,
                                  bool declares_pdfa_2_or_3, XmpMetadata& facts);
void inspect_extension_value_types(const XmpPacketView& packet, const ExtensionPropertyDefinitions& definitions,
                                   bool declares_pdfa_2_or_3, XmpMetadata& facts);
void inspect_pdfa_identification_prefixes(const XmpPacketView& packet, XmpMetadata& facts);
void inspect_pdfua_identification_prefixes(const XmpPacketView& packet, XmpMetadata& facts);

// The packet's bytes as UTF-8 text: UTF-32 and UTF-16 (with or without a byte-order
// mark) transcoded, UTF-8 kept, invalid UTF-8 repaired as Windows-1252.
std::string decode_xmp_text(std::string_view bytes);
// Numeric references to control characters and raw control characters (other than
// TAB, LF and CR) become a space.
std::string repair_xml_controls(std::string_view text);
// "x-default" unchanged; otherwise spaces removed, "_" to "-", the second subtag
// upper-cased and the rest lower-cased.
std::string normalize_xmp_language(std::string_view language);
// Somewhere in `header`, `name` = a quoted value closed by the same quote.
bool has_quoted_assignment(std::string_view header, std::string_view name);
// The raw bytes begin like UTF-8 text.
bool actual_encoding_is_utf8(std::string_view bytes);

// Parses an XMP packet. Never throws for bad input: a packet that cannot be read gives
// its error text.
std::variant<XmpMetadata, std::string> parse_xmp(std::string_view bytes);

}  // namespace veltra
