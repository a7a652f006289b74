// SPDX-License-Identifier: Apache-2.0
// Where the font inspector meets the CMap reader (ISO 32000-1, 9.7.5): the predefined
// CMap names and resources, the checks of an embedded CMap stream, the CIDs of shown
// text and the document-wide scan of embedded CMaps.
#include <memory>
#include <utility>

#include "fonts/font_embedding.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace veltra::font_embedding {

namespace {

// The decoder of a Type0 font's /Encoding entry. A decoder reached through a reference
// is built once per run and shared; a direct entry is read at each use.
std::shared_ptr<const CmapDecoder> type0_cmap_decoder(Scanner& scanner, const PdfObject& font) {
    const PdfObject entry = font.get("Encoding");
    const std::optional<PdfObjectId> id = entry.is_indirect() ? entry.object_id() : std::nullopt;
    if (id) {
        if (const auto found = scanner.cmap_decoders.find(*id); found != scanner.cmap_decoders.end()) return found->second;
    }
    const std::optional<PdfObject> encoding = resolve_optional(scanner.resolver, entry);
    auto decoder = std::make_shared<const CmapDecoder>(encoding ? resolve_cmap_decoder(*encoding, scanner.limits)
                                                                : CmapDecoder::unavailable());
    if (id) scanner.cmap_decoders.emplace(*id, decoder);
    return decoder;
}

}  // namespace

// ISO 19005-2, 6.2.11.3.3: a CMap named by a Type0 font need not be embedded when it is
// one of the predefined CMaps of ISO 32000-1:2008, Table 118.
bool is_pdfa2_predefined_cmap_name(std::string_view name) { return is_pdfa_2_3_predefined_cmap(name); }

// The /CIDSystemInfo written in the text of the predefined CMap resource of that name.
std::optional<CidSystemInfo> predefined_cmap_system_info(std::string_view name) {
    const std::optional<std::string> resource = predefined_cmaps::get(name);
    if (!resource) return std::nullopt;
    std::optional<CmapSystemInfo> info = cmap_bytes_system_info(*resource);
    if (!info) return std::nullopt;
    return CidSystemInfo{std::move(info->registry), std::move(info->ordering), info->supplement};
}

// ISO 19005-1, 6.3.3.3 and ISO 19005-2, 6.2.11.3.3: an embedded CMap's /WMode agrees
// with its program, its CIDs stay within 0..65,535 (ISO 32000-1, Annex C) and it names
// no CMap outside the predefined set through /UseCMap or `usecmap`.
void inspect_embedded_cmap(Scanner& scanner, const PdfObject& cmap, std::optional<PdfObjectId> font_id,
                           const std::string& description) {
    const EmbeddedCmapFindings findings = veltra::inspect_embedded_cmap(scanner.resolver, cmap);
    FontEmbeddingSummary& found = scanner.found;
    if (findings.outside_reference) {
        found.invalid_cmap_references.push_back(font_failure(font_id, description, cmap_reference_detail));
    }
    if (findings.cid_over_limit) {
        found.invalid_cmap_cids.push_back(font_failure(font_id, description, cmap_cid_range_detail));
    }
    if (findings.wmode_mismatch) {
        const auto [program, dictionary] = *findings.wmode_mismatch;
        found.invalid_cmap_wmodes.push_back(font_failure(font_id, description, cmap_wmode_detail(program, dictionary)));
    }
}

// The CIDs shown with every used Type0 font, decoded once through its CMap for the
// glyph and CIDSet passes; then every embedded CMap of the document, used or not, is
// measured for CIDs above 65,535 (ISO 19005-1, 6.3.3.3; ISO 32000-1, Annex C).
std::vector<RuleFailure> cache_rendered_cids_and_scan_cmaps(Scanner& scanner) {
    for (auto& [key, use] : scanner.uses) {
        if (use.subtype != "Type0" || use.shown_bytes.empty()) continue;
        if (!std::holds_alternative<RenderedCidsUnset>(use.rendered_cids)) continue;
        const std::optional<PdfObject> font = resolve_optional(scanner.resolver, use.object);
        if (!font || !font->is_dictionary()) {
            use.rendered_cids = RenderedCidsUnavailable{};
            continue;
        }
        std::optional<std::vector<std::uint16_t>> cids = type0_cmap_decoder(scanner, *font)->decode(use.shown_bytes);
        if (!cids) {
            use.rendered_cids = RenderedCidsUnavailable{};
            continue;
        }
        use.unique_rendered_cids.insert(cids->begin(), cids->end());
        use.rendered_cids = std::move(*cids);
    }
    return inspect_all_embedded_cmap_cids(scanner.resolver);
}

}  // namespace veltra::font_embedding
