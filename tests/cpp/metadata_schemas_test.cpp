// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "model/metadata.hpp"
#include "model/xmp_properties.hpp"

namespace veltra {
namespace {

constexpr std::string_view namespaces =
    " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
    " xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'"
    " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
    " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#' xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
    " xmlns:q='http://example.com/q/' xmlns:qs='http://example.com/qs/'"
    " xmlns:other='http://www.aiim.org/pdfa/ns/id/' xmlns:ua='http://www.aiim.org/pdfua/ns/id/'"
    " xmlns:ext='http://www.aiim.org/pdfa/ns/extension/' xmlns:sch='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:typ='http://www.aiim.org/pdfa/ns/type#'";

std::string packet(std::string_view properties) {
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'" +
           std::string(namespaces) + "><rdf:Description rdf:about=''>" + std::string(properties) +
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

XmpMetadata parsed(std::string_view properties) {
    std::variant<XmpMetadata, std::string> result = parse_xmp(packet(properties));
    if (const std::string* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "parse error: " << *error;
        return {};
    }
    return std::get<XmpMetadata>(result);
}

constexpr std::string_view xmp_ns_uri = "{http://ns.adobe.com/xap/1.0/}";
constexpr std::string_view exif_ns_uri = "{http://ns.adobe.com/exif/1.0/}";
constexpr std::string_view q_ns_uri = "{http://example.com/q/}";

// --- Table and grammar ---------------------------------------------------------------

TEST(PredefinedTable, BlockAComesFirstUnderPdfA2) {
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/exif/1.0/", "GPSMeasureMode", false), "integer");
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/exif/1.0/", "GPSMeasureMode", true), "text");
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/photoshop/1.0/", "SupplementalCategories", true),
              "bag text");
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/xap/1.0/", "Rating", false), std::nullopt);
    EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/xap/1.0/", "Rating", true), "real");
    EXPECT_FALSE(predefined_xmp2004_namespace("http://ns.adobe.com/camera-raw-settings/1.0/", false));
    EXPECT_TRUE(predefined_xmp2004_namespace("http://ns.adobe.com/camera-raw-settings/1.0/", true));
    EXPECT_FALSE(predefined_xmp2004_namespace("http://ns.adobe.com/xap/1.0", false));
}

struct KeyCase {
    std::string_view text;
    std::string_view key;
};
class TypeKey : public testing::TestWithParam<KeyCase> {};
TEST_P(TypeKey, Normalises) { EXPECT_EQ(xmp_type_key(GetParam().text), GetParam().key); }
INSTANTIATE_TEST_SUITE_P(Cases, TypeKey,
                         testing::Values(KeyCase{"Open Choice of Text", "text"},
                                         KeyCase{"Closed Choice of Integer", "integer"},
                                         KeyCase{"Bag ProperName", "bag propername"}, KeyCase{"Seq", "seq text"},
                                         KeyCase{"  ", "text"}, KeyCase{"Lang Alt", "lang alt"},
                                         KeyCase{"Seq Closed Choice", "seq text"},
                                         KeyCase{"MyStruct", "mystruct"}));

struct IntegerCase {
    std::string_view text;
    std::optional<std::int32_t> value;
};
class XmpInteger : public testing::TestWithParam<IntegerCase> {};
TEST_P(XmpInteger, Reads) { EXPECT_EQ(xmp_integer_value(GetParam().text), GetParam().value); }
INSTANTIATE_TEST_SUITE_P(
    Cases, XmpInteger,
    testing::Values(IntegerCase{"2", 2}, IntegerCase{"+2", 2}, IntegerCase{"-7", -7},
                    IntegerCase{"\xD9\xA2", 2},                // ARABIC-INDIC DIGIT TWO
                    IntegerCase{"\xEF\xBC\x93", 3},            // FULLWIDTH DIGIT THREE
                    IntegerCase{"2147483647", 2147483647}, IntegerCase{"2147483648", std::nullopt},
                    IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"-2147483649", std::nullopt},
                    IntegerCase{"", std::nullopt}, IntegerCase{"+", std::nullopt}, IntegerCase{" 2", std::nullopt},
                    IntegerCase{"2b", std::nullopt}, IntegerCase{"\xE2\x85\xA1", std::nullopt}));  // ROMAN II

// --- Predefined properties and value shapes -------------------------------------------

struct ShapeCase {
    std::string_view name;
    std::string_view properties;
    std::string expected;  // the value-type finding, empty when the value matches
};
class PredefinedShape : public testing::TestWithParam<ShapeCase> {};
TEST_P(PredefinedShape, ReportsMismatches) {
    const XmpMetadata xmp = parsed(GetParam().properties);
    if (GetParam().expected.empty()) {
        EXPECT_TRUE(xmp.invalid_predefined_xmp_value_types.empty()) << *xmp.invalid_predefined_xmp_value_types.begin();
    } else {
        EXPECT_EQ(xmp.invalid_predefined_xmp_value_types, std::set<std::string>{GetParam().expected});
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, PredefinedShape,
    testing::Values(
        ShapeCase{"DateMatches", "<xmp:CreateDate>2020-01-01T10:00:00+01:00</xmp:CreateDate>", ""},
        ShapeCase{"DateFails", "<xmp:CreateDate>yesterday</xmp:CreateDate>",
                  std::string(xmp_ns_uri) + "CreateDate (date)"},
        ShapeCase{"TitleAsText", "<dc:title>plain</dc:title>", "{http://purl.org/dc/elements/1.1/}title (lang alt)"},
        ShapeCase{"TitleAlt", "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>", ""},
        ShapeCase{"GpsNine", "<exif:GPSLatitude>48,51.30N</exif:GPSLatitude>", ""},
        ShapeCase{"GpsEight", "<exif:GPSLatitude>48,51.3N</exif:GPSLatitude>",
                  std::string(exif_ns_uri) + "GPSLatitude (gpscoordinate)"},
        ShapeCase{"MeasureModePart1", "<exif:GPSMeasureMode>2</exif:GPSMeasureMode>", ""},
        ShapeCase{"MeasureMode2DPart1", "<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>",
                  std::string(exif_ns_uri) + "GPSMeasureMode (integer)"},
        ShapeCase{"MeasureMode2DPart2", "<pdfaid:part>2</pdfaid:part><exif:GPSMeasureMode>2D</exif:GPSMeasureMode>", ""},
        ShapeCase{"BooleanExact", "<exif:Flash rdf:parseType='Resource'><exif:Fired>true</exif:Fired></exif:Flash>",
                  std::string(exif_ns_uri) + "Flash (flash)"},
        ShapeCase{"StructureFieldsOk",
                  "<xmpMM:DerivedFrom rdf:parseType='Resource'><stRef:instanceID>u</stRef:instanceID>"
                  "</xmpMM:DerivedFrom>",
                  ""},
        ShapeCase{"StructureAbbreviated", "<xmpMM:DerivedFrom stRef:instanceID='u' stRef:documentID='d'/>", ""},
        ShapeCase{"StructureForeignField",
                  "<xmpMM:DerivedFrom rdf:parseType='Resource'><q:x>u</q:x></xmpMM:DerivedFrom>",
                  "{http://ns.adobe.com/xap/1.0/mm/}DerivedFrom (resourceref)"},
        ShapeCase{"SeqIntegerItem", "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>1x</rdf:li></rdf:Seq></exif:ISOSpeedRatings>",
                  std::string(exif_ns_uri) + "ISOSpeedRatings (seq integer)"},
        ShapeCase{"RealForms", "<pdfaid:part>2</pdfaid:part><xmp:Rating>.5</xmp:Rating>", ""},
        ShapeCase{"RealTrailingDot", "<pdfaid:part>2</pdfaid:part><xmp:Rating>5.</xmp:Rating>",
                  std::string(xmp_ns_uri) + "Rating (real)"},
        ShapeCase{"MimeType", "<dc:format>application/pdf</dc:format>", ""},
        ShapeCase{"MimeTypeNoSlash", "<dc:format>pdf</dc:format>", "{http://purl.org/dc/elements/1.1/}format (mimetype)"},
        ShapeCase{"RatingUndefinedPart1", "<pdfaid:part>1</pdfaid:part><xmp:Rating>3</xmp:Rating>",
                  std::string(xmp_ns_uri) + "Rating (undefined)"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(PredefinedProperties, RatingDependsOnTheDeclaredPart) {
    EXPECT_EQ(parsed("<pdfaid:part>1</pdfaid:part><xmp:Rating>3</xmp:Rating>").invalid_predefined_xmp_properties,
              std::set<std::string>{std::string(xmp_ns_uri) + "Rating"});
    EXPECT_TRUE(parsed("<pdfaid:part>2</pdfaid:part><xmp:Rating>3</xmp:Rating>").invalid_predefined_xmp_properties.empty());
}

// --- Identification prefixes -----------------------------------------------------------

TEST(IdentificationPrefixes, OtherPrefixBoundToTheNamespaceFails) {
    EXPECT_EQ(parsed("<other:part>1</other:part><pdfaid:conformance>B</pdfaid:conformance>")
                  .identification_prefix_failed_tests,
              std::set<std::uint8_t>{4});
    EXPECT_EQ(parsed("<other:amd>x</other:amd><pdfaid:corr>1</pdfaid:corr>").identification_prefix_failed_tests,
              std::set<std::uint8_t>{6});
    EXPECT_TRUE(parsed("<pdfaid:part>1</pdfaid:part>").identification_prefix_failed_tests.empty());
    EXPECT_EQ(parsed("<ua:part>1</ua:part><ua:corr>1</ua:corr>").pdfua_identification_prefix_failed_tests,
              (std::set<std::uint8_t>{3, 5}));
}

// --- Extension schemas -----------------------------------------------------------------

// A schema declaring q:Count (Integer) and q:Point (MyPoint: x, y Integer in qs).
std::string schema_item(std::initializer_list<std::pair<std::string_view, std::string_view>> replacements = {}) {
    std::string item =
        "<rdf:li rdf:parseType='Resource'>"
        "<pdfaSchema:schema>Q</pdfaSchema:schema>"
        "<pdfaSchema:namespaceURI>http://example.com/q/</pdfaSchema:namespaceURI>"
        "<pdfaSchema:prefix>q</pdfaSchema:prefix>"
        "<pdfaSchema:property><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>Count</pdfaProperty:name>"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
        "<pdfaProperty:category>internal</pdfaProperty:category>"
        "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>Point</pdfaProperty:name>"
        "<pdfaProperty:valueType>MyPoint</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category>"
        "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>"
        "</rdf:Seq></pdfaSchema:property>"
        "<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType='Resource'>"
        "<pdfaType:type>MyPoint</pdfaType:type>"
        "<pdfaType:namespaceURI>http://example.com/qs/</pdfaType:namespaceURI>"
        "<pdfaType:prefix>qs</pdfaType:prefix><pdfaType:description>d</pdfaType:description>"
        "<pdfaType:field><rdf:Seq><rdf:li rdf:parseType='Resource'>"
        "<pdfaField:name>x</pdfaField:name><pdfaField:valueType>Integer</pdfaField:valueType>"
        "<pdfaField:description>d</pdfaField:description></rdf:li></rdf:Seq></pdfaType:field>"
        "</rdf:li></rdf:Seq></pdfaSchema:valueType>"
        "</rdf:li>";
    for (const auto& [from, to] : replacements) {
        const std::size_t at = item.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) item.replace(at, from.size(), to);
    }
    return item;
}

std::string container(const std::string& item, std::string_view array = "Bag",
                      std::string_view prefix = "pdfaExtension") {
    const std::string open = std::string(prefix) + ":schemas";
    return "<" + open + "><rdf:" + std::string(array) + ">" + item + "</rdf:" + std::string(array) + "></" + open + ">";
}

constexpr std::string_view sound_values =
    "<q:Count>3</q:Count><q:Point rdf:parseType='Resource'><qs:x>1</qs:x></q:Point>";

TEST(ExtensionSchemas, SoundSchemaDeclaresItsProperties) {
    const XmpMetadata xmp = parsed(container(schema_item()) + std::string(sound_values));
    EXPECT_TRUE(xmp.extension_schema_failed_tests.empty());
    EXPECT_TRUE(xmp.undefined_extension_xmp_properties.empty());
    EXPECT_TRUE(xmp.invalid_extension_xmp_value_types.empty());
}

TEST(ExtensionSchemas, DeclaredShapesAreChecked) {
    const XmpMetadata xmp = parsed(container(schema_item()) +
                                   "<q:Count>x</q:Count><q:Point rdf:parseType='Resource'><q:x>1</q:x></q:Point>");
    EXPECT_EQ(xmp.invalid_extension_xmp_value_types,
              (std::set<std::string>{std::string(q_ns_uri) + "Count (Integer)", std::string(q_ns_uri) + "Point (MyPoint)"}));
}

TEST(ExtensionSchemas, UndeclaredPropertiesAreReportedInBothSets) {
    const XmpMetadata xmp = parsed("<q:Count>3</q:Count><ua:part>1</ua:part>");
    EXPECT_EQ(xmp.undefined_extension_xmp_properties,
              (std::set<std::string>{std::string(q_ns_uri) + "Count", "{http://www.aiim.org/pdfua/ns/id/}part"}));
    EXPECT_EQ(xmp.invalid_extension_xmp_value_types,
              (std::set<std::string>{std::string(q_ns_uri) + "Count (undefined)",
                                     "{http://www.aiim.org/pdfua/ns/id/}part (undefined)"}));
}

TEST(ExtensionSchemas, SeqContainerFailsTwoButStillDeclares) {
    const XmpMetadata xmp = parsed(container(schema_item(), "Seq") + std::string(sound_values));
    EXPECT_EQ(xmp.extension_schema_failed_tests, std::set<std::uint8_t>{2});
    EXPECT_TRUE(xmp.undefined_extension_xmp_properties.empty());
}

TEST(ExtensionSchemas, UnknownTypeLeavesThePropertyUndeclared) {
    const XmpMetadata xmp =
        parsed(container(schema_item({{"<pdfaType:type>MyPoint</pdfaType:type>", "<pdfaType:type>Other</pdfaType:type>"}})) +
               "<q:Count>3</q:Count>");
    EXPECT_EQ(xmp.extension_schema_failed_tests, std::set<std::uint8_t>{9});
    EXPECT_TRUE(xmp.undefined_extension_xmp_properties.empty());
    EXPECT_EQ(parsed(container(schema_item({{"<pdfaType:type>MyPoint</pdfaType:type>", "<pdfaType:type>Other</pdfaType:type>"}})) +
                     "<q:Point>1</q:Point>")
                  .undefined_extension_xmp_properties,
              std::set<std::string>{std::string(q_ns_uri) + "Point"});
}

struct ExtensionCase {
    std::uint8_t test;
    std::string packet;
};
class ExtensionTest : public testing::TestWithParam<ExtensionCase> {};
TEST_P(ExtensionTest, FailsAlone) {
    EXPECT_EQ(parsed(GetParam().packet).extension_schema_failed_tests, std::set<std::uint8_t>{GetParam().test});
}
INSTANTIATE_TEST_SUITE_P(
    Tests, ExtensionTest,
    testing::Values(
        ExtensionCase{1, container(schema_item({{"<pdfaSchema:schema>", "<q:extra>1</q:extra><pdfaSchema:schema>"}}))},
        ExtensionCase{2, container(schema_item(), "Bag", "ext")},
        ExtensionCase{3, container(schema_item({{"<pdfaSchema:schema>Q</pdfaSchema:schema>", ""}}))},
        ExtensionCase{4, container(schema_item({{"<pdfaSchema:namespaceURI>http://example.com/q/</pdfaSchema:namespaceURI>",
                                               "<sch:namespaceURI>http://example.com/q/</sch:namespaceURI>"}}))},
        ExtensionCase{5, container(schema_item({{"<pdfaSchema:prefix>q</pdfaSchema:prefix>", ""}}))},
        ExtensionCase{6, container(schema_item({{"<pdfaSchema:property>", "<sch:property>"},
                                              {"</pdfaSchema:property>", "</sch:property>"}}))},
        ExtensionCase{7, container(schema_item({{"<pdfaSchema:valueType><rdf:Seq>", "<pdfaSchema:valueType><rdf:Bag>"},
                                              {"</rdf:Seq></pdfaSchema:valueType>", "</rdf:Bag></pdfaSchema:valueType>"}}))},
        ExtensionCase{8, container(schema_item({{"<pdfaProperty:name>Count</pdfaProperty:name>", ""}}))},
        ExtensionCase{9, container(schema_item({{">Integer</pdfaProperty:valueType>", ">Widget</pdfaProperty:valueType>"}}))},
        ExtensionCase{10, container(schema_item({{">internal<", ">Internal<"}}))},
        ExtensionCase{11, container(schema_item({{"<pdfaProperty:description>d</pdfaProperty:description>", ""}}))},
        ExtensionCase{12, container(schema_item({{"<pdfaType:type>MyPoint</pdfaType:type>", "<typ:type>MyPoint</typ:type>"}}))},
        ExtensionCase{13, container(schema_item({{"<pdfaType:namespaceURI>http://example.com/qs/</pdfaType:namespaceURI>", ""}}))},
        ExtensionCase{14, container(schema_item({{"<pdfaType:prefix>qs</pdfaType:prefix>", ""}}))},
        ExtensionCase{15, container(schema_item({{"<pdfaType:description>d</pdfaType:description>", ""}}))},
        ExtensionCase{16, container(schema_item({{"<pdfaType:field><rdf:Seq>", "<pdfaType:field><rdf:Alt>"},
                                               {"</rdf:Seq></pdfaType:field>", "</rdf:Alt></pdfaType:field>"}}))},
        ExtensionCase{17, container(schema_item({{"<pdfaField:name>x</pdfaField:name>", ""}}))},
        ExtensionCase{18, container(schema_item({{">Integer</pdfaField:valueType>", ">Widget</pdfaField:valueType>"}}))},
        ExtensionCase{19, container(schema_item({{"<pdfaField:description>d</pdfaField:description>", ""}}))}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return "Test" + std::to_string(info.param.test); });

TEST(ExtensionSchemas, KnownTypes) {
    EXPECT_TRUE(xmp_type_is_known("Bag Text", {}));
    EXPECT_TRUE(xmp_type_is_known("seq lang alt", {}));
    EXPECT_FALSE(xmp_type_is_known("MyStruct", {}));
    EXPECT_TRUE(xmp_type_is_known("Seq MyStruct", {"mystruct"}));
    EXPECT_TRUE(xmp_type_is_known("XPath", {}));
}

TEST(ExtensionSchemas, XPathValuesAreCompiledOnly) {
    const std::string schema = container(schema_item({{">Integer</pdfaProperty:valueType>", ">XPath</pdfaProperty:valueType>"}}));
    EXPECT_TRUE(parsed(schema + "<q:Count>/a/b[@c='1']</q:Count>").invalid_extension_xmp_value_types.empty());
    EXPECT_EQ(parsed(schema + "<q:Count>/a/[</q:Count>").invalid_extension_xmp_value_types,
              std::set<std::string>{std::string(q_ns_uri) + "Count (XPath)"});
}

}  // namespace
}  // namespace veltra
