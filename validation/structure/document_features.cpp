// SPDX-License-Identifier: Apache-2.0
#include "structure/document_features.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

#include "core/error.hpp"
#include "structure/forms.hpp"
#include "model/page_tree.hpp"
#include "core/text.hpp"

namespace veltra {

FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) {
    // Composed from: 0x000B for the level-a profiles; 0x0011 and 0x0322 for PDF/UA-1;
    // 0x0664 for every PDF/A-2 and PDF/A-3 profile; 0x0080 for PDF/A-1; 0x0800 for
    // PDF/A-2; 0x1000 for PDF/A-3.
    constexpr std::array<std::uint16_t, 9> by_profile = {
        0x0080, 0x008B,          // 1b, 1a
        0x0E64, 0x0E6F, 0x0E64,  // 2b, 2a, 2u
        0x1664, 0x166F, 0x1664,  // 3b, 3a, 3u
        0x0333,                  // ua1
    };
    return FeatureDemand{by_profile.at(static_cast<std::size_t>(profile))};
}

namespace document_features {

namespace {

std::optional<PdfObjectId> indirect_id(const PdfObject& value) {
    return value.is_indirect() ? value.object_id() : std::nullopt;
}

// A dictionary, or the dictionary of a stream; none for anything else.
std::optional<PdfObject> dictionary_of(const std::optional<PdfObject>& value) {
    if (!value) return std::nullopt;
    if (value->is_dictionary()) return value;
    if (value->is_stream()) return value->stream_dictionary();
    return std::nullopt;
}

// resolve_optional with every error taken as absence.
std::optional<PdfObject> resolve_ignoring_errors(const Resolver& resolver, const PdfObject& value) {
    try {
        return resolve_optional(resolver, value);
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

// ISO 32000-1, 8.11.4.3: the configuration's /Name as text; an empty name is no name.
std::optional<std::string> configuration_name(const Resolver& resolver, const PdfObject& configuration) {
    const std::optional<PdfObject> name = resolve_optional(resolver, configuration.get("Name"));
    const std::optional<std::string> bytes = name ? name->as_string() : std::nullopt;
    if (!bytes) return std::nullopt;
    std::string text = utf8_lossy(*bytes);
    if (text.empty()) return std::nullopt;
    return text;
}

// The ids of the references in an /Order array, descending into arrays stored in place
// (an explicit stack, so deep nesting costs heap, not native stack).
void collect_object_references(const PdfObject& array, std::set<PdfObjectId>& ids) {
    std::vector<std::pair<PdfObject, std::size_t>> stack{{array, 0}};
    while (!stack.empty()) {
        auto& [current, index] = stack.back();
        if (index >= current.array_size()) {
            stack.pop_back();
            continue;
        }
        PdfObject element = current.array_item(index++);
        if (element.is_indirect()) {
            if (const std::optional<PdfObjectId> id = element.object_id()) ids.insert(*id);
        } else if (element.is_array()) {
            stack.emplace_back(std::move(element), 0);
        }
    }
}

// ISO 32000-1, 14.11.2: the page's /MediaBox to /ArtBox.
constexpr std::array<std::string_view, 5> kPageBoxes = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};

// ISO 32000-2, 12.8.2.1 and ISO 19005-2, 6.4.4: the catalog's /Perms may hold only
// /UR3 and /DocMDP; under DocMDP, signature references must not carry digests.
void inspect_signature_references(const Resolver& resolver, const PdfObject& catalog,
                                  DocumentFeatureSummary& summary) {
    const std::optional<PdfObject> perms = resolve_ignoring_errors(resolver, catalog.get("Perms"));
    if (!perms || !perms->is_dictionary() || !perms->has_key("DocMDP")) return;
    const PdfReaderDocument& document = resolver.document();
    for (const PdfObjectId& id : document.object_ids()) {
        const PdfObject object = document.object(id);
        if (!object.is_dictionary() || !object.has_key("Reference")) continue;
        const std::optional<PdfObject> references = resolve_ignoring_errors(resolver, object.get("Reference"));
        if (!references || !references->is_array()) continue;
        const std::uint64_t count = references->array_size();
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::optional<PdfObject> reference =
                resolve_optional(resolver, references->array_item(static_cast<std::size_t>(i)));
            if (!reference || !reference->is_dictionary()) continue;
            if (reference->has_key("DigestLocation") || reference->has_key("DigestMethod") ||
                reference->has_key("DigestValue")) {
                summary.signature_refs_with_digest_keys.push_back(
                    RuleFailure{"signature reference contains a forbidden digest key in the presence of DocMDP", id});
            }
        }
    }
}

}  // namespace

void inspect_optional_content(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                              DocumentFeatureSummary& summary) {
    const std::optional<PdfObject> properties =
        dictionary_of(resolve_optional(resolver, catalog.get("OCProperties")));
    if (!properties) return;
    // A configuration's findings name the nearest indirect object that holds it: the
    // configuration, the optional-content properties or the catalog.
    std::optional<PdfObjectId> properties_holder = indirect_id(catalog.get("OCProperties"));
    if (!properties_holder) properties_holder = summary.catalog_id;
    const auto holder = [&](const PdfObject& entry) {
        const std::optional<PdfObjectId> own = indirect_id(entry);
        return own ? own : properties_holder;
    };
    std::vector<std::pair<PdfObject, std::optional<PdfObjectId>>> configurations;
    if (const std::optional<PdfObject> initial = dictionary_of(resolve_optional(resolver, properties->get("D")))) {
        configurations.emplace_back(*initial, holder(properties->get("D")));
    }
    if (const std::optional<PdfObject> configs = resolve_optional(resolver, properties->get("Configs"));
        configs && configs->is_array()) {
        for (std::size_t i = 0; i < configs->array_size(); ++i) {
            if (std::optional<PdfObject> configuration =
                    dictionary_of(resolve_optional(resolver, configs->array_item(i)))) {
                configurations.emplace_back(std::move(*configuration), holder(configs->array_item(i)));
            }
        }
    }
    const bool groups = demand.contains(FeatureDemand::optional_content_groups);
    std::set<PdfObjectId> group_ids;
    if (groups) {
        if (const std::optional<PdfObject> ocgs = resolve_optional(resolver, properties->get("OCGs"));
            ocgs && ocgs->is_array()) {
            for (std::size_t i = 0; i < ocgs->array_size(); ++i) {
                if (const std::optional<PdfObjectId> id = indirect_id(ocgs->array_item(i))) group_ids.insert(*id);
            }
        }
    }
    std::set<std::string, std::less<>> names;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const auto& [configuration, id] = configurations[i];
        const std::string index = std::to_string(i);
        // ISO 19005-2, 6.9 and ISO 14289-1, 7.10: every configuration has a unique name.
        if (std::optional<std::string> name = configuration_name(resolver, configuration)) {
            if (groups && !names.insert(*name).second) {
                summary.optional_content_duplicate_names.push_back(RuleFailure{
                    "optional-content configuration " + index + " duplicates /Name " + quoted_text(*name),
                    id});
            }
        } else {
            summary.optional_content_missing_names.push_back(
                RuleFailure{"optional-content configuration " + index + " has no nonempty /Name", id});
        }
        if (contains_key(configuration, "AS")) {
            summary.optional_content_as_entries.push_back(
                RuleFailure{"optional-content configuration " + index + " contains /AS", id});
        }
        // ISO 19005-2, 6.9: /Order lists every optional-content group.
        if (!groups) continue;
        const std::optional<PdfObject> order = resolve_optional(resolver, configuration.get("Order"));
        if (!order || !order->is_array()) continue;
        std::set<PdfObjectId> ordered;
        collect_object_references(*order, ordered);
        if (!group_ids.empty() && std::any_of(group_ids.begin(), group_ids.end(),
                                              [&](const PdfObjectId& group) { return !ordered.contains(group); })) {
            summary.optional_content_invalid_orders.push_back(
                RuleFailure{"optional-content configuration " + index + " /Order omits an OCG", id});
        }
    }
}

