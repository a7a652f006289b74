// SPDX-License-Identifier: Apache-2.0
// Where the font inspector meets the checks of embedded programs and Unicode mapping:
// the rendered .notdef, TrueType, Type 1, Type 3, CFF and CIDSet glyph passes, then the
// Unicode mapping, value and PUA/ActualText passes, run in that order after every used
// font is recorded (ISO 19005-1, 6.3.5 to 6.3.8; ISO 19005-2, 6.2.11.4 to 6.2.11.8;
// ISO 14289-1, 7.21). Only the bytes and CIDs a document shows are examined.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "fonts/font_embedding.hpp"
#include "fonts/font_embedding_unicode.hpp"
#include "fonts/font_programs.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace veltra::font_embedding {

namespace {

using font_programs::CachedCffProgram;
using font_programs::CidToGidMap;
using font_programs::RawTrueType;
using font_programs::Type1Program;

// Programs parsed at most once per stream object for all passes of a run (a direct
// stream is parsed at each use).
struct ProgramCache {
    std::map<PdfObjectId, std::shared_ptr<const std::optional<Type1Program>>> type1;
    std::map<PdfObjectId, std::shared_ptr<CachedCffProgram>> cff;
    std::map<PdfObjectId, std::shared_ptr<const std::optional<RawTrueType>>> truetype;
    std::vector<std::shared_ptr<const void>> direct;  // programs of direct streams, kept for the run
};

struct Passes {
    Scanner& scanner;
    ProgramCache cache;

    const Resolver& resolver() const { return scanner.resolver; }
    FontEmbeddingSummary& found() { return scanner.found; }

    // The descriptor's program stream under `key`, with the entry as stored.
    std::optional<std::pair<PdfObject, PdfObject>> program_stream(const PdfObject& font, std::string_view key) {
        const auto descriptor = font_descriptor_dictionary(resolver(), font);
        if (!descriptor) return std::nullopt;
        PdfObject entry = descriptor->get(key);
        auto stream = resolve_optional(resolver(), entry);
        if (!stream || !stream->is_stream()) return std::nullopt;
        return std::pair{std::move(entry), std::move(*stream)};
    }

    template <typename Value, typename Make>
    std::shared_ptr<Value> cached(std::map<PdfObjectId, std::shared_ptr<Value>>& map, const PdfObject& entry, Make&& make) {
        const std::optional<PdfObjectId> id = entry.is_indirect() ? entry.object_id() : std::nullopt;
        if (id) {
            if (auto it = map.find(*id); it != map.end()) return it->second;
        }
        std::shared_ptr<Value> value = make();
        if (id) map.emplace(*id, value);
        else cache.direct.push_back(value);
        return value;
    }

    const std::optional<Type1Program>* type1_program(const PdfObject& font) {
        auto program = program_stream(font, "FontFile");
        if (!program) return nullptr;
        const auto& [entry, stream] = *program;
        auto value = cached(cache.type1, entry, [&] {
            return std::make_shared<const std::optional<Type1Program>>(
                font_programs::parse_type1_program(*cached_font_stream(scanner, entry, stream)));
        });
        return value->has_value() ? value.get() : nullptr;
    }

    const RawTrueType* truetype_program(const PdfObject& font) {
        auto program = program_stream(font, "FontFile2");
        if (!program) return nullptr;
        const auto& [entry, stream] = *program;
        auto value = cached(cache.truetype, entry, [&] {
            return std::make_shared<const std::optional<RawTrueType>>(
                RawTrueType::parse(*cached_font_stream(scanner, entry, stream)));
        });
        return value->has_value() ? &**value : nullptr;
    }

    // A CFF program with the stream object it came from (none for a direct stream).
    struct CffProgram {
        CachedCffProgram* program = nullptr;
        std::optional<PdfObjectId> id;

        explicit operator bool() const { return program != nullptr; }
        CachedCffProgram* operator->() const { return program; }
    };

