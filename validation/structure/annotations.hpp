// SPDX-License-Identifier: Apache-2.0
// Annotations of every page: subtypes, flags, opacity, colours and appearances
// (ISO 19005-1, 6.5; ISO 19005-2/-3, 6.3) and their tagging, descriptions and tab
// order (ISO 14289-1, 7.18).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "model/object_resolution.hpp"
#include "model/page_tree.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

// Findings per requirement, each list in the order the findings were made.
struct AnnotationSummary {
    // ISO 14289-1, 7.18.3: a page with annotations has /Tabs /S.
    std::vector<RuleFailure> pages_missing_tabs;
    // ISO 19005-1, 6.5.2: a subtype outside the PDF/A-1 list (3D, Sound, Movie, ... ).
    std::vector<RuleFailure> invalid_subtypes;
    // ISO 19005-2, 6.3.1: a subtype outside the PDF/A-2/3 list.
    std::vector<RuleFailure> invalid_subtypes_pdfa2;
    // ISO 19005-1, 6.5.3: /CA other than 1.
    std::vector<RuleFailure> invalid_opacities;
    // ISO 19005-1, 6.5.3: /F without Print, or with Hidden, Invisible or NoView (or no /F).
    std::vector<RuleFailure> invalid_flags;
    // ISO 19005-2, 6.3.2: a present /F failing the PDF/A-2/3 test (ToggleNoView too).
    std::vector<RuleFailure> invalid_flags_pdfa2;
    // ISO 19005-2, 6.3.2: /F missing on an annotation other than Popup.
    std::vector<RuleFailure> missing_flags_pdfa2;
    // ISO 19005-2, 6.3.3: /AP missing on an annotation that needs one.
    std::vector<RuleFailure> missing_appearances_pdfa2;
    // ISO 19005-1, 6.5.3: /C or /IC present (needs an RGB output intent).
    std::vector<RuleFailure> color_uses;
    // ISO 19005-1, 6.5.3; ISO 19005-2, 6.3.3: /AP with entries other than /N.
    std::vector<RuleFailure> invalid_appearance_entries;
    // ISO 19005-2, 6.3.3: a button widget whose /N is not a usable appearance.
    std::vector<RuleFailure> invalid_button_appearances;
    // ISO 19005-2, 6.3.3: any other annotation whose /N is not a stream.
    std::vector<RuleFailure> invalid_other_appearances;
    // ISO 14289-1, 7.18.1: an annotation not enclosed in an Annot element.
    std::vector<RuleFailure> annotations_not_nested_in_annot;
    // ISO 14289-1, 7.18.5: a Link annotation not enclosed in a Link element.
    std::vector<RuleFailure> links_not_nested_in_link;
    // ISO 14289-1, 7.18.5: a Link annotation without /Contents.
    std::vector<RuleFailure> links_missing_contents;
    // ISO 14289-1, 7.18.1: an annotation with neither /Contents nor an /Alt on its element.
    std::vector<RuleFailure> annotations_missing_contents_or_alt;
    // ISO 14289-1, 7.18.2: TrapNet annotations are forbidden.
    std::vector<RuleFailure> trapnet_annotations;
    // ISO 14289-1, 7.18.8: PrinterMark annotations must be artifacts.
    std::vector<RuleFailure> printer_mark_annotations;
    // ISO 14289-1, 7.2: /Contents whose language no source gives.
    std::vector<RuleFailure> contents_language_failures;
};

namespace annotations {

// One annotation met by the page walk: its page, its dictionary, the object id of its
// /Annots entry (none for a direct entry), its 0-based index in /Annots and the
// 1-based number of its page in the page list.
struct PageAnnotation {
    const PageEntry& page;
    const PdfObject& page_dictionary;
    const PdfObject& annotation;
    std::optional<PdfObjectId> object_id;
    std::size_t index;
    std::size_t page_number;
};
using PageAnnotationVisit = std::function<void(const PageAnnotation&)>;

// Walks the /Annots arrays of `pages` in order. Pages that do not resolve to a
// dictionary are skipped but counted; every entry counts for the index. An indirect
// entry whose id is in `inspected` is skipped, otherwise its id is added, so an
// annotation shared by several pages is visited once, at its first occurrence. Only
// entries resolving to dictionaries are visited. Resolution errors propagate.
void for_each_page_annotation(const Resolver& resolver, std::span<const PageEntry> pages,
                              std::set<PdfObjectId>& inspected, const PageAnnotationVisit& visit);

// Inspects every annotation of every page once. `catalog_contains_lang`: the catalog
// has /Lang. With `need` NotApplicable the summary is empty. Throws PdfError on
// reference-depth and object-count errors of resolution and number-tree walks.
AnnotationSummary inspect(const RunContext& run, bool catalog_contains_lang, InspectionNeed need);

// "{context} {detail}" with the annotation's object id.
RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail);

