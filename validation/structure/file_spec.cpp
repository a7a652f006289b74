// SPDX-License-Identifier: Apache-2.0
#include "structure/file_spec.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "structure/actions.hpp"
#include "structure/document_features.hpp"
#include "core/error.hpp"
#include "model/page_tree.hpp"
#include "core/text.hpp"

namespace veltra {

namespace file_spec {

namespace {

bool is_dictionary_like(const PdfObject& value) { return value.is_dictionary() || value.is_stream(); }

std::optional<PdfObjectId> indirect_id(const PdfObject& value) {
    return value.is_indirect() ? value.object_id() : std::nullopt;
}

[[noreturn]] void reference_depth(const Resolver& resolver) {
    throw PdfError(pdf_error::ReferenceDepth{resolver.limits().max_reference_depth});
}

struct NameTreeWalk {
    const Resolver& resolver;
    bool inspect_file_specs;
    bool inspect_embedded_file_names;
    std::vector<RuleFailure>& failures;
    std::vector<RuleFailure>& file_specs_missing_or_empty_f_or_uf;
    std::set<PdfObjectId> ancestors;  // the indirect nodes of the current path
    std::uint64_t steps = 0;          // nodes met by the whole walk

    void inspect_name_tree(const PdfObject& node, std::uint64_t depth);
    void inspect_name_tree_node(const PdfObject& node, std::uint64_t depth);
};

// ISO 32000-1, 7.9.6: a name tree node; bounded by depth, by a path set against cycles
// and by a step counter shared by the walk (so a node reached through many parents
// cannot multiply the work past the object limit).
void NameTreeWalk::inspect_name_tree(const PdfObject& node, std::uint64_t depth) {
    const SafetyLimits& limits = resolver.limits();
    if (depth > limits.max_reference_depth) reference_depth(resolver);
    if (steps >= limits.max_object_count) {
        throw PdfError(pdf_error::TooManyObjects{steps + 1, limits.max_object_count});
    }
    ++steps;
    if (node.is_indirect()) {
        const std::optional<PdfObjectId> id = node.object_id();
        if (id) {
            if (!ancestors.insert(*id).second) reference_depth(resolver);
            inspect_name_tree_node(node, depth);
            ancestors.erase(*id);
            return;
        }
    }
    inspect_name_tree_node(node, depth);
}

void NameTreeWalk::inspect_name_tree_node(const PdfObject& node, std::uint64_t depth) {
    const std::optional<PdfObject> resolved = resolve_optional(resolver, node);
    if (!resolved || !is_dictionary_like(*resolved)) return;
    if (const std::optional<PdfObject> names = resolve_optional(resolver, resolved->get("Names"));
        names && names->is_array()) {
        for (std::size_t i = 1; i < names->array_size(); i += 2) {
            const PdfObject value = names->array_item(i);
            // Indirect specifications are met again, with their ids, by the object scan.
            if (inspect_embedded_file_names && !value.is_indirect() && is_embedded_file_spec(value) &&
                (!has_non_empty_string_entry(resolver, value, "F") ||
                 !has_non_empty_string_entry(resolver, value, "UF"))) {
                file_specs_missing_or_empty_f_or_uf.push_back(
                    RuleFailure{"embedded-file specification is missing or has an empty /F or /UF", std::nullopt});
            }
            if (inspect_file_specs) {
                if (std::optional<RuleFailure> finding =
                        inspect(resolver, value, "file specification in the EmbeddedFiles name tree")) {
                    failures.push_back(std::move(*finding));
                }
            }
        }
    }
    if (const std::optional<PdfObject> kids = resolve_optional(resolver, resolved->get("Kids"));
        kids && kids->is_array()) {
        for (std::size_t i = 0; i < kids->array_size(); ++i) inspect_name_tree(kids->array_item(i), depth + 1);
    }
}

// Ends the run when a nested run met a safety limit; any other error is a verdict.
bool compliant_or_throw(const Result<bool>& result) {
    if (result) return result.value();
    const ValidationError& error = result.error();
    if (error.kind() == ValidationErrorKind::SafetyLimit) {
        if (const PdfError* pdf = error.get_if<PdfError>()) throw *pdf;
        throw error;
    }
    return false;
}

}  // namespace

bool is_embedded_file_spec(const PdfObject& value) { return is_dictionary_like(value) && contains_key(value, "EF"); }

std::optional<RuleFailure> inspect(const Resolver& resolver, const PdfObject& value, std::string_view context) {
    const std::optional<PdfObjectId> id = indirect_id(value);
    const std::optional<PdfObject> resolved = resolve_optional(resolver, value);
    if (!resolved || !is_embedded_file_spec(*resolved)) return std::nullopt;
    return RuleFailure{std::string(context) + " contains an EF entry", id};
}

bool is_mime_type(std::string_view bytes) {
    const auto is_part = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                   c == '-' || c == '.' || c == '_';
        });
    };
    const std::size_t slash = bytes.find('/');
    if (slash == std::string_view::npos) return false;
    return is_part(bytes.substr(0, slash)) && is_part(bytes.substr(slash + 1));
}

