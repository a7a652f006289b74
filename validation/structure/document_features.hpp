// SPDX-License-Identifier: Apache-2.0
// Document-level features of tagged PDF and the logical structure: catalog entries,
// viewer preferences, optional content, the structure tree and its role map.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "structure/file_spec.hpp"
#include "model/language.hpp"
#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"
#include "structure/tables.hpp"

namespace veltra {

// Which document-feature checks the structure inspector must gather: a 16-bit set.
struct FeatureDemand {
    std::uint16_t bits = 0;

    static constexpr std::uint16_t role_map = 0x0001;             // role map, unmapped types, tagged-text language
    static constexpr std::uint16_t structure_elements = 0x0002;   // element checks, alternative-text language
    static constexpr std::uint16_t structure_names = 0x0004;      // UTF-8 structure type names
    static constexpr std::uint16_t pdfa_element_language = 0x0008;   // PDF/A language tags on elements
    static constexpr std::uint16_t pdfua_element_language = 0x0010;  // PDF/UA language tags on elements
    static constexpr std::uint16_t optional_content = 0x0020;        // optional-content configurations
    static constexpr std::uint16_t optional_content_groups = 0x0040;  // OCG list, duplicate names, /Order
    static constexpr std::uint16_t embedded_files_name_tree = 0x0080;  // EmbeddedFiles entries with /EF
    static constexpr std::uint16_t file_spec_names = 0x0100;          // non-empty /F and /UF
    static constexpr std::uint16_t file_spec_scan = 0x0200;           // object scan for file specifications
    static constexpr std::uint16_t file_spec_streams = 0x0400;        // /F and /UF, embedded-file streams
    static constexpr std::uint16_t embedded_pdfa = 0x0800;            // embedded files are PDF/A-1 or -2
    static constexpr std::uint16_t associated_files = 0x1000;         // /AF, /AFRelationship, MIME types

    static FeatureDemand for_profile(ValidationProfile profile);
    bool contains(std::uint16_t flag) const { return (bits & flag) == flag; }
    bool needs_structure_names() const { return contains(structure_names); }
    friend bool operator==(FeatureDemand, FeatureDemand) = default;
};

// ISO 32000-1, 14.8.4: the standard structure types (exact, case-sensitive bytes).
bool is_standard_structure_type(std::string_view name);

// Role-map entries whose value is a name: non-standard type -> the type it stands for.
using RoleMappings = std::map<std::string, std::string, std::less<>>;

// ISO 32000-1, 14.7.3: the structure tree root's /RoleMap.
struct RoleMapSummary {
    RoleMappings mappings;            // entries whose value is a name
    bool has_cycle = false;           // following mappings from some key revisits a type
    bool has_standard_remap = false;  // a standard type is mapped to a different name
    bool has_standard_self_map = false;  // a standard type is mapped to itself (/LI /LI)
};

// The standard type reached from `source` through `mappings` within `max_steps` steps
// (the name itself is step 1), or none. Each call starts afresh; the walk uses
// StandardTypeResolver, which remembers every name it has resolved.
std::optional<std::string_view> resolved_standard_type(std::string_view source, const RoleMappings& mappings,
                                                       std::uint64_t max_steps);

// resolved_standard_type with the answers remembered per name, so resolving every name
// of a role map costs time linear in its size instead of quadratic. Results are those
// of resolved_standard_type for the same mappings and step bound.
class StandardTypeResolver {
public:
    StandardTypeResolver(const RoleMappings& mappings, std::uint64_t max_steps)
        : mappings_(&mappings), max_steps_(max_steps) {}

