// SPDX-License-Identifier: Apache-2.0
// The validation pipeline and the rule layer: the library's four entry routines, the
// stages of a run in their order, and the frame that evaluates rule groups per profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "structure/document_features.hpp"
#include "core/error.hpp"
#include "core/limits.hpp"
#include "run/inspection_summary.hpp"
#include "model/model.hpp"
#include "core/profile.hpp"
#include "report/report.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

// Checkpoints of a run. The values are identities; stages are reached in the order of
// the inspectors (actions and forms come before annotations).
enum class InspectionStage : std::uint8_t {
    DocumentFeatures = 0,
    Content = 1,
    IccBased = 2,
    XObjects = 3,
    Graphics = 4,
    Annotations = 5,
    Actions = 6,
    Forms = 7,
    DocumentFeaturesComplete = 8,
    StreamSafety = 9,
    UnicodeNames = 10,
    Complete = 11,
};

// How much detail each inspector must gather in this run.
struct InspectionPlan {
    FeatureDemand document_features;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;
    bool pdfua_content = false;  // content findings only PDF/UA rules read (tagging, languages)

    static InspectionPlan for_profile(ValidationProfile profile);
    // Settles the needs still Unknown from what content execution discovered.
    InspectionPlan after_content_discovery(const ContentExecutionSummary& content,
                                           const DocumentFeatureSummary& features) const;

    friend bool operator==(const InspectionPlan&, const InspectionPlan&) = default;
};

// Settles one need from a fact; an unknown fact leaves an Unknown need Unknown.
InspectionNeed settle_need(InspectionNeed need, std::optional<bool> fact);

// The rule layer: evaluates the profile's rule groups in order over the summaries.
// With `stage`, only the summaries up to that checkpoint exist and the layer returns
// at that stage's point; in Lazy mode it returns after the first group that failed.
ValidationFailures collect_validation_failures(const PdfDocument& document, const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage);

// Whether the document-level rules that need no inspector already fail: the compliance
// run's answer before any inspection.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header, ValidationProfile profile);

Result<ValidationReport> validate_bytes_with_mode(std::span<const std::uint8_t> bytes,
                                                  std::optional<ValidationProfile> profile,
                                                  const SafetyLimits& limits, ValidationMode mode);
// `enclosing`: the runs this one is nested in, when it validates an embedded file.
Result<ComplianceResult> validate_bytes_lazy(std::span<const std::uint8_t> bytes,
                                             std::optional<ValidationProfile> profile, const SafetyLimits& limits,
                                             const EnclosingRun* enclosing = nullptr);

// The nested compliance run of an embedded PDF file (a NestedComplianceRun): the lazy
// run under `profile`, nested in `enclosing`.
Result<bool> nested_compliance_run(std::span<const std::uint8_t> bytes, ValidationProfile profile,
                                   const SafetyLimits& limits, const EnclosingRun* enclosing);

// The entry routines. A path is given in the platform's bytes; the file is read in
// place (mapped, never copied: see reader/input_file.hpp), and one that changes while
// it is read ends the run with an I/O error. Bytes are read in place too, and must
// stay unchanged for the call. Without a profile in the
// options, the runs take the profiles the document declares (PDF/A before PDF/UA) or,
// when it declares none, the options' fallback profile.
// One report: of the profile given, else of the first declared profile.
Result<ValidationReport> validate_pdf(const std::string& path, const ValidationOptions& options);
Result<ValidationReport> validate_pdf_bytes(std::span<const std::uint8_t> bytes, const ValidationOptions& options);
// One report per profile (the one given, else each declared one), in order, from one
// preparation of the document; each equals that profile's validate_pdf report. An
// error of any run ends the call.
Result<std::vector<ValidationReport>> validate_declared(const std::string& path, const ValidationOptions& options);
Result<std::vector<ValidationReport>> validate_declared_bytes(std::span<const std::uint8_t> bytes,
                                                              const ValidationOptions& options);
// Compliant only when compliant under every profile (the one given, else each declared
// one); `profile` is the first one not met, else the last one checked. Stops at the
// first profile not met.
Result<ComplianceResult> is_pdf_compliant(const std::string& path, const ValidationOptions& options);
Result<ComplianceResult> is_pdf_compliant_bytes(std::span<const std::uint8_t> bytes,
                                                const ValidationOptions& options);
// One compliance answer per profile, as validate_declared gives reports.
Result<std::vector<ComplianceResult>> check_declared(const std::string& path, const ValidationOptions& options);
Result<std::vector<ComplianceResult>> check_declared_bytes(std::span<const std::uint8_t> bytes,
                                                           const ValidationOptions& options);

}  // namespace veltra
