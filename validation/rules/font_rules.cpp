// SPDX-License-Identifier: Apache-2.0
// The font rules (ISO 19005-1, 6.3; ISO 19005-2 and -3, 6.2.11; ISO 14289-1, 7.21): which
// lists of the font inspector's summary feed which rule.
#include "rules/font_rules.hpp"

#include <algorithm>

#include "rules/rule_links.hpp"

namespace veltra {
namespace {

using F = FontEmbeddingSummary;

// ISO 19005-1, 6.3.5 requires the /CharSet of a Type 1 subset; ISO 19005-2, 6.2.11.4.2
// only asks that a /CharSet, when present, lists the glyphs. One failure for both lists.
void report_type1_subset_charsets(std::string_view rule, const F& s, const ProfileRules& rules) {
    std::vector<RuleFailure> charsets = pdfa_part(rules.profile) == 1 ? s.type1_subsets_without_charset
                                                                      : std::vector<RuleFailure>{};
    charsets.insert(charsets.end(), s.invalid_type1_subset_charsets.begin(), s.invalid_type1_subset_charsets.end());
    aggregate_failures(rules.failures, rule, charsets);
}

// Nesting is found while content runs, where repeated findings are counted, not kept.
void report_graphics_state_nesting(std::string_view rule, const F& s, const ProfileRules& rules) {
    aggregate_content_findings(rules.failures, rule, std::nullopt,
                               s.excessive_graphics_state_nesting);
}

// Findings of `findings` that are not also in `exempt`.
std::vector<RuleFailure> without(const std::vector<RuleFailure>& findings, const std::vector<RuleFailure>& exempt) {
    std::vector<RuleFailure> out;
    for (const RuleFailure& f : findings) {
        if (std::find(exempt.begin(), exempt.end(), f) == exempt.end()) out.push_back(f);
    }
    return out;
}

// ISO 19005-1, 6.3.8 / ISO 19005-2, 6.2.11.7.2: Unicode mapping (levels A and U); PDF/A-2
// and PDF/A-3 map a Type 3 font's codes through its glyph names as well.
void report_unicode_mappings(std::string_view rule, const F& s, const ProfileRules& rules) {
    aggregate_failures(rules.failures, rule,
                       pdfa_part(rules.profile) == 1
                           ? s.invalid_unicode_mappings
                           : without(s.invalid_unicode_mappings, s.unicode_mapping_type3_exemptions));
}

// ISO 19005-1, 6.3.4 / ISO 19005-2, 6.2.11.4.1: every used font's program is embedded;
// the message names the fonts found.
void report_unembedded_fonts(std::string_view rule, const F& s, const ProfileRules& rules) {
    if (s.failures.empty()) return;
    const JoinedFailure joined = joined_failure(s.failures);
    ValidationFailure reported =
        failure(rule, "font program is not embedded for " + joined.message, joined.object_id, FailureCategory::Conformance);
    reported.occurrences = occurrences_of(s.failures);
    for (FailureOccurrence& occurrence : reported.occurrences) {
        occurrence.message = "font program is not embedded for " + occurrence.message;
    }
    rules.failures.push(std::move(reported));
    rules.failures.add_failed_checks(s.failures.size() - 1);  // push counted the first font
}

// PDF/UA-1 reports a missing glyph of any font kind under one rule, in object order.
void report_pdfua_glyph_presence(std::string_view rule, const F& s, const ProfileRules& rules) {
    std::vector<RuleFailure> glyphs = s.missing_truetype_glyphs;
    glyphs.insert(glyphs.end(), s.missing_type1_glyphs.begin(), s.missing_type1_glyphs.end());
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const RuleFailure& a, const RuleFailure& b) {
        if (a.object_id.has_value() != b.object_id.has_value()) return !a.object_id.has_value();
        if (a.object_id && *a.object_id != *b.object_id) return *a.object_id < *b.object_id;
        return a.description < b.description;
    });
    aggregate_failures(rules.failures, rule, glyphs);
}

