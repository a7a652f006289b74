// SPDX-License-Identifier: Apache-2.0
// The graphics-state rules (ISO 19005-1, 6.2.8 and 6.4; ISO 19005-2 and -3, 6.2.5 and
// 6.4): which lists of the graphics inspector's summary feed which rule.
#include "rules/graphics_rules.hpp"

#include "rules/content_rules.hpp"

namespace veltra {
namespace {

using G = GraphicsSummary;

// In evaluation order.
constexpr RuleLink<G> graphics_links[] = {
    same_list("PDFA1B-EXTGSTATE-TR-001", &G::transfer_functions),
    same_list("PDFA1B-EXTGSTATE-TR2-001", &G::transfer_functions_2),
    same_list("PDFA1B-RENDERING-INTENT-001", &G::rendering_intents),
    // ISO 19005-1, 6.4: no transparency of any kind.
    same_list("PDFA1B-EXTGSTATE-SMASK-001", &G::extgstate_soft_masks),
    same_list("PDFA1B-XOBJECT-SMASK-001", &G::xobject_soft_masks),
    same_list("PDFA1B-TRANSPARENCY-GROUP-001", &G::transparency_groups),
    list_per_part("PDFA1B-EXTGSTATE-BLEND-MODE-001", &G::blend_modes, &G::blend_modes_pdfa2),
    same_list("PDFA1B-EXTGSTATE-STROKE-ALPHA-001", &G::stroke_alpha),
    same_list("PDFA1B-EXTGSTATE-FILL-ALPHA-001", &G::fill_alpha),
    // ISO 19005-2, 6.2.5: halftone phase, types, names and transfer functions.
    same_list("PDFA1B-EXTGSTATE-HTP-001", &G::extgstate_htp),
    same_list("PDFA1B-HALFTONE-TYPE-001", &G::halftone_types),
    same_list("PDFA1B-HALFTONE-NAME-001", &G::halftone_names),
    same_list("PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", &G::halftone_transfer_functions),
};

}  // namespace

std::span<const RuleLink<GraphicsSummary>> graphics_rule_links() { return graphics_links; }

void validate_graphics(const GraphicsSummary& summary, const ContentExecutionSummary& content,
                       ValidationProfile profile, const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    const ProfileRules rules{failures, profile};
    report_links(graphics_links, summary, rules);
    // ISO 19005-2, 6.2.10: without a PDF/A output intent, a page that uses transparency
    // needs a blending colour space in its group; the output intent is not a graphics fact.
    if (!output_color_space) {
        rules.aggregate("PDFA1B-TRANSPARENCY-GROUP-CS-001", summary.pages_with_transparency_missing_cs);
    }
    validate_pdfa_graphics_content(content, profile, failures);
}

}  // namespace veltra