std::optional<PageBoxSize> page_boundary_size(const Resolver& resolver, const PdfObject& page, std::string_view key) {
    const std::uint64_t max_depth = resolver.limits().max_reference_depth;
    std::set<PdfObjectId> chain;
    if (const std::optional<PdfObjectId> id = indirect_id(page)) chain.insert(*id);
    PdfObject node = page.is_stream() ? page.stream_dictionary() : page;
    std::uint64_t steps = 0;
    std::optional<PdfObject> value;
    for (;;) {
        if (contains_key(node, key)) {
            value = resolve_optional(resolver, node.get(key));
            break;
        }
        const PdfObject parent = node.get("Parent");
        if (parent.is_null() && !parent.is_indirect()) return std::nullopt;
        if (const std::optional<PdfObjectId> id = indirect_id(parent); id && !chain.insert(*id).second) {
            throw PdfError(pdf_error::ReferenceDepth{max_depth});
        }
        if (++steps > max_depth) throw PdfError(pdf_error::ReferenceDepth{max_depth});
        const std::optional<PdfObject> next = dictionary_of(resolve_optional(resolver, parent));
        if (!next) return std::nullopt;
        node = *next;
    }
    if (!value) return std::nullopt;
    if (!value->is_array() || value->array_size() != 4) return PageBoxSize{-1, -1};
    std::array<float, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i) {
        const PdfObject element = value->array_item(i);
        if (element.is_indirect()) return std::nullopt;
        if (const std::optional<std::int64_t> integer = element.as_integer()) {
            numbers[i] = static_cast<float>(*integer);
        } else if (const std::optional<std::string> real = element.real_text()) {
            numbers[i] = std::strtof(real->c_str(), nullptr);
        } else {
            return std::nullopt;
        }
    }
    return PageBoxSize{std::fabs(numbers[2] - numbers[0]), std::fabs(numbers[3] - numbers[1])};
}

