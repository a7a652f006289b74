// SPDX-License-Identifier: Apache-2.0
// The predefined XMP schemas PDF/A accepts (XMP 2004, with the 2005 additions for
// PDF/A-2 and PDF/A-3), the value-type grammar shared by predefined and extension
// properties, and the XMP Integer reading of identification values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/metadata.hpp"

namespace veltra {

// Namespace URIs of the predefined schemas and of the extension-schema vocabulary.
namespace xmp_ns {
inline constexpr std::string_view pdfa_schema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view pdfa_property = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view pdfa_type = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view pdfa_field = "http://www.aiim.org/pdfa/ns/field#";
}  // namespace xmp_ns

// ISO 19005-1, 6.7.8: whether `ns` is a namespace of the predefined schemas searched
// (the PDF/A-2/3 additions only when the packet declares part 2 or 3).
bool predefined_xmp2004_namespace(std::string_view ns, bool declares_pdfa_2_or_3);

// The type text of a predefined property ("lang alt", "seq integer", ...), or none.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view ns, std::string_view local,
                                                        bool declares_pdfa_2_or_3);

// A built-in structured value type: the namespace its fields use and each field's type.
struct BuiltinStructure {
    std::string_view field_namespace;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
};
// The built-in structure named by a type key ("job", "resourceref", ...), or null.
const BuiltinStructure* builtin_xmp_structure(std::string_view key);

// The normalised key of a type text: 'Open Choice of Text' -> "text", 'Bag ProperName'
// -> "bag propername", 'Seq' -> "seq text".
std::string xmp_type_key(std::string_view type_text);

// The XMP Integer value: optional sign, decimal digits of any script, signed 32 bits.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

// Whether the value of `value` (a property, a structure field or an array item) has
// the shape of `type_text`. `own_types` are the value types the packet declares for
// the property's schema (null for predefined properties).
bool value_type_matches(const XmpProperty& value, std::string_view type_text,
                        const std::map<std::string, ExtensionTypeDefinition>* own_types);

// Whether an extension schema may name `type_text`: a built-in type, one of
// `declared_keys` (the schema's own value types), or an array of a known type.
bool xmp_type_is_known(std::string_view type_text, const std::vector<std::string>& declared_keys);

}  // namespace veltra
