// SPDX-License-Identifier: Apache-2.0
// The XML layer under the XMP parse: text decoding and repairs, and the expat parse
// into a small tree with every hostile-input bound in place.
#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/metadata.hpp"
#include "core/text.hpp"

namespace veltra {

namespace {

constexpr char32_t replacement = 0xFFFD;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

std::string decode_utf32(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t unit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t b = byte_at(bytes, i + (big_endian ? k : 3 - k));
            unit = (unit << 8) | b;
        }
        const bool valid = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
        append_utf8(out, valid ? static_cast<char32_t>(unit) : replacement);
    }
    if (i < bytes.size()) append_utf8(out, replacement);
    return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t a = byte_at(bytes, i), b = byte_at(bytes, i + 1);
        return big_endian ? (a << 8) | b : (b << 8) | a;
    };
    std::size_t i = 0;
    while (i + 2 <= bytes.size()) {
        const std::uint32_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 <= bytes.size()) {
                const std::uint32_t low = unit_at(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            append_utf8(out, replacement);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, static_cast<char32_t>(unit));
        }
    }
    if (i < bytes.size()) append_utf8(out, replacement);
    return out;
}

// Windows-1252 0x80..0x9F; its five undefined positions read as a space.
constexpr std::array<char16_t, 32> windows_1252_high = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0020, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

std::string decode_utf8_with_repair(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = decode_utf8(bytes, i);
        if (sequence.valid) {
            out.append(bytes.substr(i, sequence.length));
            i += sequence.length;
            continue;
        }
        // Each byte of an invalid sequence on its own, as Windows-1252.
        const std::uint8_t b = byte_at(bytes, i);
        append_utf8(out, b < 0xA0 ? windows_1252_high[b - 0x80] : static_cast<char32_t>(b));
        ++i;
    }
    return repair_xml_controls(out);
}

bool is_xml_control(std::uint32_t value) { return (value < 32 && value != 9 && value != 10 && value != 13) || value == 127; }

}  // namespace

std::string decode_xmp_text(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n >= 4) {
        const std::uint8_t b0 = byte_at(bytes, 0), b1 = byte_at(bytes, 1), b2 = byte_at(bytes, 2),
                           b3 = byte_at(bytes, 3);
        if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) return decode_utf32(bytes.substr(4), true);
        if (b0 == 0 && b1 == 0 && b2 == 0) return decode_utf32(bytes, true);
        if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) return decode_utf32(bytes.substr(4), false);
        if (b0 != 0 && b1 == 0 && b2 == 0) return decode_utf32(bytes, false);
    }
    if (n >= 2) {
        const std::uint8_t b0 = byte_at(bytes, 0), b1 = byte_at(bytes, 1);
        if (b0 == 0xFE && b1 == 0xFF) return decode_utf16(bytes.substr(2), true);
        if (b0 == 0 && b1 != 0) return decode_utf16(bytes, true);
        if (b0 == 0xFF && b1 == 0xFE) return decode_utf16(bytes.substr(2), false);
        if (b0 != 0 && b1 == 0) return decode_utf16(bytes, false);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return decode_utf8_with_repair(bytes);
}

std::string repair_xml_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex_value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '&' && text.substr(i).starts_with("&#")) {
            // XML 1.0, 2.2: control characters are not allowed even as references.
            const bool hex = i + 2 < text.size() && text[i + 2] == 'x';
            const std::size_t start = i + (hex ? 3 : 2);
            const std::size_t max_digits = hex ? 4 : 5;
            std::size_t j = start;
            std::uint32_t value = 0;
            while (j < text.size() && j - start < max_digits) {
                const int digit = hex ? hex_value(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (digit < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                ++j;
            }
            if (j > start && j < text.size() && text[j] == ';' && is_xml_control(value)) {
                out += ' ';
                i = j + 1;
                continue;
            }
        }
        out += is_xml_control(static_cast<std::uint8_t>(c)) ? ' ' : c;
        ++i;
    }
    return out;
}

bool actual_encoding_is_utf8(std::string_view bytes) {
    if (bytes.size() < 2) return true;
    const std::uint8_t b0 = byte_at(bytes, 0);
    if (b0 == 0) return false;
    if (b0 >= 0x80) return b0 == 0xEF;
    return byte_at(bytes, 1) != 0;
}

const XmlNode::Attribute* XmlNode::attribute(std::string_view namespace_uri, std::string_view name) const {
    for (const Attribute& a : attributes) {
        if (a.ns == namespace_uri && a.local == name) return &a;
    }
    return nullptr;
}

namespace {

constexpr char namespace_separator = '\x01';

struct TreeBuilder {
    XML_Parser parser = nullptr;
    XmlNode document;
    std::vector<XmlNode*> open{&document};
    std::uint64_t nodes = 0;
    bool in_cdata = false;
    std::optional<std::string> error;

    void stop(std::string reason) {
        if (!error) error = std::move(reason);
        XML_StopParser(parser, XML_FALSE);
    }

