// SPDX-License-Identifier: Apache-2.0
// The content executor: every page's content read operator by operator (ISO 32000-1,
// 8.2 and Annex A), tracking only the state the rules need: the graphics-state stack,
// the font and rendering mode, colour selection and overprint, marked content.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "content/content_support.hpp"
#include "core/error.hpp"
#include "content/font_encodings.hpp"
#include "model/language.hpp"
#include "syntax/object_limits.hpp"
#include "model/page_tree.hpp"
#include "core/text.hpp"

namespace veltra {

namespace {

// ---------------------------------------------------------------------------------
// Operands: a flat list of views into the decoded bytes. An array or dictionary is
// followed by its elements; `span` counts the entries that belong to it.

enum class OperandKind : std::uint8_t { Null, Bool, Integer, BigInteger, Real, Name, LiteralString, HexString, Array,
                                        Dictionary };

struct Operand {
    OperandKind kind = OperandKind::Null;
    std::string_view text;   // Name: bytes after the slash; strings: the span with delimiters
    std::int64_t integer = 0;
    double real = 0;
    std::uint32_t span = 0;  // Array/Dictionary: number of entries inside, nested ones included
};

constexpr bool is_token_end(char c) { return is_pdf_token_end(c); }

// The body of a string operand: the bytes between its delimiters.
std::string_view string_body(const Operand& operand) {
    std::string_view body = operand.text.substr(1);
    const char close = operand.kind == OperandKind::LiteralString ? ')' : '>';
    if (!body.empty() && body.back() == close) body.remove_suffix(1);
    return body;
}

// ISO 32000-1, 7.3.4.2 and 7.3.4.3: the bytes of a string operand.
void append_string_bytes(const Operand& operand, std::string& out) {
    if (operand.kind == OperandKind::LiteralString) append_unescaped_literal_string(string_body(operand), out);
    if (operand.kind == OperandKind::HexString) append_decoded_hex_string(string_body(operand), out);
}

// The bytes a text-showing operation shows: a view of its string when that is one
// literal string without escapes, otherwise decoded into `storage`.
std::string_view shown_bytes(std::span<const Operand> operands, std::string& storage) {
    const Operand* single = nullptr;
    std::size_t strings = 0;
    std::size_t bound = 0;  // decoded strings are never longer than their spans
    for (const Operand& operand : operands) {
        if (operand.kind == OperandKind::LiteralString || operand.kind == OperandKind::HexString) {
            single = &operand;
            ++strings;
            bound += operand.text.size();
        }
    }
    if (strings == 1 && single->kind == OperandKind::LiteralString) {
        const std::string_view body = string_body(*single);
        if (literal_string_is_plain(body)) return body;
    }
    storage.reserve(bound);
    for (const Operand& operand : operands) append_string_bytes(operand, storage);
    return storage;
}

// The decoded length of a string operand, computed only when it could be long.
std::size_t string_length(const Operand& operand) {
    std::string bytes;
    append_string_bytes(operand, bytes);
    return bytes.size();
}

// ISO 32000-1, 7.3.3: the value of a number token.
Operand number_operand(const PdfToken& token) {
    Operand operand{OperandKind::Null, token.text, 0, 0, 0};
    const PdfNumber number = pdf_number_value(token);
    switch (number.kind) {
        case PdfNumber::Kind::Integer:
            operand.kind = OperandKind::Integer;
            operand.integer = number.integer;
            break;
        case PdfNumber::Kind::BigInteger: operand.kind = OperandKind::BigInteger; break;
        case PdfNumber::Kind::Real:
            operand.kind = OperandKind::Real;
            operand.real = number.real;
            break;
    }
    return operand;
}

// Operators are packed into a number (at most three bytes) so that dispatch is one switch.
constexpr std::uint32_t op(std::string_view name) {
    if (name.empty() || name.size() > 3) return 0;
    std::uint32_t code = 0;
    for (const char c : name) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

// ISO 19005-1, 6.2.10: the operators defined by PDF 1.4 (PDF Reference, third edition,
// Appendix A).
constexpr bool is_pdf_1_4_operator(std::uint32_t code) {
    switch (code) {
        case op("b"): case op("B"): case op("b*"): case op("B*"): case op("BDC"): case op("BI"): case op("BMC"):
        case op("BT"): case op("BX"): case op("c"): case op("cm"): case op("CS"): case op("cs"): case op("d"):
        case op("d0"): case op("d1"): case op("Do"): case op("DP"): case op("EI"): case op("EMC"): case op("ET"):
        case op("EX"): case op("f"): case op("F"): case op("f*"): case op("G"): case op("g"): case op("gs"):
        case op("h"): case op("i"): case op("ID"): case op("j"): case op("J"): case op("K"): case op("k"):
        case op("l"): case op("m"): case op("M"): case op("MP"): case op("n"): case op("q"): case op("Q"):
        case op("re"): case op("RG"): case op("rg"): case op("ri"): case op("s"): case op("S"): case op("SC"):
        case op("sc"): case op("SCN"): case op("scn"): case op("sh"): case op("T*"): case op("Tc"): case op("Td"):
        case op("TD"): case op("Tf"): case op("Tj"): case op("TJ"): case op("TL"): case op("Tm"): case op("Tr"):
        case op("Ts"): case op("Tw"): case op("Tz"): case op("v"): case op("w"): case op("W"): case op("W*"):
        case op("y"): case op("'"): case op("\""): return true;
        default: return false;
    }
}

std::string plain_float(float value) {
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, result.ptr);
}

// ---------------------------------------------------------------------------------
// State

struct GraphicsState {
    bool stroking_pattern = false;
    bool nonstroking_pattern = false;
    std::optional<std::uint32_t> font;  // index into the executor's selected fonts
    std::int64_t rendering_mode = 0;
    bool stroking_overprint = false;
    bool nonstroking_overprint = false;
    std::int64_t overprint_mode = 0;
    bool stroking_icc_cmyk = false;
    bool nonstroking_icc_cmyk = false;
    bool stroking_color_space_selected = false;
    bool nonstroking_color_space_selected = false;
};

struct MarkedContent {
    bool actual_text_present = false;
    bool lang_present = false;
    std::optional<std::int64_t> mcid;
    bool is_artifact = false;
    bool is_tagged_content = false;
};

struct ResourceContext {
    std::optional<PdfObject> resources;       // the executing stream's own resources
    std::optional<PdfObject> page_resources;  // the page's, the fallback
    bool resources_are_inherited = false;
    bool inspect_pdfua_content = false;
    bool uncolored_type3_glyph = false;
    // Tiling patterns see the page's resources without their /ColorSpace entry
    // (ISO 32000-1, 8.7.3.1: a pattern's colour spaces come from its own resources).
    bool page_color_spaces_removed = false;
};

// Facts of a marked-content property list, read from an inline dictionary operand or
// a /Properties resource.
struct PropertyFacts {
    bool actual_text_non_null = false;
    bool actual_text_is_string = false;
    bool alt_text = false;
    bool expansion_text = false;
    bool lang_present = false;
    std::optional<std::string> lang_bytes;  // /Lang when it is a string
    std::optional<std::int64_t> mcid;
};

bool is_standard_rendering_intent(std::string_view name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

std::string object_key_text(PdfObjectId id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

class ContentExecutor {
public:
    ContentExecutor(const Resolver& resolver, RunResources& resources, const TaggedTextLanguage& tagged,
                    bool pdfua_findings)
        : resolver_(resolver),
          limits_(resources.limits()),
          resources_(resources),
          tagged_text_language_(tagged),
          pdfua_findings_(pdfua_findings) {}

    void execute_page(std::uint32_t number, std::optional<PdfObjectId> page_id, const PageEntry& entry,
                      const PdfObject& page);
    ContentExecutionSummary finish() {
        summary_.decoded_content_bytes = resources_.charged(&SafetyLimits::max_total_decoded_content_size);
        // Later stages read the summary, never the decoded content again.
        resources_.content_streams.clear();
        return std::move(summary_);
    }

private:
    // One executing stream: its bytes, where its findings go, its inherited names.
    struct Stream {
        std::string_view context;
        std::optional<PdfObjectId> id;
        const ResourceContext& resources;
        std::uint64_t depth = 0;
        std::set<std::string> inherited;  // resource names found through the page's resources
        std::unordered_map<std::string_view, std::optional<std::uint32_t>> fonts;  // Tf name -> font
    };

    void execute_contents(const PdfObject& contents, const ResourceContext& resources, GraphicsState& state,
                          std::vector<GraphicsState>& stack, std::string_view context, std::uint64_t depth);
    void execute_stream(std::string_view bytes, Stream& stream, GraphicsState& state,
                        std::vector<GraphicsState>& stack, ContentTokenMeasurement& measurement);
    void dispatch(std::string_view name, std::span<const Operand> operands, Stream& stream, GraphicsState& state,
                  std::vector<GraphicsState>& stack);
    void collect_limit_findings(std::span<const Operand> operands, std::string_view name, const Stream& stream);

    std::optional<PdfObject> resource(Stream& stream, std::string_view category, std::string_view raw_name);
    void select_color_space(Stream& stream, std::string_view raw_name, bool stroking, GraphicsState& state);
    void select_font(Stream& stream, std::span<const Operand> operands, GraphicsState& state);
    void set_extgstate(Stream& stream, std::string_view raw_name, GraphicsState& state);
    void show_text(Stream& stream, std::span<const Operand> operands, const GraphicsState& state);
    void paint(Stream& stream, bool fills, bool strokes, const GraphicsState& state);
    void paint_xobject(Stream& stream, std::string_view raw_name, const GraphicsState& state);
    void begin_marked_content(Stream& stream, std::string_view name, std::span<const Operand> operands);

    PropertyFacts property_facts(Stream& stream, std::span<const Operand> operands);
    bool inherited_language() const;
    bool any_open(bool MarkedContent::*flag) const;

    void record_untagged_content(const Stream& stream, std::string_view kind);
    void record_untagged_content(std::string_view context, std::optional<PdfObjectId> id, std::string_view kind);
    void record_form_mcid();
    void check_property_list_language(const Stream& stream, std::string_view lang_bytes);

    // Nested content: forms, images, patterns, shadings, Type 3 glyphs, appearances.
    void execute_xobject(const PdfObject& object, XObjectUseKind kind, const ResourceContext& resources,
                         const GraphicsState& state, std::optional<PdfObjectId> caller, const std::string& context,
                         std::uint64_t depth);
    void execute_pattern(const PdfObject& object, const ResourceContext& resources, const GraphicsState& state,
                         const std::string& context, std::uint64_t depth);
    void execute_shading_pattern(const PdfObject& pattern, const ResourceContext& resources,
                                 const std::string& context);
    void execute_type3_glyphs(std::uint32_t font_index, std::string_view shown, const ResourceContext& caller,
                              const GraphicsState& state, std::uint64_t depth);
    void execute_standalone_stream(const PdfObject& object, const ResourceContext& resources,
                                   const GraphicsState& state, const std::string& context, std::uint64_t depth);
    void execute_appearance_entry(const PdfObject& entry, const std::optional<PdfObject>& page_resources,
                                  const std::string& context, std::uint64_t depth);
    void charge_form_invocation();
    ColorSpaceSelection record_color_space(const PdfObject& space, const ResourceContext& resources,
                                           const std::string& context, std::set<std::string>* names);
    PdfObject resolve_color_space(const PdfObject& space, const ResourceContext& resources,
                                  std::set<std::string>* names, std::uint64_t depth,
                                  std::vector<std::string>& chain);
    void record_default_color_space(std::string_view default_name, std::string_view device_name,
                                    const ResourceContext& resources, const std::string& context);
    void record_group_color_space(const PdfObject& owner, const ResourceContext& resources,
                                  const std::string& context);
    std::optional<PdfObject> color_space_resource(const ResourceContext& resources, const std::string& name,
                                                  std::set<std::string>* names);

    // Nested executions: findings they repeat are counted instead of stored again.
    struct NestedScope {
        ContentExecutor& executor;
        explicit NestedScope(ContentExecutor& e) : executor(e) {
            // The calling stream's measurements come before anything nested content finds.
            if (executor.pending_measurement_) executor.pending_measurement_->finish();
            // Findings of page content before the outermost nested execution stay as they are.
            if (executor.nesting_ == 0) executor.skip_outer_findings();
            ++executor.nesting_;
        }
        ~NestedScope() {
            --executor.nesting_;
            executor.compact_nested_findings();
        }
        NestedScope(const NestedScope&) = delete;
        NestedScope& operator=(const NestedScope&) = delete;
    };
    // The token measurements of the executing stream, finished when nested content starts.
    struct MeasurementScope {
        ContentExecutor& executor;
        ContentTokenMeasurement* previous;
        MeasurementScope(ContentExecutor& e, ContentTokenMeasurement& measurement)
            : executor(e), previous(e.pending_measurement_) {
            executor.pending_measurement_ = &measurement;
        }
        ~MeasurementScope() { executor.pending_measurement_ = previous; }
        MeasurementScope(const MeasurementScope&) = delete;
        MeasurementScope& operator=(const MeasurementScope&) = delete;
    };
    void compact_nested_findings();
    void place_on_current_page(RuleFailure& finding) const {
        if (!finding.page && current_page_ > 0) finding.page = current_page_;
    }
    void skip_outer_findings();
    std::array<FindingList*, 17> finding_lists();
    // The object ids of forms, patterns and glyph procedures executing, removed again
    // however the execution ends.
    struct ActiveScope {
        std::set<PdfObjectId>& set;
        std::optional<PdfObjectId> id;
        ~ActiveScope() {
            if (id) set.erase(*id);
        }
    };

    // A finding of the executing stream, placed on the current page and content path.
    RuleFailure placed(const Stream& stream, std::string description, std::optional<PdfObjectId> id) const {
        RuleFailure found{std::move(description), id};
        if (current_page_ > 0) found.page = current_page_;
        found.location = std::string(stream.context);
        return found;
    }

    std::string context_with(const Stream& stream, std::string_view suffix) const {
        std::string text(stream.context);
        text += suffix;
        return text;
    }

    const Resolver& resolver_;
    const SafetyLimits& limits_;
    RunResources& resources_;
    const TaggedTextLanguage& tagged_text_language_;
    const bool pdfua_findings_;  // record the findings only PDF/UA rules read
    ContentExecutionSummary summary_;
    std::vector<SelectedFont> selected_fonts_;             // every font Tf selected
    std::map<ResourceKey, std::uint32_t> selected_index_;  // its index by key
    std::map<ResourceKey, std::size_t> font_indices_;      // FontUse index by key
    std::vector<PdfObjectId> form_stack_;                   // forms executing; filled by form execution
    std::vector<MarkedContent> marked_;                     // open sequences, shared within a page
    std::set<PdfObjectId> active_forms_;                    // forms, patterns, glyph procedures executing
    std::set<PdfObjectId> active_images_;                   // images on the current mask chain
    std::uint64_t form_invocations_ = 0;                    // counted against max_form_invocations
    std::uint64_t nesting_ = 0;                             // nested executions open
    ContentTokenMeasurement* pending_measurement_ = nullptr;  // of the innermost executing stream
    struct SeenFindings {
        std::unordered_map<std::string, std::size_t> keys;  // key -> index of the kept finding
        std::size_t compacted = 0;  // entries before this index were already looked at
    };
    std::array<SeenFindings, 17> seen_findings_;  // one per list of finding_lists()
    std::unordered_map<std::string, std::size_t> seen_color_spaces_;  // signature -> index
    std::size_t compacted_color_spaces_ = 0;
    std::uint32_t current_page_ = 0;
    std::optional<PdfObjectId> current_page_object_id_;
    const Stream* current_stream_ = nullptr;  // the innermost executing stream

    // Makes `stream` the current one until the scope ends, by return or exception.
    class CurrentStreamScope {
    public:
        CurrentStreamScope(ContentExecutor& executor, const Stream& stream)
            : executor_(executor), outer_(executor.current_stream_) {
            executor.current_stream_ = &stream;
        }
        ~CurrentStreamScope() { executor_.current_stream_ = outer_; }
        CurrentStreamScope(const CurrentStreamScope&) = delete;
        CurrentStreamScope& operator=(const CurrentStreamScope&) = delete;

    private:
        ContentExecutor& executor_;
        const Stream* outer_;
    };

    // Where content executing now is: its stream, page and content path. Outside any
    // stream (a page's own transparency group) the page object holds what was found.
    FindingPlace place_here() const {
        FindingPlace place;
        if (current_stream_) {
            place.object_id = current_stream_->id;
            place.location = std::string(current_stream_->context);
        } else {
            place.object_id = current_page_object_id_;
        }
        if (current_page_ > 0) place.page = current_page_;
        return place;
    }
};

void ContentExecutor::execute_page(std::uint32_t number, std::optional<PdfObjectId> page_id, const PageEntry& entry,
                                   const PdfObject& page) {
    current_page_ = number;
    current_page_object_id_ = page_id;
    // Findings made while this page runs are placed on it.
    std::array<std::size_t, 17> found_before{};
    {
        const std::array<FindingList*, 17> lists = finding_lists();
        for (std::size_t k = 0; k < lists.size(); ++k) found_before[k] = lists[k]->size();
    }
    struct PagePlacement {
        ContentExecutor& executor;
        const std::array<std::size_t, 17>& before;
        ~PagePlacement() {
            const std::array<FindingList*, 17> lists = executor.finding_lists();
            for (std::size_t k = 0; k < lists.size(); ++k) {
                for (std::size_t i = before[k]; i < lists[k]->size(); ++i) executor.place_on_current_page((*lists[k])[i]);
            }
        }
    } placement{*this, found_before};
    marked_.clear();
    active_forms_.clear();
    const std::string context = "page " + std::to_string(number);

    // ISO 32000-1, 7.7.3.4: /Resources is inherited through /Parent.
    std::optional<PdfObject> page_resources = inherited_page_attribute(resolver_, entry, "Resources");
    if (page_resources && !page_resources->is_dictionary()) page_resources.reset();
    const bool inherited = !contains_key(page, "Resources");

    if (contains_key(page, "AA")) summary_.has_page_or_annotation_actions = true;

    const ResourceContext page_context{page_resources, page_resources, false, false, false};
    record_group_color_space(page, page_context, context + "/Group");

    if (contains_key(page, "Contents")) {
        const ResourceContext resources{page_resources, page_resources, inherited, pdfua_findings_, false};
        GraphicsState state;
        std::vector<GraphicsState> stack;
        execute_contents(page.get("Contents"), resources, state, stack, context, 0);
    }

    // ISO 32000-1, 12.5: annotations and their appearance streams (12.5.5).
    const std::optional<PdfObject> annots = resolve_optional(resolver_, page.get("Annots"));
    if (annots && annots->is_array()) {
        if (annots->array_size() > 0) summary_.has_annotations = true;
        for (std::size_t i = 0; i < annots->array_size(); ++i) {
            const std::optional<PdfObject> annotation = resolve_optional(resolver_, annots->array_item(i));
            if (!annotation || !annotation->is_dictionary()) continue;
            if (resolved_name(resolver_, *annotation, "Subtype") == "Widget") summary_.has_widget_annotations = true;
            if (contains_key(*annotation, "A") || contains_key(*annotation, "AA")) {
                summary_.has_page_or_annotation_actions = true;
            }
            const std::optional<PdfObject> appearances = resolve_optional(resolver_, annotation->get("AP"));
            if (!appearances || !appearances->is_dictionary()) continue;
            for (const char* key : {"N", "R", "D"}) {
                if (!appearances->has_key(key)) continue;
                execute_appearance_entry(appearances->get(key), page_resources,
                                         context + "/annotation " + std::to_string(i) + "/appearance /" + key, 0);
            }
        }
    }
}

void ContentExecutor::execute_contents(const PdfObject& contents, const ResourceContext& resources,
                                       GraphicsState& state, std::vector<GraphicsState>& stack,
                                       std::string_view context, std::uint64_t depth) {
    if (depth > limits_.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    const std::optional<PdfObjectId> id = contents.object_id();
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, contents);
    if (!resolved) return;
    if (resolved->is_array()) {
        // ISO 32000-1, 7.8.2: the streams of an array are one content stream.
        for (std::size_t i = 0; i < resolved->array_size(); ++i) {
            execute_contents(resolved->array_item(i), resources, state, stack, context, depth + 1);
        }
        return;
    }
    if (!resolved->is_stream()) return;

    const std::shared_ptr<const std::string> decoded = decode_content_stream_cached(*resolved, id, resources_);
    const InlineImageTokenization images = tokenize_inline_images(*decoded);
    const std::string image_context = std::string(context) + "/inline image";
    Stream stream{context, id, resources, depth, {}, {}};
    const CurrentStreamScope current(*this, stream);
    for (const InlineImage& image : images.images) {
        // ISO 32000-1, 8.9.7: the image's colour space, a name (abbreviations included).
        if (image.color_space && !resources.uncolored_type3_glyph) {
            record_color_space(PdfObject::make_name(*image.color_space), resources, image_context, &stream.inherited);
        }
        if (image.has_lzw && !summary_.inline_image_lzw) summary_.inline_image_lzw = ContentUse{image_context, place_here()};
        if (image.has_invalid_pdfa2_filter && !summary_.inline_image_invalid_filter) {
            summary_.inline_image_invalid_filter = ContentUse{image_context, place_here()};
        }
        if (image.has_interpolate && !summary_.inline_image_interpolate) {
            summary_.inline_image_interpolate = ContentUse{image_context, place_here()};
        }
        if (image.rendering_intent && !is_standard_rendering_intent(*image.rendering_intent)) {
            summary_.invalid_rendering_intents.try_emplace(*image.rendering_intent, ContentUse{image_context, place_here()});
        }
    }
    const std::string_view content = images.content(*decoded);
    // An unbalanced stream cannot be read reliably: it is skipped, not an error. The
    // scan that finds out also measures the raw bytes.
    const ContentSyntaxScan scan = scan_content_syntax(content, true);
    if (!scan.balanced) return;
    record_content_syntax_scan(scan, id, context, summary_);

    // The token measurements follow the execution's tokens. They are all recorded before
    // any nested content runs (MeasurementScope), as if measured before execution.
    ContentTokenMeasurement measurement(content, id, context, summary_);
    {
        MeasurementScope pending(*this, measurement);
        execute_stream(content, stream, state, stack, measurement);
    }
    measurement.finish();

    if (!stream.inherited.empty()) {
        // ISO 19005-2, 6.2.2: content must name its resources in its own dictionary.
        std::string description = std::string(context) + " refers to resources inherited from its page: ";
        bool first = true;
        for (const std::string& name : stream.inherited) {
            if (!first) description += ", ";
            description += name;
            first = false;
        }
        RuleFailure found{std::move(description), id};
        found.location = std::string(context);
        summary_.inherited_resources.push_back(std::move(found));
    }
}

// Reads operands and operators in one forward pass; operands are views into `bytes`.
// The token measurements follow the same tokens.
void ContentExecutor::execute_stream(std::string_view bytes, Stream& stream, GraphicsState& state,
                                     std::vector<GraphicsState>& stack, ContentTokenMeasurement& measurement) {
    struct Open {
        std::size_t index;
        bool dictionary;
    };
    std::vector<Open> open;          // arrays and dictionaries not yet closed
    std::vector<Operand> operands_;  // reused for every operation of the stream
    const auto push = [&](Operand operand) {
        operands_.push_back(operand);
        for (Open& container : open) ++operands_[container.index].span;
    };
    const auto open_container = [&](OperandKind kind) {
        if (open.size() >= limits_.max_reference_depth) {
            throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
        }
        push(Operand{kind, {}, 0, 0, 0});
        open.push_back({operands_.size() - 1, kind == OperandKind::Dictionary});
    };
    PdfLexer lexer(bytes);
    PdfToken token;
    while (lexer.next_significant(token)) {
        measurement.follow(token);
        switch (token.kind) {
            case PdfTokenKind::Name: push(Operand{OperandKind::Name, token.body(), 0, 0, 0}); continue;
            case PdfTokenKind::LiteralString: push(Operand{OperandKind::LiteralString, token.text, 0, 0, 0}); continue;
            case PdfTokenKind::HexString: push(Operand{OperandKind::HexString, token.text, 0, 0, 0}); continue;
            case PdfTokenKind::DictionaryOpen: open_container(OperandKind::Dictionary); continue;
            case PdfTokenKind::DictionaryClose:
                if (!open.empty() && open.back().dictionary) open.pop_back();
                continue;
            case PdfTokenKind::ArrayOpen: open_container(OperandKind::Array); continue;
            case PdfTokenKind::ArrayClose:
                if (!open.empty() && !open.back().dictionary) open.pop_back();
                continue;
            case PdfTokenKind::Integer:
            case PdfTokenKind::Real: push(number_operand(token)); continue;
            case PdfTokenKind::Keyword: break;
            default: continue;  // braces and stray delimiters
        }
        const std::string_view word = token.text;
        Operand operand{OperandKind::Null, word, 0, 0, 0};
        if (word == "true" || word == "false") {
            operand.kind = OperandKind::Bool;
            operand.integer = word == "true";
            push(operand);
        } else if (word == "null") {
            push(operand);
        } else if (!open.empty()) {
            // A keyword inside an array or dictionary is malformed: read as null.
            push(operand);
        } else {
            const std::span<const Operand> operation(operands_);
            collect_limit_findings(operation, word, stream);
            dispatch(word, operation, stream, state, stack);
            operands_.clear();
        }
    }
}

// ISO 19005-1, 6.1.12 (Table C.1): integers, reals and strings given as operands.
void ContentExecutor::collect_limit_findings(std::span<const Operand> operands, std::string_view name,
                                             const Stream& stream) {
    for (const Operand& operand : operands) {
        switch (operand.kind) {
            case OperandKind::Integer:
                if (operand.integer < std::numeric_limits<std::int32_t>::min() ||
                    operand.integer > std::numeric_limits<std::int32_t>::max()) {
                    summary_.out_of_range_integers.push_back(placed(stream, context_with(stream, "/") + std::string(name) + " contains integer value " +
                             std::to_string(operand.integer) + " outside the PDF/A range", stream.id));
                }
                break;
            case OperandKind::BigInteger: {
                std::string_view digits = operand.text;
                if (digits[0] == '+') digits.remove_prefix(1);
                summary_.out_of_range_integers.push_back(placed(stream, context_with(stream, "/") + std::string(name) +
                                                              " contains integer value " + std::string(digits) +
                                                              " outside the PDF/A range", stream.id));
                break;
            }
            case OperandKind::Real: {
                // Reals are single precision in the reader, as in ISO 32000-1, Annex C.
                const auto value = static_cast<float>(operand.real);
                if (!std::isfinite(value) || std::fabs(value) > 32767.0f) {
                    summary_.out_of_range_reals.push_back(placed(stream, context_with(stream, "/") + std::string(name) +
                                                               " contains real value " + plain_float(value) +
                                                               " outside the PDF/A-1 range", stream.id));
                }
                // ISO 19005-2, 6.1.13: reals anywhere, content included, stay within
                // +/-3.403 x 10^38.
                if (!std::isfinite(operand.real) || std::fabs(operand.real) > 3.403e38) {
                    std::string_view digits = operand.text;
                    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
                    summary_.out_of_range_reals_pdfa_2.push_back(placed(stream, context_with(stream, "/") + std::string(name) +
                                                                      " contains real value " + std::string(digits) +
                                                                      " outside the PDF/A-2/3 range", stream.id));
                }
                break;
            }
            case OperandKind::LiteralString:
            case OperandKind::HexString: {
                // A string's bytes are never more than its span: most need no decoding.
                if (operand.text.size() <= 32767 + 2 && operand.kind == OperandKind::LiteralString) break;
                if (operand.text.size() <= 2 * 32767 + 2 && operand.kind == OperandKind::HexString) break;
                const std::size_t length = string_length(operand);
                const std::string description = context_with(stream, "/") + std::string(name) +
                                                " contains a string of " + std::to_string(length) + " bytes";
                if (length > 65535) summary_.overlong_strings.push_back(placed(stream, description, stream.id));
                if (length > 32767) summary_.overlong_strings_pdfa_2.push_back(placed(stream, description, stream.id));
                break;
            }
            default: break;
        }
    }
}

// ISO 32000-1, 7.8.3: a named resource, from the stream's own resources, then the
// page's. A name found through the page's resources is noted for ISO 19005-2, 6.2.2.
std::optional<PdfObject> ContentExecutor::resource(Stream& stream, std::string_view category,
                                                   std::string_view raw_name) {
    const std::string name = raw_name.find('#') == std::string_view::npos ? std::string(raw_name)
                                                                           : decode_pdf_name(raw_name);
    const auto lookup = [&](const std::optional<PdfObject>& dictionary) -> std::optional<PdfObject> {
        if (!dictionary) return std::nullopt;
        const std::optional<PdfObject> entries = resolve_optional(resolver_, dictionary->get(category));
        if (!entries || !entries->is_dictionary() || !contains_key(*entries, name)) return std::nullopt;
        return entries->get(name);
    };
    if (auto found = lookup(stream.resources.resources)) {
        if (stream.resources.resources_are_inherited) stream.inherited.insert(name);
        return found;
    }
    if (stream.resources.page_color_spaces_removed && category == "ColorSpace") return std::nullopt;
    if (auto found = lookup(stream.resources.page_resources)) {
        stream.inherited.insert(name);
        return found;
    }
    return std::nullopt;
}

void ContentExecutor::dispatch(std::string_view name, std::span<const Operand> operands, Stream& stream,
                               GraphicsState& state, std::vector<GraphicsState>& stack) {
    const std::uint32_t code = op(name);
    if (!is_pdf_1_4_operator(code)) {
        if (summary_.undefined_operators.find(name) == summary_.undefined_operators.end()) {
            summary_.undefined_operators.emplace(std::string(name), ContentUse{std::string(stream.context), place_here()});
        }
        return;
    }
    const bool no_operands = operands.empty();
    const bool one_name = operands.size() == 1 && operands[0].kind == OperandKind::Name;
    const bool colours = !stream.resources.uncolored_type3_glyph;
    switch (code) {
        case op("q"):
            if (!no_operands) return;
            if (stack.size() >= limits_.max_reference_depth) {
                throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
            }
            stack.push_back(state);
            // ISO 19005-1, 6.1.12 (Table C.1): at most 28 nested q.
            if (stack.size() > 28) {
                summary_.excessive_graphics_state_nesting.push_back(placed(stream, std::string(stream.context) + " reaches graphics-state nesting depth " +
                         std::to_string(stack.size()), stream.id));
            }
            return;
        case op("Q"):
            if (!no_operands || stack.empty()) return;
            state = stack.back();
            stack.pop_back();
            return;
        case op("G"):
        case op("RG"):
        case op("K"):
        case op("g"):
        case op("rg"):
        case op("k"): {
            // ISO 32000-1, 8.6.5.6: a device colour space stands for its Default colour
            // space when the resources define one. The ICC CMYK flags stay as they were.
            if (!colours) return;
            const char family = static_cast<char>(name[0] | 0x20);
            const std::string_view default_name = family == 'g' ? "DefaultGray" : family == 'r' ? "DefaultRGB"
                                                                                                 : "DefaultCMYK";
            const std::string_view device_name = family == 'g' ? "DeviceGray" : family == 'r' ? "DeviceRGB"
                                                                                                : "DeviceCMYK";
            record_default_color_space(default_name, device_name, stream.resources, std::string(stream.context));
            if (name[0] >= 'A' && name[0] <= 'Z') {
                state.stroking_color_space_selected = true;
                state.stroking_pattern = false;
            } else {
                state.nonstroking_color_space_selected = true;
                state.nonstroking_pattern = false;
            }
            return;
        }
        case op("CS"):
        case op("cs"):
            if (one_name && colours) select_color_space(stream, operands[0].text, code == op("CS"), state);
            return;
        case op("SCN"):
        case op("scn"):
            // ISO 32000-1, 8.7.3: selecting a pattern runs its content.
            if (colours && !operands.empty() && operands.back().kind == OperandKind::Name &&
                (code == op("SCN") ? state.stroking_pattern : state.nonstroking_pattern)) {
                if (const auto pattern = resource(stream, "Pattern", operands.back().text)) {
                    execute_pattern(*pattern, stream.resources, state,
                                    context_with(stream, "/Pattern /") + decode_pdf_name(operands.back().text),
                                    stream.depth + 1);
                }
            }
            return;
        case op("ri"):
            if (one_name) {
                const std::string intent = decode_pdf_name(operands[0].text);
                if (!is_standard_rendering_intent(intent)) {
                    summary_.invalid_rendering_intents.try_emplace(intent, ContentUse{std::string(stream.context), place_here()});
                }
            }
            return;
        case op("gs"):
            if (one_name) set_extgstate(stream, operands[0].text, state);
            return;
        case op("Tf"):
            if (operands.size() == 2) select_font(stream, operands, state);
            return;
        case op("Tr"):
            if (operands.size() == 1 && operands[0].kind == OperandKind::Integer) {
                state.rendering_mode = operands[0].integer;
            }
            return;
        case op("Tj"):
        case op("TJ"):
        case op("'"):
        case op("\""): show_text(stream, operands, state); return;
        case op("Do"):
            if (one_name) paint_xobject(stream, operands[0].text, state);
            return;
        case op("sh"):
            if (one_name && colours) {
                // ISO 32000-1, 8.7.4.3: the shading's colour space.
                const std::optional<PdfObject> shading = resource(stream, "Shading", operands[0].text);
                if (!shading) return;
                if (const auto resolved = resolve_optional(resolver_, *shading);
                    resolved && (resolved->is_dictionary() || resolved->is_stream()) &&
                    resolved->has_key("ColorSpace")) {
                    record_color_space(resolved->get("ColorSpace"), stream.resources,
                                       context_with(stream, "/Shading /") + decode_pdf_name(operands[0].text),
                                       &stream.inherited);
                }
                if (stream.resources.inspect_pdfua_content) record_untagged_content(stream, "shading");
            }
            return;
        case op("BI"):
            if (no_operands && stream.resources.inspect_pdfua_content) record_untagged_content(stream, "inline image");
            return;
        case op("B"):
        case op("b"):
        case op("B*"):
        case op("b*"):
            if (no_operands) paint(stream, true, true, state);
            return;
        case op("F"):
        case op("f"):
        case op("f*"):
            if (no_operands) paint(stream, true, false, state);
            return;
        case op("S"):
        case op("s"):
            if (no_operands) paint(stream, false, true, state);
            return;
        case op("BMC"):
        case op("BDC"):
        case op("DP"): begin_marked_content(stream, name, operands); return;
        case op("EMC"):
            if (!marked_.empty()) marked_.pop_back();
            return;
        default: return;
    }
}

// ISO 32000-1, 8.6.8: CS/cs select a colour space by name: a family name or a
// /ColorSpace resource, recorded with the flags the overprint and default-colour facts need.
void ContentExecutor::select_color_space(Stream& stream, std::string_view raw_name, bool stroking,
                                         GraphicsState& state) {
    const ColorSpaceSelection selection =
        record_color_space(PdfObject::make_name(decode_pdf_name(raw_name)), stream.resources,
                           context_with(stream, stroking ? "/CS" : "/cs"), &stream.inherited);
    if (stroking) {
        state.stroking_pattern = selection.is_pattern;
        state.stroking_icc_cmyk = selection.is_icc_cmyk;
        state.stroking_color_space_selected = true;
    } else {
        state.nonstroking_pattern = selection.is_pattern;
        state.nonstroking_icc_cmyk = selection.is_icc_cmyk;
        state.nonstroking_color_space_selected = true;
    }
}

void ContentExecutor::select_font(Stream& stream, std::span<const Operand> operands, GraphicsState& state) {
    if (operands[0].kind != OperandKind::Name) {
        state.font.reset();
        return;
    }
    const std::string_view raw_name = operands[0].text;
    if (const auto cached = stream.fonts.find(raw_name); cached != stream.fonts.end()) {
        state.font = cached->second;
        return;
    }
    std::optional<std::uint32_t> index;
    if (const std::optional<PdfObject> entry = resource(stream, "Font", raw_name)) {
        const std::optional<PdfObjectId> id = entry->object_id();
        ResourceKey key = id ? ResourceKey::indirect(*id) : ResourceKey::direct(context_with(stream, "/Font"));
        const auto next = static_cast<std::uint32_t>(selected_fonts_.size());
        const auto [found, inserted] = selected_index_.try_emplace(key, next);
        if (inserted) {
            std::string description = id ? "font object " + object_key_text(*id)
                                         : "direct font /" + decode_pdf_name(raw_name) + " in " +
                                               std::string(stream.context);
            selected_fonts_.push_back(SelectedFont{std::move(key), *entry, std::move(description)});
        }
        index = found->second;
    }
    stream.fonts.emplace(raw_name, index);
    state.font = index;
}

// ISO 32000-1, 8.4.5: the parameters of a graphics-state parameter dictionary.
void ContentExecutor::set_extgstate(Stream& stream, std::string_view raw_name, GraphicsState& state) {
    const std::optional<PdfObject> entry = resource(stream, "ExtGState", raw_name);
    if (!entry) return;
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, *entry);
    if (!resolved || !(resolved->is_dictionary() || resolved->is_stream())) return;
    const std::optional<PdfObjectId> id = entry->object_id();
    const PdfObject dictionary = resolved->is_stream() ? resolved->stream_dictionary() : *resolved;
    summary_.extgstates.push_back(
        {id ? ResourceKey::indirect(*id) : ResourceKey::direct(context_with(stream, "/ExtGState")), dictionary});
    if (extgstate_has_transparency(resolver_, dictionary)) summary_.pages_with_transparency.insert(current_page_);
    if (const auto value = resolved_bool(resolver_, dictionary, "OP")) state.stroking_overprint = *value;
    if (const auto value = resolved_bool(resolver_, dictionary, "op")) state.nonstroking_overprint = *value;
    if (const auto value = resolved_integer(resolver_, dictionary, "OPM")) state.overprint_mode = *value;
}

bool ContentExecutor::any_open(bool MarkedContent::*flag) const {
    for (const MarkedContent& sequence : marked_) {
        if (sequence.*flag) return true;
    }
    return false;
}

// ISO 14289-1, 7.2: the structure element that owns an open MCID has a language.
bool ContentExecutor::inherited_language() const {
    if (!current_page_object_id_) return false;
    for (const MarkedContent& sequence : marked_) {
        if (sequence.mcid && tagged_text_language_.contains({*current_page_object_id_, *sequence.mcid})) return true;
    }
    return false;
}

void ContentExecutor::show_text(Stream& stream, std::span<const Operand> operands, const GraphicsState& state) {
    // ISO 19005-1, 6.2.3.3: text painted with no colour space selected uses DeviceGray.
    if (!state.nonstroking_color_space_selected && !summary_.default_gray_use) summary_.default_gray_use = place_here();
    std::string decoded;
    const std::string_view shown = shown_bytes(operands, decoded);
    if (shown.empty()) return;
    if (stream.resources.inspect_pdfua_content) {
        if (!any_open(&MarkedContent::lang_present) && !inherited_language()) {
            summary_.text_language_failures.push_back(placed(stream, std::string(stream.context) + " text has no local, inherited, or catalog /Lang", stream.id));
        }
        record_untagged_content(stream, "text");
    }
    if (!state.font) return;
    const SelectedFont& font = selected_fonts_[*state.font];
    auto [found, inserted] = font_indices_.try_emplace(font.key, summary_.fonts.size());
    if (inserted) {
        summary_.fonts.push_back(FontUse{font.key, font.object, font.description, state.rendering_mode, {}, {}});
    }
    FontUse& use = summary_.fonts[found->second];
    // ISO 19005-1, 6.3.5: rendering mode 3 shows nothing, so its glyphs need not be embedded.
    if (state.rendering_mode != 3) use.shown_bytes += shown;
    std::optional<std::int64_t> mcid;
    for (auto sequence = marked_.rbegin(); sequence != marked_.rend(); ++sequence) {
        if (sequence->mcid) {
            mcid = sequence->mcid;
            break;
        }
    }
    // The run owns its bytes: the decoded ones move there, a view is copied once.
    const bool owned = shown.data() == decoded.data();
    use.text_runs.push_back(FontTextRun{owned ? std::move(decoded) : std::string(shown),
                                        any_open(&MarkedContent::actual_text_present), current_page_object_id_,
                                        mcid});
    execute_type3_glyphs(*state.font, use.text_runs.back().shown_bytes, stream.resources, state, stream.depth);
}

void ContentExecutor::paint(Stream& stream, bool fills, bool strokes, const GraphicsState& state) {
    if (((fills && !state.nonstroking_color_space_selected) || (strokes && !state.stroking_color_space_selected)) &&
        !summary_.default_gray_use) {
        summary_.default_gray_use = place_here();
    }
    // ISO 19005-2, 6.2.4.2: ICCBased CMYK painted with overprinting and OPM 1.
    if (state.overprint_mode != 0 && ((strokes && state.stroking_icc_cmyk && state.stroking_overprint) ||
                                      (fills && state.nonstroking_icc_cmyk && state.nonstroking_overprint))) {
        summary_.icc_cmyk_overprint.push_back(placed(stream, std::string(stream.context) +
                                                   " paints ICCBased CMYK with overprint mode " +
                                                   std::to_string(state.overprint_mode) + " and enabled overprinting", stream.id));
    }
    if (stream.resources.inspect_pdfua_content) record_untagged_content(stream, "path painting");
}

// ISO 32000-1, 8.8: Do.
void ContentExecutor::paint_xobject(Stream& stream, std::string_view raw_name, const GraphicsState& state) {
    const std::optional<PdfObject> entry = resource(stream, "XObject", raw_name);
    if (!entry) return;
    execute_xobject(*entry, XObjectUseKind::Painted, stream.resources, state, stream.id,
                    context_with(stream, "/XObject /") + decode_pdf_name(raw_name), stream.depth + 1);
}

PropertyFacts ContentExecutor::property_facts(Stream& stream, std::span<const Operand> operands) {
    PropertyFacts facts;
    // The property list is the last operand: an inline dictionary, or a name of the
    // /Properties resources (ISO 32000-1, 14.6.2).
    std::size_t last = 0;
    for (std::size_t i = 0; i < operands.size(); i += 1 + operands[i].span) last = i;
    const Operand& list = operands[last];
    if (list.kind == OperandKind::Dictionary) {
        const std::span<const Operand> entries = operands.subspan(last + 1, list.span);
        for (std::size_t i = 0; i + 1 < entries.size();) {
            const Operand& key = entries[i];
            const Operand& value = entries[i + 1];
            const std::size_t next = i + 2 + value.span;
            if (key.kind == OperandKind::Name) {
                const bool is_string = value.kind == OperandKind::LiteralString || value.kind == OperandKind::HexString;
                const bool non_null = value.kind != OperandKind::Null;
                if (key.text == "ActualText") {
                    facts.actual_text_non_null = non_null;
                    facts.actual_text_is_string = is_string;
                } else if (key.text == "Alt") {
                    facts.alt_text = is_string;
                } else if (key.text == "E") {
                    facts.expansion_text = is_string;
                } else if (key.text == "Lang") {
                    facts.lang_present = non_null;
                    if (is_string) {
                        facts.lang_bytes.emplace();
                        append_string_bytes(value, *facts.lang_bytes);
                    }
                } else if (key.text == "MCID" && value.kind == OperandKind::Integer) {
                    facts.mcid = value.integer;
                }
            }
            i = next;
        }
        return facts;
    }
    if (list.kind != OperandKind::Name) return facts;
    const std::optional<PdfObject> entry = resource(stream, "Properties", list.text);
    if (!entry) return facts;
    const std::optional<PdfObject> dictionary = resolve_optional(resolver_, *entry);
    if (!dictionary || !dictionary->is_dictionary()) return facts;
    const auto is_string = [&](std::string_view key) {
        const std::optional<PdfObject> value = resolve_optional(resolver_, dictionary->get(key));
        return value && value->kind() == PdfObjectKind::String;
    };
    facts.actual_text_non_null = contains_key(*dictionary, "ActualText");
    const PdfObject actual = dictionary->get("ActualText");
    facts.actual_text_is_string = !actual.is_indirect() && actual.kind() == PdfObjectKind::String;
    facts.alt_text = is_string("Alt");
    facts.expansion_text = is_string("E");
    facts.lang_present = contains_key(*dictionary, "Lang");
    if (facts.lang_present) {
        if (const std::optional<PdfObject> lang = resolve_optional(resolver_, dictionary->get("Lang"))) {
            facts.lang_bytes = lang->as_string();
        }
    }
    // The MCID must be stored directly (ISO 32000-1, 14.6.1).
    const PdfObject mcid = dictionary->get("MCID");
    if (!mcid.is_indirect()) facts.mcid = mcid.as_integer();
    return facts;
}

// ISO 19005-1, 6.8.4; ISO 19005-2, 6.7.4; ISO 14289-1, 7.2: a marked-content property
// list's /Lang must be a language identifier under each part's grammar.
void ContentExecutor::check_property_list_language(const Stream& stream, std::string_view lang_bytes) {
    const std::string text = decode_info_pdf_string(lang_bytes);
    const std::string context = std::string(stream.context) + " marked-content property list";
    const auto check = [&](std::vector<RuleFailure>& list, language::LanguageTagPredicate valid) {
        if (!valid(text)) list.push_back(placed(stream, context + " /Lang is not an RFC 1766 language identifier", stream.id));
    };
    check(summary_.marked_content_language.language_failures, language::is_language_tag);
    check(summary_.marked_content_language.language_failures_pdfa23, language::is_language_tag_pdfa23);
    check(summary_.marked_content_language.language_failures_pdfua1, language::is_language_tag_pdfua1);
}

// ISO 32000-1, 14.6 and ISO 14289-1, 7.1-7.2: marked content, artifacts, tagged content.
void ContentExecutor::begin_marked_content(Stream& stream, std::string_view name, std::span<const Operand> operands) {
    const bool is_bmc = name == "BMC";
    if (operands.empty()) {
        if (is_bmc) marked_.push_back({});
        return;
    }
    const bool artifact = operands[0].kind == OperandKind::Name && operands[0].text == "Artifact";
    if (artifact && any_open(&MarkedContent::is_tagged_content)) {
        summary_.artifacts_inside_tagged_content.push_back(placed(stream, std::string(stream.context) + " contains /Artifact marked content inside tagged content", stream.id));
    }
    if (is_bmc) {
        marked_.push_back(MarkedContent{false, false, std::nullopt, artifact, false});
        return;
    }
    if (name != "BDC") return;  // DP marks a point: nothing opens
    const PropertyFacts facts = property_facts(stream, operands);
    if (facts.lang_bytes) check_property_list_language(stream, *facts.lang_bytes);
    const bool span = operands[0].kind == OperandKind::Name && operands[0].text == "Span";
    if (span && !facts.lang_present && !any_open(&MarkedContent::lang_present) && !inherited_language()) {
        const std::string prefix(stream.context);
        if (facts.actual_text_non_null) {
            summary_.span_actual_text_language_failures.push_back(placed(stream, prefix + " Span marked content /ActualText has no local, inherited, or catalog /Lang", stream.id));
        }
        if (facts.alt_text) {
            summary_.span_alt_text_language_failures.push_back(placed(stream, prefix + " Span marked content /Alt has no local, inherited, or catalog /Lang", stream.id));
        }
        if (facts.expansion_text) {
            summary_.span_expansion_text_language_failures.push_back(placed(stream, prefix + " Span marked content /E has no local, inherited, or catalog /Lang", stream.id));
        }
    }
    if (facts.mcid) record_form_mcid();
    if (facts.mcid && any_open(&MarkedContent::is_artifact)) {
        summary_.tagged_content_inside_artifacts.push_back(placed(stream, std::string(stream.context) + " contains tagged content inside /Artifact marked content", stream.id));
    }
    marked_.push_back(
        MarkedContent{facts.actual_text_is_string, facts.lang_present, facts.mcid, artifact, facts.mcid.has_value()});
}

void ContentExecutor::record_untagged_content(const Stream& stream, std::string_view kind) {
    record_untagged_content(stream.context, stream.id, kind);
}

void ContentExecutor::record_untagged_content(std::string_view context, std::optional<PdfObjectId> id,
                                              std::string_view kind) {
    if (any_open(&MarkedContent::is_artifact) || any_open(&MarkedContent::is_tagged_content)) return;
    RuleFailure found{
        std::string(context) + " contains " + std::string(kind) + " that is neither /Artifact nor tagged real content", id};
    found.location = std::string(context);
    summary_.untagged_content.push_back(std::move(found));
}

// ISO 14289-1, 7.1: a form whose content carries MCIDs (read by the form-structure rule).
void ContentExecutor::record_form_mcid() {
    for (const PdfObjectId id : form_stack_) summary_.form_xobjects[id].contains_mcid = true;
}


// ---------------------------------------------------------------------------------
// Nested content

// Recursion through nested content runs on the native stack: whatever the limits say,
// it stops here with ReferenceDepth (design: bounded even when unlimited).
constexpr std::uint64_t native_nesting_ceiling = 2048;

bool is_device_color_space_name(std::string_view name) {
    return name == "G" || name == "DeviceGray" || name == "RGB" || name == "DeviceRGB" || name == "CMYK" ||
           name == "DeviceCMYK";
}

// A colour-space entry naming one of the device families (ISO 32000-1, 8.6.4).
bool resolves_to_device_color_space(const Resolver& resolver, const PdfObject& entry) {
    const std::optional<PdfObject> resolved = resolve_optional(resolver, entry);
    const std::optional<std::string> name = resolved ? resolved->as_name() : std::nullopt;
    return name && is_device_color_space_name(*name);
}

// The category entry of a resource dictionary, then its entry for the name (unresolved).
std::optional<PdfObject> resource_once(const Resolver& resolver, const std::optional<PdfObject>& resources,
                                       std::string_view category, const std::string& name) {
    if (!resources) return std::nullopt;
    const std::optional<PdfObject> entries = resolve_optional(resolver, resources->get(category));
    if (!entries || !entries->is_dictionary() || !contains_key(*entries, name)) return std::nullopt;
    return entries->get(name);
}

// A PDF name written with every byte outside the regular characters escaped.
std::string pdf_name_syntax(std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '#' || is_token_end(c)) {
            out += '#';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A text that is equal for two colour-space values exactly when they are the same value
// (references by id); none when the value nests too deeply to be worth comparing.
std::optional<std::string> value_signature(const PdfObject& object, int budget) {
    if (budget <= 0) return std::nullopt;
    if (const auto id = object.object_id()) return object_key_text(*id) + " R";
    switch (object.kind()) {
        case PdfObjectKind::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < object.array_size(); ++i) {
                const auto item = value_signature(object.array_item(i), budget - 1);
                if (!item) return std::nullopt;
                out += *item + " ";
            }
            return out + "]";
        }
        case PdfObjectKind::Dictionary: {
            std::string out = "<<";
            for (const std::string& key : object.keys()) {
                const auto item = value_signature(object.get(key), budget - 1);
                if (!item) return std::nullopt;
                out += pdf_name_syntax(key) + " " + *item + " ";
            }
            return out + ">>";
        }
        default:
            if (const auto name = object.as_name()) return pdf_name_syntax(*name);
            if (const auto text = object.real_text()) return *text;
            if (const auto integer = object.as_integer()) return std::to_string(*integer);
            if (const auto boolean = object.as_bool()) return *boolean ? "true" : "false";
            if (const auto bytes = object.as_string()) return "(" + *bytes + ")";
            if (object.is_null()) return "null";
            return std::nullopt;
    }
}

}  // namespace

// ISO 32000-1, 11.6 and ISO 19005-1, 6.4: an ExtGState that makes its page use
// transparency: a constant alpha below 1, a soft mask, or a blend mode other than
// Normal/Compatible (a blend-mode array counts as none).
bool extgstate_has_transparency(const Resolver& resolver, const PdfObject& dictionary) {
    const auto below_one = [&](std::string_view key) {
        const std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
        const std::optional<double> number = value ? value->as_number() : std::nullopt;
        return number && *number < 1.0;
    };
    if (below_one("CA") || below_one("ca")) return true;
    if (contains_key(dictionary, "SMask") && resolved_name(resolver, dictionary, "SMask") != "None") return true;
    const std::optional<std::string> blend = resolved_name(resolver, dictionary, "BM");
    return blend && *blend != "Normal" && *blend != "Compatible";
}

// ISO 32000-1, 11.6.6: a transparency group attribute dictionary.
bool transparency_group_present(const Resolver& resolver, const PdfObject& owner) {
    const std::optional<PdfObject> group = resolve_optional(resolver, owner.get("Group"));
    return group && group->is_dictionary() && resolved_name(resolver, *group, "S") == "Transparency";
}

namespace {

void ContentExecutor::charge_form_invocation() {
    if (form_invocations_ >= limits_.max_form_invocations) {
        throw PdfError(pdf_error::FormInvocationLimit{limits_.max_form_invocations});
    }
    ++form_invocations_;
}

// ISO 32000-1, 8.8 (external objects), 8.9.6 (masked images), 8.9.5.4 (alternate
// images), 8.10 (form XObjects) and 12.5.5 (appearance streams).
void ContentExecutor::execute_xobject(const PdfObject& object, XObjectUseKind kind, const ResourceContext& resources,
                                      const GraphicsState& state, std::optional<PdfObjectId> caller,
                                      const std::string& context, std::uint64_t depth) {
    if (depth > limits_.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    if (depth > native_nesting_ceiling) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    const std::optional<PdfObjectId> id = object.object_id();
    const ResourceKey key = id ? ResourceKey::indirect(*id) : ResourceKey::direct(context);
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, object);
    if (!resolved) return;
    XObjectUse& use = summary_.xobjects.try_emplace(key, XObjectUse{key, *resolved}).first->second;
    ++use.occurrences;
    if (!use.first_page && current_page_ > 0) use.first_page = current_page_;
    switch (kind) {
        case XObjectUseKind::Painted: use.painted = true; break;
        case XObjectUseKind::Appearance: use.appearance = true; break;
        case XObjectUseKind::Alternate: use.alternate = true; break;
        case XObjectUseKind::ExplicitMask: use.explicit_mask = true; break;
        case XObjectUseKind::SoftMask: use.soft_mask = true; break;
    }
    if (!resolved->is_dictionary() && !resolved->is_stream()) return;  // e.g. a /Mask colour-key array
    const PdfObject dictionary = resolved->is_stream() ? resolved->stream_dictionary() : *resolved;
    std::optional<std::string> subtype = resolved_name(resolver_, dictionary, "Subtype");
    // An appearance stream is a form whatever its /Subtype says (ISO 32000-1, 12.5.5).
    if (kind == XObjectUseKind::Appearance && resolved->is_stream()) subtype = "Form";

    if (subtype == "Image") {
        if (resources.inspect_pdfua_content && kind == XObjectUseKind::Painted) {
            record_untagged_content(context, caller, "image XObject");
        }
        if (const auto smask = resolve_optional(resolver_, dictionary.get("SMask")); smask && !smask->is_null()) {
            summary_.pages_with_transparency.insert(current_page_);
        }
        if ((kind == XObjectUseKind::Painted || kind == XObjectUseKind::Alternate) &&
            resolved_bool(resolver_, dictionary, "ImageMask") != true && dictionary.has_key("ColorSpace")) {
            std::set<std::string> discarded;
            record_color_space(dictionary.get("ColorSpace"), resources, context, &discarded);
        }
        // A mask chain that comes back to an image would repeat until the depth limit:
        // that ends in ReferenceDepth whatever the limit, so it ends there at once.
        if (id && !active_images_.insert(*id).second) {
            throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
        }
        ActiveScope image_scope{active_images_, id};
        if (dictionary.has_key("Mask")) {
            execute_xobject(dictionary.get("Mask"), XObjectUseKind::ExplicitMask, resources, state, caller,
                            context + "/Mask", depth + 1);
        }
        if (dictionary.has_key("SMask")) {
            execute_xobject(dictionary.get("SMask"), XObjectUseKind::SoftMask, resources, state, caller,
                            context + "/SMask", depth + 1);
        }
        const std::optional<PdfObject> alternates = resolve_optional(resolver_, dictionary.get("Alternates"));
        if (alternates && alternates->is_array()) {
            for (std::size_t i = 0; i < alternates->array_size(); ++i) {
                const std::optional<PdfObject> alternate = resolve_optional(resolver_, alternates->array_item(i));
                if (!alternate || !alternate->is_dictionary() || !alternate->has_key("Image")) continue;
                execute_xobject(alternate->get("Image"), XObjectUseKind::Alternate, resources, state, caller,
                                context + "/Alternate " + std::to_string(i), depth + 1);
            }
        }
        return;
    }
    if (subtype != "Form") return;  // PostScript XObjects and unknown subtypes

    const bool recursive = id && active_forms_.contains(*id);
    if (resolved->is_stream() && !recursive) charge_form_invocation();
    if (id) ++summary_.form_xobjects[*id].references;
    if (transparency_group_present(resolver_, dictionary)) summary_.pages_with_transparency.insert(current_page_);
    if (recursive) return;  // a form reached again while it executes: the cycle is cut
    if (id) active_forms_.insert(*id);
    ActiveScope form_scope{active_forms_, id};
    NestedScope nested(*this);

    std::optional<PdfObject> form_resources = resolve_optional(resolver_, dictionary.get("Resources"));
    if (form_resources && !form_resources->is_dictionary()) form_resources.reset();
    ResourceContext form_context = resources;
    form_context.resources = form_resources;
    form_context.resources_are_inherited = false;
    record_group_color_space(dictionary, form_context, context + "/Group");
    if (!resolved->is_stream()) return;
    if (id) form_stack_.push_back(*id);
    struct PopForm {
        std::vector<PdfObjectId>& stack;
        bool pushed;
        ~PopForm() {
            if (pushed) stack.pop_back();
        }
    } pop{form_stack_, id.has_value()};
    GraphicsState form_state = state;
    std::vector<GraphicsState> form_stack_states;
    execute_contents(object, form_context, form_state, form_stack_states, context, depth);
}

// ISO 32000-1, 8.7.3 (tiling patterns) and 8.7.4 (shading patterns).
void ContentExecutor::execute_pattern(const PdfObject& object, const ResourceContext& resources,
                                      const GraphicsState& state, const std::string& context, std::uint64_t depth) {
    if (depth > limits_.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    if (depth > native_nesting_ceiling) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    const std::optional<PdfObjectId> id = object.object_id();
    if (id && active_forms_.contains(*id)) return;  // a pattern painting itself: the cycle is cut
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, object);
    if (!resolved || !(resolved->is_dictionary() || resolved->is_stream())) return;
    if (id) active_forms_.insert(*id);
    ActiveScope scope{active_forms_, id};
    // The pattern sees the page's resources without their colour spaces.
    ResourceContext pattern_page = resources;
    pattern_page.page_color_spaces_removed = true;
    const std::optional<std::int64_t> type = resolved_integer(resolver_, *resolved, "PatternType");
    if (type == 2) {
        execute_shading_pattern(*resolved, pattern_page, context);
    } else if (type == 1 && resolved->is_stream()) {
        // Patterns reached from page content are not counted; from nested content they
        // are, or a chain of patterns each painting the next twice would run 2^depth times.
        if (nesting_ > 0) charge_form_invocation();
        NestedScope nested(*this);
        std::optional<PdfObject> own = resolve_optional(resolver_, resolved->get("Resources"));
        if (own && !own->is_dictionary()) own.reset();
        ResourceContext pattern_context{own, resources.page_resources, false, false, resources.uncolored_type3_glyph,
                                        true};
        GraphicsState pattern_state = state;
        std::vector<GraphicsState> stack;
        execute_contents(object, pattern_context, pattern_state, stack, context, depth);
    }
}

// ISO 32000-1, 8.7.4.2: the colour space of a shading pattern's shading.
void ContentExecutor::execute_shading_pattern(const PdfObject& pattern, const ResourceContext& resources,
                                              const std::string& context) {
    const std::optional<PdfObject> shading = resolve_optional(resolver_, pattern.get("Shading"));
    if (!shading || !(shading->is_dictionary() || shading->is_stream())) return;
    if (!shading->has_key("ColorSpace")) return;
    std::set<std::string> discarded;
    record_color_space(shading->get("ColorSpace"), resources, context + "/Shading", &discarded);
}

// ISO 32000-1, 9.6.5: the glyph procedures of a Type 3 font for the bytes shown.
void ContentExecutor::execute_type3_glyphs(std::uint32_t font_index, std::string_view shown,
                                           const ResourceContext& caller, const GraphicsState& state,
                                           std::uint64_t depth) {
    const std::optional<PdfObject> font = resolve_optional(resolver_, selected_fonts_[font_index].object);
    if (!font || !font->is_dictionary() || resolved_name(resolver_, *font, "Subtype") != "Type3") return;
    const std::optional<PdfObject> procedures = resolve_optional(resolver_, font->get("CharProcs"));
    if (!procedures || !procedures->is_dictionary()) return;
    const std::string description = selected_fonts_[font_index].description;  // a copy: fonts may grow
    std::optional<PdfObject> font_resources = resolve_optional(resolver_, font->get("Resources"));
    if (font_resources && !font_resources->is_dictionary()) font_resources.reset();

    // The distinct glyph names the bytes select, in byte-wise order. `shown` may view a
    // text run of the summary: it is read here, before any glyph procedure runs.
    const SimpleFontEncoding encoding = simple_font_encoding(resolver_, *font);
    std::array<bool, 256> shown_codes{};
    for (const char c : shown) shown_codes[static_cast<unsigned char>(c)] = true;
    std::set<std::string> names;
    for (std::size_t code = 0; code < shown_codes.size(); ++code) {
        if (!shown_codes[code]) continue;
        const std::string_view name = simple_font_glyph_name(encoding, static_cast<std::uint8_t>(code));
        if (!name.empty()) names.emplace(name);
    }
    for (const std::string& name : names) {
        if (!contains_key(*procedures, name)) continue;
        const PdfObject procedure = procedures->get(name);
        const std::optional<PdfObjectId> id = procedure.object_id();
        if (id && active_forms_.contains(*id)) continue;  // a glyph showing itself
        if (nesting_ > 0) charge_form_invocation();
        if (id) active_forms_.insert(*id);
        ActiveScope scope{active_forms_, id};
        NestedScope nested(*this);
        ResourceContext glyph_context{font_resources, caller.page_resources, false, false,
                                      caller.uncolored_type3_glyph, caller.page_color_spaces_removed};
        execute_standalone_stream(procedure, glyph_context, state, description + "/CharProc /" + name, depth);
    }
}

// ISO 32000-1, 9.6.5: a glyph procedure whose first operator is d1 is uncoloured (its
// colour comes from the text being shown, so colour operators inside are ignored).
void ContentExecutor::execute_standalone_stream(const PdfObject& object, const ResourceContext& resources,
                                                const GraphicsState& state, const std::string& context,
                                                std::uint64_t depth) {
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, object);
    if (!resolved || !resolved->is_stream()) return;
    ResourceContext glyph_context = resources;
    if (std::optional<PdfObject> own = resolve_optional(resolver_, resolved->get("Resources"));
        own && own->is_dictionary()) {
        glyph_context.resources = std::move(own);
    }
    if (!glyph_context.uncolored_type3_glyph) {
        const std::shared_ptr<const std::string> decoded =
            decode_content_stream_cached(*resolved, object.object_id(), resources_);
        // Six numbers, then d1.
        PdfLexer lexer(*decoded);
        PdfToken token;
        bool uncolored = false;
        for (int i = 0; i < 7 && lexer.next_significant(token); ++i) {
            if (i == 6) {
                uncolored = token.kind == PdfTokenKind::Keyword && token.text == "d1";
            } else if (!token.is_number()) {
                break;
            }
        }
        glyph_context.uncolored_type3_glyph = uncolored;
    }
    GraphicsState glyph_state = state;
    std::vector<GraphicsState> stack;
    execute_contents(object, glyph_context, glyph_state, stack, context, depth);
}

// ISO 32000-1, 12.5.5: an appearance stream, or an appearance sub-dictionary of states.
void ContentExecutor::execute_appearance_entry(const PdfObject& entry, const std::optional<PdfObject>& page_resources,
                                               const std::string& context, std::uint64_t depth) {
    if (depth > limits_.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, entry);
    if (!resolved) return;
    if (resolved->is_stream()) {
        // Appearances start with no marked content open.
        std::vector<MarkedContent> saved;
        saved.swap(marked_);
        struct Restore {
            std::vector<MarkedContent>& marked;
            std::vector<MarkedContent>& saved;
            ~Restore() { marked.swap(saved); }
        } restore{marked_, saved};
        const ResourceContext resources{page_resources, page_resources, false, false, false};
        execute_xobject(entry, XObjectUseKind::Appearance, resources, GraphicsState{}, std::nullopt, context,
                        depth + 1);
    } else if (resolved->is_dictionary() && depth == 0) {
        for (const std::string& state : resolved->keys()) {
            execute_appearance_entry(resolved->get(state), page_resources, context + "/" + state, 1);
        }
    }
}

// ---------------------------------------------------------------------------------
// Colour spaces (ISO 32000-1, 8.6)

std::optional<PdfObject> ContentExecutor::color_space_resource(const ResourceContext& resources,
                                                               const std::string& name,
                                                               std::set<std::string>* names) {
    if (auto found = resource_once(resolver_, resources.resources, "ColorSpace", name)) {
        if (names && resources.resources_are_inherited) names->insert(name);
        return found;
    }
    if (resources.page_color_spaces_removed) return std::nullopt;
    if (auto found = resource_once(resolver_, resources.page_resources, "ColorSpace", name)) {
        if (names) names->insert(name);
        return found;
    }
    return std::nullopt;
}

// ISO 32000-1, 8.6.5.6 and 8.6.6: a colour space with resource names and device
// families replaced by what they stand for. A resolution that comes back to a name or
// object already on its chain would loop until the depth limit, so it fails at once
// with the same error.
PdfObject ContentExecutor::resolve_color_space(const PdfObject& space, const ResourceContext& resources,
                                               std::set<std::string>* names, std::uint64_t depth,
                                               std::vector<std::string>& chain) {
    if (depth > limits_.max_reference_depth || depth > native_nesting_ceiling) {
        throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
    }
    const std::optional<PdfObject> resolved = resolve_optional(resolver_, space);
    if (!resolved) return space;
    const auto follow = [&](const std::string& key, const PdfObject& entry,
                            std::set<std::string>* entry_names) -> PdfObject {
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
        }
        chain.push_back(key);
        PdfObject result = resolve_color_space(entry, resources, entry_names, depth + 1, chain);
        chain.pop_back();
        return result;
    };
    if (const std::optional<std::string> name = resolved->as_name()) {
        if (is_device_color_space_name(*name)) {
            const std::string family = (*name)[0] == 'G' || *name == "DeviceGray" ? "Gray"
                                       : (*name)[0] == 'R' || *name == "DeviceRGB" ? "RGB"
                                                                                    : "CMYK";
            if (const auto entry = color_space_resource(resources, "Default" + family, nullptr)) {
                return follow("/Default" + family, *entry, nullptr);
            }
            return PdfObject::make_name("Device" + family);
        }
        if (const auto entry = color_space_resource(resources, *name, names)) {
            if (names && resolves_to_device_color_space(resolver_, *entry)) names->erase(*name);
            return follow("/" + *name, *entry, names);
        }
        return *resolved;  // Pattern, or a name no resource defines
    }
    if (resolved->is_array() && resolved->array_size() > 0) {
        // The alternate of Separation/DeviceN and the base of Indexed are resolved too
        // (they may name Default colour spaces) and recorded in a copy of the array.
        const std::optional<std::string> family = resolved->array_item(0).as_name();
        std::size_t part = 0;
        if (family == "Separation" || family == "DeviceN") part = 2;
        if (family == "Indexed") part = 1;
        if (part != 0 && resolved->array_size() > part) {
            const std::optional<PdfObjectId> id = space.object_id();
            const std::string key = id ? object_key_text(*id) + " R" : std::string();
            if (!key.empty() && std::find(chain.begin(), chain.end(), key) != chain.end()) {
                throw PdfError(pdf_error::ReferenceDepth{limits_.max_reference_depth});
            }
            if (!key.empty()) chain.push_back(key);
            const PdfObject item = resolved->array_item(part);
            PdfObject inner = resolve_color_space(item, resources, nullptr, depth + 1, chain);
            if (!key.empty()) chain.pop_back();
            // A copy only when resolution changed the part: the stored array keeps its
            // identity otherwise.
            const bool unchanged = inner.kind() == item.kind() && inner.object_id() == item.object_id() &&
                                   inner.as_name() == item.as_name();
            if (!unchanged) return resolved->with_array_item(part, inner);
        }
    }
    return *resolved;
}