// ISO 32000-1, 7.9.7: the values (unresolved) of a number tree by integer key, depth
// first through /Kids (/Limits not consulted), the first entry of a key winning. The
// tree is walked only as far as the keys asked for need, and never twice, so the
// lookups of every annotation of a document cost one walk of the tree together.
// Throws ReferenceDepth for nesting deeper than max_reference_depth or a kid repeating
// an ancestor, and TooManyObjects when more than max_object_count nodes are visited,
// exactly where a walk for that key alone would: an error met once is thrown again by
// every later lookup of a key not found before it. Walked with an explicit stack.
class NumberTreeIndex {
public:
    NumberTreeIndex(const Resolver& resolver, PdfObject root) : resolver_(resolver), root_(std::move(root)) {}

    std::optional<PdfObject> find(std::int64_t key);
    // The nodes entered so far.
    std::uint64_t nodes_visited() const { return steps_; }

private:
    // A node entered: its /Kids are read when the walk goes on past it, as a walk
    // that found its key in the node's /Nums would never read them.
    struct Frame {
        PdfObject node;
        std::optional<PdfObject> kids;  // once read, when an array
        bool kids_read = false;
        std::size_t next = 0;
        std::optional<PdfObjectId> id;  // in `ancestors_` while this node's kids are walked
        std::uint64_t depth = 0;
    };
    void advance();  // enters the next node, or ends the walk
    void enter(const PdfObject& node, std::optional<PdfObjectId> id, std::uint64_t depth);

    const Resolver& resolver_;
    PdfObject root_;
    std::unordered_map<std::int64_t, PdfObject> values_;  // every key of the nodes entered
    std::vector<Frame> stack_;
    std::set<PdfObjectId> ancestors_;
    std::uint64_t steps_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::optional<PdfError> error_;  // what ended the walk early
};

// The structure elements enclosing annotations and form fields, found through their
// /StructParent in the structure tree root's /ParentTree (ISO 32000-1, 14.7.4.4); one
// per inspection, so that the parent tree is read once for all of them.
class StructureParents {
public:
    explicit StructureParents(const Resolver& resolver) : resolver_(resolver) {}
    // None when any step is missing.
    std::optional<PdfObject> element_of(const PdfObject& annotation);

private:
    const Resolver& resolver_;
    bool tree_read_ = false;
    std::optional<NumberTreeIndex> tree_;
};

// "Link", "Form" or "Annot" when the element's /S is one of them or maps to one
// through the role map; none otherwise (and for no element).
std::optional<std::string> annotation_struct_parent_standard_type(const Resolver& resolver,
                                                                  const std::optional<PdfObject>& element);

// True when the annotation's /Rect is not entirely within the page's crop box (else
// media box), both inherited through the page tree; false without either rectangle.
bool annotation_is_outside_crop_box(const Resolver& resolver, const PageEntry& page, const PdfObject& annotation);

// /Rect is four direct numbers (as 32-bit floats) spanning zero width and height.
bool zero_annotation_rect(const Resolver& resolver, const PdfObject& annotation);

// The entry `key` resolves to an array (of any length).
bool contains_array(const Resolver& resolver, const PdfObject& dictionary, std::string_view key);

// Some entry of an appearance-states dictionary resolves to a stream.
bool contains_appearance_stream(const Resolver& resolver, const PdfObject& states);

// /FT of the annotation or the nearest ancestor field having one, when it is a name.
// Throws ReferenceDepth when the /Parent chain loops or exceeds max_reference_depth.
std::optional<std::string> inherited_field_type(const Resolver& resolver, const PdfObject& annotation);

// The annotation or the nearest ancestor field that has `key`, following /Parent.
// Throws ReferenceDepth when the chain loops or exceeds max_reference_depth.
std::optional<PdfObject> inherited_field_holder(const Resolver& resolver, const PdfObject& annotation,
                                                std::string_view key);

// An array of exactly four direct numbers; anything else is none.
std::optional<std::array<double, 4>> rectangle(const PdfObject& object);

}  // namespace annotations

}  // namespace veltra
