// SPDX-License-Identifier: Apache-2.0
#include "run/validation.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "document/catalog.hpp"
#include "content/content_support.hpp"
#include "fonts/font_embedding.hpp"
#include "structure/forms.hpp"
#include "structure/graphics.hpp"
#include "colour/icc_based.hpp"
#include "syntax/object_limits.hpp"
#include "rules/action_rules.hpp"
#include "rules/annotation_rules.hpp"
#include "rules/catalog_rules.hpp"
#include "rules/colour_rules.hpp"
#include "rules/content_rules.hpp"
#include "rules/document_rules.hpp"
#include "rules/file_spec_rules.hpp"
#include "rules/font_rules.hpp"
#include "rules/form_rules.hpp"
#include "rules/graphics_rules.hpp"
#include "rules/language_rules.hpp"
#include "rules/limit_rules.hpp"
#include "rules/metadata_rules.hpp"
#include "rules/output_intent_rules.hpp"
#include "rules/stream_rules.hpp"
#include "rules/structure_rules.hpp"
#include "rules/syntax_rules.hpp"
#include "rules/unicode_name_rules.hpp"
#include "rules/xobject_rules.hpp"
#include "structure/stream_safety.hpp"
#include "syntax/syntax.hpp"
#include "fonts/unicode_names.hpp"
#include "reader/input_file.hpp"