ColorSpaceSelection ContentExecutor::record_color_space(const PdfObject& space, const ResourceContext& resources,
                                                        const std::string& context, std::set<std::string>* names) {
    std::vector<std::string> chain;
    PdfObject value = resolve_color_space(space, resources, names, 0, chain);
    ColorSpaceSelection selection;
    if (value.as_name() == "Pattern") {
        selection.is_pattern = true;
    } else if (value.is_array() && value.array_size() > 0) {
        const std::optional<std::string> family = value.array_item(0).as_name();
        selection.is_pattern = family == "Pattern";
        if (family == "ICCBased" && value.array_size() > 1) {
            // ISO 32000-1, 8.6.5.5: /N 4 is a CMYK profile.
            const std::optional<PdfObject> profile = resolve_optional(resolver_, value.array_item(1));
            selection.is_icc_cmyk = profile && profile->is_stream() && resolved_integer(resolver_, *profile, "N") == 4;
        }
    }
    if (nesting_ > 0) {
        // A repeated selection inside nested content is counted, not stored again.
        if (const auto signature = value_signature(value, 16)) {
            std::string key = context;
            key += '\0';
            key += *signature;
            const auto found = seen_color_spaces_.find(key);
            if (found != seen_color_spaces_.end()) {
                ++summary_.selected_color_spaces[found->second].occurrences;
                return selection;
            }
            seen_color_spaces_.emplace(std::move(key), summary_.selected_color_spaces.size());
        }
    }
    summary_.selected_color_spaces.push_back(SelectedColorSpace{std::move(value), context, 1, place_here()});
    return selection;
}