    // /FontFile3 of subtype `subtype` (or /OpenType, whose 'CFF ' table is read).
    CffProgram cff_program(const PdfObject& font, std::string_view subtype) {
        auto program = program_stream(font, "FontFile3");
        if (!program) return {};
        const auto& [entry, stream] = *program;
        const auto declared = resolved_name(resolver(), stream, "Subtype");
        if (declared != subtype && declared != "OpenType") return {};
        auto value = cached(cache.cff, entry, [&] {
            return std::make_shared<CachedCffProgram>(cached_font_stream(scanner, entry, stream));
        });
        if (!value->parsed()) return {};
        return {value.get(), entry.is_indirect() ? entry.object_id() : std::nullopt};
    }

    // The advance width of a glyph of `cff`, its charstring evaluated once per program
    // and glyph in the run (the run's cff_glyph_widths).
    std::optional<double> cff_glyph_width(const CffProgram& cff, std::uint16_t glyph) {
        if (!cff.id) return cff->glyph_width(glyph);
        auto [it, inserted] = scanner.cff_glyph_widths.try_emplace({*cff.id, glyph});
        if (inserted) it->second = cff->glyph_width(glyph);
        return it->second;
    }

    // The byte-to-CID decoder of a Type0 font's /Encoding.
    CmapDecoder type0_decoder(const PdfObject& font) {
        const auto encoding = resolve_optional(resolver(), font.get("Encoding"));
        if (!encoding) return CmapDecoder::unavailable();
        return resolve_cmap_decoder(*encoding, scanner.limits);
    }

    // The distinct CIDs shown with a Type0 font: those the CMap reader cached, or,
    // before it has run, the shown bytes decoded here.
    std::optional<std::set<std::uint16_t>> rendered_cids(const FontUse& use, const PdfObject& font) {
        if (const auto* cids = std::get_if<std::vector<std::uint16_t>>(&use.rendered_cids)) {
            std::set<std::uint16_t> out(cids->begin(), cids->end());
            out.insert(use.unique_rendered_cids.begin(), use.unique_rendered_cids.end());
            return out;
        }
        if (std::holds_alternative<RenderedCidsUnavailable>(use.rendered_cids)) return std::nullopt;
        if (use.shown_bytes.empty()) return std::set<std::uint16_t>{};
        const auto decoded = type0_decoder(font).decode(use.shown_bytes);
        if (!decoded) return std::nullopt;
        return std::set<std::uint16_t>(decoded->begin(), decoded->end());
    }

    std::optional<PdfObject> font_dictionary(const FontUse& use) {
        auto font = resolve_optional(resolver(), use.object);
        if (!font || !font->is_dictionary()) return std::nullopt;
        return font;
    }

    void add(std::vector<RuleFailure>& list, const FontUse& use, const std::string& detail) {
        list.push_back(font_failure(use.object_id, use.description, detail));
    }
};

bool is_simple_subtype(const std::optional<std::string>& subtype) {
    return subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" || subtype == "Type3";
}

// ISO 32000-1, 9.6.2: /Widths entry of `code` (FirstChar based); none outside the
// array or for non-numeric entries.
std::optional<float> declared_width(const Resolver& resolver, const PdfObject& font, std::uint8_t code) {
    const auto first = resolved_integer(resolver, font, "FirstChar");
    const auto widths = resolved_array(resolver, font, "Widths");
    if (!first || !widths || code < *first) return std::nullopt;
    const std::uint64_t index = static_cast<std::uint64_t>(code - *first);
    if (index >= widths->array_size()) return std::nullopt;
    const auto item = resolve_optional(resolver, widths->array_item(static_cast<std::size_t>(index)));
    if (!item || (item->kind() != PdfObjectKind::Integer && item->kind() != PdfObjectKind::Real)) return std::nullopt;
    const auto value = item->as_number();
    return value ? std::optional<float>(static_cast<float>(*value)) : std::nullopt;
}

// "{prefix}{unit} width {program} {middle} {declared} {suffix}" with 3 decimals.
std::string width_detail(const char* format, unsigned unit, double program, double declared) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, unit, program, declared);
    return buffer;
}

// ISO 19005-2, 6.2.11.5: the program's advance and the dictionary's width agree to
// within one unit of 1/1000 text space.
bool widths_disagree(double program, double declared) { return std::fabs(program - declared) > 1.0; }

