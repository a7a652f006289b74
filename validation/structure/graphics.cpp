// SPDX-License-Identifier: Apache-2.0
#include "structure/graphics.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <limits>
#include <system_error>
#include <variant>

#include "core/text.hpp"

namespace veltra {

namespace graphics {
namespace {

std::optional<PdfObjectId> key_object_id(const ResourceKey& key) {
    if (const auto* id = std::get_if<PdfObjectId>(&key.value)) return *id;
    return std::nullopt;
}

// A stream stands for its dictionary wherever a dictionary is read.
std::optional<PdfObject> as_dictionary(const std::optional<PdfObject>& object) {
    if (!object) return std::nullopt;
    if (object->is_dictionary()) return object;
    if (object->is_stream()) return object->stream_dictionary();
    return std::nullopt;
}

// The entry's value when it is an integer written in place: a reference is not followed.
std::optional<std::int64_t> direct_integer(const PdfObject& dictionary, std::string_view key) {
    const PdfObject value = dictionary.get(key);
    if (value.is_indirect()) return std::nullopt;
    return value.as_integer();
}

void add(std::vector<RuleFailure>& list, std::string description, std::optional<PdfObjectId> id) {
    list.push_back(RuleFailure{std::move(description), id});
}

// ISO 32000-1, 7.3.3: the real as a 32-bit float, read from its text as written.
std::optional<float> as_float(const PdfObject& value) {
    if (const auto integer = value.as_integer()) return static_cast<float>(*integer);
    if (value.kind() != PdfObjectKind::Real) return std::nullopt;
    if (const auto text = value.real_text()) {
        std::string_view digits = *text;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        float parsed = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        if (error == std::errc() && end == digits.data() + digits.size()) return parsed;
        if (error == std::errc::result_out_of_range) {
            const bool negative = !digits.empty() && digits.front() == '-';
            // Past the float range the value is infinite; below it, zero.
            const auto number = value.as_number();
            if (number && std::fabs(*number) >= 1) {
                return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
            }
            return negative ? -0.0f : 0.0f;
        }
    }
    if (const auto number = value.as_number()) return static_cast<float>(*number);
    return std::nullopt;
}

// The shortest decimal text that reads back as the same float.
std::string shortest_float_text(float value) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) return "?";
    return std::string(buffer.data(), end);
}

}  // namespace

bool is_pdfa1_blend_mode(std::string_view name) { return name == "Normal" || name == "Compatible"; }

// ISO 32000-1, 11.3.5, Tables 136 and 137: the separable and non-separable blend modes.
bool is_standard_blend_mode(std::string_view name) {
    static constexpr std::array<std::string_view, 17> names = {
        "Normal",    "Compatible", "Multiply",   "Screen",     "Overlay",   "Darken",
        "Lighten",   "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight", "Difference",
        "Exclusion", "Hue",        "Saturation", "Color",      "Luminosity",
    };
    for (std::string_view standard : names) {
        if (name == standard) return true;
    }
    return false;
}