void ContentExecutor::record_default_color_space(std::string_view default_name, std::string_view device_name,
                                                 const ResourceContext& resources, const std::string& context) {
    const std::string name(default_name);
    std::optional<PdfObject> entry = resource_once(resolver_, resources.resources, "ColorSpace", name);
    if (!entry && !resources.page_color_spaces_removed) {
        entry = resource_once(resolver_, resources.page_resources, "ColorSpace", name);
    }
    ResourceContext own = resources;
    own.resources_are_inherited = false;
    std::set<std::string> discarded;
    record_color_space(entry ? *entry : PdfObject::make_name(std::string(device_name)), own, context + "/" + name,
                       &discarded);
}

// ISO 32000-1, 11.6.6: a transparency group and its blending colour space.
void ContentExecutor::record_group_color_space(const PdfObject& owner, const ResourceContext& resources,
                                               const std::string& context) {
    const std::optional<PdfObject> group = resolve_optional(resolver_, owner.get("Group"));
    if (!group || !group->is_dictionary()) return;
    if (resolved_name(resolver_, *group, "S") == "Transparency") summary_.pages_with_transparency.insert(current_page_);
    if (!group->has_key("CS")) return;
    ResourceContext own = resources;
    own.resources_are_inherited = false;
    std::set<std::string> discarded;
    record_color_space(group->get("CS"), own, context, &discarded);
}