bool is_valid_page_box_size(const PageBoxSize& size) {
    const auto within = [](float extent) { return extent >= 3.0F && extent <= 14400.0F; };
    return within(size.width) && within(size.height);
}

namespace {

// The tagging facts the rules read, from the catalog's facts (all unset without a catalog).
void settle_tagging_facts(DocumentFeatureSummary& summary) {
    summary.unmarked = !(summary.mark_info_is_dictionary && summary.marked == true);
    summary.marked_suspect = summary.suspects == true;
    summary.mark_info_or_catalog_id = summary.mark_info_object_id ? summary.mark_info_object_id : summary.catalog_id;
    summary.struct_tree_root_missing = !summary.struct_tree_root_present;
    summary.struct_tree_root_unusable = !summary.struct_tree_root_present || !summary.struct_tree_root_valid;
    summary.struct_tree_root_or_catalog_id =
        summary.struct_tree_root_object_id ? summary.struct_tree_root_object_id : summary.catalog_id;
    summary.role_map_maps_standard_type =
        summary.struct_tree_role_map_has_standard_remap || summary.structure.role_map_has_standard_self_map;
    summary.doc_title_not_displayed =
        !(summary.viewer_preferences_is_dictionary && summary.display_doc_title == true);
    summary.viewer_preferences_or_catalog_id =
        summary.viewer_preferences_object_id ? summary.viewer_preferences_object_id : summary.catalog_id;
}

DocumentFeatureSummary inspect_catalog(const RunContext& run, FeatureDemand demand) {
    const Resolver resolver = run.resolver();
    DocumentFeatureSummary summary;
    summary.catalog_id = indirect_id(resolver.document().trailer().get("Root"));
    const std::optional<PdfObject> found = resolve_catalog(resolver);
    if (!found) return summary;
    const PdfObject& catalog = *found;

    // ISO 32000-1, 14.7.1: /MarkInfo /Marked says the document is tagged; /Suspects
    // that the tags may be unreliable.
    const PdfObject mark_info_entry = catalog.get("MarkInfo");
    summary.mark_info_object_id = indirect_id(mark_info_entry);
    if (const std::optional<PdfObject> mark_info = resolve_optional(resolver, mark_info_entry);
        mark_info && mark_info->is_dictionary()) {
        summary.mark_info_is_dictionary = true;
        summary.marked = resolved_bool(resolver, *mark_info, "Marked");
        summary.suspects = resolved_bool(resolver, *mark_info, "Suspects");
    }
    // ISO 14289-1, 7.1: the window title shows the document title (/DisplayDocTitle).
    const PdfObject preferences_entry = catalog.get("ViewerPreferences");
    summary.viewer_preferences_object_id = indirect_id(preferences_entry);
    if (const std::optional<PdfObject> preferences = resolve_optional(resolver, preferences_entry);
        preferences && preferences->is_dictionary()) {
        summary.viewer_preferences_is_dictionary = true;
        summary.display_doc_title = resolved_bool(resolver, *preferences, "DisplayDocTitle");
    }

    summary.structure = inspect_structure_tree(resolver, catalog, demand, run.pages());
    summary.struct_tree_root_object_id = summary.structure.root_object_id;
    summary.struct_tree_root_present = summary.structure.present;
    summary.struct_tree_root_valid = summary.structure.valid;
    summary.struct_tree_role_map_has_cycle = summary.structure.role_map_has_cycle;
    summary.struct_tree_has_unmapped_type = summary.structure.has_unmapped_type;
    summary.struct_tree_role_map_has_standard_remap = summary.structure.role_map_has_standard_remap;

    summary.catalog_contains_lang = contains_key(catalog, "Lang");
    summary.catalog_has_acro_form = contains_key(catalog, "AcroForm");
    summary.catalog_has_action_candidates = summary.catalog_has_acro_form || contains_key(catalog, "AA") ||
                                            contains_key(catalog, "OpenAction") || contains_key(catalog, "Outlines");

    // ISO 19005-1, 6.8.4; ISO 19005-2, 6.7.4; ISO 14289-1, 7.2: language identifiers of
    // the structure elements, then of the catalog, under each grammar.
    const StructureLanguageFindings& elements = summary.structure.language;
    summary.language_tags = {elements.language_failures, elements.language_failures_pdfa23,
                             elements.language_failures_pdfua1};
    language::check_dictionary_language(resolver, catalog, summary.catalog_id, "document catalog",
                                        summary.language_tags);
    file_spec::inspect_embedded_files_name_tree(resolver, catalog, demand, summary.file_specs);

    summary.contains_optional_content = contains_key(catalog, "OCProperties");
    if (demand.contains(FeatureDemand::optional_content)) {
        inspect_optional_content(resolver, catalog, demand, summary);
    }

    // ISO 19005-2, 6.2.3 and 6.10: page boxes within 3..14400 units; no /PresSteps.
    std::uint64_t number = 0;
    for (const PageEntry& entry : run.pages()) {
        ++number;
        const PdfObject page = entry.resolve(resolver);
        if (!page.is_dictionary()) continue;
        const std::optional<PdfObjectId> page_id = entry.id();
        const std::string label = "page " + std::to_string(number);
        const auto on_page = [&](std::string description) {
            return RuleFailure{std::move(description), page_id, static_cast<std::uint32_t>(number)};
        };
        if (contains_key(page, "PresSteps")) summary.pages_with_pres_steps.push_back(on_page(label + " contains /PresSteps"));
        for (const std::string_view key : kPageBoxes) {
            const std::optional<PageBoxSize> size = page_boundary_size(resolver, page, key);
            if (size && !is_valid_page_box_size(*size)) {
                summary.invalid_page_boundaries.push_back(on_page(label + " has an invalid /" + std::string(key) + " size"));
            }
        }
    }

    // ISO 19005-2, 6.11 and 6.10: no /Requirements, alternate presentations or
    // NeedsRendering.
    if (contains_key(catalog, "Requirements")) {
        summary.catalog_with_requirements.push_back(
            RuleFailure{"document catalog contains /Requirements", summary.catalog_id});
    }
    if (const std::optional<PdfObject> names = resolve_optional(resolver, catalog.get("Names"));
        names && names->is_dictionary() && contains_key(*names, "AlternatePresentations")) {
        summary.catalog_with_alternate_presentations.push_back(
            RuleFailure{"document name dictionary contains /AlternatePresentations", summary.catalog_id});
    }
    if (const PdfObject needs_rendering = catalog.get("NeedsRendering");
        needs_rendering.is_indirect() || (!needs_rendering.is_null() && needs_rendering.as_bool() != false)) {
        summary.catalog_with_needs_rendering.push_back(
            RuleFailure{"document catalog contains a non-false /NeedsRendering value", summary.catalog_id});
    }

    inspect_signature_references(resolver, catalog, summary);
    const PdfObject perms_entry = catalog.get("Perms");
    if (const std::optional<PdfObject> perms = dictionary_of(resolve_optional(resolver, perms_entry))) {
        const std::vector<std::string> keys = perms->keys();
        if (std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
                return key != "UR3" && key != "DocMDP" && contains_key(*perms, key);
            })) {
            summary.permissions_with_invalid_keys.push_back(RuleFailure{
                "permissions dictionary contains a key other than /UR3 or /DocMDP", indirect_id(perms_entry)});
        }
    }

    if (std::optional<RuleFailure> xfa = forms::acro_form_xfa_finding(resolver, catalog)) {
        summary.acro_forms_with_xfa.push_back(std::move(*xfa));
    }
    file_spec::inspect_document_file_specs(run, resolver, catalog, demand, summary.file_specs);
    return summary;
}

}  // namespace

DocumentFeatureSummary inspect(const RunContext& run, FeatureDemand demand) {
    DocumentFeatureSummary summary = inspect_catalog(run, demand);
    settle_tagging_facts(summary);
    return summary;
}

}  // namespace document_features

}  // namespace veltra
