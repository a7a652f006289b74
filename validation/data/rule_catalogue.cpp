// Rules whose message is fixed, sorted by id. Rules that report the description of an
// inspector's finding are not listed: their message comes from the finding.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "rule_catalogue.hpp"

namespace veltra {
namespace {

using enum FailureCategory;

constexpr std::array rules = {
    RuleDefinition{"PDFA1A-STRUCT-TREE-ROLE-MAP-001", Conformance,
                   "every non-standard structure type must resolve through RoleMap to a standard structure type"},
    RuleDefinition{"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", Conformance,
                   "the StructTreeRoot RoleMap must not contain a circular mapping"},
    RuleDefinition{"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", Conformance,
                   "a standard structure type must not be remapped"},
    RuleDefinition{"PDFA1A-STRUCT-TREE-ROOT-001", Conformance,
                   "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                   "hierarchy"},
    RuleDefinition{"PDFA1A-TAGGED-DOCUMENT-001", Conformance,
                   "the document catalog MarkInfo dictionary must contain boolean /Marked true"},
    RuleDefinition{"PDFA1B-ARRAY-LENGTH-001", Conformance, "an array exceeds the 8,191-entry PDF/A-1 limit"},
    RuleDefinition{"PDFA1B-CATALOG-001", Conformance, "document trailer does not resolve to a Catalog dictionary"},
    RuleDefinition{"PDFA1B-DICTIONARY-LENGTH-001", Conformance,
                   "a dictionary exceeds the 4,095-entry PDF/A-1 limit"},
    RuleDefinition{"PDFA1B-ENCRYPTION-001", Conformance, "PDF/A-1b does not permit encryption"},
    RuleDefinition{"PDFA1B-HEADER-001", Conformance, "the file must start with a PDF header in the form %PDF-n.m"},
    RuleDefinition{"PDFA1B-HEADER-BINARY-COMMENT-001", Conformance,
                   "the PDF header must be immediately followed by a comment with four bytes above 127"},
    RuleDefinition{"PDFA1B-HEX-STRING-CHARACTERS-001", Conformance,
                   "a hexadecimal string contains a non-hexadecimal character"},
    RuleDefinition{"PDFA1B-HEX-STRING-LENGTH-001", Conformance,
                   "a hexadecimal string contains an odd number of non-whitespace characters"},
    RuleDefinition{"PDFA1B-ID-AMD-PREFIX-001", Metadata,
                   "the PDF/A identification amd property uses a lexical prefix other than pdfaid"},
    RuleDefinition{"PDFA1B-ID-CONFORMANCE-PREFIX-001", Metadata,
                   "the PDF/A identification conformance property uses a lexical prefix other than pdfaid"},
    RuleDefinition{"PDFA1B-ID-CORR-PREFIX-001", Metadata,
                   "the PDF/A identification corr property uses a lexical prefix other than pdfaid"},
    RuleDefinition{"PDFA1B-ID-PART-PREFIX-001", Metadata,
                   "the PDF/A identification part property uses a lexical prefix other than pdfaid"},
    RuleDefinition{"PDFA1B-ID-SCHEMA-001", Metadata, "XMP does not contain the PDF/A Identification schema"},
    RuleDefinition{"PDFA1B-INDIRECT-OBJECT-COUNT-001", Conformance,
                   "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit"},
    RuleDefinition{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", Conformance,
                   "an indirect object header or endobj keyword has invalid PDF/A-1 spacing"},
    RuleDefinition{"PDFA1B-INTEGER-RANGE-001", Conformance, "an integer is outside the inclusive PDF/A-1 range"},
    RuleDefinition{"PDFA1B-LINEARIZED-TRAILER-ID-001", Conformance,
                   "the first-page and last trailer ID values differ in a linearized PDF"},
    RuleDefinition{"PDFA1B-METADATA-FILTER-001", Metadata,
                   "the catalog metadata stream dictionary contains a Filter key"},
    RuleDefinition{"PDFA1B-METADATA-STRUCTURE-001", Metadata,
                   "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"},
    RuleDefinition{"PDFA1B-NAME-LENGTH-001", Conformance, "a name exceeds the 127-byte PDF/A-1 limit"},
    RuleDefinition{"PDFA1B-NAMES-EMBEDDED-FILES-001", Conformance,
                   "the catalog Names dictionary contains an EmbeddedFiles entry"},
    RuleDefinition{"PDFA1B-OPTIONAL-CONTENT-001", Conformance, "the document catalog contains an OCProperties entry"},
    RuleDefinition{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", Conformance,
                   "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry"},
    RuleDefinition{"PDFA1B-POST-EOF-DATA-001", Conformance, "data follows the last %%EOF marker"},
    RuleDefinition{"PDFA1B-REAL-MINIMUM-001", Conformance,
                   "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum"},
    RuleDefinition{"PDFA1B-REAL-RANGE-001", Conformance, "a real number is outside the inclusive PDF/A range"},
    RuleDefinition{"PDFA1B-SIGNATURE-BYTERANGE-001", Conformance,
                   "a signature /ByteRange does not cover the complete PDF except for its signature contents"},
    RuleDefinition{"PDFA1B-SIGNATURE-CERTIFICATE-001", Conformance,
                   "a parsed PKCS#7 signature does not contain a signing certificate"},
    RuleDefinition{"PDFA1B-SIGNATURE-SIGNER-COUNT-001", Conformance,
                   "a parsed PKCS#7 signature does not contain exactly one signer"},
    RuleDefinition{"PDFA1B-STREAM-EOL-001", Conformance, "a stream has invalid EOL markers around stream data"},
    RuleDefinition{"PDFA1B-STREAM-FILTER-001", Conformance,
                   "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode"},
    RuleDefinition{"PDFA1B-STREAM-LENGTH-001", Conformance, "a stream /Length does not match its raw content length"},
    RuleDefinition{"PDFA1B-STREAM-LZW-001", Conformance,
                   "a parsed stream declares the forbidden LZWDecode filter"},
    RuleDefinition{"PDFA1B-STRING-LENGTH-001", Conformance, "a string exceeds the PDF/A string-length limit"},
    RuleDefinition{"PDFA1B-TRAILER-ID-001", Conformance,
                   "the applicable document trailer does not contain an ID entry"},
    RuleDefinition{"PDFA1B-XMP-ENCODING-001", Metadata, "the XMP package must be encoded as UTF-8"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-CONTAINER-001", Metadata,
                   "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", Metadata,
                   "an extension-schema field has an invalid description"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", Metadata, "an extension-schema field has an invalid name"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", Metadata,
                   "an extension-schema field has an invalid or undefined value type"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-FIELDS-001", Metadata,
                   "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", Metadata,
                   "an extension-schema property has an invalid category"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", Metadata,
                   "an extension-schema property has an invalid description"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", Metadata,
                   "an extension-schema property has an invalid pdfaProperty:name field"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", Metadata,
                   "an extension-schema property has an invalid or undefined value type"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", Metadata,
                   "an extension schema definition has an invalid pdfaSchema:schema field"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", Metadata,
                   "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", Metadata,
                   "an extension schema definition has an invalid pdfaSchema:prefix field"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", Metadata,
                   "an extension schema definition has an invalid property sequence"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", Metadata,
                   "an extension schema definition has an invalid value-type sequence"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", Metadata,
                   "an extension-schema value type has an invalid description"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", Metadata,
                   "an extension-schema value type has an invalid field sequence"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", Metadata,
                   "an extension-schema value type has an invalid pdfaType:type field"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", Metadata,
                   "an extension-schema value type has an invalid namespace URI"},
    RuleDefinition{"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", Metadata,
                   "an extension-schema value type has an invalid prefix field"},
    RuleDefinition{"PDFA1B-XMP-PACKET-BYTES-001", Metadata,
                   "the XMP packet header contains the forbidden bytes attribute"},
    RuleDefinition{"PDFA1B-XMP-PACKET-ENCODING-001", Metadata,
                   "the XMP packet header contains the forbidden encoding attribute"},
    RuleDefinition{"PDFA1B-XMP-PROPERTY-DEFINITION-001", Metadata,
                   "XMP contains a property not defined by a predefined or declared extension schema"},
    RuleDefinition{"PDFA1B-XREF-EOL-001", Conformance, "the xref keyword is not followed by exactly one EOL marker"},
    RuleDefinition{"PDFA1B-XREF-STREAM-001", Conformance, "the document contains an xref stream"},
    RuleDefinition{"PDFA1B-XREF-SUBSECTION-SPACING-001", Conformance,
                   "an xref subsection header does not separate its numbers with one SPACE character"},
    RuleDefinition{"PDFUA1-ENCRYPTION-P-001", Conformance,
                   "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set"},
    RuleDefinition{"PDFUA1-HEADER-001", Conformance, "the file header must match %PDF-1.n with n between 0 and 7"},
    RuleDefinition{"PDFUA1-ID-AMD-PREFIX-001", Metadata,
                   "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid"},
    RuleDefinition{"PDFUA1-ID-CORR-PREFIX-001", Metadata,
                   "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid"},
    RuleDefinition{"PDFUA1-ID-PART-PREFIX-001", Metadata,
                   "the PDF/UA identification part property uses a lexical prefix other than pdfuaid"},
    RuleDefinition{"PDFUA1-ID-SCHEMA-001", Metadata, "XMP does not contain the PDF/UA Identification schema"},
    RuleDefinition{"PDFUA1-METADATA-LANGUAGE-001", Metadata,
                   "natural language for document metadata must be determinable from an x-default language "
                   "alternative or the catalog /Lang"},
    RuleDefinition{"PDFUA1-METADATA-STRUCTURE-001", Metadata,
                   "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype "
                   "/XML"},
    RuleDefinition{"PDFUA1-METADATA-TITLE-001", Metadata, "the catalog Metadata stream must contain a dc:title entry"},
    RuleDefinition{"PDFUA1-STRUCT-TREE-ROLE-MAP-001", Conformance,
                   "every non-standard structure type must resolve through RoleMap to a standard structure type"},
    RuleDefinition{"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", Conformance,
                   "the StructTreeRoot RoleMap must not contain a circular mapping"},
    RuleDefinition{"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", Conformance,
                   "a standard structure type must not be remapped"},
    RuleDefinition{"PDFUA1-STRUCT-TREE-ROOT-001", Conformance,
                   "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                   "hierarchy"},
    RuleDefinition{"PDFUA1-SUSPECTS-001", Conformance,
                   "the document catalog MarkInfo dictionary must not contain boolean /Suspects true"},
    RuleDefinition{"PDFUA1-TAGGED-DOCUMENT-001", Conformance,
                   "the document catalog MarkInfo dictionary must contain boolean /Marked true"},
    RuleDefinition{"PDFUA1-VIEWER-PREFERENCES-001", Conformance,
                   "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true"},
};

constexpr bool sorted_and_unique() {
    for (std::size_t i = 1; i < rules.size(); ++i) {
        if (!(rules[i - 1].id < rules[i].id)) return false;
    }
    return true;
}
static_assert(sorted_and_unique(), "rule catalogue must be sorted by id without duplicates");

}  // namespace

std::span<const RuleDefinition> rule_catalogue() { return rules; }

const RuleDefinition& rule_definition(std::string_view id) {
    const auto* it = std::lower_bound(rules.begin(), rules.end(), id,
                                      [](const RuleDefinition& rule, std::string_view key) { return rule.id < key; });
    if (it == rules.end() || it->id != id) throw std::logic_error("uncatalogued rule id " + std::string(id));
    return *it;
}

}  // namespace veltra