// ISO 32000-1, 8.6.5.8, Table 70.
bool is_standard_rendering_intent(std::string_view name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

// ISO 32000-1, 8.4.5, Table 58: the parameters PDF/A restricts.
void inspect_extgstate(const Resolver& resolver, const PdfObject& extgstate, std::optional<PdfObjectId> id,
                       GraphicsSummary& summary) {
    // ISO 19005-2, 6.2.5: no halftone phase.
    if (contains_key(extgstate, "HTP")) add(summary.extgstate_htp, "a used ExtGState dictionary contains /HTP", id);
    // ISO 19005-1, 6.2.8: no transfer functions; /TR2 only as /Default.
    if (contains_key(extgstate, "TR")) add(summary.transfer_functions, "used ExtGState dictionary contains /TR", id);
    if (contains_key(extgstate, "TR2") && resolved_name(resolver, extgstate, "TR2") != "Default") {
        add(summary.transfer_functions_2, "used ExtGState dictionary has /TR2 other than /Default", id);
    }
    // ISO 19005-1, 6.4: no soft mask, alpha 1 and a Normal or Compatible blend mode.
    if (contains_key(extgstate, "SMask") && resolved_name(resolver, extgstate, "SMask") != "None") {
        add(summary.extgstate_soft_masks, "used ExtGState dictionary has /SMask other than /None", id);
    }
    if (contains_key(extgstate, "BM")) {
        // An array of blend modes (deprecated in ISO 32000-1) is not checked.
        if (const auto blend = resolved_name(resolver, extgstate, "BM")) {
            const std::string shown = utf8_lossy(*blend);
            if (!is_pdfa1_blend_mode(*blend)) {
                add(summary.blend_modes, "used ExtGState dictionary has /BM /" + shown + " outside PDF/A-1's allowed set",
                    id);
            }
            // ISO 19005-2, 6.2.10: only the blend modes of ISO 32000-1, 11.3.5.
            if (!is_standard_blend_mode(*blend)) {
                add(summary.blend_modes_pdfa2, "used ExtGState dictionary has unsupported blend mode /" + shown, id);
            }
        }
    }
    inspect_alpha(resolver, extgstate, "CA", id, "stroke", summary.stroke_alpha);
    inspect_alpha(resolver, extgstate, "ca", id, "fill", summary.fill_alpha);
    inspect_rendering_intent(resolver, extgstate, id, "used ExtGState", summary);
}

void inspect_extgstate_halftone(const Resolver& resolver, const PdfObject& extgstate, std::optional<PdfObjectId> id,
                                GraphicsSummary& summary) {
    // A name (/Default) selects the device's halftone: nothing to check.
    const auto halftone = as_dictionary(resolve_optional(resolver, extgstate.get("HT")));
    if (halftone) inspect_halftone_dictionary(resolver, *halftone, id, summary);
}

// ISO 19005-2, 6.2.5: halftone types 1 and 5 only, without /HalftoneName.
void inspect_halftone_dictionary(const Resolver& resolver, const PdfObject& halftone, std::optional<PdfObjectId> id,
                                 GraphicsSummary& summary) {
    const std::optional<std::int64_t> type = direct_integer(halftone, "HalftoneType");
    if (type && *type != 1 && *type != 5) {
        add(summary.halftone_types,
            "a halftone dictionary has /HalftoneType " + std::to_string(*type) + " instead of 1 or 5", id);
    }
    if (contains_key(halftone, "HalftoneName")) {
        add(summary.halftone_names, "a halftone dictionary contains /HalftoneName", id);
    }
    inspect_halftone_transfer_function(resolver, halftone, id, std::nullopt, summary);
    if (type != 5) return;
    // ISO 32000-1, 10.5.5.6: a type 5 halftone holds one component halftone per colorant.
    // The components are not followed further, so a component that refers back to the
    // halftone is read once, not walked.
    for (const std::string& key : halftone.keys()) {
        const auto component = as_dictionary(resolve_optional(resolver, halftone.get(key)));
        if (component) inspect_halftone_transfer_function(resolver, *component, id, key, summary);
    }
}

// ISO 19005-2, 6.2.5: a transfer function only in the components for colorants other
// than the process colorants; the /Default component may have one or not.
void inspect_halftone_transfer_function(const Resolver& resolver, const PdfObject& halftone,
                                        std::optional<PdfObjectId> id, const std::optional<std::string>& colorant,
                                        GraphicsSummary& summary) {
    bool has_transfer_function = false;
    if (contains_key(halftone, "TransferFunction")) {
        const std::optional<PdfObject> function = resolve_optional(resolver, halftone.get("TransferFunction"));
        has_transfer_function = function && !function->is_null();
    }
    bool valid = false;
    if (!colorant) {
        valid = !has_transfer_function;
    } else if (*colorant == "Default") {
        valid = true;
    } else if (*colorant == "Cyan" || *colorant == "Magenta" || *colorant == "Yellow" || *colorant == "Black") {
        valid = !has_transfer_function;
    } else {
        valid = has_transfer_function;
    }
    if (valid) return;
    const std::string place = colorant ? " /" + utf8_lossy(*colorant) : std::string(" root");
    add(summary.halftone_transfer_functions, "a" + place + " halftone has an invalid /TransferFunction entry", id);
}

void inspect_alpha(const Resolver& resolver, const PdfObject& dictionary, std::string_view key,
                   std::optional<PdfObjectId> id, std::string_view kind, std::vector<RuleFailure>& target) {
    if (!contains_key(dictionary, key)) return;
    const std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
    if (!value) return;
    const std::optional<float> alpha = as_float(*value);
    if (!alpha) return;
    // Within a millionth of 1 counts as opaque: writers round 1 in single precision.
    const double difference = std::fabs(static_cast<double>(*alpha) - 1.0);
    if (difference < 0.000001) return;
    add(target,
        "used ExtGState dictionary has " + std::string(kind) + " alpha " + shortest_float_text(*alpha) +
            " instead of 1",
        id);
}

// ISO 19005-1, 6.4: a transparency group (ISO 32000-1, 11.6.6) on a page or a form.
void inspect_group(const Resolver& resolver, const PdfObject& owner, std::optional<PdfObjectId> id,
                   std::string_view context, GraphicsSummary& summary) {
    const std::optional<PdfObject> group = resolve_optional(resolver, owner.get("Group"));
    if (!group || !group->is_dictionary()) return;
    if (resolved_name(resolver, *group, "S") == "Transparency") {
        add(summary.transparency_groups, std::string(context) + " contains a transparency group", id);
    }
}

// ISO 19005-1, 6.2.9: only the four standard rendering intents.
void inspect_rendering_intent(const Resolver& resolver, const PdfObject& dictionary, std::optional<PdfObjectId> id,
                              std::string_view context, GraphicsSummary& summary) {
    const std::string_view key = contains_key(dictionary, "RI") ? "RI" : "Intent";
    const std::optional<std::string> intent = resolved_name(resolver, dictionary, key);
    if (!intent) return;
    const std::string shown = utf8_lossy(*intent);
    if (!is_standard_rendering_intent(shown)) {
        add(summary.rendering_intents, std::string(context) + " uses rendering intent /" + shown, id);
    }
}

// ISO 19005-2, 6.2.10: the blending colour space of a page's transparency group.
bool page_has_group_cs(const Resolver& resolver, const PdfObject& page) {
    const std::optional<PdfObject> group = resolve_optional(resolver, page.get("Group"));
    if (!group || !group->is_dictionary()) return false;
    return resolved_name(resolver, *group, "S") == "Transparency" && contains_key(*group, "CS");
}

void inspect_all_halftones_and_extgstates(const Resolver& resolver, GraphicsSummary& summary) {
    const PdfReaderDocument& document = resolver.document();
    for (const PdfObjectId id : document.object_ids()) {
        // The reader reads an object whose body is a bare reference as its target:
        // that dictionary is checked under its own id.
        if (resolver.bare_references().find(id) != nullptr) continue;
        const PdfObject object = document.object(id);
        if (!object.is_dictionary()) continue;
        if (contains_key(object, "HTP")) add(summary.extgstate_htp, "an ExtGState dictionary contains /HTP", id);
        const std::optional<std::int64_t> type = direct_integer(object, "HalftoneType");
        if (!type) continue;
        if (*type != 1 && *type != 5) {
            add(summary.halftone_types,
                "a halftone dictionary has /HalftoneType " + std::to_string(*type) + " instead of 1 or 5", id);
        }
        if (contains_key(object, "HalftoneName")) {
            add(summary.halftone_names, "a halftone dictionary contains /HalftoneName", id);
        }
    }
}

GraphicsSummary inspect(const RunContext& run, const ContentExecutionSummary& content) {
    const Resolver resolver = run.resolver();
    GraphicsSummary summary;

    // 1. Rendering intents met in content (ri and inline images), by intent name.
    for (const auto& [intent, use] : content.invalid_rendering_intents) {
        summary.rendering_intents.push_back(
            RuleFailure::at("content in " + use.context + " uses rendering intent /" + utf8_lossy(intent), use.place));
    }

    // 2. Each used ExtGState once, however often gs selects it.
    std::set<ResourceKey> seen;
    for (const ExtGStateUse& use : content.extgstates) {
        if (!seen.insert(use.key).second) continue;
        const std::optional<PdfObjectId> id = key_object_id(use.key);
        inspect_extgstate(resolver, use.dictionary, id, summary);
        inspect_extgstate_halftone(resolver, use.dictionary, id, summary);
    }

    // 3. XObjects by the way content reached them.
    for (const auto& [key, use] : content.xobjects) {
        const auto dictionary = as_dictionary(std::optional<PdfObject>(use.object));
        if (!dictionary) continue;
        const std::optional<PdfObjectId> id = key_object_id(key);
        // ISO 19005-1, 6.4: no soft-mask images.
        if (contains_key(*dictionary, "SMask")) {
            add(summary.xobject_soft_masks, "invoked XObject dictionary contains /SMask", id);
        }
        const std::optional<std::string> subtype = resolved_name(resolver, *dictionary, "Subtype");
        if ((subtype == "Form" && (use.painted || use.alternate || use.soft_mask || use.explicit_mask)) ||
            use.appearance) {
            inspect_group(resolver, *dictionary, id, "invoked Form", summary);
        }
        if (subtype == "Image" && (use.painted || use.alternate || use.soft_mask)) {
            inspect_rendering_intent(resolver, *dictionary, id, "invoked image", summary);
        }
    }

    // 4. Pages, numbered by position in the page list.
    std::uint32_t number = 0;
    for (const PageEntry& entry : run.pages()) {
        ++number;
        std::optional<PdfObject> page;
        if (const auto id = entry.id()) {
            if (!resolver.document().contains(*id)) continue;
            page = resolve_id(resolver, *id);
        } else {
            page = std::get<PdfObject>(entry.page);
        }
        if (!page || !page->is_dictionary()) continue;
        inspect_group(resolver, *page, entry.id(), "page", summary);
        if (content.pages_with_transparency.contains(number) && !page_has_group_cs(resolver, *page)) {
            summary.pages_with_transparency_missing_cs.emplace_back(
                "page contains transparency without a /Group /CS blending colour space", entry.id(), number);
        }
    }

    // 5. Halftone and /HTP entries anywhere in the document.
    inspect_all_halftones_and_extgstates(resolver, summary);
    return summary;
}

}  // namespace graphics

}  // namespace veltra