    std::optional<std::string_view> resolve(std::string_view source) const;

private:
    struct Answer {
        std::optional<std::string_view> standard_type;  // none: never reaches one
        std::uint64_t steps = 0;                         // steps to reach it (1: the name itself)
    };
    const RoleMappings* mappings_;
    std::uint64_t max_steps_;
    mutable std::map<std::string, Answer, std::less<>> answers_;
};

// Reads a /RoleMap value. ReferenceDepth inside the role map is ignored (the value or
// entry counts as absent); other reader errors propagate.
RoleMapSummary inspect_role_map(const Resolver& resolver, const PdfObject& value);

// ISO 32000-1, 14.7 and 14.8; ISO 14289-1, 7: the logical structure tree.
struct StructureTreeSummary {
    std::optional<PdfObjectId> root_object_id;  // /StructTreeRoot when it is an indirect reference
    bool present = false;                       // the catalog has /StructTreeRoot
    bool valid = false;                         // it resolves to a dictionary
    bool role_map_has_cycle = false;            // RoleMapSummary::has_cycle
    bool role_map_has_standard_remap = false;   // RoleMapSummary::has_standard_remap
    bool role_map_has_standard_self_map = false;  // RoleMapSummary::has_standard_self_map
    bool has_unmapped_type = false;             // some /S name never reaches a standard type
    std::set<std::string> structure_types;      // every /S name met on an element
    // (page, MCID) of marked content whose structure element (or an ancestor) has /Lang.
    std::set<std::pair<PdfObjectId, std::int64_t>> tagged_text_language;
    std::optional<std::uint8_t> last_heading_level;  // level of the last H1-H6 element met
    bool uses_hn = false;                            // some element resolves to H1-H6
    std::vector<RuleFailure> h_heading_elements;     // every element resolving to H
    std::map<std::string, std::optional<PdfObjectId>> note_id_owners;  // first Note using each /ID
    std::set<std::string> duplicate_note_ids;                          // /IDs already reported as shared

    std::vector<RuleFailure> invalid_unicode_structure_types;      // /S not valid UTF-8
    std::vector<RuleFailure> structure_elements_missing_parent;    // no /P
    std::vector<RuleFailure> toci_elements_not_contained_in_toc;   // TOCI outside TOC
    std::vector<RuleFailure> form_elements_without_role_with_invalid_children;  // Form without one Widget OBJR
    std::vector<RuleFailure> li_elements_not_contained_in_list;    // LI outside L
    std::vector<RuleFailure> lbody_elements_not_contained_in_li;   // LBody outside LI
    std::vector<RuleFailure> heading_elements_with_invalid_nesting;         // Hn skipping a level
    std::vector<RuleFailure> structure_elements_with_multiple_h_children;   // more than one H kid
    std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;     // H beside H1-H6
    std::vector<RuleFailure> figure_elements_missing_alternative_text;      // Figure without /Alt or /ActualText
    std::vector<RuleFailure> formula_elements_missing_alternative_text;     // Formula without /Alt or /ActualText
    std::vector<RuleFailure> toc_elements_with_invalid_children;   // TOC kid other than TOC, TOCI, Caption
    std::vector<RuleFailure> toc_elements_with_caption_not_first;  // TOC Caption after the first kid
    std::vector<RuleFailure> list_elements_with_caption_not_first; // L Caption after the first kid
    std::vector<RuleFailure> list_elements_with_invalid_children;  // L kid other than L, LI, Caption
    std::vector<RuleFailure> list_items_with_invalid_children;     // LI kid other than Lbl, LBody
    std::vector<RuleFailure> note_elements_missing_id;             // Note without a non-empty /ID
    std::vector<RuleFailure> note_elements_with_duplicate_id;      // Notes sharing an /ID

    TableFindings tables;                  // table checks made during the walk
    StructureLanguageFindings language;    // language checks made on elements
};

// Walks the catalog's /StructTreeRoot under the run's limits. Throws ReferenceDepth
// (nesting beyond max_reference_depth, an element on its own path) and TooManyObjects
// (more kid visits than max_object_count); reader errors propagate. The walk uses an
// explicit stack, so deep trees never exhaust the native stack. `pages`, the page tree's
// leaves in order, number the pages that element findings are placed on.
StructureTreeSummary inspect_structure_tree(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                                            std::span<const PageEntry> pages = {});

struct DocumentFeatureSummary {
    std::optional<PdfObjectId> catalog_id;       // the trailer's /Root when indirect
    bool catalog_contains_lang = false;          // the catalog has /Lang
    // /Lang values failing each grammar: structure elements first, then the catalog.
    LanguageTagFindings language_tags;
    bool catalog_has_acro_form = false;          // the catalog has /AcroForm
    bool catalog_has_action_candidates = false;  // the catalog has /AA, /OpenAction, /Outlines or /AcroForm
    std::optional<PdfObjectId> mark_info_object_id;  // /MarkInfo when indirect
    bool mark_info_is_dictionary = false;            // /MarkInfo resolves to a dictionary
    std::optional<bool> marked;                      // /MarkInfo /Marked, when a boolean
    std::optional<bool> suspects;                    // /MarkInfo /Suspects, when a boolean
    std::optional<PdfObjectId> viewer_preferences_object_id;  // /ViewerPreferences when indirect
    bool viewer_preferences_is_dictionary = false;            // it resolves to a dictionary
    std::optional<bool> display_doc_title;                    // its /DisplayDocTitle, when a boolean
    bool contains_optional_content = false;                   // the catalog has /OCProperties

