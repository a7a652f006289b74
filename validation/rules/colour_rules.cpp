// SPDX-License-Identifier: Apache-2.0
// The colour-space rules (ISO 19005-1, 6.2.3; ISO 19005-2 and -3, 6.2.4): which lists of
// the colour-space inspector's summary feed which rule, and the device colour spaces
// judged against the output intent.
#include "rules/colour_rules.hpp"

namespace veltra {
namespace {

using C = IccBasedSummary;

// Findings without an object name the space they come from by these labels.
constexpr std::string_view direct_profile = "direct profile";
constexpr std::string_view direct_devicen = "direct DeviceN space";

constexpr RuleLink<C> colour_links[] = {
    list_per_part("PDFA1B-ICCBASED-001", &C::failures, &C::failures_pdfa2, direct_profile),
    same_list("PDFA1B-ICCBASED-COMPONENTS-001", &C::component_failures, direct_profile),
    list_per_part("PDFA1B-DEVICEN-COMPONENTS-001", &C::invalid_devicen_components,
                  &C::invalid_devicen_components_pdfa2, direct_devicen),
    same_list("PDFA1B-DEVICEN-COLORANTS-001", &C::invalid_devicen_colorants, direct_devicen),
    same_list("PDFA1B-SEPARATION-CONSISTENCY-001", &C::inconsistent_separations),
};

}  // namespace

std::span<const RuleLink<IccBasedSummary>> colour_rule_links() { return colour_links; }

void validate_icc_based(const IccBasedSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(colour_links, summary, ProfileRules{failures, profile});
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationProfile profile,
                                  ValidationFailures& failures) {
    // ISO 19005-1, 6.2.3.3 / ISO 19005-2, 6.2.4.3: a device colour space may be used
    // only where the PDF/A output intent's profile has the same colour space (any
    // output intent suffices for DeviceGray). The messages name what was found.
    const std::string part = std::string(part_name(profile));
    const std::string output = output_color_space ? "the " + part + " output colour space is " + quoted_text(*output_color_space)
                                                  : "there is no " + part + " output intent with a readable profile";
    if (summary.device_rgb_use && output_color_space != "RGB ") {
        record_composed(failures, "PDFA1B-DEVICE-RGB-001",
                        "DeviceRGB is selected in " + summary.device_rgb_use->context + ", but " + output,
                        summary.device_rgb_use->place);
    }
    if (summary.device_cmyk_use && output_color_space != "CMYK") {
        record_composed(failures, "PDFA1B-DEVICE-CMYK-001",
                        "DeviceCMYK is selected in " + summary.device_cmyk_use->context + ", but " + output,
                        summary.device_cmyk_use->place);
    }
    if (summary.device_gray_use && !output_color_space) {
        record_composed(failures, "PDFA1B-DEVICE-GRAY-001",
                        "DeviceGray is selected in " + summary.device_gray_use->context + ", but no " + part +
                            " output colour space is defined",
                        summary.device_gray_use->place);
    }
}

}  // namespace veltra