void collect_associated_file_spec_ids(const Resolver& resolver, const std::optional<PdfObject>& value,
                                      std::set<PdfObjectId>& associated) {
    if (!value) return;
    if (const std::optional<PdfObjectId> id = indirect_id(*value)) associated.insert(*id);
    const std::optional<PdfObject> resolved = resolve_optional(resolver, *value);
    if (!resolved || !resolved->is_array()) return;
    for (std::size_t i = 0; i < resolved->array_size(); ++i) {
        if (const std::optional<PdfObjectId> id = indirect_id(resolved->array_item(i))) associated.insert(*id);
    }
}

bool embedded_pdf_is_pdfa(const RunContext& run, const Resolver& resolver, const PdfObject& stream,
                          std::uint64_t& nested_runs) {
    const std::optional<PdfObject> resolved = resolve_optional(resolver, stream);
    if (!resolved || !resolved->is_stream()) return false;
    const SafetyLimits& limits = resolver.limits();
    const StreamDecodeResult decoded = resolved->decode(limits.max_decoded_stream_size);
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) {
        throw PdfError(pdf_error::ContentDecodeLimit{limits.max_decoded_stream_size});
    }
    if (decoded.status != StreamDecodeResult::Status::Ok) return false;
    if (decoded.data.size() < 5 || decoded.data.compare(0, 5, "%PDF-") != 0) return false;

    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(decoded.data.data()),
                                              decoded.data.size());
    // A nested run may embed PDF files in turn. Each level costs one full run, so the
    // nesting is bounded by the reference depth, and bytes that an enclosing run is
    // already validating (a stream that inflates to its own file) end the run.
    const std::uint64_t nesting = run.enclosing ? run.enclosing->depth - 1 : 0;  // nested runs around this one
    if (nesting >= limits.max_reference_depth) reference_depth(resolver);
    for (const EnclosingRun* outer = run.enclosing; outer; outer = outer->parent) {
        if (outer->input.size() == bytes.size() &&
            std::memcmp(outer->input.data(), bytes.data(), bytes.size()) == 0) {
            reference_depth(resolver);
        }
    }
    if (run.nested_compliance == nullptr) return false;
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
        ++nested_runs;
        if (compliant_or_throw(run.nested_compliance(bytes, profile, limits, run.enclosing))) return true;
    }
    return false;
}

void inspect_embedded_files_name_tree(const Resolver& resolver, const PdfObject& catalog, FeatureDemand demand,
                                      FileSpecFindings& findings) {
    // ISO 19005-1, 6.1.11: a PDF/A-1 file has no EmbeddedFiles in its name dictionary.
    const std::optional<PdfObject> names = resolve_optional(resolver, catalog.get("Names"));
    if (!names || !names->is_dictionary()) return;
    findings.contains_embedded_files_name = contains_key(*names, "EmbeddedFiles");
    const bool inspect_file_specs = demand.contains(FeatureDemand::embedded_files_name_tree);
    const bool inspect_embedded_file_names = demand.contains(FeatureDemand::file_spec_names);
    if (!inspect_file_specs && !inspect_embedded_file_names) return;
    NameTreeWalk walk{resolver,
                      inspect_file_specs,
                      inspect_embedded_file_names,
                      findings.file_specs_with_embedded_files,
                      findings.file_specs_missing_or_empty_f_or_uf,
                      {},
                      0};
    walk.inspect_name_tree(names->get("EmbeddedFiles"), 0);
}

