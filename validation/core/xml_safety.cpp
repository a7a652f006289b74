// SPDX-License-Identifier: Apache-2.0
#include "core/xml_safety.hpp"

namespace veltra {

namespace {

std::string depth_exceeded() { return "XML nesting depth exceeds " + std::to_string(max_xml_depth); }

}  // namespace

std::optional<std::string> preflight_xml_depth(std::string_view xml) {
    // Markup constructs skipped whole, each with the text that ends it (XML 1.0, 2.5,
    // 2.6, 2.7). "<!--" is looked for before "<![CDATA[" and the other "<!" forms.
    struct Skipped {
        std::string_view start;
        std::string_view end;
    };
    static constexpr Skipped skipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

    std::uint64_t depth = 0;
    std::size_t position = 0;
    while ((position = xml.find('<', position)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(position);
        bool was_skipped = false;
        for (const Skipped& construct : skipped) {
            if (!rest.starts_with(construct.start)) continue;
            const std::size_t end = xml.find(construct.end, position + construct.start.size());
            if (end == std::string_view::npos) return "unterminated XML construct";
            position = end + construct.end.size();
            was_skipped = true;
            break;
        }
        if (was_skipped) continue;
        // A DOCTYPE (and the ENTITY declarations inside it) could expand entities
        // without bound; XMP packets never need one (ISO 16684-1, 7.3).
        if (rest.starts_with("<!")) return "DTD and XML declarations other than comments or CDATA are disabled";

        // A tag ends at the first '>' outside a quoted attribute value, where '>' may
        // appear literally (XML 1.0, 3.1).
        std::size_t index = position + 1;
        char quote = 0;
        for (; index < xml.size(); ++index) {
            const char c = xml[index];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (index >= xml.size()) return "unterminated XML tag";

        if (rest.starts_with("</")) {
            if (depth > 0) --depth;  // a stray end tag is the parser's to report
        } else if (xml[index - 1] != '/') {  // "<a/>" opens and closes at once
            ++depth;
            if (depth > max_xml_depth) return depth_exceeded();
        }
        position = index + 1;
    }
    return std::nullopt;
}

std::optional<std::string> validate_xml_depth(std::uint64_t element_depth) {
    if (element_depth > max_xml_depth) return depth_exceeded();
    return std::nullopt;
}

}  // namespace veltra
