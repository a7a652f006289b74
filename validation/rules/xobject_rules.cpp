// SPDX-License-Identifier: Apache-2.0
// The XObject rules (ISO 19005-1, 6.2.4-6.2.7; ISO 19005-2 and -3, 6.2.8-6.2.9; ISO
// 14289-1, 7.21.8): which lists of the XObject inspector's summary feed which rule.
#include "rules/xobject_rules.hpp"

namespace veltra {
namespace {

using X = XObjectSummary;

// PDF/A-1 reports a form's PostScript alone (its /OPI goes to the OPI rule); PDF/A-2 and
// PDF/A-3 report the form's /OPI with its PostScript, as one failure.
void report_form_postscript(std::string_view rule, const X& s, const ProfileRules& rules) {
    if (pdfa_part(rules.profile) == 1) {
        aggregate_failures(rules.failures, rule, s.form_postscript);
        return;
    }
    std::vector<RuleFailure> postscript = s.form_opi;
    postscript.insert(postscript.end(), s.form_postscript.begin(), s.form_postscript.end());
    aggregate_failures(rules.failures, rule, postscript);
}

// The JPEG 2000 findings are kept as an array indexed by check (xobject.hpp).
template <std::size_t Index>
void report_jpeg2000(std::string_view rule, const X& s, const ProfileRules& rules) {
    aggregate_failures(rules.failures, rule, s.jpeg2000_failures[Index]);
}

// In evaluation order: PDF/A, then PDF/UA-1.
constexpr RuleLink<X> xobject_links[] = {
    part_1_only("PDFA1B-XOBJECT-OPI-001", &X::form_opi),
    written_out("PDFA1B-FORM-POSTSCRIPT-001", report_form_postscript),
    same_list("PDFA1B-IMAGE-ALTERNATES-001", &X::image_alternates),
    same_list("PDFA1B-XOBJECT-OPI-001", &X::image_opi),
    same_list("PDFA1B-IMAGE-INTERPOLATE-001", &X::image_interpolate),
    list_per_part("PDFA1B-IMAGE-BPC-001", &X::image_bits_per_component, &X::image_bits_per_component_pdfa2),
    same_list("PDFA1B-IMAGE-MASK-BPC-001", &X::mask_bits_per_component),
    same_list("PDFA1B-FORM-REFERENCE-001", &X::form_reference),
    same_list("PDFA1B-XOBJECT-POSTSCRIPT-001", &X::postscript_xobject),
    written_out("PDFA1B-JPEG2000-CHANNELS-001", report_jpeg2000<Jpeg2000Channels>),
    written_out("PDFA1B-JPEG2000-COLOR-SPECS-001", report_jpeg2000<Jpeg2000ColorSpecs>),
    written_out("PDFA1B-JPEG2000-COLOR-METHOD-001", report_jpeg2000<Jpeg2000ColorMethod>),
    written_out("PDFA1B-JPEG2000-COLOR-SPACE-001", report_jpeg2000<Jpeg2000ColorSpace>),
    written_out("PDFA1B-JPEG2000-BIT-DEPTH-001", report_jpeg2000<Jpeg2000BitDepth>),
    same_list("PDFUA1-FORM-REFERENCE-001", &X::form_reference),
};

}  // namespace

std::span<const RuleLink<XObjectSummary>> xobject_rule_links() { return xobject_links; }

void validate_xobjects(const XObjectSummary& summary, ValidationProfile profile, ValidationFailures& failures) {
    report_links(xobject_links, summary, ProfileRules{failures, profile});
}

}  // namespace veltra