// The glyph name of a byte from the font's /Encoding, else the program's own encoding.
std::string simple_glyph_name(const SimpleFontEncoding& encoding, std::uint8_t byte,
                              const font_programs::Type1ProgramEncoding* program_encoding) {
    if (const std::string_view name = simple_font_glyph_name(encoding, byte); !name.empty()) return std::string(name);
    if (program_encoding) {
        if (auto it = program_encoding->names.find(byte); it != program_encoding->names.end()) return it->second;
        if (program_encoding->standard_base) {
            return std::string(predefined_encoding_glyph_name(PredefinedEncoding::Standard, byte));
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------
// .notdef (ISO 19005-2, 6.2.11.8; ISO 14289-1, 7.21.8)

constexpr std::string_view notdef_byte = "references the .notdef glyph for a rendered byte";
constexpr std::string_view notdef_cid = "references the .notdef glyph for a rendered CID";

// The bytes a simple font's encoding maps to .notdef, looked up once per font rather
// than once per shown byte.
using NotdefBytes = std::array<bool, 256>;

NotdefBytes notdef_bytes(const SimpleFontEncoding& encoding) {
    NotdefBytes out{};
    for (std::size_t b = 0; b < out.size(); ++b) {
        out[b] = simple_font_glyph_name(encoding, static_cast<std::uint8_t>(b)) == ".notdef";
    }
    return out;
}

bool shows_notdef(std::string_view bytes, const NotdefBytes* notdef, const CmapDecoder* decoder) {
    if (notdef) {
        return std::any_of(bytes.begin(), bytes.end(), [&](char c) { return (*notdef)[static_cast<std::uint8_t>(c)]; });
    }
    const auto cids = decoder->decode(bytes);
    return cids && std::find(cids->begin(), cids->end(), 0) != cids->end();
}

void inspect_rendered_notdef_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        if (is_simple_subtype(use.subtype)) {
            const SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
            for (const std::uint8_t byte : use.unique_shown_bytes) {
                if (simple_font_glyph_name(encoding, byte) == ".notdef") {
                    p.add(p.found().notdef_glyphs, use, std::string(notdef_byte));
                    break;
                }
            }
        } else if (use.subtype == "Type0") {
            const auto cids = p.rendered_cids(use, *font);
            if (cids && cids->contains(0)) p.add(p.found().notdef_glyphs, use, std::string(notdef_cid));
        }
    }
}

void inspect_pdfua1_notdef_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if (use.shown_text_actual_text.empty()) continue;
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        std::optional<NotdefBytes> notdef;
        std::optional<CmapDecoder> decoder;
        if (is_simple_subtype(use.subtype)) notdef = notdef_bytes(simple_font_encoding(p.resolver(), *font));
        else if (use.subtype == "Type0") decoder = p.type0_decoder(*font);
        else continue;
        for (const ShownText& run : use.shown_text_actual_text) {
            if (shows_notdef(std::get<0>(run), notdef ? &*notdef : nullptr, decoder ? &*decoder : nullptr)) {
                p.add(p.found().notdef_glyphs_pdfua1, use,
                      "references the .notdef glyph from a PDF/UA-1 text showing operator");
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// Simple fonts with embedded programs (ISO 19005-1, 6.3.5 and 6.3.6; ISO 19005-2,
// 6.2.11.4.1 and 6.2.11.5)

void inspect_rendered_truetype_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if (use.subtype != "TrueType" || !use.embedded || use.unique_shown_bytes.empty()) continue;
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const RawTrueType* program = p.truetype_program(*font);
        if (!program) continue;
        const auto descriptor = font_descriptor_dictionary(p.resolver(), *font);
        const auto flags = descriptor ? resolved_integer(p.resolver(), *descriptor, "Flags") : std::nullopt;
        const bool symbolic = flags && (*flags & 4) != 0;
        SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
        // ISO 32000-1, 9.6.6.4: a non-symbolic font without a base encoding uses
        // StandardEncoding for the codes /Differences does not name.
        if (!encoding.base) encoding.base = PredefinedEncoding::Standard;
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            std::optional<std::uint16_t> glyph;
            if (symbolic) {
                glyph = program->glyph_index_for_symbolic_byte(byte);
            } else {
                const std::string_view name = simple_font_glyph_name(encoding, byte);
                if (const auto character = font_programs::single_encoded_character(name)) {
                    glyph = program->glyph_index(*character);
                }
                // ISO 32000-1, 9.6.6.4: without a Microsoft Unicode subtable, the glyph
                // name's code in the Mac OS standard encoding selects from (1,0).
                if (!glyph && !name.empty()) {
                    if (const auto code = predefined_encoding_code(PredefinedEncoding::MacRoman, name)) {
                        glyph = program->glyph_index_for_mac_roman_code(*code);
                    }
                }
            }
            if (!glyph) {
                p.add(p.found().missing_truetype_glyphs, use,
                      "has no embedded TrueType glyph for rendered byte " + std::to_string(byte));
                continue;
            }
            const auto program_width = program->glyph_width(*glyph);
            const auto declared = declared_width(p.resolver(), *font, byte);
            if (program_width && declared && widths_disagree(*program_width, *declared)) {
                p.add(p.found().inconsistent_truetype_widths, use,
                      width_detail("has rendered byte %u width %.3f in its embedded TrueType program but %.3f in /Widths",
                                   byte, *program_width, *declared));
            }
        }
    }
}