// Findings appended by nested content since the last look that repeat one made before
// in nested content are dropped and counted; the first of each stays where it was.
std::array<FindingList*, 17> ContentExecutor::finding_lists() {
    return {&summary_.excessive_graphics_state_nesting,
                            &summary_.out_of_range_integers,
                            &summary_.out_of_range_reals,
                            &summary_.out_of_range_reals_pdfa_2,
                            &summary_.underflow_reals_pdfa_2,
                            &summary_.overlong_names,
                            &summary_.overlong_strings,
                            &summary_.overlong_strings_pdfa_2,
                            &summary_.text_language_failures,
                            &summary_.span_actual_text_language_failures,
                            &summary_.span_alt_text_language_failures,
                            &summary_.span_expansion_text_language_failures,
                            &summary_.artifacts_inside_tagged_content,
                            &summary_.tagged_content_inside_artifacts,
                            &summary_.untagged_content,
                            &summary_.inherited_resources,
                            &summary_.icc_cmyk_overprint};
}

void ContentExecutor::skip_outer_findings() {
    const std::array<FindingList*, 17> lists = finding_lists();
    for (std::size_t k = 0; k < lists.size(); ++k) seen_findings_[k].compacted = lists[k]->size();
}

void ContentExecutor::compact_nested_findings() {
    const std::array<FindingList*, 17> lists = finding_lists();
    for (std::size_t k = 0; k < lists.size(); ++k) {
        FindingList* list = lists[k];
        SeenFindings& seen = seen_findings_[k];
        if (seen.compacted >= list->size()) continue;
        std::size_t kept = seen.compacted;
        for (std::size_t i = seen.compacted; i < list->size(); ++i) {
            RuleFailure& finding = (*list)[i];
            place_on_current_page(finding);
            // The page is part of the key: a form drawn on many pages is listed once per
            // page, a form drawn many times on one page once.
            std::string key = finding.description;
            key += '\0';
            if (finding.object_id) key += object_key_text(*finding.object_id);
            key += '\0';
            key += std::to_string(finding.page.value_or(0));
            const auto [first, inserted] = seen.keys.emplace(std::move(key), kept);
            if (!inserted) {
                ++list->repeated;
                std::uint64_t& repeats = (*list)[first->second].repeated;
                if (repeats != std::numeric_limits<std::uint64_t>::max()) ++repeats;
                continue;
            }
            if (kept != i) (*list)[kept] = std::move(finding);
            ++kept;
        }
        list->resize(kept);
        seen.compacted = kept;
    }
}