namespace veltra {

// ---------------------------------------------------------------------------------
// Inspection plan

InspectionNeed settle_need(InspectionNeed need, std::optional<bool> fact) {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    plan.document_features = FeatureDemand::for_profile(profile);
    plan.unicode_names = is_pdfa_2_or_3(profile) ? InspectionNeed::Required : InspectionNeed::Unknown;
    plan.pdfua_content = is_pdfua(profile);
    return plan;
}

InspectionPlan InspectionPlan::after_content_discovery(const ContentExecutionSummary& content,
                                                       const DocumentFeatureSummary& features) const {
    InspectionPlan plan = *this;
    plan.font_details = settle_need(font_details, !content.fonts.empty());
    plan.xobjects = settle_need(xobjects, !content.xobjects.empty());
    plan.annotations = settle_need(annotations, content.has_annotations);
    plan.forms = settle_need(forms, content.has_widget_annotations || features.catalog_has_acro_form);
    plan.actions =
        settle_need(actions, content.has_page_or_annotation_actions || features.catalog_has_action_candidates);
    return plan;
}

// ---------------------------------------------------------------------------------
// Rule layer frame

namespace {

struct RuleInputs {
    const PdfDocument& document;
    const InspectionSummary& inspections;
    ValidationProfile profile;
    DocumentLevelSummary document_level;
};

using RuleGroupFunction = void (*)(const RuleInputs&, ValidationFailures&);

constexpr std::uint16_t stage_bit(InspectionStage stage) { return std::uint16_t(1u << unsigned(stage)); }

template <class... Stages>
constexpr std::uint16_t stages(Stages... list) {
    return std::uint16_t((stage_bit(list) | ... | 0u));
}

// One rule group: the rules it evaluates, the checkpoints at which a staged
// evaluation returns right after it, and whether a lazy run may stop after it.
struct RuleGroup {
    std::string_view name;
    RuleGroupFunction evaluate;
    std::uint16_t returns_at_stages = 0;
    bool stop_check = true;
};

using S = InspectionStage;

// PDF/A-1, PDF/A-2 and PDF/A-3, in evaluation order.
constexpr std::array pdfa_rule_groups = {
    RuleGroup{"encryption",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_encryption(in.document_level, in.profile, out);
              }},
    RuleGroup{"header",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_header(in.document_level, in.profile, out);
              }},
    RuleGroup{"trailer ID",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_trailer_id(in.document_level, in.profile, out);
              }},
    RuleGroup{"catalog, metadata and identification",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_catalog(in.document_level, in.profile, out);
                  validate_metadata_stream_and_packet(in.document_level, in.profile, out);
                  validate_xmp_schemas(in.document_level, in.profile, out);
                  validate_pdfa_identification(in.document_level, in.profile, out);
              }},
    RuleGroup{"Info consistency",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_info_consistency(in.document_level, in.profile, out);
              }},
    RuleGroup{"level-a structure",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_pdfa_structure(in.inspections.document_features, in.profile, out);
                  validate_pdfa_language(in.inspections.document_features.language_tags,
                                         in.inspections.content.marked_content_language, in.profile, out);
              },
              stages(S::DocumentFeatures)},
    // The operator rule closes the group that the Content checkpoint evaluates last; the
    // other content rules belong to the graphics-state and stream groups.
    RuleGroup{"output intents and content operators",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_output_intents(in.document_level.output_intents, in.profile, out);
                  validate_pdfa_content_operators(in.inspections.content, in.profile, out);
              },
              stages(S::Content)},
    RuleGroup{"colour spaces",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_icc_based(in.inspections.icc_based, in.profile, out);
                  validate_device_color_spaces(pdfa_output_color_space(in.document.output_intents_summary.entries),
                                               in.inspections.icc_based, in.profile, out);
              },
              stages(S::IccBased)},
    RuleGroup{"XObjects",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_xobjects(in.inspections.xobjects, in.profile, out);
              },
              stages(S::XObjects)},
    RuleGroup{"graphics states",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_graphics(in.inspections.graphics, in.inspections.content, in.profile,
                                    pdfa_output_color_space(in.document.output_intents_summary.entries), out);
              },
              stages(S::Graphics)},
    RuleGroup{"annotations",
              [](const RuleInputs& in, ValidationFailures& out) {
                  const std::optional<std::string> output_color_space =
                      pdfa_output_color_space(in.document.output_intents_summary.entries);
                  validate_annotations(in.inspections.annotations, in.profile, out, output_color_space);
              },
              stages(S::Annotations)},
    RuleGroup{"actions",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_actions(in.inspections.actions, in.profile, out);
              },
              stages(S::Actions)},
    RuleGroup{"forms",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_forms(in.inspections.forms, in.profile, out);
              },
              stages(S::Forms)},
    RuleGroup{"document features",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_document_features(in.inspections.document_features, in.profile, out);
                  validate_pdfa_file_specs(in.profile, in.inspections.document_features.file_specs,
                                           in.inspections.actions, out);
              },
              stages(S::DocumentFeaturesComplete)},
    RuleGroup{"names, embedded files, object limits and streams",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_unicode_names(in.inspections.unicode_names,
                                         in.inspections.document_features.structure.invalid_unicode_structure_types,
                                         in.profile, out);
                  validate_pdf_specifications(in.profile, in.inspections.document_features.file_specs,
                                              in.inspections.actions, out);
                  validate_object_limits(in.inspections.object_limits,
                                         content_object_limit_findings(in.inspections.content), in.profile, out);
                  validate_stream_safety(in.inspections.stream_safety, in.profile, out);
                  validate_pdfa_inline_image_filters(in.inspections.content, in.profile, out);
                  validate_stream_syntax(in.inspections.stream_safety, in.profile, out);
              },
              stages(S::StreamSafety, S::UnicodeNames)},
    RuleGroup{"fonts",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_font_embedding(in.inspections.font_embedding, in.profile, out);
              }},
};