void inspect_rendered_type1_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if ((use.subtype != "Type1" && use.subtype != "MMType1") || !use.embedded || use.unique_shown_bytes.empty()) {
            continue;
        }
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const auto* program = p.type1_program(*font);
        if (!program) continue;
        const Type1Program& t1 = **program;
        const SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            const std::string name = simple_glyph_name(encoding, byte, &t1.encoding);
            if (!t1.char_names.contains(name)) {
                p.add(p.found().missing_type1_glyphs, use,
                      "has no embedded Type1 glyph for rendered byte " + std::to_string(byte));
                continue;
            }
            if (name == ".notdef") {
                p.add(p.found().notdef_glyphs, use, std::string(notdef_byte));
                continue;
            }
            const auto width = t1.charstring_widths.find(name);
            const auto declared = declared_width(p.resolver(), *font, byte);
            if (width != t1.charstring_widths.end() && declared && widths_disagree(width->second, *declared)) {
                p.add(p.found().inconsistent_truetype_widths, use,
                      width_detail("has rendered byte %u width %.3f in its embedded Type1 program but %.3f in /Widths",
                                   byte, width->second, *declared));
            }
        }
    }
}

void inspect_rendered_type3_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if (use.subtype != "Type3" || use.unique_shown_bytes.empty()) continue;
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const auto procs = resolved_dictionary(p.resolver(), *font, "CharProcs");
        const SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            const std::string name(simple_font_glyph_name(encoding, byte));
            if (!procs || name.empty() || !procs->has_key(name)) {
                p.add(p.found().missing_type1_glyphs, use,
                      "has no Type3 /CharProcs entry for rendered byte " + std::to_string(byte));
                continue;
            }
            if (name == ".notdef") {
                p.add(p.found().notdef_glyphs, use, std::string(notdef_byte));
                continue;
            }
            const PdfObject entry = procs->get(name);
            const auto stream = resolve_optional(p.resolver(), entry);
            if (!stream || !stream->is_stream()) continue;
            const auto width = font_programs::type3_charproc_width(*cached_font_stream(p.scanner, entry, *stream));
            const auto declared = declared_width(p.resolver(), *font, byte);
            if (width && declared && widths_disagree(*width, *declared)) {
                p.add(p.found().inconsistent_truetype_widths, use,
                      width_detail("has rendered Type3 byte %u width %.3f in its /CharProc but %.3f in /Widths", byte,
                                   *width, *declared));
            }
        }
    }
}

// The glyph of a byte in a name-keyed CFF program: the font's encoding names it, else
// the program's own encoding (or StandardEncoding, CFF's predefined encoding 0).
std::optional<std::uint16_t> cff_glyph_for_byte(const font_programs::ParsedCffProgram& cff,
                                                const SimpleFontEncoding& encoding, std::uint8_t byte,
                                                std::string& name) {
    name = std::string(simple_font_glyph_name(encoding, byte));
    if (name.empty()) {
        if (!cff.glyph_by_byte.empty()) {
            const auto glyph = cff.glyph_by_byte[byte];
            if (glyph && *glyph < cff.glyph_names.size() && cff.glyph_names[*glyph]) name = *cff.glyph_names[*glyph];
            return glyph;
        }
        name = std::string(predefined_encoding_glyph_name(PredefinedEncoding::Standard, byte));
    }
    if (auto it = cff.glyph_by_name.find(name); it != cff.glyph_by_name.end()) return it->second;
    return std::nullopt;
}