    // The facts above as the tagging rules read them (ISO 19005-1, 6.8.2.2 and 6.8.3.4;
    // ISO 14289-1, 7.1), each with the object its failure names; a file without a
    // catalog has all of them.
    bool unmarked = false;         // /MarkInfo is not a dictionary with /Marked true
    bool marked_suspect = false;   // /MarkInfo /Suspects true
    std::optional<PdfObjectId> mark_info_or_catalog_id;  // /MarkInfo when indirect, else the catalog
    bool struct_tree_root_missing = false;  // no /StructTreeRoot
    bool struct_tree_root_unusable = false;  // no /StructTreeRoot, or not a dictionary
    std::optional<PdfObjectId> struct_tree_root_or_catalog_id;  // /StructTreeRoot when indirect, else the catalog
    bool role_map_maps_standard_type = false;  // a standard type is remapped, even onto itself
    bool doc_title_not_displayed = false;      // /ViewerPreferences /DisplayDocTitle is not true
    std::optional<PdfObjectId> viewer_preferences_or_catalog_id;  // /ViewerPreferences when indirect, else the catalog

    std::optional<PdfObjectId> struct_tree_root_object_id;  // /StructTreeRoot when indirect
    bool struct_tree_root_present = false;                  // the catalog has /StructTreeRoot
    bool struct_tree_root_valid = false;                    // it resolves to a dictionary
    bool struct_tree_role_map_has_cycle = false;            // a circular role mapping
    bool struct_tree_has_unmapped_type = false;             // a type that reaches no standard type
    bool struct_tree_role_map_has_standard_remap = false;   // a standard type remapped
    // The structure walk's facts and findings (its flags are copied above).
    StructureTreeSummary structure;

    std::vector<RuleFailure> invalid_page_boundaries;    // a page box outside 3..14400 units or malformed
    std::vector<RuleFailure> pages_with_pres_steps;      // a page with /PresSteps
    std::vector<RuleFailure> catalog_with_requirements;  // the catalog has /Requirements
    std::vector<RuleFailure> catalog_with_alternate_presentations;  // /Names has /AlternatePresentations
    std::vector<RuleFailure> catalog_with_needs_rendering;          // /NeedsRendering other than false
    std::vector<RuleFailure> permissions_with_invalid_keys;         // /Perms key other than /UR3, /DocMDP
    std::vector<RuleFailure> signature_refs_with_digest_keys;       // digest keys under DocMDP
    std::vector<RuleFailure> acro_forms_with_xfa;  // an interactive form with /XFA
    FileSpecFindings file_specs;                 // EmbeddedFiles and file specifications
    std::vector<RuleFailure> optional_content_missing_names;    // a configuration without a non-empty /Name
    std::vector<RuleFailure> optional_content_duplicate_names;  // a /Name already used
    std::vector<RuleFailure> optional_content_invalid_orders;   // an /Order leaving out some OCG
    std::vector<RuleFailure> optional_content_as_entries;       // a configuration with /AS
};

namespace document_features {

DocumentFeatureSummary inspect(const RunContext& run, FeatureDemand demand);

// ISO 19005-2, 6.9: the optional-content configurations of /OCProperties (the default
// /D, then /Configs), into the summary's optional-content lists.
void inspect_optional_content(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                              DocumentFeatureSummary& summary);

// The width and height of the page box `key` (found on the page or up its /Parent
// chain), or none when the box is absent or holds four values not all numbers;
// {-1, -1} when the value is not an array of four elements. Throws ReferenceDepth for
// a cyclic /Parent chain or one longer than max_reference_depth.
struct PageBoxSize {
    float width = 0;
    float height = 0;
};
std::optional<PageBoxSize> page_boundary_size(const Resolver& resolver, const PdfObject& page, std::string_view key);
// ISO 19005-2, 6.2.3 by way of ISO 32000-1, 14.11.2: a valid page box measures 3 to
// 14400 units each way.
bool is_valid_page_box_size(const PageBoxSize& size);

}  // namespace document_features

}  // namespace veltra