// PDF/UA-1, in evaluation order.
constexpr std::array pdfua_rule_groups = {
    RuleGroup{"document level and structure elements",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_pdfua_identification(in.document_level, out);
                  validate_pdfua_header(in.document_level, out);
                  validate_pdfua_encryption(in.document_level, out);
                  validate_pdfua_metadata(in.document_level, in.inspections.document_features.catalog_contains_lang,
                                          out);
                  validate_pdfua_structure(in.inspections.document_features, in.inspections.actions, in.profile, out);
              },
              stages(S::DocumentFeatures)},
    // Content tagging and content language form one group: a lazy run stops only after
    // both, while the Content checkpoint returns between them.
    RuleGroup{"content tagging",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_pdfua_content_tagging(in.inspections.content, in.profile, out);
              },
              stages(S::Content), /*stop_check=*/false},
    RuleGroup{"content language",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_pdfua_content_language(in.inspections.content,
                                                  in.inspections.document_features.catalog_contains_lang, in.profile,
                                                  out);
              }},
    RuleGroup{"language, alternative text, annotations, forms and media",
              [](const RuleInputs& in, ValidationFailures& out) {
                  const DocumentFeatureSummary& features = in.inspections.document_features;
                  validate_pdfua_language_tags(features.language_tags, in.inspections.content.marked_content_language,
                                               in.profile, out);
                  // A catalog /Lang, valid or not, gives all text a language.
                  if (!features.catalog_contains_lang) {
                      validate_pdfua_alternative_text_language(in.inspections.actions, features.structure.language,
                                                               in.profile, out);
                      validate_pdfua_annotation_contents_language(in.inspections.annotations, out);
                  }
                  validate_pdfua_field_language_and_xfa(in.inspections.forms, in.profile, out);
                  validate_annotations(in.inspections.annotations, in.profile, out);
                  validate_forms(in.inspections.forms, in.profile, out);
                  validate_xobjects(in.inspections.xobjects, in.profile, out);
                  validate_actions(in.inspections.actions, in.profile, out);
              },
              stages(S::Annotations, S::Actions, S::Forms)},
    RuleGroup{"fonts",
              [](const RuleInputs& in, ValidationFailures& out) {
                  validate_font_embedding(in.inspections.font_embedding, in.profile, out);
              }},
};

}  // namespace

ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    const RuleInputs inputs{document, inspections, profile, document_level::inspect(document, inspections.header)};
    const bool pdfua = is_pdfua(profile);
    const std::span<const RuleGroup> groups = pdfua ? std::span<const RuleGroup>(pdfua_rule_groups)
                                                       : std::span<const RuleGroup>(pdfa_rule_groups);
    ValidationFailures failures;
    failures.profile = profile;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const RuleGroup& group = groups[i];
        group.evaluate(inputs, failures);
        // Nothing beyond encryption can be judged in content that could not be decrypted.
        if (!pdfua && i == 0 && document.encrypted_content_unavailable) break;
        if (group.stop_check && mode == ValidationMode::Lazy && !failures.empty()) break;
        if (stage && (group.returns_at_stages & stage_bit(*stage)) != 0) break;
    }
    return failures;
}

namespace {

using PreflightRule = void (*)(const DocumentLevelSummary&, ValidationProfile, ValidationFailures&);

// Document-level rules that need only the prepared document, the header facts and the
// XMP packet, per rule set.
constexpr std::array<PreflightRule, 5> pdfa_preflight_rules = {
    [](const DocumentLevelSummary& facts, ValidationProfile profile, ValidationFailures& out) {
        validate_header(facts, profile, out);
    },
    [](const DocumentLevelSummary& facts, ValidationProfile profile, ValidationFailures& out) {
        validate_trailer_id(facts, profile, out);
    },
    [](const DocumentLevelSummary& facts, ValidationProfile profile, ValidationFailures& out) {
        validate_metadata_stream_and_packet(facts, profile, out);
    },
    [](const DocumentLevelSummary& facts, ValidationProfile profile, ValidationFailures& out) {
        validate_extension_xmp_schemas(facts, profile, out);
    },
    // The identification as a whole: a document that declares no PDF/A conformance, or
    // declares it with wrong prefixes or values, fails here without a look at its content.
    [](const DocumentLevelSummary& facts, ValidationProfile profile, ValidationFailures& out) {
        validate_pdfa_identification(facts, profile, out);
    },
};
constexpr std::array<PreflightRule, 3> pdfua_preflight_rules = {
    [](const DocumentLevelSummary& facts, ValidationProfile, ValidationFailures& out) {
        validate_pdfua_part(facts, out);
    },
    [](const DocumentLevelSummary& facts, ValidationProfile, ValidationFailures& out) {
        validate_pdfua_encryption(facts, out);
    },
    [](const DocumentLevelSummary& facts, ValidationProfile, ValidationFailures& out) {
        validate_pdfua_metadata_stream(facts, out);
    },
};

}  // namespace

bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile) {
    ValidationFailures failures;
    failures.profile = profile;
    const std::span<const PreflightRule> rules = is_pdfua(profile)
                                                     ? std::span<const PreflightRule>(pdfua_preflight_rules)
                                                     : std::span<const PreflightRule>(pdfa_preflight_rules);
    const DocumentLevelSummary facts = document_level::inspect(document, header);
    for (PreflightRule rule : rules) {
        rule(facts, profile, failures);
        if (!failures.empty()) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Pipeline

namespace {

// Called after each inspector with the stage reached; returns true to stop the run.
using Checkpoint = std::function<bool(InspectionStage, const InspectionSummary&)>;

// Runs the inspectors in order. Returns false when a checkpoint stopped the run.
bool run_inspectors(const RunContext& run, InspectionPlan plan, InspectionSummary& summary,
                    const Checkpoint& checkpoint) {
    summary.document_features = document_features::inspect(run, plan.document_features);
    if (checkpoint(S::DocumentFeatures, summary)) return false;

    summary.content =
        execute_content(run, summary.document_features.structure.tagged_text_language, plan.pdfua_content);
    plan = plan.after_content_discovery(summary.content, summary.document_features);
    if (checkpoint(S::Content, summary)) return false;

    summary.icc_based = icc_based::inspect(run, summary.content);
    if (checkpoint(S::IccBased, summary)) return false;

    summary.xobjects = xobject::inspect(run, summary.content, plan.xobjects);
    if (checkpoint(S::XObjects, summary)) return false;

    summary.graphics = graphics::inspect(run, summary.content);
    if (checkpoint(S::Graphics, summary)) return false;

    summary.actions = actions::inspect(run, plan.actions);
    if (checkpoint(S::Actions, summary)) return false;

    summary.forms = forms::inspect(run, plan.forms);
    if (checkpoint(S::Forms, summary)) return false;

    summary.annotations =
        annotations::inspect(run, summary.document_features.catalog_contains_lang, plan.annotations);
    if (checkpoint(S::Annotations, summary)) return false;
    if (checkpoint(S::DocumentFeaturesComplete, summary)) return false;

    summary.stream_safety = stream_safety::inspect(run, summary.content);
    if (checkpoint(S::StreamSafety, summary)) return false;

    summary.unicode_names = unicode_names::inspect(run, plan.unicode_names);
    if (checkpoint(S::UnicodeNames, summary)) return false;

    summary.font_embedding = font_embedding::inspect(run, summary.content, plan.font_details);
    return !checkpoint(S::Complete, summary);
}

bool compliance_run_evaluates(ValidationProfile profile, InspectionStage stage) {
    if (!is_pdfua(profile)) return stage != S::DocumentFeatures;
    switch (stage) {
        case S::DocumentFeatures:
        case S::Content:
        case S::Annotations:
        case S::Actions:
        case S::Forms:
        case S::Complete: return true;
        default: return false;
    }
}

// The summary of a run that cannot look inside the document: only the header facts.
InspectionSummary header_only_summary(const ValidationPreparation& preparation) {
    InspectionSummary summary;
    summary.header = preparation.syntax.header;
    return summary;
}

// The summary before any inspector: the facts preparation already gathered.
InspectionSummary prepared_summary(const ValidationPreparation& preparation) {
    InspectionSummary summary = header_only_summary(preparation);
    summary.object_limits = preparation.object_limits;
    return summary;
}

template <class Routine>
auto catching_run_errors(Routine&& routine) -> decltype(routine()) {
    try {
        return routine();
    } catch (PdfError& error) {
        return ValidationError(std::move(error));
    } catch (ValidationError& error) {
        return std::move(error);
    }
}

}  // namespace

namespace {

// One full run of `profile` over a prepared document; `document` becomes the report's.
// The preparation is only read, and every run has its own context (caches and charges),
// so each run over a shared preparation reports what a run of that profile alone would.
ValidationReport full_run(std::span<const std::uint8_t> bytes, const ValidationPreparation& preparation,
                          ValidationProfile profile, const SafetyLimits& limits, ValidationMode mode,
                          PdfDocument document) {
    const InspectionPlan plan = InspectionPlan::for_profile(profile);
    InspectionSummary summary = header_only_summary(preparation);
    if (!preparation.normalized.encrypted_content_unavailable) {
        summary = prepared_summary(preparation);
        const EnclosingRun self{bytes};
        const RunContext run{bytes, preparation, limits, &self, &nested_compliance_run};
        // Between stages, the mapped pages a stage read are given back.
        run_inspectors(run, plan, summary, [&](InspectionStage, const InspectionSummary&) {
            if (preparation.paging != nullptr) preparation.paging->release_all();
            return false;
        });
    }
    ValidationFailures failures = collect_validation_failures(document, summary, profile, mode, std::nullopt);
    return finish_report(std::move(failures), std::move(document), profile);
}

// Full runs of every profile the preparation settled, in its order.
Result<std::vector<ValidationReport>> full_runs(std::span<const std::uint8_t> bytes,
                                                const PreparationOptions& options, const SafetyLimits& limits,
                                                ValidationMode mode) {
    return catching_run_errors([&]() -> Result<std::vector<ValidationReport>> {
        ValidationPreparation preparation = prepare_for_validation(bytes, limits, options);
        std::vector<ValidationReport> reports;
        for (std::size_t i = 0; i < preparation.profiles.size(); ++i) {
            // The last run takes the document facts; the ones before it copy them.
            const bool last = i + 1 == preparation.profiles.size();
            reports.push_back(full_run(bytes, preparation, preparation.profiles[i], limits, mode,
                                       last ? std::move(preparation.normalized) : preparation.normalized));
        }
        return reports;
    });
}

// One compliance run of `profile` over a prepared document.
ComplianceResult lazy_run(std::span<const std::uint8_t> bytes, const ValidationPreparation& preparation,
                          ValidationProfile profile, const SafetyLimits& limits, const EnclosingRun& self) {
    const PdfDocument& document = preparation.normalized;
    const InspectionSummary header_only = header_only_summary(preparation);

    // Content that could not be decrypted is never inspected, exactly as in the full
    // run: the answer comes from one evaluation on the header facts.
    if (document.encrypted_content_unavailable) {
        const ValidationFailures failures =
            collect_validation_failures(document, header_only, profile, ValidationMode::Lazy, std::nullopt);
        return ComplianceResult{failures.empty(), profile};
    }

    const RunContext run{bytes, preparation, limits, &self, &nested_compliance_run};
    if (has_preflight_failure(document, header_only.header, profile)) {
        // The full run would hit an exceeded content limit while executing content;
        // report that error rather than a verdict the full run never reaches.
        check_content_limits(run);
        return ComplianceResult{false, profile};
    }

    InspectionSummary summary = prepared_summary(preparation);
    const bool passed = run_inspectors(
        run, InspectionPlan::for_profile(profile), summary,
        [&](InspectionStage stage, const InspectionSummary& so_far) {
            if (preparation.paging != nullptr) preparation.paging->release_all();
            if (!compliance_run_evaluates(profile, stage)) return false;
            return !collect_validation_failures(document, so_far, profile, ValidationMode::Lazy, stage).empty();
        });
    return ComplianceResult{passed, profile};
}

// Compliance runs of the profiles the preparation settled, in its order; with
// `stop_at_failure`, none after the first profile the document does not meet.
Result<std::vector<ComplianceResult>> lazy_runs(std::span<const std::uint8_t> bytes,
                                                const PreparationOptions& options, const SafetyLimits& limits,
                                                const EnclosingRun* enclosing, bool stop_at_failure) {
    const EnclosingRun self{bytes, enclosing, enclosing ? enclosing->depth + 1 : 1};
    return catching_run_errors([&]() -> Result<std::vector<ComplianceResult>> {
        const ValidationPreparation preparation = prepare_for_validation(bytes, limits, options);
        std::vector<ComplianceResult> results;
        for (const ValidationProfile profile : preparation.profiles) {
            results.push_back(lazy_run(bytes, preparation, profile, limits, self));
            if (stop_at_failure && !results.back().is_compliant) break;
        }
        return results;
    });
}

PreparationOptions preparation_options(const ValidationOptions& options, bool font_summary) {
    return PreparationOptions{
        .profile = options.profile, .font_summary = font_summary, .fallback_profile = options.fallback_profile};
}

// The compliance answer over every settled profile: compliant only when every one is
// met, reported under the first one that is not (else the last one checked).
Result<ComplianceResult> all_met(Result<std::vector<ComplianceResult>> results) {
    if (!results) return results.error();
    return results.value().back();
}

}  // namespace

Result<ValidationReport> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                  std::optional<ValidationProfile> profile_option,
                                                  const SafetyLimits& limits, ValidationMode mode) {
    return catching_run_errors([&]() -> Result<ValidationReport> {
        ValidationPreparation preparation =
            prepare_for_validation(bytes, limits, PreparationOptions{.profile = profile_option});
        const ValidationProfile profile = preparation.profiles.front();
        return full_run(bytes, preparation, profile, limits, mode, std::move(preparation.normalized));
    });
}

Result<bool> nested_compliance_run(std::span<const std::uint8_t> bytes, ValidationProfile profile,
                                   const SafetyLimits& limits, const EnclosingRun* enclosing) {
    Result<ComplianceResult> result = validate_bytes_lazy(bytes, profile, limits, enclosing);
    if (!result) return result.error();
    return result.value().is_compliant;
}

Result<ComplianceResult> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                             std::optional<ValidationProfile> profile_option,
                                             const SafetyLimits& limits, const EnclosingRun* enclosing) {
    return all_met(lazy_runs(bytes, PreparationOptions{.profile = profile_option, .font_summary = false}, limits,
                             enclosing, true));
}

