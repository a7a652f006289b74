// SPDX-License-Identifier: Apache-2.0
// Colour: the PDF/A rules on the output intents' profiles (ISO 19005-1, 6.2.2;
// ISO 19005-2, 6.2.3), and the colour spaces the document's
// content selects: ICCBased profiles, device spaces against the output intent, DeviceN
// and Separation spaces (ISO 19005-1, 6.2.3; ISO 19005-2, 6.2.4).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_support.hpp"
#include "model/object_resolution.hpp"
#include "model/output_intents.hpp"
#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "model/run_context.hpp"

namespace veltra {

struct PdfDocument;  // model.hpp

// ISO 19005-1, 6.2.3.3 (ICC.1:1998-09 or ICC.1:2001-04, major version below 3) and
// ISO 19005-2, 6.2.4.2 (up to ICC.1:2010, major version below 5): an input, display,
// output or colour-space-conversion profile of a grey, RGB, CMYK or Lab space.
bool conforms_to_pdfa_1_input_profile(const IccHeader& header);
bool conforms_to_pdfa_2_input_profile(const IccHeader& header);

// What the PDF/A output-intent rules judge (ISO 19005-1, 6.2.2; ISO 19005-2, 6.2.3).
struct OutputIntentFindings {
    // Destination profiles that are not output or monitor profiles of a grey, RGB or
    // CMYK space with an ICC version PDF/A-1 allows (major version below 3), or that
    // cannot be read; a finding without an object is a direct profile.
    std::vector<RuleFailure> invalid_profiles;
    std::vector<RuleFailure> invalid_profiles_pdfa2;  // the same for PDF/A-2 and -3 (below 5)
    // The first indirect destination profile and the first one that differs from it.
    std::optional<std::pair<PdfObjectId, PdfObjectId>> different_profiles;
    bool pdfx_profile_ref = false;       // a GTS_PDFX intent has /DestOutputProfileRef
    std::optional<PdfObjectId> catalog;  // the trailer's /Root, which names the intents
};

// The findings of the catalog's output intents; `catalog` is the trailer's /Root.
OutputIntentFindings find_output_intent_findings(const OutputIntentsSummary& intents,
                                                 std::optional<PdfObjectId> catalog);

// ---------------------------------------------------------------------------------
// Colour spaces selected by content

enum class DeviceColorSpace : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2 };

struct IccBasedSummary {
    std::vector<RuleFailure> failures;             // ISO 19005-1, 6.2.3.3: profiles failing the input-profile test
    std::vector<RuleFailure> failures_pdfa2;       // ISO 19005-2, 6.2.4.2: the same, PDF/A-2 versions
    std::vector<RuleFailure> component_failures;   // ISO 32000-1, 8.6.5.5: /N against the data colour space
    std::vector<RuleFailure> invalid_devicen_components;        // ISO 19005-1, 6.1.12: more than 8
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;  // ISO 19005-2, 6.1.13: more than 32
    std::vector<RuleFailure> invalid_devicen_colorants;  // ISO 19005-2, 6.2.4.4: spot colorant without /Colorants
    std::vector<RuleFailure> inconsistent_separations;   // ISO 19005-2, 6.2.4.4: one name, two definitions
    std::optional<ContentUse> device_gray_use;  // where DeviceGray is first used
    std::optional<ContentUse> device_rgb_use;   // where DeviceRGB is first used
    std::optional<ContentUse> device_cmyk_use;  // where DeviceCMYK is first used
};

namespace icc_based {

// Checks every selected colour space, scans every object for DeviceN arrays and
// compares Separation spaces by colorant name. Throws IccDecodeLimit and
// ReferenceDepth.
IccBasedSummary inspect(const RunContext& run, const ContentExecutionSummary& content);

// Resolved structural equality: arrays element by element, dictionaries key by key,
// streams by dictionary and decoded data, other values by value. A pair of objects met
// again while comparing counts as equivalent; nesting deeper than max_reference_depth
// throws ReferenceDepth.
bool equivalent_pdf_objects(const Resolver& resolver, const PdfObject& left, const PdfObject& right,
                            EquivalenceCache& cache);

// ISO 32000-1, 8.6.6.5: Cyan, Magenta, Yellow and Black.
bool is_process_colorant(std::string_view name);
// ISO 19005-2, 6.2.4.4: every spot colorant of a DeviceN array is a key of its
// attributes' /Colorants dictionary.
bool devicen_colorants_present(const Resolver& resolver, const PdfObject& devicen);

}  // namespace icc_based

}  // namespace veltra