    XmlNode* add(XmlNode::Kind kind) {
        if (error) return nullptr;
        if (++nodes > max_xmp_nodes) {
            stop("XML node count exceeds the limit of " + std::to_string(max_xmp_nodes));
            return nullptr;
        }
        XmlNode& node = open.back()->children.emplace_back();
        node.kind = kind;
        node.line = XML_GetCurrentLineNumber(parser);
        node.column = XML_GetCurrentColumnNumber(parser);
        return &node;
    }
};

// Splits an expat name "uri SEP local [SEP prefix]".
void split_name(const char* raw, std::string& ns, std::string& local, std::string& prefix) {
    const std::string_view name(raw);
    const std::size_t first = name.find(namespace_separator);
    if (first == std::string_view::npos) {
        local = name;
        return;
    }
    ns = name.substr(0, first);
    const std::size_t second = name.find(namespace_separator, first + 1);
    if (second == std::string_view::npos) {
        local = name.substr(first + 1);
    } else {
        local = name.substr(first + 1, second - first - 1);
        prefix = name.substr(second + 1);
    }
}

TreeBuilder& builder_of(void* data) { return *static_cast<TreeBuilder*>(data); }

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    TreeBuilder& b = builder_of(data);
    XmlNode* node = b.add(XmlNode::Kind::Element);
    if (node == nullptr) return;
    split_name(name, node->ns, node->local, node->prefix);
    const bool rdf_description = node->ns == xmp_ns::rdf && node->local == "Description";
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        XmlNode::Attribute& attribute = node->attributes.emplace_back();
        split_name(a[0], attribute.ns, attribute.local, attribute.prefix);
        attribute.value = a[1];
        // Older XMP writers put an unprefixed about="" on rdf:Description; RDF parsers
        // and XMP toolkits read it as rdf:about, and so do we (that attribute only).
        if (rdf_description && attribute.ns.empty() && attribute.local == "about") {
            attribute.ns = xmp_ns::rdf;
            attribute.prefix = "rdf";
        }
    }
    b.open.push_back(node);
}

void XMLCALL on_end(void* data, const XML_Char*) {
    TreeBuilder& b = builder_of(data);
    if (b.error) return;
    if (b.open.size() > 1) b.open.pop_back();
}

void XMLCALL on_text(void* data, const XML_Char* text, int length) {
    TreeBuilder& b = builder_of(data);
    if (b.error) return;
    std::vector<XmlNode>& siblings = b.open.back()->children;
    const XmlNode::Kind kind = b.in_cdata ? XmlNode::Kind::CData : XmlNode::Kind::Text;
    XmlNode* node = !siblings.empty() && siblings.back().kind == kind && (b.in_cdata || kind == XmlNode::Kind::Text)
                        ? &siblings.back()
                        : b.add(kind);
    if (node != nullptr) node->text.append(text, static_cast<std::size_t>(length));
}

void XMLCALL on_cdata_start(void* data) {
    TreeBuilder& b = builder_of(data);
    b.in_cdata = true;
    b.add(XmlNode::Kind::CData);
}

void XMLCALL on_cdata_end(void* data) { builder_of(data).in_cdata = false; }

void XMLCALL on_comment(void* data, const XML_Char* text) {
    TreeBuilder& b = builder_of(data);
    if (XmlNode* node = b.add(XmlNode::Kind::Comment)) node->text = text;
}

void XMLCALL on_processing_instruction(void* data, const XML_Char* target, const XML_Char* text) {
    TreeBuilder& b = builder_of(data);
    if (XmlNode* node = b.add(XmlNode::Kind::ProcessingInstruction)) {
        node->local = target;
        node->text = text;
    }
}

// A document type declaration could define entities (the billion-laughs expansion) or
// name an external subset; XMP never needs one (ISO 16684-1, 7.3).
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    builder_of(data).stop("document type declarations are not allowed in XMP");
}

void XMLCALL on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
    builder_of(data).stop("entity declarations are not allowed in XMP");
}

int XMLCALL on_external_entity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;  // never open an external resource
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::variant<XmlNode, std::string> parse_xml_tree(std::string_view text) {
    // The text was transcoded to UTF-8 already; the external encoding overrides any
    // encoding its XML declaration names.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreateNS("UTF-8", namespace_separator));
    if (!parser) return std::string("could not create the XML parser");
    TreeBuilder builder;
    builder.parser = parser.get();
    XML_SetUserData(parser.get(), &builder);
    XML_SetReturnNSTriplet(parser.get(), 1);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetCdataSectionHandler(parser.get(), on_cdata_start, on_cdata_end);
    XML_SetCommentHandler(parser.get(), on_comment);
    XML_SetProcessingInstructionHandler(parser.get(), on_processing_instruction);
    XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
    XML_SetEntityDeclHandler(parser.get(), on_entity_declaration);
    XML_SetExternalEntityRefHandler(parser.get(), on_external_entity);

    // Fed in slices so a length above INT_MAX never reaches expat's int parameter.
    constexpr std::size_t slice = std::size_t{1} << 24;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(slice, text.size() - offset);
        const bool last = offset + length == text.size();
        if (XML_Parse(parser.get(), text.data() + offset, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (builder.error) return *builder.error;
            return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                   std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                   std::to_string(XML_GetCurrentColumnNumber(parser.get()));
        }
        offset += length;
    } while (offset < text.size());
    if (builder.error) return *builder.error;
    return std::move(builder.document);
}

}  // namespace veltra