// The page dictionary of an entry: an indirect page must exist and be a dictionary.
PdfObject page_dictionary(const Resolver& resolver, const PageEntry& entry) {
    if (const auto id = entry.id()) {
        if (!resolver.document().contains(*id)) throw PdfError(pdf_error::UnexpectedObject{"page is not a dictionary"});
        const std::optional<PdfObject> page = resolve_optional(resolver, resolver.document().object(*id));
        if (!page || !page->is_dictionary()) throw PdfError(pdf_error::UnexpectedObject{"page is not a dictionary"});
        return *page;
    }
    return std::get<PdfObject>(entry.page);
}

// Decodes a page's /Contents (a stream or an array of them) without executing it.
void check_content_streams(const Resolver& resolver, const PdfObject& object, RunResources& resources,
                           std::uint64_t depth) {
    const SafetyLimits& limits = resources.limits();
    if (depth > limits.max_reference_depth) throw PdfError(pdf_error::ReferenceDepth{limits.max_reference_depth});
    const std::optional<PdfObject> resolved = resolve_optional(resolver, object);
    if (!resolved) return;
    if (resolved->is_array()) {
        for (std::size_t i = 0; i < resolved->array_size(); ++i) {
            check_content_streams(resolver, resolved->array_item(i), resources, depth + 1);
        }
    } else if (resolved->is_stream()) {
        decode_content_stream_cached(*resolved, object.object_id(), resources);
    }
}

}  // namespace

ContentExecutionSummary execute_content(const RunContext& run, const TaggedTextLanguage& tagged_text_language,
                                        bool pdfua_findings) {
    const Resolver resolver = run.resolver();
    ContentExecutor executor(resolver, run.resources(), tagged_text_language, pdfua_findings);
    std::uint32_t number = 0;
    for (const PageEntry& entry : run.pages()) {
        ++number;
        const PdfObject page = page_dictionary(resolver, entry);
        executor.execute_page(number, entry.id(), entry, page);
    }
    return executor.finish();
}

void check_content_limits(const RunContext& run) {
    if (run.pages().empty()) return;
    const Resolver resolver = run.resolver();
    for (const PageEntry& entry : run.pages()) {
        const PdfObject page = page_dictionary(resolver, entry);
        if (contains_key(page, "Contents")) check_content_streams(resolver, page.get("Contents"), run.resources(), 0);
    }
    run.resources().content_streams.clear();
}

}  // namespace veltra