void inspect_rendered_cff_type1_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if ((use.subtype != "Type1" && use.subtype != "MMType1") || !use.embedded || use.unique_shown_bytes.empty()) {
            continue;
        }
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const auto program = p.cff_program(*font, "Type1C");
        if (!program || program->parsed()->cid_keyed) continue;
        const auto& cff = *program->parsed();
        const SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            std::string name;
            const auto glyph = cff_glyph_for_byte(cff, encoding, byte, name);
            if (!glyph) {
                p.add(p.found().missing_type1_glyphs, use,
                      "has no embedded Type1C glyph for rendered byte " + std::to_string(byte));
                continue;
            }
            if (name == ".notdef" || *glyph == 0) {
                p.add(p.found().notdef_glyphs, use, std::string(notdef_byte));
                continue;
            }
            const auto width = p.cff_glyph_width(program, *glyph);
            const auto declared = declared_width(p.resolver(), *font, byte);
            if (width && declared && widths_disagree(*width, *declared)) {
                p.add(p.found().inconsistent_truetype_widths, use,
                      width_detail("has rendered byte %u width %.3f in its embedded Type1C program but %.3f in /Widths",
                                   byte, *width, *declared));
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// CIDFonts (ISO 19005-2, 6.2.11.4.1 and 6.2.11.5)

// ISO 32000-1, Table 117: /Identity or a stream of big-endian glyph ids; absent means
// Identity. Anything else gives no glyphs.
CidToGidMap resolve_cid_to_gid_map(Passes& p, const PdfObject& descendant) {
    const PdfObject entry = descendant.get("CIDToGIDMap");
    const auto value = resolve_optional(p.resolver(), entry);
    if (!value) return CidToGidMap{CidToGidMap::Identity{}};
    if (value->kind() == PdfObjectKind::Name && value->as_name() == "Identity") return CidToGidMap{CidToGidMap::Identity{}};
    if (value->is_stream()) return CidToGidMap{std::string(*cached_font_stream(p.scanner, entry, *value))};
    return CidToGidMap{CidToGidMap::Unavailable{}};
}

void inspect_rendered_cff_cidfont_glyphs(Passes& p, const FontUse& use, const PdfObject& descendant,
                                         const std::set<std::uint16_t>& cids) {
    const auto program = p.cff_program(descendant, "CIDFontType0C");
    if (!program) return;
    const auto& cff = *program->parsed();
    const font_programs::CidWidths widths = font_programs::parse_cid_widths(p.resolver(), descendant);
    for (const std::uint16_t cid : cids) {
        std::optional<std::uint16_t> glyph;
        if (cff.cid_keyed) {
            if (auto it = cff.glyph_by_cid.find(cid); it != cff.glyph_by_cid.end()) glyph = it->second;
        } else if (cid < cff.glyph_names.size()) {
            glyph = cid;  // a name-keyed program in a CIDFont is addressed by glyph id
        }
        if (!glyph) {
            p.add(p.found().missing_truetype_glyphs, use,
                  "has no embedded CIDFontType0C glyph for rendered CID " + std::to_string(cid));
            continue;
        }
        if (cid == 0) continue;
        const auto width = p.cff_glyph_width(program, *glyph);
        const auto declared = widths.width_for(cid);
        if (width && declared && widths_disagree(*width, *declared)) {
            p.add(p.found().inconsistent_truetype_widths, use,
                  width_detail("has rendered CID %u width %.3f in its embedded CIDFontType0C program but %.3f in /W or /DW",
                               cid, *width, *declared));
        }
    }
}

void inspect_rendered_cidfont_glyphs(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if (use.subtype != "Type0" || use.unique_shown_bytes.empty()) continue;
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const auto descendant = first_descendant_dictionary(p.resolver(), *font);
        if (!descendant) continue;
        const auto cids = p.rendered_cids(use, *font);
        if (!cids || cids->empty()) continue;
        const auto subtype = resolved_name(p.resolver(), *descendant, "Subtype");
        if (subtype == "CIDFontType0") {
            inspect_rendered_cff_cidfont_glyphs(p, use, *descendant, *cids);
            continue;
        }
        if (subtype != "CIDFontType2") continue;
        const RawTrueType* program = p.truetype_program(*descendant);
        if (!program) continue;
        const CidToGidMap map = resolve_cid_to_gid_map(p, *descendant);
        const font_programs::CidWidths widths = font_programs::parse_cid_widths(p.resolver(), *descendant);
        for (const std::uint16_t cid : *cids) {
            const auto glyph = map.glyph_for(cid);
            if (!glyph || (program->glyph_count && *glyph >= *program->glyph_count)) {
                p.add(p.found().missing_truetype_glyphs, use,
                      "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(cid));
                continue;
            }
            if (cid == 0) {
                p.add(p.found().notdef_glyphs, use, std::string(notdef_cid));
                continue;
            }
            const auto width = program->glyph_width(*glyph);
            const auto declared = widths.width_for(cid);
            if (width && declared && widths_disagree(*width, *declared)) {
                p.add(p.found().inconsistent_truetype_widths, use,
                      width_detail("has rendered CID %u width %.3f in its embedded CIDFontType2 program but %.3f in /DW",
                                   cid, *width, *declared));
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// Subset descriptors (ISO 19005-1, 6.3.5; ISO 19005-2, 6.2.11.4.2; ISO 14289-1, 7.21.4.2)

void inspect_rendered_type1_subset_charsets(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if ((use.subtype != "Type1" && use.subtype != "MMType1") || use.unique_shown_bytes.empty()) continue;
        const auto font = p.font_dictionary(use);
        if (!font) continue;
        const auto base_font = resolved_name(p.resolver(), *font, "BaseFont");
        if (!base_font || !is_subset_font_name(*base_font)) continue;
        const auto descriptor = font_descriptor_dictionary(p.resolver(), *font);
        const auto charset = descriptor ? resolved_string(p.resolver(), *descriptor, "CharSet") : std::nullopt;
        if (!charset) continue;
        const auto listed = font_programs::type1_charset_names(*charset);
        const SimpleFontEncoding encoding = simple_font_encoding(p.resolver(), *font);
        const auto* type1 = p.type1_program(*font);
        const auto cff = type1 ? Passes::CffProgram{} : p.cff_program(*font, "Type1C");
        if (!type1 && (!cff || cff->parsed()->cid_keyed)) continue;
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            std::string name;
            bool present = false;
            if (type1) {
                name = simple_glyph_name(encoding, byte, &(*type1)->encoding);
                present = (*type1)->char_names.contains(name);
            } else {
                present = cff_glyph_for_byte(*cff->parsed(), encoding, byte, name).has_value() && !name.empty();
            }
            if (present && name != ".notdef" && !listed.contains(name)) {
                p.add(p.found().invalid_type1_subset_charsets, use,
                      "has a rendered Type1 glyph absent from its descriptor /CharSet");
                break;
            }
        }
    }
}

// The CIDs a CIDFont's embedded program holds: the CFF charset's CIDs, or the CIDs
// whose CIDToGIDMap glyph is a real glyph of the TrueType program.
std::optional<std::set<std::uint16_t>> cid_font_program_cids(Passes& p, const PdfObject& descendant) {
    const auto subtype = resolved_name(p.resolver(), descendant, "Subtype");
    std::set<std::uint16_t> out;
    if (subtype == "CIDFontType0") {
        const auto program = p.cff_program(descendant, "CIDFontType0C");
        if (!program) return std::nullopt;
        const auto& cff = *program->parsed();
        if (cff.cid_keyed) {
            for (const auto& [cid, glyph] : cff.glyph_by_cid) out.insert(cid);
        } else {
            for (std::size_t g = 0; g < cff.glyph_names.size(); ++g) out.insert(static_cast<std::uint16_t>(g));
        }
        return out;
    }
    if (subtype != "CIDFontType2") return std::nullopt;
    const RawTrueType* program = p.truetype_program(descendant);
    if (!program || !program->glyph_count) return std::nullopt;
    const CidToGidMap map = resolve_cid_to_gid_map(p, descendant);
    std::uint32_t last = 0;
    if (std::holds_alternative<CidToGidMap::Identity>(map.map)) {
        last = static_cast<std::uint32_t>(std::min<std::uint64_t>(*program->glyph_count, 65536));
    } else if (const auto* table = std::get_if<std::string>(&map.map)) {
        last = static_cast<std::uint32_t>(std::min<std::size_t>(table->size() / 2, 65536));
    }
    for (std::uint32_t cid = 0; cid < last; ++cid) {
        const auto glyph = map.glyph_for(static_cast<std::uint16_t>(cid));
        // Glyph 0 is .notdef: a CID mapped to it holds no glyph of its own.
        if (glyph && *glyph < *program->glyph_count && (*glyph != 0 || cid == 0)) out.insert(static_cast<std::uint16_t>(cid));
    }
    return out;
}

struct CidSubset {
    PdfObject font;
    PdfObject descendant;
    std::shared_ptr<const std::string> cid_set;
};

std::optional<CidSubset> cid_subset(Passes& p, const FontUse& use) {
    if (use.subtype != "Type0") return std::nullopt;
    const auto font = p.font_dictionary(use);
    if (!font) return std::nullopt;
    const auto descendant = first_descendant_dictionary(p.resolver(), *font);
    if (!descendant) return std::nullopt;
    const auto base_font = resolved_name(p.resolver(), *descendant, "BaseFont");
    if (!base_font || !is_subset_font_name(*base_font)) return std::nullopt;
    const auto descriptor = font_descriptor_dictionary(p.resolver(), *descendant);
    if (!descriptor) return std::nullopt;
    const PdfObject entry = descriptor->get("CIDSet");
    const auto stream = resolve_optional(p.resolver(), entry);
    if (!stream || !stream->is_stream()) return std::nullopt;
    return CidSubset{*font, *descendant, cached_font_stream(p.scanner, entry, *stream)};
}

void inspect_rendered_cid_subset_sets(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        if (use.unique_shown_bytes.empty()) continue;
        const auto subset = cid_subset(p, use);
        if (!subset) continue;
        const auto cids = p.rendered_cids(use, subset->font);
        if (!cids) continue;
        for (const std::uint16_t cid : *cids) {
            if (!font_programs::cid_set_contains(*subset->cid_set, cid)) {
                p.add(p.found().invalid_cid_subset_cidsets, use, "has a rendered CID absent from its descriptor /CIDSet");
                break;
            }
        }
    }
}

void inspect_cid_subset_sets_pdfua1(Passes& p) {
    for (auto& [key, use] : p.scanner.uses) {
        const auto subset = cid_subset(p, use);
        if (!subset) continue;
        const auto program_cids = cid_font_program_cids(p, subset->descendant);
        if (!program_cids) continue;
        for (const std::uint16_t cid : *program_cids) {
            if (!font_programs::cid_set_contains(*subset->cid_set, cid)) {
                p.add(p.found().invalid_cid_subset_cidsets_pdfua1, use,
                      "does not identify every CID present in its embedded font program");
                break;
            }
        }
    }
}

}  // namespace

void run_glyph_and_unicode_passes(Scanner& scanner) {
    Passes passes{scanner, {}};
    inspect_rendered_notdef_glyphs(passes);
    inspect_pdfua1_notdef_glyphs(passes);
    inspect_rendered_truetype_glyphs(passes);
    inspect_rendered_type1_glyphs(passes);
    inspect_rendered_type3_glyphs(passes);
    inspect_rendered_cff_type1_glyphs(passes);
    inspect_rendered_cidfont_glyphs(passes);
    inspect_rendered_type1_subset_charsets(passes);
    inspect_rendered_cid_subset_sets(passes);
    inspect_cid_subset_sets_pdfua1(passes);

    inspect_rendered_unicode_mappings(scanner);
    inspect_unicode_values(scanner);
    inspect_unicode_pua_actual_text(scanner);
}

std::optional<std::vector<std::string>> type1_program_glyph_names(const std::string& program) {
    const auto parsed = font_programs::parse_type1_program(program);
    if (!parsed) return std::nullopt;
    return std::vector<std::string>(parsed->char_names.begin(), parsed->char_names.end());
}

}  // namespace veltra::font_embedding
