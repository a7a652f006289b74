// SPDX-License-Identifier: Apache-2.0
// The colour spaces selected by content: ICCBased profiles against the PDF/A input-profile
// rules and their /N, the device spaces used, DeviceN component limits and colorants,
// the document-wide DeviceN scan and the consistency of Separation spaces.
#include "colour/icc_based.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "core/text.hpp"

namespace veltra {
namespace icc_based {
namespace {

[[noreturn]] void throw_reference_depth(const SafetyLimits& limits) {
    throw PdfError(pdf_error::ReferenceDepth{limits.max_reference_depth});
}

// The first element of an array, resolved, as a name.
std::optional<std::string> family_name(const Resolver& resolver, const PdfObject& array) {
    if (array.array_size() == 0) return std::nullopt;
    const std::optional<PdfObject> first = resolve_optional(resolver, array.array_item(0));
    return first ? first->as_name() : std::nullopt;
}

std::string repeated_context(const std::string& base, std::size_t repetitions, std::string_view suffix) {
    std::string out = base;
    out.reserve(base.size() + repetitions * suffix.size());
    for (std::size_t i = 0; i < repetitions; ++i) out += suffix;
    return out;
}

// The number of colorants of a DeviceN array: the size of its resolved second element.
std::size_t devicen_component_count(const Resolver& resolver, const PdfObject& devicen) {
    const std::optional<PdfObject> names = resolve_optional(resolver, devicen.array_item(1));
    return names ? names->array_size() : 0;
}

// Sorted by object (findings without one first), then by description, without exact
// duplicates.
void sort_unique(std::vector<RuleFailure>& findings) {
    const auto order = [](const RuleFailure& a, const RuleFailure& b) {
        if (a.object_id != b.object_id) return a.object_id < b.object_id;  // nullopt orders first
        return a.description < b.description;
    };
    std::sort(findings.begin(), findings.end(), order);
    findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

struct SeparationDefinition {
    PdfObject alternate;
    PdfObject tint_transform;
};

class Inspector {
public:
    explicit Inspector(const RunContext& run)
        : resolver_(run.resolver()), limits_(run.limits), equivalence_(run.resources().equivalence) {}

    IccBasedSummary& summary() { return summary_; }

    // ISO 19005-1, 6.2.3.3 and ISO 19005-2, 6.2.4.3: device spaces used, and DeviceN
    // limits along the chain of alternates and bases. The chain is followed in a loop, so
    // its length costs no native stack; an object met twice on it is a cycle.
    void inspect_device_color_space(const SelectedColorSpace& selection) {
        const std::string& context = selection.context;
        PdfObject value = selection.value;
        Visited path;
        for (std::uint64_t depth = 0;; ++depth) {
            if (depth > limits_.max_reference_depth) throw_reference_depth(limits_);
            const std::optional<PdfObjectId> id = value.object_id();
            if (id && !path.insert(*id)) throw_reference_depth(limits_);
            const std::optional<PdfObject> resolved = resolve_optional(resolver_, value);
            if (!resolved) return;
            const auto here = [&]() {
                return ContentUse{repeated_context(context, depth, "/alternate or base"), selection.place};
            };
            if (const std::optional<std::string> name = resolved->as_name()) {
                if (*name == "G" || *name == "DeviceGray") record_first(summary_.device_gray_use, here);
                if (*name == "RGB" || *name == "DeviceRGB") record_first(summary_.device_rgb_use, here);
                if (*name == "CMYK" || *name == "DeviceCMYK") record_first(summary_.device_cmyk_use, here);
                return;
            }
            if (!resolved->is_array()) return;
            const std::optional<std::string> family = family_name(resolver_, *resolved);
            const std::size_t size = resolved->array_size();
            std::size_t next = 0;
            if (family == "DeviceN") {
                inspect_devicen(*resolved, id, here().context, selection.place);
                if (size < 3) return;
                next = 2;
            } else if (family == "Indexed" && size >= 2) {
                next = 1;
            } else if (family == "Separation" && size >= 3) {
                next = 2;
            } else {
                return;
            }
            value = resolved->array_item(next);
        }
    }

    // ISO 19005-1, 6.2.3.2 / ISO 19005-2, 6.2.4.2: the ICC profiles reached through
    // Indexed bases and Separation/DeviceN alternates, each examined once per run.
    void inspect_icc_color_space(const PdfObject& start, const std::string& context) {
        PdfObject value = start;
        Visited path;
        std::vector<std::string_view> suffixes;  // the context is built only when needed
        for (std::uint64_t depth = 0;; ++depth) {
            if (depth > limits_.max_reference_depth) throw_reference_depth(limits_);
            const std::optional<PdfObjectId> id = value.object_id();
            if (id && !path.insert(*id)) throw_reference_depth(limits_);
            const std::optional<PdfObject> resolved = resolve_optional(resolver_, value);
            if (!resolved || !resolved->is_array()) return;
            const std::optional<std::string> family = family_name(resolver_, *resolved);
            const std::size_t size = resolved->array_size();
            if (family == "Indexed" && size >= 2) {
                suffixes.push_back("/Indexed base");
                value = resolved->array_item(1);
            } else if ((family == "Separation" || family == "DeviceN") && size >= 3) {
                suffixes.push_back("/alternate");
                value = resolved->array_item(2);
            } else if (family == "ICCBased" && size >= 2) {
                const PdfObject profile = resolved->array_item(1);
                const std::optional<PdfObjectId> profile_id = profile.object_id();
                ResourceKey key = profile_id ? ResourceKey::indirect(*profile_id) : ResourceKey::direct([&] {
                    std::string text = context;
                    for (std::string_view suffix : suffixes) text += suffix;
                    return text;
                }());
                if (!inspected_profiles_.insert(key).second) return;
                examine_profile(profile, key, profile_id);
                return;
            } else {
                return;
            }
        }
    }

    // Every object of the document, for DeviceN arrays whether painted or not. Each
    // object is walked once; nesting is walked with an explicit stack.
    void scan_devicen_objects() {
        std::set<PdfObjectId> visited;
        struct Item {
            PdfObject object;
            bool follow_reference;
        };
        std::vector<Item> stack;
        const PdfReaderDocument& document = resolver_.document();
        for (const PdfObjectId top : document.object_ids()) {
            if (!visited.insert(top).second) continue;
            const std::optional<PdfObject> root = resolve_optional(resolver_, document.object(top));
            if (!root) continue;
            stack.push_back({*root, false});
            while (!stack.empty()) {
                Item item = std::move(stack.back());
                stack.pop_back();
                PdfObject object = std::move(item.object);
                if (item.follow_reference) {
                    if (const std::optional<PdfObjectId> id = object.object_id()) {
                        if (!visited.insert(*id).second) continue;
                        std::optional<PdfObject> resolved = resolve_optional(resolver_, object);
                        if (!resolved) continue;
                        object = std::move(*resolved);
                    }
                }
                switch (object.kind()) {
                    case PdfObjectKind::Array: {
                        const std::size_t size = object.array_size();
                        if (family_name(resolver_, object) == "DeviceN") scan_devicen(object, top);
                        for (std::size_t i = size; i-- > 0;) stack.push_back({object.array_item(i), true});
                        break;
                    }
                    case PdfObjectKind::Dictionary:
                    case PdfObjectKind::Stream: {
                        std::vector<PdfObject> values = object.values();
                        for (std::size_t i = values.size(); i-- > 0;) stack.push_back({std::move(values[i]), true});
                        break;
                    }
                    default: break;
                }
            }
        }
    }

    // ISO 19005-2, 6.2.4.4: all Separation spaces of one colorant name have the same
    // alternate space and tint transform. Colour spaces are searched for Separation
    // arrays anywhere inside them; each referenced object is searched once per run (a
    // Separation array met again would only repeat its first result).
    void collect_separations(const std::vector<SelectedColorSpace>& selections) {
        std::set<PdfObjectId> searched;
        std::vector<std::pair<PdfObject, std::uint64_t>> stack;
        for (const SelectedColorSpace& selection : selections) {
            place_ = &selection.place;
            stack.emplace_back(selection.value, 0);
            while (!stack.empty()) {
                auto [object, depth] = std::move(stack.back());
                stack.pop_back();
                if (depth > limits_.max_reference_depth) throw_reference_depth(limits_);
                if (const std::optional<PdfObjectId> id = object.object_id()) {
                    if (!searched.insert(*id).second) continue;
                    std::optional<PdfObject> resolved = resolve_optional(resolver_, object);
                    if (!resolved) continue;
                    object = std::move(*resolved);
                }
                switch (object.kind()) {
                    case PdfObjectKind::Array: {
                        if (family_name(resolver_, object) == "Separation") check_separation(object);
                        for (std::size_t i = object.array_size(); i-- > 0;) {
                            stack.emplace_back(object.array_item(i), depth + 1);
                        }
                        break;
                    }
                    case PdfObjectKind::Dictionary:
                    case PdfObjectKind::Stream: {
                        std::vector<PdfObject> values = object.values();
                        for (std::size_t i = values.size(); i-- > 0;) {
                            stack.emplace_back(std::move(values[i]), depth + 1);
                        }
                        break;
                    }
                    default: break;
                }
            }
        }
    }

    IccBasedSummary finish() {
        for (auto& [key, finding] : failures_) summary_.failures.push_back(std::move(finding));
        for (auto& [key, finding] : failures_pdfa2_) summary_.failures_pdfa2.push_back(std::move(finding));
        for (auto& [key, finding] : component_failures_) summary_.component_failures.push_back(std::move(finding));
        sort_unique(summary_.invalid_devicen_components);
        sort_unique(summary_.invalid_devicen_components_pdfa2);
        sort_unique(summary_.invalid_devicen_colorants);
        sort_unique(summary_.inconsistent_separations);
        return std::move(summary_);
    }

private:
    template <class MakeUse>
    static void record_first(std::optional<ContentUse>& slot, const MakeUse& make) {
        if (!slot) slot = make();
    }

    // ISO 19005-1, 6.1.12 (Table C.1: at most 8 colorants) and ISO 19005-2, 6.1.13 (at
    // most 32); ISO 19005-2, 6.2.4.4: spot colorants described in /Colorants.
    void inspect_devicen(const PdfObject& devicen, std::optional<PdfObjectId> id, const std::string& context,
                         const FindingPlace& place) {
        // The space's own object when it has one; the page and path of the selection.
        const FindingPlace here{id, place.page, place.location};
        const auto found = [&](std::string text) { return RuleFailure::at(std::move(text), here); };
        const std::size_t count = devicen_component_count(resolver_, devicen);
        if (count > 8) {
            const RuleFailure finding =
                found(context + " uses a DeviceN colour space with " + std::to_string(count) + " components");
            summary_.invalid_devicen_components.push_back(finding);
            if (count > 32) summary_.invalid_devicen_components_pdfa2.push_back(finding);
        }
        if (!devicen_colorants_present(resolver_, devicen)) {
            summary_.invalid_devicen_colorants.push_back(
                found(context + " uses a spot colour without a matching DeviceN /Colorants entry"));
        }
    }

    void scan_devicen(const PdfObject& devicen, PdfObjectId top) {
        const std::size_t count = devicen_component_count(resolver_, devicen);
        if (count > 8) {
            const std::string text = "an object uses a DeviceN colour space with " + std::to_string(count) + " components";
            summary_.invalid_devicen_components.push_back({text, top});
            if (count > 32) summary_.invalid_devicen_components_pdfa2.push_back({text, top});
        }
        if (!devicen_colorants_present(resolver_, devicen)) {
            summary_.invalid_devicen_colorants.push_back(
                {"a DeviceN colour space has a spot colour without a matching /Colorants entry", top});
        }
    }

    static void record(std::map<ResourceKey, RuleFailure>& map, const ResourceKey& key, std::string text,
                       std::optional<PdfObjectId> id) {
        map.try_emplace(key, RuleFailure{std::move(text), id});
    }

    void examine_profile(const PdfObject& profile, const ResourceKey& key, std::optional<PdfObjectId> id) {
        const std::optional<PdfObject> stream = resolve_optional(resolver_, profile);
        if (!stream || !stream->is_stream()) return;
        StreamDecodeResult decoded = stream->decode(limits_.max_decoded_stream_size);
        if (decoded.status == StreamDecodeResult::Status::LimitExceeded) {
            throw PdfError(pdf_error::IccDecodeLimit{"ICCBased profile: " + decoded.error});
        }
        if (decoded.status != StreamDecodeResult::Status::Ok) {
            record(failures_, key, "could not decode ICCBased profile stream: " + decoded.error, id);
            record(component_failures_, key, "could not decode the ICCBased profile colour space", id);
            return;
        }
        const std::optional<IccHeader> header = IccHeader::parse(decoded.data);
        if (!header) {
            record(failures_, key, "ICCBased profile is shorter than the 20-byte header prefix required by this check",
                   id);
            record(component_failures_, key, "ICCBased profile is too short to determine its data colour space", id);
            return;
        }
        const std::string description = "ICCBased profile has class " + quoted_text(header->device_class) +
                                         ", colour space " + quoted_text(header->color_space) + ", and version " +
                                         std::to_string(header->version_major) + "." +
                                         std::to_string(header->version_minor);
        if (!conforms_to_pdfa_1_input_profile(*header)) record(failures_, key, description, id);
        if (!conforms_to_pdfa_2_input_profile(*header)) record(failures_pdfa2_, key, description, id);

        // ISO 32000-1, 8.6.5.5: /N is the number of components of the profile's data
        // colour space.
        const std::optional<std::int64_t> n = resolved_integer(resolver_, *stream, "N");
        const std::string& space = header->color_space;
        const bool agrees = (n == 1 && space == "GRAY") || (n == 3 && (space == "RGB " || space == "Lab ")) ||
                            (n == 4 && space == "CMYK");
        if (!agrees) {
            record(component_failures_, key,
                   (n ? "ICCBased profile has /N " + std::to_string(*n) : std::string("ICCBased profile has no integer /N")) +
                       " and data colour space " + quoted_text(space),
                   id);
        }
    }

    void check_separation(const PdfObject& separation) {
        const std::optional<PdfObject> name_object = resolve_optional(resolver_, separation.array_item(1));
        const std::optional<std::string> name = name_object ? name_object->as_name() : std::nullopt;
        if (!name) return;
        const PdfObject alternate = separation.array_item(2);
        const PdfObject tint_transform = separation.array_item(3);
        auto [it, inserted] = separations_.try_emplace(*name, SeparationDefinition{alternate, tint_transform});
        if (inserted) return;
        if (equivalent_pdf_objects(resolver_, it->second.alternate, alternate, equivalence_) &&
            equivalent_pdf_objects(resolver_, it->second.tint_transform, tint_transform, equivalence_)) {
            return;
        }
        // The content that selected the second definition holds the fault.
        summary_.inconsistent_separations.push_back(RuleFailure::at(
            "Separation /" + utf8_lossy(*name) + " has inconsistent alternate space or tint transform",
            place_ ? *place_ : FindingPlace{}));
    }

    Resolver resolver_;
    const SafetyLimits& limits_;
    IccBasedSummary summary_;
    std::set<ResourceKey> inspected_profiles_;
    std::map<ResourceKey, RuleFailure> failures_;
    std::map<ResourceKey, RuleFailure> failures_pdfa2_;
    std::map<ResourceKey, RuleFailure> component_failures_;
    std::map<std::string, SeparationDefinition> separations_;
    const FindingPlace* place_ = nullptr;  // of the selection collect_separations searches
    EquivalenceCache& equivalence_;
};

}  // namespace

namespace {

bool compare_pdf_objects(const Resolver& resolver, const PdfObject& left, const PdfObject& right,
                         EquivalenceCache& cache) {
    const SafetyLimits& limits = resolver.limits();
    struct Pair {
        PdfObject left;
        PdfObject right;
        std::uint64_t depth;
    };
    std::vector<Pair> work;
    work.push_back({left, right, 0});
    // Pairs of objects already compared or being compared. Every pair met again is
    // either still open higher up (a cycle: counts as equivalent) or was found
    // equivalent, since the first difference ends the comparison.
    std::set<std::pair<PdfObjectId, PdfObjectId>> seen;
    while (!work.empty()) {
        Pair pair = std::move(work.back());
        work.pop_back();
        if (pair.depth > limits.max_reference_depth) throw_reference_depth(limits);
        const std::optional<PdfObjectId> left_id = pair.left.object_id();
        const std::optional<PdfObjectId> right_id = pair.right.object_id();
        if (left_id && right_id) {
            if (*left_id == *right_id) continue;  // one object is equivalent to itself
            if (auto known = cache.outcomes.find({*left_id, *right_id}); known != cache.outcomes.end()) {
                if (!known->second) return false;
                continue;
            }
            if (!seen.insert({*left_id, *right_id}).second) continue;
        }
        const PdfObject a = resolve_optional(resolver, pair.left).value_or(PdfObject());
        const PdfObject b = resolve_optional(resolver, pair.right).value_or(PdfObject());
        if (a.kind() != b.kind()) return false;
        const std::uint64_t next = pair.depth + 1;
        switch (a.kind()) {
            case PdfObjectKind::Null: break;
            case PdfObjectKind::Boolean:
                if (a.as_bool() != b.as_bool()) return false;
                break;
            case PdfObjectKind::Integer:
                if (a.as_integer() != b.as_integer()) return false;
                break;
            case PdfObjectKind::Real:
                if (a.as_number() != b.as_number()) return false;
                break;
            case PdfObjectKind::Name:
                if (a.as_name() != b.as_name()) return false;
                break;
            case PdfObjectKind::String:
                if (a.as_string() != b.as_string()) return false;
                break;
            case PdfObjectKind::Array: {
                const std::size_t size = a.array_size();
                if (size != b.array_size()) return false;
                for (std::size_t i = size; i-- > 0;) work.push_back({a.array_item(i), b.array_item(i), next});
                break;
            }
            case PdfObjectKind::Stream: {
                const std::shared_ptr<const std::string> a_data = cache.data(a, limits.max_decoded_stream_size);
                if (!a_data) return false;
                const std::shared_ptr<const std::string> b_data = cache.data(b, limits.max_decoded_stream_size);
                if (!b_data || *a_data != *b_data) return false;
                [[fallthrough]];
            }
            case PdfObjectKind::Dictionary: {
                const std::vector<std::string> keys = a.keys();
                if (keys != b.keys()) return false;
                for (std::size_t i = keys.size(); i-- > 0;) work.push_back({a.get(keys[i]), b.get(keys[i]), next});
                break;
            }
        }
    }
    return true;
}

}  // namespace

bool equivalent_pdf_objects(const Resolver& resolver, const PdfObject& left, const PdfObject& right,
                            EquivalenceCache& cache) {
    const std::optional<PdfObjectId> left_id = left.object_id();
    const std::optional<PdfObjectId> right_id = right.object_id();
    if (!left_id || !right_id || *left_id == *right_id) return compare_pdf_objects(resolver, left, right, cache);
    // Two objects compared from the top with nothing assumed: the outcome holds for
    // every later comparison of the same pair.
    if (auto known = cache.outcomes.find({*left_id, *right_id}); known != cache.outcomes.end()) return known->second;
    const bool outcome = compare_pdf_objects(resolver, left, right, cache);
    cache.outcomes.emplace(std::pair{*left_id, *right_id}, outcome);
    return outcome;
}

bool is_process_colorant(std::string_view name) {
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

bool devicen_colorants_present(const Resolver& resolver, const PdfObject& devicen) {
    if (devicen.array_size() < 2) return true;
    const std::optional<PdfObject> names = resolve_optional(resolver, devicen.array_item(1));
    if (!names || !names->is_array()) return true;
    std::optional<PdfObject> colorants;
    if (devicen.array_size() >= 5) {
        const std::optional<PdfObject> attributes = resolve_optional(resolver, devicen.array_item(4));
        if (attributes && attributes->is_dictionary() && contains_key(*attributes, "Colorants")) {
            colorants = resolve_optional(resolver, attributes->get("Colorants"));
            if (colorants && !colorants->is_dictionary()) colorants.reset();
        }
    }
    for (std::size_t i = 0; i < names->array_size(); ++i) {
        const std::optional<PdfObject> item = resolve_optional(resolver, names->array_item(i));
        const std::optional<std::string> name = item ? item->as_name() : std::nullopt;
        if (!name) return false;
        if (is_process_colorant(*name)) continue;
        if (!colorants || !contains_key(*colorants, *name)) return false;
    }
    return true;
}

IccBasedSummary inspect(const RunContext& run, const ContentExecutionSummary& content) {
    Inspector inspector(run);
    if (content.default_gray_use) {
        inspector.summary().device_gray_use = ContentUse{"content default DeviceGray", *content.default_gray_use};
    }
    for (const SelectedColorSpace& selection : content.selected_color_spaces) {
        inspector.inspect_device_color_space(selection);
        inspector.inspect_icc_color_space(selection.value, selection.context);
    }
    inspector.scan_devicen_objects();
    inspector.collect_separations(content.selected_color_spaces);
    // No later stage compares colour spaces: the decoded streams are freed here.
    run.resources().equivalence = EquivalenceCache();
    return inspector.finish();
}

}  // namespace icc_based

}  // namespace veltra
