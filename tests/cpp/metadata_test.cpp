// SPDX-License-Identifier: Apache-2.0
#include "model/metadata.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "document/catalog.hpp"
#include "rules/metadata_rules.hpp"
#include "model/object_resolution.hpp"
#include "reader/pdf_reader.hpp"
#include "core/rule_table.hpp"
#include "syntax/syntax.hpp"
#include "loaded_document.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::TestPdf;

constexpr std::string_view namespaces =
    " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:q='http://example.com/q/'";

// A whole packet around the children of rdf:RDF.
std::string packet(std::string_view rdf_children, std::string_view header = "begin='' id='W5M0MpCehiHzreSzNTczkc9d'") {
    return "<?xpacket " + std::string(header) +
           "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'" +
           std::string(namespaces) + ">" + std::string(rdf_children) + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// A packet with one top-level description holding `properties`.
std::string description_packet(std::string_view properties) {
    return packet("<rdf:Description rdf:about=''>" + std::string(properties) + "</rdf:Description>");
}

XmpMetadata parsed(std::string_view bytes) {
    std::variant<XmpMetadata, std::string> result = parse_xmp(bytes);
    if (const std::string* error = std::get_if<std::string>(&result)) ADD_FAILURE() << "parse error: " << *error;
    return std::holds_alternative<XmpMetadata>(result) ? std::get<XmpMetadata>(result) : XmpMetadata{};
}

std::string parse_error(std::string_view bytes) {
    std::variant<XmpMetadata, std::string> result = parse_xmp(bytes);
    if (std::holds_alternative<XmpMetadata>(result)) {
        ADD_FAILURE() << "parsed without error";
        return {};
    }
    return std::get<std::string>(result);
}

constexpr std::string_view title_alt =
    "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T\xC3\xAFtle</rdf:li></rdf:Alt></dc:title>";

// --- RDF structure errors --------------------------------------------------------------

struct StructureCase {
    const char* name;
    std::string rdf_children;
    const char* message;
};

std::string in_description(std::string_view properties) {
    return "<rdf:Description rdf:about=''>" + std::string(properties) + "</rdf:Description>";
}

class RdfStructureError : public ::testing::TestWithParam<StructureCase> {};

TEST_P(RdfStructureError, FailsWithItsMessage) {
    EXPECT_EQ(parse_error(packet(GetParam().rdf_children)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RdfStructureError,
    ::testing::Values(
        StructureCase{"typed_top_level", "<q:Thing rdf:about=''/>", "top-level typed RDF node is not allowed"},
        StructureCase{"rdf_li_as_node", "<rdf:li/>", "node element must be rdf:Description or a typed node"},
        StructureCase{"about_and_id", "<rdf:Description rdf:about='' rdf:ID='a'/>",
                      "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        StructureCase{"mismatched_about",
                      "<rdf:Description rdf:about='a'/><rdf:Description rdf:about=''/>"
                      "<rdf:Description rdf:about='b'/>",
                      "mismatched top-level rdf:about values"},
        StructureCase{"node_resource_attribute", "<rdf:Description rdf:resource='x'/>",
                      "invalid RDF node-element attribute"},
        StructureCase{"node_attribute_without_namespace", "<rdf:Description foo='1'/>",
                      "property \"foo\" has no XML namespace"},
        StructureCase{"text_in_description", in_description("words"), "expected RDF element"},
        StructureCase{"text_in_rdf", "words", "expected RDF element"},
        StructureCase{"description_as_property", in_description("<rdf:Description/>"),
                      "invalid RDF property-element name"},
        StructureCase{"parse_type_literal", in_description("<q:a rdf:parseType='Literal'/>"),
                      "rdf:parseType Literal is not allowed in XMP"},
        StructureCase{"parse_type_collection", in_description("<q:a rdf:parseType='Collection'/>"),
                      "rdf:parseType Collection is not allowed in XMP"},
        StructureCase{"parse_type_other", in_description("<q:a rdf:parseType='Other'/>"),
                      "unsupported rdf:parseType value"},
        StructureCase{"literal_attribute", in_description("<q:a rdf:datatype='t' rdf:about='y'>t</q:a>"),
                      "invalid literal-property attribute"},
        StructureCase{"literal_child", in_description("<q:a rdf:datatype='t'>a<q:b/></q:a>"),
                      "invalid child of literal RDF property"},
        StructureCase{"resource_two_nodes", in_description("<q:a><rdf:Bag/><rdf:Bag/></q:a>"),
                      "resource property must contain exactly one RDF node element"},
        StructureCase{"resource_text_and_node", in_description("<q:a><rdf:Bag/>x</q:a>"),
                      "resource property must contain exactly one RDF node element"},
        StructureCase{"parse_type_resource_attribute",
                      in_description("<q:a rdf:parseType='Resource' rdf:about='z'/>"),
                      "invalid rdf:parseType Resource attribute"},
        StructureCase{"empty_with_content", in_description("<q:a rdf:resource='r'>text</q:a>"),
                      "nested content is not allowed on an empty RDF property"},
        StructureCase{"resource_after_node_id", in_description("<q:a rdf:nodeID='n' rdf:resource='r'/>"),
                      "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        StructureCase{"node_id_after_resource", in_description("<q:a rdf:resource='r' rdf:nodeID='n'/>"),
                      "conflicting rdf:resource and rdf:nodeID"},
        StructureCase{"value_after_resource", in_description("<q:a rdf:resource='r' rdf:value='v'/>"),
                      "conflicting rdf:value and rdf:resource"},
        StructureCase{"qualifier_without_namespace", in_description("<q:a rdf:resource='r' plain='1'/>"),
                      "qualifier has no XML namespace"},
        StructureCase{"unrecognized_empty_attribute", in_description("<q:a rdf:resource='r' rdf:about='z'/>"),
                      "unrecognized empty-property attribute"},
        // Four attributes make an empty property element even when one is rdf:parseType.
        StructureCase{"four_attributes_with_parse_type",
                      in_description("<q:a rdf:parseType='Resource' q:b='1' q:c='2' q:d='3'/>"),
                      "unrecognized empty-property attribute"},
        StructureCase{"misplaced_li", in_description("<q:a rdf:parseType='Resource'><rdf:li>a</rdf:li></q:a>"),
                      "misplaced rdf:li element"},
        StructureCase{"misplaced_value", in_description("<q:a><rdf:Bag><rdf:value>a</rdf:value></rdf:Bag></q:a>"),
                      "misplaced rdf:value element"},
        StructureCase{"duplicate_across_descriptions",
                      in_description(std::string(title_alt)) + in_description(std::string(title_alt)),
                      "XMP property {http://purl.org/dc/elements/1.1/}title is declared more than once"},
        StructureCase{"duplicate_old_dublin_core_uri",
                      in_description("<dc:format>a</dc:format>") +
                          "<rdf:Description rdf:about='' xmlns:dc2='http://purl.org/dc/1.1/'>"
                          "<dc2:format>b</dc2:format></rdf:Description>",
                      "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        StructureCase{"duplicate_qualifier_on_value",
                      in_description("<q:a xml:lang='en' rdf:parseType='Resource'>"
                                     "<rdf:value xml:lang='de'>v</rdf:value></q:a>"),
                      "duplicate qualifier on rdf:value property"},
        StructureCase{"duplicate_field_and_qualifier",
                      in_description("<q:a rdf:parseType='Resource'><rdf:value rdf:resource='r' q:b='1'/>"
                                     "<q:b>2</q:b></q:a>"),
                      "duplicate field and qualifier on rdf:value property"},
        StructureCase{"cdata_in_description", in_description("<dc:format><![CDATA[x]]></dc:format>"),
                      "CDATA nodes are not accepted by the XMP 2004 RDF parser"}),
    [](const ::testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

TEST(XmpStructure, ChangeLogAtTopLevelIsSkippedWhole) {
    // Two nodes in one property would fail anywhere else.
    const XmpMetadata facts = parsed(description_packet(
        std::string(title_alt) +
        "<iX:changes xmlns:iX='http://ns.adobe.com/iX/1.0/'><rdf:Bag/><rdf:Bag/></iX:changes>"));
    EXPECT_EQ(facts.title_x_default, std::vector<std::string>{"T\xC3\xAFtle"});
    const std::string error = parse_error(description_packet(
        "<iX:changes xmlns:iX='http://ns.adobe.com/iX/1.0/' q:z='1'><rdf:Bag/><rdf:Bag/></iX:changes>"));
    EXPECT_FALSE(error.empty());
}

// --- Encodings ------------------------------------------------------------------------

std::string utf16(std::string_view ascii, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
    for (char c : ascii) {
        if (big_endian) out += '\0';
        out += c;
        if (!big_endian) out += '\0';
    }
    return out;
}

std::string utf32(std::string_view ascii, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4))
                           : std::string();
    for (char c : ascii) {
        if (big_endian) out += std::string(3, '\0');
        out += c;
        if (!big_endian) out += std::string(3, '\0');
    }
    return out;
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    bool utf8;
};

const std::string ascii_packet =
    description_packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Title</rdf:li></rdf:Alt></dc:title>");

class XmpEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XmpEncoding, DecodesAndReportsTheRawEncoding) {
    const XmpMetadata facts = parsed(GetParam().bytes);
    EXPECT_EQ(facts.title_x_default, std::vector<std::string>{"Title"});
    EXPECT_EQ(facts.actual_encoding_is_utf8, GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Packets, XmpEncoding,
                         ::testing::Values(EncodingCase{"utf8", ascii_packet, true},
                                           EncodingCase{"utf8_bom", "\xEF\xBB\xBF" + ascii_packet, true},
                                           EncodingCase{"utf16be_bom", utf16(ascii_packet, true, true), false},
                                           EncodingCase{"utf16be", utf16(ascii_packet, true, false), false},
                                           EncodingCase{"utf16le_bom", utf16(ascii_packet, false, true), false},
                                           EncodingCase{"utf16le", utf16(ascii_packet, false, false), false},
                                           EncodingCase{"utf32be_bom", utf32(ascii_packet, true, true), false},
                                           EncodingCase{"utf32be", utf32(ascii_packet, true, false), false},
                                           EncodingCase{"utf32le_bom", utf32(ascii_packet, false, true), false},
                                           EncodingCase{"utf32le", utf32(ascii_packet, false, false), false}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class XmpTextDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(XmpTextDecoding, GivesTheText) { EXPECT_EQ(decode_xmp_text(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, XmpTextDecoding,
    ::testing::Values(
        DecodeCase{"utf16be_odd_trailing_byte", std::string("\0a\0b\x01", 5), "ab\xEF\xBF\xBD"},
        DecodeCase{"utf16le_unpaired_high_surrogate", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8), "a\xEF\xBF\xBD" "b"},
        DecodeCase{"utf16be_unpaired_low_surrogate", std::string("\0a\xDC\x00", 4), "a\xEF\xBF\xBD"},
        DecodeCase{"utf16be_pair", std::string("\0a\xD8\x3D\xDE\x00", 6), "a\xF0\x9F\x98\x80"},
        DecodeCase{"utf32be_above_unicode", std::string("\0\0\0a\0\x11\0\0", 8), "a\xEF\xBF\xBD"},
        DecodeCase{"utf32le_surrogate", std::string("a\0\0\0\x00\xD8\0\0", 8), "a\xEF\xBF\xBD"},
        DecodeCase{"utf32le_trailing_bytes", std::string("a\0\0\0bc", 6), "a\xEF\xBF\xBD"},
        DecodeCase{"latin1_e_acute", "caf\xE9", "caf\xC3\xA9"},
        DecodeCase{"windows1252_euro", "a\x80" "b", "a\xE2\x82\xAC" "b"},
        DecodeCase{"windows1252_undefined", "a\x81\x8D\x8F\x90\x9D" "b", "a     b"},
        DecodeCase{"mixed_keeps_valid_sequences", "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},
        DecodeCase{"repair_blanks_controls", "\xE9\x01&#2;", "\xC3\xA9  "},
        DecodeCase{"valid_utf8_untouched", "a\x01" "b", "a\x01" "b"},
        DecodeCase{"utf8_bom_skipped", "\xEF\xBB\xBFok", "ok"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct RepairCase {
    const char* name;
    std::string in;
    std::string out;
};

class XmlControlRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(XmlControlRepair, BlanksOnlyControls) { EXPECT_EQ(repair_xml_controls(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlControlRepair,
    ::testing::Values(RepairCase{"decimal_reference", "a&#1;b", "a b"}, RepairCase{"five_digits", "&#00031;", " "},
                      RepairCase{"six_digits_kept", "&#000031;", "&#000031;"},
                      RepairCase{"hex_reference", "&#x1F;", " "}, RepairCase{"five_hex_digits_kept", "&#x0001F;", "&#x0001F;"},
                      RepairCase{"tab_reference_kept", "&#9;&#10;&#13;", "&#9;&#10;&#13;"},
                      RepairCase{"delete_reference", "&#127;", " "}, RepairCase{"letter_kept", "&#65;", "&#65;"},
                      RepairCase{"raw_controls", std::string("a\x0B\x7F\x00z", 5), "a   z"},
                      RepairCase{"raw_whitespace_kept", "a\tb\nc\rd", "a\tb\nc\rd"}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST(XmpRepair, ControlCharactersInTextParseAfterRepair) {
    const XmpMetadata raw = parsed(description_packet("<pdf:Producer>a\x0B" "b</pdf:Producer>"));
    EXPECT_EQ(raw.producers, std::vector<std::string>{"a b"});
    const XmpMetadata reference = parsed(description_packet("<pdf:Producer>a&#1;b</pdf:Producer>"));
    EXPECT_EQ(reference.producers, std::vector<std::string>{"a b"});
}

TEST(XmpRepair, Latin1ByteReadsAsItsCharacter) {
    const XmpMetadata facts = parsed(description_packet("<pdf:Producer>caf\xE9</pdf:Producer>"));
    EXPECT_EQ(facts.producers, std::vector<std::string>{"caf\xC3\xA9"});
}

TEST(XmpRepair, MalformedXmlReportsTheParserText) {
    const std::string error = parse_error(description_packet("<pdf:Producer>a</pdf:Producr>"));
    EXPECT_NE(error.find("mismatched tag"), std::string::npos) << error;
}

// --- Root search, facts and packet header ------------------------------------------------

TEST(XmpFacts, PacketWithoutRdfHasNoFacts) {
    const XmpMetadata facts = parsed("<?xpacket begin='' id='x'?><other bytes='1'/>");
    EXPECT_EQ(facts, XmpMetadata{});
    EXPECT_FALSE(facts.actual_encoding_is_utf8);
}

TEST(XmpFacts, RdfOutsideTheFirstXmpmetaIsNotSearched) {
    const XmpMetadata facts =
        parsed("<r><x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + description_packet("<pdf:Producer>p</pdf:Producer>") +
               "</r>");
    EXPECT_TRUE(facts.producers.empty());
}

TEST(XmpFacts, GathersIdentificationAndDocumentValues) {
    const XmpMetadata facts = parsed(packet(
        "<rdf:Description rdf:about='' pdfaid:part='2' pdfaid:conformance='B' pdf:Producer='prod'/>"
        "<rdf:Description rdf:about=''><pdfuaid:part>1</pdfuaid:part>"
        "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='en'>E</rdf:li><rdf:li xml:lang='X-Default'>D</rdf:li>"
        "</rdf:Alt></dc:description>"
        "<pdf:Keywords>k</pdf:Keywords><xmp:CreatorTool>tool</xmp:CreatorTool>"
        "<xmp:CreateDate>2024-01-02</xmp:CreateDate><xmp:ModifyDate rdf:parseType='Resource'>"
        "<rdf:value>2024-02-03</rdf:value><q:note>n</q:note></xmp:ModifyDate>"
        "</rdf:Description>"));
    EXPECT_EQ(facts.pdfa_parts, std::vector<std::string>{"2"});
    EXPECT_EQ(facts.pdfa_conformances, std::vector<std::string>{"B"});
    EXPECT_EQ(facts.pdfa_part, "2");
    EXPECT_EQ(facts.pdfa_conformance, "B");
    EXPECT_EQ(facts.pdfua_parts, std::vector<std::string>{"1"});
    EXPECT_TRUE(facts.pdfa_identification_present);
    EXPECT_TRUE(facts.pdfua_identification_present);
    EXPECT_EQ(facts.creators, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(facts.creator_container_count, 1U);
    // "X-Default" is not the literal x-default and normalises to "x-Default".
    EXPECT_TRUE(facts.description_x_default.empty());
    EXPECT_FALSE(facts.dc_title_present);
    EXPECT_EQ(facts.producers, std::vector<std::string>{"prod"});
    EXPECT_EQ(facts.keywords, std::vector<std::string>{"k"});
    EXPECT_EQ(facts.creator_tools, std::vector<std::string>{"tool"});
    EXPECT_EQ(facts.create_dates, std::vector<std::string>{"2024-01-02"});
    EXPECT_EQ(facts.modify_dates, std::vector<std::string>{"2024-02-03"});
    EXPECT_TRUE(facts.actual_encoding_is_utf8);
}

struct LangAltCase {
    const char* name;
    std::string property;
    bool without_x_default;
};

class LangAltWithoutXDefault : public ::testing::TestWithParam<LangAltCase> {};

TEST_P(LangAltWithoutXDefault, IsSetOnlyForTwoOrMoreLanguagesWithoutDefault) {
    EXPECT_EQ(parsed(description_packet(GetParam().property)).lang_alt_without_x_default,
              GetParam().without_x_default);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, LangAltWithoutXDefault,
    ::testing::Values(
        LangAltCase{"two_languages",
                    "<dc:title><rdf:Alt><rdf:li xml:lang='en'>A</rdf:li><rdf:li xml:lang='de'>B</rdf:li></rdf:Alt>"
                    "</dc:title>",
                    true},
        LangAltCase{"single_language", "<dc:title><rdf:Alt><rdf:li xml:lang='en'>A</rdf:li></rdf:Alt></dc:title>",
                    false},
        LangAltCase{"with_default",
                    "<dc:title><rdf:Alt><rdf:li xml:lang='en'>A</rdf:li><rdf:li xml:lang='x-default'>B</rdf:li>"
                    "</rdf:Alt></dc:title>",
                    false},
        LangAltCase{"item_without_language",
                    "<dc:title><rdf:Alt><rdf:li xml:lang='en'>A</rdf:li><rdf:li>B</rdf:li></rdf:Alt></dc:title>",
                    false}),
    [](const ::testing::TestParamInfo<LangAltCase>& info) { return std::string(info.param.name); });

struct HeaderCase {
    const char* name;
    const char* header;
    bool bytes;
    bool encoding;
};

class PacketHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PacketHeader, FlagsQuotedAssignments) {
    const XmpMetadata facts = parsed(packet("<rdf:Description rdf:about=''/>", GetParam().header));
    EXPECT_EQ(facts.packet_header_has_bytes, GetParam().bytes);
    EXPECT_EQ(facts.packet_header_has_encoding, GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PacketHeader,
    ::testing::Values(HeaderCase{"plain", "begin='' id='x'", false, false},
                      HeaderCase{"bytes_double_quoted", "begin='' id='x' bytes=\"1234\"", true, false},
                      HeaderCase{"bytes_spaced", "begin='' bytes \t= '1'", true, false},
                      HeaderCase{"bytes_word_only", "begin='' id='bytes'", false, false},
                      HeaderCase{"bytes_unquoted", "begin='' bytes=1234", false, false},
                      HeaderCase{"encoding", "begin='' encoding='UTF-8'", false, true}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(XmpFacts, HeaderAfterTheRootDoesNotCount) {
    const XmpMetadata facts =
        parsed(packet("<rdf:Description rdf:about=''/>", "begin=''") + "<?xpacket end='w' bytes='1'?>");
    EXPECT_FALSE(facts.packet_header_has_bytes);
}

struct LanguageCase {
    const char* in;
    const char* out;
};

class LanguageNormalisation : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageNormalisation, Normalises) { EXPECT_EQ(normalize_xmp_language(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Tags, LanguageNormalisation,
                         ::testing::Values(LanguageCase{"x-default", "x-default"}, LanguageCase{"X-Default", "x-DEFAULT"},
                                           LanguageCase{"EN_us", "en-US"}, LanguageCase{"de-ch-1901", "de-CH-1901"},
                                           LanguageCase{" En ", "en"}));

// --- Hostile packets ---------------------------------------------------------------------

TEST(XmpHostile, BillionLaughsIsRefused) {
    std::string entities = "<!DOCTYPE r [<!ENTITY a0 'ha'>";
    for (int i = 1; i < 10; ++i) {
        entities += "<!ENTITY a" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k) entities += "&a" + std::to_string(i - 1) + ";";
        entities += "'>";
    }
    entities += "]>";
    const std::string error = parse_error(entities + description_packet("<pdf:Producer>&a9;</pdf:Producer>"));
    EXPECT_EQ(error, "DTD and XML declarations other than comments or CDATA are disabled");
}

TEST(XmpHostile, ExternalEntityIsRefused) {
    const std::string error = parse_error("<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" +
                                          description_packet("<pdf:Producer>&e;</pdf:Producer>"));
    EXPECT_EQ(error, "DTD and XML declarations other than comments or CDATA are disabled");
}

TEST(XmpHostile, UndeclaredEntityIsAParseError) {
    const std::string error = parse_error(description_packet("<pdf:Producer>&e;</pdf:Producer>"));
    EXPECT_NE(error.find("undefined entity"), std::string::npos) << error;
}

TEST(XmpHostile, TreeParseRefusesDoctypeEvenWithoutPreflight) {
    const std::variant<XmlNode, std::string> tree =
        parse_xml_tree("<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>");
    ASSERT_TRUE(std::holds_alternative<std::string>(tree));
    EXPECT_EQ(std::get<std::string>(tree), "document type declarations are not allowed in XMP");
}

std::string flat_elements(std::size_t count) {
    std::string text = "<r>";
    for (std::size_t i = 0; i < count; ++i) text += "<a/>";
    return text + "</r>";
}

TEST(XmpHostile, NodeCapJustUnderParses) {
    // The root and 99999 children: exactly the cap.
    EXPECT_EQ(parsed(flat_elements(max_xmp_nodes - 1)), XmpMetadata{});
}

TEST(XmpHostile, NodeCapJustOverFails) {
    EXPECT_EQ(parse_error(flat_elements(max_xmp_nodes)), "XML node count exceeds the limit of 100000");
}

TEST(XmpHostile, ManyEmptyElementsStopAtTheNodeCap) {
    EXPECT_EQ(parse_error(flat_elements(200000)), "XML node count exceeds the limit of 100000");
}

std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    return text;
}

TEST(XmpHostile, DeepNestingEndsAtTheDepthPreflight) {
    EXPECT_EQ(parse_error(nested(100000)), "XML nesting depth exceeds 128");
    EXPECT_EQ(parse_error(nested(129)), "XML nesting depth exceeds 128");
    EXPECT_EQ(parsed(nested(128)), XmpMetadata{});
}

// --- Preparation's metadata step --------------------------------------------------------

struct Loaded : test::LoadedDocument {
    explicit Loaded(std::string text, const SafetyLimits& run_limits = {})
        : LoadedDocument(std::move(text), run_limits, test::LoadLimits::Run) {}

    XmpExtraction extract(CatalogMetadataStream& facts) const {
        return extract_catalog_xmp(resolver, catalog(), limits, facts);
    }
};

std::string with_catalog_metadata(std::string_view metadata_entry, std::string_view object_3 = "") {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(metadata_entry) + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    if (!object_3.empty()) pdf.add(3, std::string(object_3));
    return pdf.with_xref_table("/Root 1 0 R");
}

TEST(CatalogXmp, NoMetadataIsNeitherXmpNorError) {
    const Loaded file(with_catalog_metadata(""));
    CatalogMetadataStream facts;
    const XmpExtraction extraction = file.extract(facts);
    EXPECT_FALSE(extraction.xmp);
    EXPECT_FALSE(extraction.parse_error);
    EXPECT_FALSE(facts.present);
}

TEST(CatalogXmp, MetadataThatIsNotAStream) {
    const Loaded file(with_catalog_metadata("/Metadata 3 0 R", "<< /Type /Metadata >>"));
    CatalogMetadataStream facts;
    const XmpExtraction extraction = file.extract(facts);
    EXPECT_EQ(extraction.parse_error, "required object has an unexpected type: Metadata is not a stream");
    EXPECT_TRUE(facts.present);
    EXPECT_FALSE(facts.is_stream);
    EXPECT_EQ(extraction.object_id, (PdfObjectId{3, 0}));
}

TEST(CatalogXmp, ParsesTheStreamAndRecordsItsDictionary) {
    const std::string xmp = description_packet("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
    const Loaded file(
        with_catalog_metadata("/Metadata 3 0 R", test::stream_body("/Type /Metadata /Subtype /XML", xmp)));
    CatalogMetadataStream facts;
    const XmpExtraction extraction = file.extract(facts);
    ASSERT_TRUE(extraction.xmp) << extraction.parse_error.value_or("");
    EXPECT_EQ(extraction.xmp->pdfa_part, "1");
    EXPECT_TRUE(facts.present && facts.is_stream && facts.type_is_metadata && facts.subtype_is_xml);
    EXPECT_FALSE(facts.has_filter);
    EXPECT_EQ(extraction.object_id, (PdfObjectId{3, 0}));
}

TEST(CatalogXmp, DecodeLimitJustUnderParsesAndJustOverEndsTheRun) {
    const std::string xmp = description_packet("<pdf:Producer>p</pdf:Producer>");
    const std::string pdf = with_catalog_metadata(
        "/Metadata 3 0 R", test::stream_body("/Type /Metadata /Subtype /XML /Filter /FlateDecode", test::flate(xmp)));
    SafetyLimits exact;
    exact.max_decoded_stream_size = xmp.size();
    CatalogMetadataStream facts;
    const XmpExtraction extraction = Loaded(pdf, exact).extract(facts);
    ASSERT_TRUE(extraction.xmp) << extraction.parse_error.value_or("");
    EXPECT_TRUE(facts.has_filter);

    SafetyLimits under;
    under.max_decoded_stream_size = xmp.size() - 1;
    const Loaded small(pdf, under);
    try {
        small.extract(facts);
        ADD_FAILURE() << "no error";
    } catch (const PdfError& error) {
        EXPECT_TRUE(error.is<pdf_error::XmpDecodeLimit>()) << error.message();
    }
}

TEST(CatalogXmp, UndecodableStreamIsAParseError) {
    const Loaded file(with_catalog_metadata(
        "/Metadata 3 0 R", test::stream_body("/Type /Metadata /Subtype /XML /Filter /FlateDecode", "not flate")));
    CatalogMetadataStream facts;
    const XmpExtraction extraction = file.extract(facts);
    ASSERT_TRUE(extraction.parse_error);
    EXPECT_TRUE(extraction.parse_error->starts_with("could not decode XMP stream: ")) << *extraction.parse_error;
    EXPECT_FALSE(extraction.xmp);
}

// --- Rules ----------------------------------------------------------------------------------

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

TEST(MetadataRules, WellFormedStreamAndPacketPass) {
    PdfDocument document;
    document.catalog_metadata = {true, true, true, true, false};
    document.xmp = parsed(ascii_packet);
    ValidationFailures failures;
    validate_metadata_stream_and_packet(document_level::inspect(document, {}), ValidationProfile::PdfA2b, failures);
    validate_pdfua_metadata(document_level::inspect(document, {}), false, failures);
    EXPECT_TRUE(failures.empty()) << display(failures.entries.front());
}

TEST(MetadataRules, EachDefectReportsItsRule) {
    PdfDocument document;
    document.catalog_metadata = {true, true, false, true, true};
    document.xmp_object = PdfObjectId{7, 0};
    XmpMetadata xmp;
    xmp.packet_header_has_bytes = true;
    xmp.packet_header_has_encoding = true;
    xmp.lang_alt_without_x_default = true;
    document.xmp = xmp;
    ValidationFailures pdfa1;
    validate_metadata_stream_and_packet(document_level::inspect(document, {}), ValidationProfile::PdfA1b, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1), (std::vector<std::string>{"PDFA1B-METADATA-STRUCTURE-001", "PDFA1B-METADATA-FILTER-001",
                                                         "PDFA1B-XMP-PACKET-BYTES-001",
                                                         "PDFA1B-XMP-PACKET-ENCODING-001"}));
    EXPECT_EQ(pdfa1.entries.front().object_id, (PdfObjectId{7, 0}));
    EXPECT_EQ(pdfa1.entries.front().category, FailureCategory::Metadata);
    ValidationFailures pdfa2;
    validate_metadata_stream_and_packet(document_level::inspect(document, {}), ValidationProfile::PdfA2u, pdfa2);
    // ISO 19005-2, 6.6.2.1 has no Filter prohibition: only PDF/A-1 reports the filter.
    EXPECT_EQ(rule_ids(pdfa2), (std::vector<std::string>{"PDFA1B-METADATA-STRUCTURE-001", "PDFA1B-XMP-PACKET-BYTES-001",
                                                         "PDFA1B-XMP-PACKET-ENCODING-001", "PDFA1B-XMP-ENCODING-001"}));

    ValidationFailures pdfua;
    validate_pdfua_metadata(document_level::inspect(document, {}), false, pdfua);
    EXPECT_EQ(rule_ids(pdfua), (std::vector<std::string>{"PDFUA1-METADATA-STRUCTURE-001", "PDFUA1-METADATA-TITLE-001",
                                                         "PDFUA1-METADATA-LANGUAGE-001"}));
    ValidationFailures with_lang;
    validate_pdfua_metadata(document_level::inspect(document, {}), true, with_lang);
    EXPECT_EQ(with_lang.entries.size(), 2U);
}

TEST(MetadataRules, ParseErrorIsReportedWithItsText) {
    PdfDocument document;
    document.catalog_metadata = {true, false, false, false, false};
    document.xmp_parse_error = "required object has an unexpected type: Metadata is not a stream";
    ValidationFailures failures;
    validate_metadata_stream_and_packet(document_level::inspect(document, {}), ValidationProfile::PdfA1b, failures);
    ASSERT_EQ(failures.entries.size(), 2U);
    EXPECT_EQ(failures.entries[1].rule_id, "PDFA1B-XMP-001");
    EXPECT_EQ(failures.entries[1].message,
              "XMP metadata cannot be parsed: required object has an unexpected type: Metadata is not a stream");
    EXPECT_EQ(failures.failed_checks, 2U);
}

// --- Files in the wild ----------------------------------------------------------------------

// Every sample file's XMP parses, and its declared profile matches its folder name
// ("...-pdfa2b", "...-pdfua1"; any other folder declares nothing it is checked for).
TEST(RealWorldXmp, SamplesParseAndDeclareTheirFolderProfile) {
    const std::filesystem::path root = std::filesystem::path(VELTRA_FIXTURES_DIR) / "../../../shared/realworld";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sample files at " << root;
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string bytes = buffer.str();
        const std::string folder = entry.path().parent_path().filename().string();
        SCOPED_TRACE(entry.path().string());
        try {
            const ValidationPreparation prep =

                    prepare_for_validation(bytes_of(bytes), SafetyLimits{},
                        PreparationOptions{.profile = ValidationProfile::PdfA2b, .font_summary = false});
            const SafetyLimits limits;
            const Resolver resolver = prep.resolver(limits);
            const std::optional<PdfObject> catalog = resolve_catalog(resolver);
            if (!catalog) continue;
            CatalogMetadataStream facts;
            const XmpExtraction extraction = extract_catalog_xmp(resolver, *catalog, limits, facts);
            EXPECT_FALSE(extraction.parse_error) << extraction.parse_error.value_or("");
            // Folder names end in profile tokens: "pdfa2b", "pdfua1", "ua1".
            std::vector<std::string> tokens;
            std::stringstream parts(folder);
            for (std::string token; std::getline(parts, token, '-');) tokens.push_back(token);
            for (const std::string& token : tokens) {
                if (token.starts_with("pdfa") && token.size() == 6) {
                    ASSERT_TRUE(extraction.xmp);
                    EXPECT_EQ(extraction.xmp->pdfa_part, token.substr(4, 1));
                    std::string conformance = extraction.xmp->pdfa_conformance.value_or("");
                    for (char& c : conformance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    EXPECT_EQ(conformance, token.substr(5, 1));
                } else if (token == "pdfua1" || token == "ua1") {
                    ASSERT_TRUE(extraction.xmp);
                    EXPECT_EQ(extraction.xmp->pdfua_parts, std::vector<std::string>{"1"});
                }
            }
            ++checked;
        } catch (const PdfError& error) {
            ADD_FAILURE() << "preparation failed: " << error.message();
        }
    }
    EXPECT_GT(checked, 0U);
}

}  // namespace
}  // namespace veltra

namespace veltra {
namespace {

// An empty property element holds the empty text; attributes still take precedence.
TEST(XmpValues, EmptyPropertyElementsHoldTheEmptyText) {
    const XmpMetadata xmp = parsed(description_packet(
        "<pdf:Keywords></pdf:Keywords>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'/></rdf:Alt></dc:description>"));
    EXPECT_EQ(xmp.keywords, (std::vector<std::string>{""}));
    EXPECT_EQ(xmp.description_x_default, (std::vector<std::string>{""}));
    const XmpMetadata resource = parsed(description_packet("<pdf:Keywords rdf:resource='urn:k'/>"));
    EXPECT_EQ(resource.keywords, (std::vector<std::string>{"urn:k"}));
}

}  // namespace
}  // namespace veltra