void inspect_document_file_specs(const RunContext& run, const Resolver& resolver, const PdfObject& catalog,
                                 FeatureDemand demand, FileSpecFindings& findings) {
    if (!demand.contains(FeatureDemand::file_spec_scan)) return;
    const PdfReaderDocument& document = resolver.document();
    const bool associations = demand.contains(FeatureDemand::associated_files);

    // ISO 19005-3, 6.8: the specifications an /AF entry of the catalog, a page, an
    // annotation or any other object refers to.
    std::set<PdfObjectId> associated;
    if (associations) {
        collect_associated_file_spec_ids(resolver, catalog.get("AF"), associated);
        for (const PageEntry& entry : collect_pages(resolver, catalog, resolver.limits())) {
            const PdfObject page = entry.resolve(resolver);
            if (!page.is_dictionary()) continue;
            collect_associated_file_spec_ids(resolver, page.get("AF"), associated);
            const std::optional<PdfObject> annots = resolve_optional(resolver, page.get("Annots"));
            if (!annots || !annots->is_array()) continue;
            for (std::size_t i = 0; i < annots->array_size(); ++i) {
                const std::optional<PdfObject> annot = resolve_optional(resolver, annots->array_item(i));
                if (annot && is_dictionary_like(*annot)) collect_associated_file_spec_ids(resolver, annot->get("AF"), associated);
            }
        }
        for (const PdfObjectId id : document.object_ids()) {
            const PdfObject object = document.object(id);
            if (is_dictionary_like(object)) collect_associated_file_spec_ids(resolver, object.get("AF"), associated);
        }
    }

    // One verdict per embedded-file stream: it depends on the stream's bytes alone, and
    // many specifications may share one stream.
    std::map<PdfObjectId, bool> pdfa_verdicts;
    const auto stream_is_pdfa = [&](const PdfObject& stream) {
        const std::optional<PdfObjectId> id = stream.object_id();
        if (!id) return embedded_pdf_is_pdfa(run, resolver, stream, findings.nested_runs);
        if (const auto found = pdfa_verdicts.find(*id); found != pdfa_verdicts.end()) return found->second;
        const bool verdict = embedded_pdf_is_pdfa(run, resolver, stream, findings.nested_runs);
        pdfa_verdicts.emplace(*id, verdict);
        return verdict;
    };

    for (const PdfObjectId id : document.object_ids()) {
        const PdfObject spec = document.object(id);
        if (!is_embedded_file_spec(spec)) continue;
        // ISO 19005-2, 6.8: /F and /UF for compatibility with every reader.
        if (demand.contains(FeatureDemand::file_spec_streams) &&
            !(contains_key(spec, "F") && contains_key(spec, "UF"))) {
            findings.file_specs_missing_f_or_uf.push_back(
                RuleFailure{"embedded-file specification is missing /F or /UF", id});
        }
        // ISO 14289-1, 7.11: both names present and not empty.
        if (demand.contains(FeatureDemand::file_spec_names) &&
            !(has_non_empty_string_entry(resolver, spec, "F") && has_non_empty_string_entry(resolver, spec, "UF"))) {
            findings.file_specs_missing_or_empty_f_or_uf.push_back(
                RuleFailure{"embedded-file specification is missing or has an empty /F or /UF", id});
        }
        if (associations) {
            // ISO 19005-3, 6.8: the relationship of the file to the PDF; any name is accepted.
            if (!resolved_name(resolver, spec, "AFRelationship")) {
                findings.file_specs_missing_af_relationship.push_back(
                    RuleFailure{"associated-file specification is missing /AFRelationship", id});
            }
            if (!associated.contains(id)) {
                findings.file_specs_not_associated.push_back(
                    RuleFailure{"embedded-file specification is not referenced by an /AF association", id});
            }
        }
        if (!demand.contains(FeatureDemand::file_spec_streams)) continue;
        const std::optional<PdfObject> ef = resolve_optional(resolver, spec.get("EF"));
        if (!ef || !is_dictionary_like(*ef)) continue;
        for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
            if (!contains_key(*ef, key)) continue;
            const std::optional<PdfObject> stream = resolve_optional(resolver, ef->get(key));
            if (!stream) continue;
            const std::string key_text = utf8_lossy(key);
            if (associations) {
                const std::optional<std::string> subtype =
                    stream->is_stream() ? stream->get("Subtype").as_name() : std::nullopt;
                if (!subtype || !is_mime_type(*subtype)) {
                    findings.embedded_files_with_invalid_mime.push_back(
                        RuleFailure{"embedded-file stream /" + key_text + " has no valid MIME /Subtype", id});
                }
            }
            if (demand.contains(FeatureDemand::embedded_pdfa) && !stream_is_pdfa(*stream)) {
                findings.embedded_files_not_pdfa.push_back(RuleFailure{
                    "embedded-file stream /" + key_text + " is not a valid PDF/A-1 or PDF/A-2 document", id});
            }
        }
    }
}

}  // namespace file_spec

}  // namespace veltra
