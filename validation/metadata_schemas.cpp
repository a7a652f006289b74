// The predefined-schema and extension-schema checks of the XMP packet (ISO 19005-1,
// 6.7.8 and 6.7.11; ISO 19005-2, 6.6.2.3). parse_xmp calls each of these in its fixed
// order; for now they find nothing, so the facts they own stay empty.
#include "metadata.hpp"

namespace veltra {

void inspect_extension_schemas(const XmpPacketView&, XmpMetadata&) {}

void inspect_predefined_properties(const XmpPacketView&, bool, XmpMetadata&) {}

void inspect_predefined_value_types(const XmpPacketView&, bool, XmpMetadata&) {}

ExtensionPropertyDefinitions extension_property_definitions(const XmpPacketView&) { return {}; }

void inspect_undefined_properties(const XmpPacketView&, const ExtensionPropertyDefinitions&, bool, XmpMetadata&) {}

void inspect_extension_value_types(const XmpPacketView&, const ExtensionPropertyDefinitions&, bool, XmpMetadata&) {}

void inspect_pdfa_identification_prefixes(const XmpPacketView&, XmpMetadata&) {}

void inspect_pdfua_identification_prefixes(const XmpPacketView&, XmpMetadata&) {}

}  // namespace veltra