namespace {

// Runs `routine` over `bytes` under the SIGBUS guard: an input mapped from a file
// that shrinks during the run then ends the run with an I/O error, never the process.
// The caller's own memory may be such a mapping too (a Python mmap object).
template <class T, class Routine>
Result<T> guarded_run(std::span<const std::uint8_t> bytes, Routine&& routine) {
    const InputGuard guard(bytes);
    Result<T> result = routine();
    if (guard.faulted()) {
        return ValidationError(IoError{EIO, "the input's file shrank while it was being read"});
    }
    return result;
}

// Runs `routine(bytes, paging)` over the file at `path`, read in place, then checks
// that the file did not change meanwhile: whatever the run found is replaced by an
// I/O error if it did.
template <class T, class Routine>
Result<T> over_file(const std::string& path, const SafetyLimits& limits, Routine&& routine) {
    Result<InputFile> opened = InputFile::open(path, limits);
    if (!opened) return opened.error();
    const InputFile& file = opened.value();
    const InputGuard guard(file.bytes());
    Result<T> result = routine(file.bytes(), &file.paging());
    if (std::optional<IoError> changed = file.changed(guard.faulted())) return ValidationError(std::move(*changed));
    return result;
}

Result<ValidationReport> single_report(std::span<const std::uint8_t> bytes, const ValidationOptions& options,
                                       const InputPaging* paging) {
    return catching_run_errors([&]() -> Result<ValidationReport> {
        PreparationOptions preparing = preparation_options(options, true);
        preparing.paging = paging;
        ValidationPreparation preparation = prepare_for_validation(bytes, options.limits, preparing);
        const ValidationProfile profile = preparation.profiles.front();
        return full_run(bytes, preparation, profile, options.limits, ValidationMode::Exhaustive,
                        std::move(preparation.normalized));
    });
}

Result<std::vector<ValidationReport>> declared_reports(std::span<const std::uint8_t> bytes,
                                                       const ValidationOptions& options, const InputPaging* paging) {
    PreparationOptions preparing = preparation_options(options, true);
    preparing.paging = paging;
    return full_runs(bytes, preparing, options.limits, ValidationMode::Exhaustive);
}

Result<std::vector<ComplianceResult>> declared_answers(std::span<const std::uint8_t> bytes,
                                                       const ValidationOptions& options, const InputPaging* paging,
                                                       bool stop_at_failure) {
    PreparationOptions preparing = preparation_options(options, false);
    preparing.paging = paging;
    return lazy_runs(bytes, preparing, options.limits, nullptr, stop_at_failure);
}

}  // namespace