// In evaluation order. A rule linked twice reports its second list as a second failure.
constexpr RuleLink<F> font_links[] = {
    // PDF/A (ISO 19005-1, 6.3; ISO 19005-2 and -3, 6.2.11).
    same_list("PDFA1B-FONT-TYPE-001", &F::invalid_types),
    same_list("PDFA1B-FONT-SUBTYPE-001", &F::invalid_subtypes),
    same_list("PDFA1B-FONT-BASEFONT-001", &F::invalid_base_fonts),
    same_list("PDFA1B-FONT-FIRSTCHAR-001", &F::invalid_first_chars),
    same_list("PDFA1B-FONT-LASTCHAR-001", &F::invalid_last_chars),
    same_list("PDFA1B-FONT-WIDTHS-001", &F::invalid_widths),
    list_per_part("PDFA1B-FONT-FILE-SUBTYPE-001", &F::invalid_font_file_subtypes, &F::invalid_font_file_subtypes_pdfa2),
    list_per_part("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", &F::incompatible_type0_system_info,
                  &F::incompatible_type0_system_info_pdfa2),
    list_per_part("PDFA1B-CIDTOGIDMAP-001", &F::invalid_cid_to_gid_maps, &F::invalid_cid_to_gid_maps_pdfa2),
    later_parts_only("PDFA1B-CMAP-EMBEDDING-001", &F::unembedded_cmaps),
    same_list("PDFA1B-CMAP-WMODE-001", &F::invalid_cmap_wmodes),
    same_list("PDFA1B-CMAP-CID-RANGE-001", &F::invalid_cmap_cids),
    same_list("PDFA1B-CMAP-REFERENCE-001", &F::invalid_cmap_references),
    same_list("PDFA1B-CMAP-MAX-CID-001", &F::oversized_cmap_cids),
    written_out("PDFA1B-TYPE1-SUBSET-CHARSET-001", report_type1_subset_charsets),
    same_list("PDFA1B-CID-SUBSET-CIDSET-001", &F::invalid_cid_subset_cidsets),
    list_per_part("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", &F::invalid_nonsymbolic_truetype_encodings,
                  &F::invalid_nonsymbolic_truetype_encodings_pdfa2),
    same_list("PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", &F::invalid_symbolic_truetype_encodings),
    list_per_part("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", &F::invalid_symbolic_truetype_cmaps,
                  &F::invalid_symbolic_truetype_cmaps_pdfa2),
    same_list("PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", &F::missing_truetype_glyphs),
    same_list("PDFA1B-TYPE1-GLYPH-PRESENCE-001", &F::missing_type1_glyphs),
    same_list("PDFA1B-TRUETYPE-GLYPH-WIDTH-001", &F::inconsistent_truetype_widths),
    written_out("PDFA1B-GRAPHICS-STATE-NESTING-001", report_graphics_state_nesting),
    // PDF/A-1 reports these findings under the rules above as a second failure.
    part_1_only("PDFA1B-CID-SUBSET-CIDSET-001", &F::missing_cid_subset_cidsets),
    part_1_only("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", &F::invalid_nonsymbolic_truetype_cmaps),
    part_1_only("PDFA1B-CMAP-EMBEDDING-001", &F::unembedded_predefined_cmaps),
    same_list("PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", &F::invalid_nonsymbolic_truetype_cmaps),
    written_out("PDFA1A-UNICODE-MAPPING-001", report_unicode_mappings),
    same_list("PDFA1B-UNICODE-VALUE-001", &F::invalid_unicode_values),
    same_list("PDFA1A-UNICODE-PUA-ACTUALTEXT-001", &F::unicode_pua_without_actual_text),
    same_list("PDFA1B-NOTDEF-GLYPH-001", &F::notdef_glyphs),
    written_out("PDFA1B-FONT-EMBEDDING-001", report_unembedded_fonts),
    // PDF/UA-1 (ISO 14289-1, 7.21).
    same_list("PDFUA1-TYPE0-CID-SYSTEM-INFO-001", &F::incompatible_type0_system_info_pdfua1),
    same_list("PDFUA1-FONT-EMBEDDING-001", &F::failures),
    same_list("PDFUA1-FONT-TYPE1-CHARSET-001", &F::invalid_type1_charsets_pdfua1),
    same_list("PDFUA1-CID-SUBSET-CIDSET-001", &F::invalid_cid_subset_cidsets_pdfua1),
    written_out("PDFUA1-FONT-GLYPH-PRESENCE-001", report_pdfua_glyph_presence),
    same_list("PDFUA1-FONT-GLYPH-WIDTH-001", &F::inconsistent_truetype_widths),
    same_list("PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", &F::invalid_nonsymbolic_truetype_cmaps),
    same_list("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", &F::invalid_nonsymbolic_truetype_encodings_pdfua1),
    same_list("PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", &F::invalid_symbolic_truetype_encodings),
    same_list("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", &F::invalid_symbolic_truetype_cmaps_pdfa2),
    same_list("PDFUA1-FONT-UNICODE-MAPPING-001", &F::invalid_unicode_mappings),
    same_list("PDFUA1-FONT-UNICODE-VALUE-001", &F::invalid_unicode_values_pdfua1),
    same_list("PDFUA1-NOTDEF-GLYPH-001", &F::notdef_glyphs_pdfua1),
    same_list("PDFUA1-CIDTOGIDMAP-001", &F::invalid_cid_to_gid_maps_pdfa2),
    same_list("PDFUA1-CMAP-EMBEDDING-001", &F::unembedded_cmaps),
    same_list("PDFUA1-CMAP-WMODE-001", &F::invalid_cmap_wmodes),
    same_list("PDFUA1-CMAP-REFERENCE-001", &F::invalid_cmap_references),
};

}  // namespace

std::span<const RuleLink<FontEmbeddingSummary>> font_rule_links() { return font_links; }

void validate_font_embedding(const FontEmbeddingSummary& summary, ValidationProfile profile,
                             ValidationFailures& failures) {
    report_links(font_links, summary, ProfileRules{failures, profile});
}

}  // namespace veltra