Result<ValidationReport> validate_pdf(const std::string& path, const ValidationOptions& options) {
    Result<ValidationReport> report = over_file<ValidationReport>(
        path, options.limits,
        [&](std::span<const std::uint8_t> bytes, const InputPaging* paging) {
            return single_report(bytes, options, paging);
        });
    if (report) report.value().source = path;
    return report;
}

Result<ValidationReport> validate_pdf_bytes(std::span<const std::uint8_t> bytes, const ValidationOptions& options) {
    return guarded_run<ValidationReport>(bytes, [&] { return single_report(bytes, options, nullptr); });
}

Result<std::vector<ValidationReport>> validate_declared(const std::string& path, const ValidationOptions& options) {
    Result<std::vector<ValidationReport>> reports = over_file<std::vector<ValidationReport>>(
        path, options.limits, [&](std::span<const std::uint8_t> bytes, const InputPaging* paging) {
            return declared_reports(bytes, options, paging);
        });
    if (reports) {
        for (ValidationReport& report : reports.value()) report.source = path;
    }
    return reports;
}

Result<std::vector<ValidationReport>> validate_declared_bytes(std::span<const std::uint8_t> bytes,
                                                              const ValidationOptions& options) {
    return guarded_run<std::vector<ValidationReport>>(bytes,
                                                      [&] { return declared_reports(bytes, options, nullptr); });
}

Result<ComplianceResult> is_pdf_compliant(const std::string& path, const ValidationOptions& options) {
    return over_file<ComplianceResult>(path, options.limits,
                                       [&](std::span<const std::uint8_t> bytes, const InputPaging* paging) {
                                           return all_met(declared_answers(bytes, options, paging, true));
                                       });
}

Result<ComplianceResult> is_pdf_compliant_bytes(std::span<const std::uint8_t> bytes,
                                                const ValidationOptions& options) {
    return guarded_run<ComplianceResult>(bytes,
                                         [&] { return all_met(declared_answers(bytes, options, nullptr, true)); });
}

Result<std::vector<ComplianceResult>> check_declared(const std::string& path, const ValidationOptions& options) {
    return over_file<std::vector<ComplianceResult>>(
        path, options.limits, [&](std::span<const std::uint8_t> bytes, const InputPaging* paging) {
            return declared_answers(bytes, options, paging, false);
        });
}

Result<std::vector<ComplianceResult>> check_declared_bytes(std::span<const std::uint8_t> bytes,
                                                           const ValidationOptions& options) {
    return guarded_run<std::vector<ComplianceResult>>(
        bytes, [&] { return declared_answers(bytes, options, nullptr, false); });
}

}  // namespace veltra
