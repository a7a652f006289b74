// SPDX-License-Identifier: Apache-2.0
#include "fonts/font_embedding.hpp"

#include <algorithm>
#include <array>

#include "fonts/font_programs.hpp"
#include "fonts/font_tables.hpp"
#include "core/text.hpp"

namespace veltra {

namespace font_embedding {

namespace {

// The recognised font subtypes (ISO 32000-1, Table 110 and 9.7.4).
constexpr std::array<std::string_view, 7> recognised_subtypes = {
    "Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0", "CIDFontType2"};

constexpr std::array<std::string_view, 3> font_file_keys = {"FontFile", "FontFile2", "FontFile3"};

// Descendant recording nests only through Type0 fonts used as descendants, which no
// valid file has; a fixed ceiling keeps a hostile chain from deepening the native stack.
constexpr std::size_t max_descendant_nesting = 32;

std::optional<PdfObject> resolved_of_kind(const Resolver& resolver, const PdfObject& dictionary, std::string_view key,
                                          PdfObjectKind kind) {
    if (!dictionary.is_dictionary() && !dictionary.is_stream()) return std::nullopt;
    std::optional<PdfObject> value = resolve_optional(resolver, dictionary.get(key));
    if (!value || value->kind() != kind) return std::nullopt;
    return value;
}

ShownText shown_text(const FontTextRun& run) {
    return {run.shown_bytes, run.actual_text_present, run.page_object_id, run.marked_content_id};
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Typed lookups

std::optional<std::string> resolved_string(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    const auto value = resolved_of_kind(resolver, dictionary, key, PdfObjectKind::String);
    return value ? value->as_string() : std::nullopt;
}

std::optional<PdfObject> resolved_array(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    return resolved_of_kind(resolver, dictionary, key, PdfObjectKind::Array);
}

std::optional<PdfObject> resolved_dictionary(const Resolver& resolver, const PdfObject& dictionary,
                                             std::string_view key) {
    return resolved_of_kind(resolver, dictionary, key, PdfObjectKind::Dictionary);
}

std::optional<PdfObject> resolved_stream(const Resolver& resolver, const PdfObject& dictionary, std::string_view key) {
    return resolved_of_kind(resolver, dictionary, key, PdfObjectKind::Stream);
}

std::optional<PdfObject> font_descriptor_dictionary(const Resolver& resolver, const PdfObject& font) {
    return resolved_dictionary(resolver, font, "FontDescriptor");
}

std::optional<PdfObject> first_descendant_dictionary(const Resolver& resolver, const PdfObject& font) {
    const auto descendants = resolved_array(resolver, font, "DescendantFonts");
    if (!descendants || descendants->array_size() == 0) return std::nullopt;
    std::optional<PdfObject> first = resolve_optional(resolver, descendants->array_item(0));
    if (!first || !first->is_dictionary()) return std::nullopt;
    return first;
}

RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description, std::string_view detail) {
    return RuleFailure{std::string(description) + " " + std::string(detail), object_id};
}

bool is_subset_font_name(std::string_view name) {
    // ISO 32000-1, 9.6.4: a subset's name is a tag of six upper-case letters and "+".
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_standard_14_font(std::string_view name) {
    static constexpr std::array<std::string_view, 14> names = {
        "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",   "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
        "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<CidSystemInfo> cid_system_info(const Resolver& resolver, const PdfObject& dictionary) {
    const auto info = resolved_dictionary(resolver, dictionary, "CIDSystemInfo");
    if (!info) return std::nullopt;
    auto registry = resolved_string(resolver, *info, "Registry");
    auto ordering = resolved_string(resolver, *info, "Ordering");
    if (!registry || !ordering) return std::nullopt;
    return CidSystemInfo{std::move(*registry), std::move(*ordering), resolved_integer(resolver, *info, "Supplement")};
}

// ---------------------------------------------------------------------------------
// Font programs

std::string decode_font_stream(const PdfObject& stream, std::uint64_t limit) {
    StreamDecodeResult decoded = stream.decode(limit);
    if (decoded.status == StreamDecodeResult::Status::Ok) return std::move(decoded.data);
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) throw PdfError(pdf_error::FontDecodeLimit{limit});
    std::string raw = stream.raw_data().value_or(std::string());
    if (raw.size() > limit) throw PdfError(pdf_error::FontDecodeLimit{limit});
    return raw;
}

std::shared_ptr<const std::string> cached_font_stream(Scanner& scanner, const PdfObject& source,
                                                      const PdfObject& stream) {
    const std::optional<PdfObjectId> id = source.is_indirect() ? source.object_id() : std::nullopt;
    if (!id) return std::make_shared<const std::string>(decode_font_stream(stream, scanner.limits.max_decoded_stream_size));
    DecodedStreams& cache = scanner.resources.font_streams;
    if (auto it = cache.find(*id); it != cache.end()) return it->second;
    auto bytes = std::make_shared<const std::string>(decode_font_stream(stream, scanner.limits.max_decoded_stream_size));
    if (!scanner.resources.charge(&SafetyLimits::max_total_decoded_content_size, bytes->size())) {
        throw PdfError(pdf_error::TotalDecodedStreamLimit{scanner.limits.max_total_decoded_content_size});
    }
    cache.emplace(*id, bytes);
    return bytes;
}

bool valid_font_program(const Resolver& resolver, std::string_view key, const PdfObject& stream) {
    const std::uint64_t limit = resolver.limits().max_decoded_stream_size;
    StreamDecodeResult decoded = stream.decode(limit);
    if (decoded.status == StreamDecodeResult::Status::LimitExceeded) throw PdfError(pdf_error::FontDecodeLimit{limit});
    if (decoded.status != StreamDecodeResult::Status::Ok) return false;
    const std::string_view data = decoded.data;
    if (key == "FontFile") {
        // ISO 32000-1, 9.9: a Type 1 program, in clear-text form (header and eexec
        // section) or in the segmented form of PFB files (segment markers 0x80 0x01
        // for ASCII and 0x80 0x02 for binary data).
        // Both headers of the Type 1 font format ("%!PS-AdobeFont-1.0" and "%!FontType1-1.0").
        if (data.size() >= 14 && (data.starts_with("%!PS-AdobeFont") || data.starts_with("%!FontType1")) &&
            contains(data, "eexec")) {
            return true;
        }
        return data.starts_with("\x80\x01") && contains(data, "\x80\x02");
    }
    if (key == "FontFile2") return font_tables::SfntFont::open(data).has_value();
    if (key == "FontFile3") {
        const std::optional<std::string> subtype = resolved_name(resolver, stream, "Subtype");
        if (subtype == "Type1C" || subtype == "CIDFontType0C") return font_tables::CffFont::open(data).has_value();
        if (subtype == "OpenType") return font_tables::SfntFont::open(data).has_value();
    }
    return false;
}

namespace {

// valid_font_program once per stream object of the run (a direct stream every time).
bool cached_valid_program(Scanner* scanner, const Resolver& resolver, std::string_view key, const PdfObject& entry,
                          const PdfObject& stream) {
    const std::optional<PdfObjectId> id = entry.is_indirect() ? entry.object_id() : std::nullopt;
    if (scanner == nullptr || !id) return valid_font_program(resolver, key, stream);
    if (auto it = scanner->resources.valid_font_programs.find(*id); it != scanner->resources.valid_font_programs.end()) return it->second;
    const bool valid = valid_font_program(resolver, key, stream);
    scanner->resources.valid_font_programs.emplace(*id, valid);
    return valid;
}

bool font_is_embedded_in(Scanner* scanner, const Resolver& resolver, const PdfObject& font) {
    const auto descriptor = font_descriptor_dictionary(resolver, font);
    if (!descriptor) return false;
    for (const std::string_view key : font_file_keys) {
        const PdfObject entry = descriptor->get(key);
        const std::optional<PdfObject> stream = resolve_optional(resolver, entry);
        if (stream && stream->is_stream() && cached_valid_program(scanner, resolver, key, entry, *stream)) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Encodings

bool is_symbol_glyph_name(std::string_view name) {
    static constexpr std::array<std::string_view, 123> names = {
        "space", "universal", "existential", "suchthat", "asteriskmath", "congruent", "Alpha", "Beta", "Chi",
        "Delta", "Epsilon", "Phi", "Gamma", "Eta", "Iota", "theta1", "Kappa", "Lambda", "Mu", "Nu", "Omicron",
        "Pi", "Theta", "Rho", "Sigma", "Tau", "Upsilon", "sigma1", "Omega", "Xi", "Psi", "Zeta", "alpha", "beta",
        "chi", "delta", "epsilon", "phi", "gamma", "eta", "iota", "phi1", "kappa", "lambda", "mu", "nu",
        "omicron", "pi", "theta", "rho", "sigma", "tau", "upsilon", "omega", "xi", "psi", "zeta", "minute",
        "lessequal", "fraction", "infinity", "florin", "club", "diamond", "heart", "spade", "arrowboth",
        "arrowleft", "arrowup", "arrowright", "arrowdown", "degree", "plusminus", "second", "greaterequal",
        "multiply", "proportional", "partialdiff", "bullet", "divide", "notequal", "equivalence", "approxequal",
        "ellipsis", "aleph", "Ifraktur", "Rfraktur", "weierstrass", "circlemultiply", "circleplus", "emptyset",
        "intersection", "union", "propersuperset", "reflexsuperset", "notsubset", "propersubset",
        "reflexsubset", "element", "notelement", "angle", "gradient", "registerserif", "copyrightserif",
        "trademarkserif", "product", "radical", "dotmath", "logicalnot", "logicaland", "logicalor", "lozenge",
        "angleleft", "registersans", "copyrightsans", "trademarksans", "summation", "bracketlefttp",
        "bracketleftbt", "parenrighttp", "parenrightbt", "bracketrighttp", "bracketrightbt"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool differences_are_unicode_compliant(const Resolver& resolver, const PdfObject& font, const PdfObject& encoding) {
    if (!contains_key(encoding, "Differences")) return true;
    const auto differences = resolved_array(resolver, encoding, "Differences");
    if (!differences) return false;
    const std::size_t count = differences->array_size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<PdfObject> item = resolve_optional(resolver, differences->array_item(i));
        if (!item) return false;
        if (item->kind() == PdfObjectKind::Integer) continue;
        if (item->kind() != PdfObjectKind::Name) return false;
        const std::string name = item->as_name().value_or(std::string());
        static constexpr std::array latin = {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                             PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi};
        const bool in_latin_table = std::any_of(latin.begin(), latin.end(), [&](PredefinedEncoding e) {
            return predefined_encoding_code(e, name).has_value();
        });
        if (!in_latin_table && !is_symbol_glyph_name(name) && name != ".notdef") return false;
    }
    const auto descriptor = font_descriptor_dictionary(resolver, font);
    if (!descriptor) return true;
    const auto program = resolved_stream(resolver, *descriptor, "FontFile2");
    if (!program) return true;
    const std::string data = decode_font_stream(*program, resolver.limits().max_decoded_stream_size);
    const auto sfnt = font_tables::SfntFont::open(data);
    if (!sfnt) return false;
    const auto cmap = sfnt->table("cmap");
    const auto records = cmap ? font_tables::cmap_encoding_records(*cmap) : std::nullopt;
    if (!records) return false;
    return std::any_of(records->begin(), records->end(),
                       [](const auto& r) { return r.platform_id == 3 && r.encoding_id == 1; });
}

TrueTypeEncoding truetype_encoding(const Resolver& resolver, const PdfObject& font) {
    const std::optional<PdfObject> encoding = resolve_optional(resolver, font.get("Encoding"));
    TrueTypeEncoding out;
    if (!encoding) return out;
    if (encoding->kind() == PdfObjectKind::Name) {
        out.name = encoding->as_name();
    } else if (encoding->is_dictionary()) {
        out.name = resolved_name(resolver, *encoding, "BaseEncoding");
        out.has_differences = contains_key(*encoding, "Differences");
        out.differences_unicode_compliant = differences_are_unicode_compliant(resolver, font, *encoding);
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Per-font checks

namespace {

// The cmap facts of an embedded TrueType program (ISO 19005-1, 6.3.7; ISO 19005-2, 6.2.11.6).
struct CmapSummary {
    std::size_t records = 0;
    bool microsoft_symbol = false;   // (3,0)
    bool microsoft_unicode = false;  // (3,1)
};

std::optional<CmapSummary> truetype_cmap_summary(const Resolver& resolver, const PdfObject& descriptor) {
    const auto program = resolved_stream(resolver, descriptor, "FontFile2");
    if (!program) return std::nullopt;
    const std::string data = decode_font_stream(*program, resolver.limits().max_decoded_stream_size);
    const auto sfnt = font_tables::SfntFont::open(data);
    if (!sfnt) return std::nullopt;
    const auto cmap = sfnt->table("cmap");
    if (!cmap) return std::nullopt;
    const auto records = font_tables::cmap_encoding_records(*cmap);
    if (!records) return std::nullopt;
    CmapSummary summary;
    summary.records = records->size();
    for (const auto& record : *records) {
        if (record.platform_id == 3 && record.encoding_id == 0) summary.microsoft_symbol = true;
        if (record.platform_id == 3 && record.encoding_id == 1) summary.microsoft_unicode = true;
    }
    return summary;
}

void inspect_font_dictionary(Scanner& scanner, const PdfObject& font, std::optional<PdfObjectId> id,
                             const std::string& description, std::string_view subtype) {
    const Resolver& r = scanner.resolver;
    FontEmbeddingSummary& found = scanner.found;
    // ISO 32000-1, Table 111 / 112 / 117: /Type /Font, /BaseFont (optional only for Type 3).
    if (resolved_name(r, font, "Type") != "Font") {
        found.invalid_types.push_back(font_failure(id, description, "has a missing or invalid /Type instead of /Font"));
    }
    const std::optional<std::string> base_font = resolved_name(r, font, "BaseFont");
    if (subtype != "Type3" && !base_font) {
        found.invalid_base_fonts.push_back(font_failure(id, description, "has a missing or invalid /BaseFont"));
    }
    // ISO 19005-1, 6.3.2 / ISO 19005-2, 6.2.11.2: FirstChar, LastChar and Widths are
    // required for simple fonts, except the standard 14 Type 1 fonts.
    const bool metrics_required = subtype == "Type3" || subtype == "TrueType" ||
                                  ((subtype == "Type1" || subtype == "MMType1") &&
                                   !(base_font && is_standard_14_font(*base_font)));
    if (metrics_required) {
        const auto first = resolved_integer(r, font, "FirstChar");
        const auto last = resolved_integer(r, font, "LastChar");
        if (!first) found.invalid_first_chars.push_back(font_failure(id, description, "has a missing or invalid /FirstChar"));
        if (!last) found.invalid_last_chars.push_back(font_failure(id, description, "has a missing or invalid /LastChar"));
        bool widths_ok = false;
        if (first && last) {
            const auto widths = resolved_array(r, font, "Widths");
            std::int64_t span = 0, expected = 0;
            if (widths && !__builtin_sub_overflow(*last, *first, &span) && !__builtin_add_overflow(span, 1, &expected)) {
                widths_ok = expected >= 0 && static_cast<std::uint64_t>(expected) == widths->array_size();
            }
        }
        if (!widths_ok) {
            found.invalid_widths.push_back(font_failure(
                id, description, "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"));
        }
    }
    // ISO 19005-1, 6.3.4 / ISO 19005-2, 6.2.11.4.1: the embedded program's subtype.
    if (const auto descriptor = font_descriptor_dictionary(r, font)) {
        for (const std::string_view key : font_file_keys) {
            const auto stream = resolved_stream(r, *descriptor, key);
            if (!stream) continue;
            const auto file_subtype = resolved_name(r, *stream, "Subtype");
            if (!file_subtype) continue;
            if (*file_subtype == "Type1C" || *file_subtype == "CIDFontType0C") continue;
            const RuleFailure failure =
                font_failure(id, description, "uses unsupported embedded font subtype /" + utf8_lossy(*file_subtype));
            found.invalid_font_file_subtypes.push_back(failure);
            if (*file_subtype != "OpenType") found.invalid_font_file_subtypes_pdfa2.push_back(failure);
            break;
        }
    }
}

void inspect_truetype_font(Scanner& scanner, const PdfObject& font, std::optional<PdfObjectId> id,
                           const std::string& description) {
    const Resolver& r = scanner.resolver;
    FontEmbeddingSummary& found = scanner.found;
    const auto descriptor = font_descriptor_dictionary(r, font);
    // ISO 32000-1, 9.8.2, Table 123: flag bit 3 (value 4) is Symbolic.
    const std::optional<std::int64_t> flags = descriptor ? resolved_integer(r, *descriptor, "Flags") : std::nullopt;
    const bool symbolic = flags && (*flags & 4) != 0;
    const TrueTypeEncoding encoding = truetype_encoding(r, font);
    const std::optional<CmapSummary> cmap = descriptor ? truetype_cmap_summary(r, *descriptor) : std::nullopt;

    if (!symbolic) {
        const bool embedded = font_is_embedded_in(&scanner, r, font);
        if (embedded && cmap &&
            ((cmap->microsoft_symbol && cmap->records < 2) || (!cmap->microsoft_symbol && cmap->records == 0))) {
            found.invalid_nonsymbolic_truetype_cmaps.push_back(font_failure(
                id, description,
                "is non-symbolic but its embedded TrueType program has " + std::to_string(cmap->records) +
                    " cmap subtables" +
                    (cmap->microsoft_symbol ? " including a Microsoft Symbol cmap" : " and no Microsoft Symbol cmap")));
        }
        const RuleFailure a =
            font_failure(id, description, "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding");
        const RuleFailure u = font_failure(id, description,
                                           "is non-symbolic but does not define a correct MacRomanEncoding or "
                                           "WinAnsiEncoding mapping to the Adobe Glyph List and Microsoft Unicode cmap");
        if (encoding.name != "WinAnsiEncoding" && encoding.name != "MacRomanEncoding") {
            found.invalid_nonsymbolic_truetype_encodings.push_back(a);
            found.invalid_nonsymbolic_truetype_encodings_pdfa2.push_back(a);
            found.invalid_nonsymbolic_truetype_encodings_pdfua1.push_back(u);
        } else if (encoding.has_differences) {
            found.invalid_nonsymbolic_truetype_encodings.push_back(a);
            if (!encoding.differences_unicode_compliant) {
                found.invalid_nonsymbolic_truetype_encodings_pdfa2.push_back(a);
                found.invalid_nonsymbolic_truetype_encodings_pdfua1.push_back(u);
            }
        } else if (embedded && (!cmap || !cmap->microsoft_unicode)) {
            found.invalid_nonsymbolic_truetype_encodings_pdfua1.push_back(u);
        }
        return;
    }
    if (encoding.name) {
        found.invalid_symbolic_truetype_encodings.push_back(
            font_failure(id, description, "is symbolic but specifies an /Encoding"));
    }
    if (cmap && cmap->records != 1) {
        const RuleFailure failure = font_failure(
            id, description,
            "is symbolic but its embedded TrueType program contains " + std::to_string(cmap->records) + " cmap subtables");
        found.invalid_symbolic_truetype_cmaps.push_back(failure);
        if (!cmap->microsoft_symbol) found.invalid_symbolic_truetype_cmaps_pdfa2.push_back(failure);
    }
}

void record_type0_system_info(Scanner& scanner, std::optional<PdfObjectId> id, const std::string& description,
                              const std::optional<CidSystemInfo>& cid_font, const std::optional<CidSystemInfo>& cmap) {
    FontEmbeddingSummary& found = scanner.found;
    // ISO 19005-1, 6.3.3.1: Registry and Ordering of the CIDFont and the CMap agree;
    // ISO 19005-2, 6.2.11.3.1: and the CMap's Supplement is not below the CIDFont's.
    const bool pdfa1_ok = cid_font && cmap && cid_font->registry == cmap->registry && cid_font->ordering == cmap->ordering;
    if (!pdfa1_ok) {
        found.incompatible_type0_system_info.push_back(font_failure(
            id, description, "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
    }
    const bool pdfa2_ok = pdfa1_ok && cid_font->supplement && cmap->supplement && *cmap->supplement >= *cid_font->supplement;
    if (!pdfa2_ok) {
        const RuleFailure failure = font_failure(
            id, description,
            "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap");
        found.incompatible_type0_system_info_pdfa2.push_back(failure);
        found.incompatible_type0_system_info_pdfua1.push_back(failure);
    }
}

void inspect_composite_font(Scanner& scanner, const PdfObject& font, std::optional<PdfObjectId> id,
                            const std::string& description, std::int64_t rendering_mode) {
    const Resolver& r = scanner.resolver;
    FontEmbeddingSummary& found = scanner.found;
    const std::optional<PdfObject> descendant = first_descendant_dictionary(r, font);
    if (descendant) {
        // ISO 19005-1, 6.3.5: a CIDFont subset identifies its glyphs in a /CIDSet stream.
        const auto base_font = resolved_name(r, *descendant, "BaseFont");
        if (base_font && is_subset_font_name(*base_font)) {
            const auto descriptor = font_descriptor_dictionary(r, *descendant);
            if (!descriptor || !resolved_stream(r, *descriptor, "CIDSet")) {
                found.missing_cid_subset_cidsets.push_back(
                    font_failure(id, description, "has a CIDFont subset without a descriptor /CIDSet stream"));
            }
        }
        // ISO 19005-1, 6.3.3.2: an embedded Type 2 CIDFont has /CIDToGIDMap /Identity or a stream.
        if (resolved_name(r, *descendant, "Subtype") == "CIDFontType2" && font_is_embedded_in(&scanner, r, *descendant)) {
            const std::optional<PdfObject> map = resolve_optional(r, descendant->get("CIDToGIDMap"));
            const bool valid = map && (map->is_stream() || (map->kind() == PdfObjectKind::Name && map->as_name() == "Identity"));
            if (!valid) {
                const RuleFailure failure =
                    font_failure(id, description, "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap");
                found.invalid_cid_to_gid_maps_pdfa2.push_back(failure);
                if (rendering_mode != 3) found.invalid_cid_to_gid_maps.push_back(failure);
            }
        }
    }
    // ISO 19005-1, 6.3.3.3 / ISO 19005-2, 6.2.11.3.3: the /Encoding CMap.
    const PdfObject entry = font.get("Encoding");
    if (entry.is_null() && !entry.is_indirect()) return;
    const std::optional<PdfObject> encoding = resolve_optional(r, entry);
    const RuleFailure unembedded = font_failure(id, description, "uses a non-Identity CMap that is not embedded");
    if (!encoding || encoding->is_null()) {
        found.unembedded_cmaps.push_back(unembedded);
        return;
    }
    const std::optional<CidSystemInfo> cid_font_info =
        descendant ? cid_system_info(r, *descendant) : std::optional<CidSystemInfo>();
    if (encoding->kind() == PdfObjectKind::Name) {
        const std::string name = encoding->as_name().value_or(std::string());
        if (name == "Identity-H" || name == "Identity-V") return;
        (is_pdfa2_predefined_cmap_name(name) ? found.unembedded_predefined_cmaps : found.unembedded_cmaps)
            .push_back(unembedded);
        if (descendant) {
            if (const auto resource = predefined_cmap_system_info(name)) {
                record_type0_system_info(scanner, id, description, cid_font_info, resource);
            }
        }
        return;
    }
    if (encoding->is_stream()) {
        inspect_embedded_cmap(scanner, *encoding, id, description);
        const auto cmap_name = resolved_name(r, *encoding, "CMapName");
        if (cmap_name != "Identity-H" && cmap_name != "Identity-V") {
            record_type0_system_info(scanner, id, description, cid_font_info, cid_system_info(r, *encoding));
        }
        return;
    }
    found.unembedded_cmaps.push_back(unembedded);
}

void inspect_type1_subset_font(Scanner& scanner, const PdfObject& font, std::optional<PdfObjectId> id,
                               const std::string& description) {
    const Resolver& r = scanner.resolver;
    const auto base_font = resolved_name(r, font, "BaseFont");
    if (!base_font || !is_subset_font_name(*base_font)) return;
    // ISO 19005-1, 6.3.5: a Type 1 subset lists its glyphs in the descriptor's /CharSet.
    const auto descriptor = font_descriptor_dictionary(r, font);
    const std::optional<std::string> charset = descriptor ? resolved_string(r, *descriptor, "CharSet") : std::nullopt;
    if (!charset) {
        scanner.found.type1_subsets_without_charset.push_back(
            font_failure(id, description, "is a Type1 subset without a descriptor /CharSet string"));
        return;
    }
    std::optional<std::vector<std::string>> program_names;
    const PdfObject type1_entry = descriptor->get("FontFile");
    if (const auto type1 = resolve_optional(r, type1_entry);
        type1 && type1->is_stream() && cached_valid_program(&scanner, r, "FontFile", type1_entry, *type1)) {
        program_names = type1_program_glyph_names(*cached_font_stream(scanner, type1_entry, *type1));
    } else {
        const PdfObject cff_entry = descriptor->get("FontFile3");
        const auto cff = resolve_optional(r, cff_entry);
        if (cff && cff->is_stream() && resolved_name(r, *cff, "Subtype") == "Type1C" &&
            cached_valid_program(&scanner, r, "FontFile3", cff_entry, *cff)) {
            const auto parsed = font_tables::CffFont::open(*cached_font_stream(scanner, cff_entry, *cff));
            if (parsed && !parsed->is_cid_keyed()) {
                // A glyph whose name cannot be read leaves the program's names unknown.
                std::vector<std::string> names;
                for (std::size_t g = 0; g < parsed->glyph_count(); ++g) {
                    auto name = parsed->glyph_name(static_cast<std::uint16_t>(g));
                    if (!name) break;
                    names.push_back(std::move(*name));
                }
                if (names.size() == parsed->glyph_count()) program_names = std::move(names);
            }
        }
    }
    if (!program_names) return;
    const auto listed = font_programs::type1_charset_names(*charset);
    // ISO 14289-1, 7.21.4.2: the CharSet lists the glyphs of the embedded program, no
    // more and no fewer (.notdef, which every program has, may go unlisted).
    const auto omits = [&](const std::string& name) { return name != ".notdef" && !listed.contains(name); };
    if (std::any_of(program_names->begin(), program_names->end(), omits)) {
        scanner.found.invalid_type1_charsets_pdfua1.push_back(
            font_failure(id, description, "has a descriptor /CharSet that omits a glyph from its embedded Type1 program"));
        return;
    }
    const std::set<std::string_view> present(program_names->begin(), program_names->end());
    if (std::any_of(listed.begin(), listed.end(), [&](const std::string& name) { return !present.contains(name); })) {
        scanner.found.invalid_type1_charsets_pdfua1.push_back(font_failure(
            id, description, "has a descriptor /CharSet that names a glyph missing from its embedded Type1 program"));
    }
}

void record_font_at(Scanner& scanner, const SelectedFont& selected, std::int64_t rendering_mode,
                    const std::string& shown_bytes, const std::vector<FontTextRun>& text_runs) {
    if (auto it = scanner.uses.find(selected.key); it != scanner.uses.end()) {
        for (const FontTextRun& run : text_runs) it->second.shown_text_actual_text.push_back(shown_text(run));
        if (rendering_mode != 3) it->second.shown_bytes += shown_bytes;
        return;
    }
    const Resolver& r = scanner.resolver;
    const std::optional<PdfObject> font = resolve_optional(r, selected.object);
    if (!font || !font->is_dictionary()) return;
    const std::optional<PdfObjectId> id =
        std::holds_alternative<PdfObjectId>(selected.key.value)
            ? std::optional<PdfObjectId>(std::get<PdfObjectId>(selected.key.value))
            : std::nullopt;
    const std::string& description = selected.description;
    const std::optional<std::string> subtype = resolved_name(r, *font, "Subtype");
    if (!subtype || std::find(recognised_subtypes.begin(), recognised_subtypes.end(), *subtype) == recognised_subtypes.end()) {
        // ISO 32000-1, 9.5: a font used for text has one of the defined font types; no
        // other check can judge a font of an unknown kind.
        if (scanner.invalid_subtype_fonts.insert(selected.key).second) {
            scanner.found.invalid_subtypes.push_back(
                font_failure(id, description, "has a missing or unrecognised /Subtype"));
        }
        return;
    }

    inspect_font_dictionary(scanner, *font, id, description, *subtype);
    if (*subtype == "Type0") inspect_composite_font(scanner, *font, id, description, rendering_mode);
    else if (*subtype == "TrueType") inspect_truetype_font(scanner, *font, id, description);
    else if (*subtype == "Type1" || *subtype == "MMType1") inspect_type1_subset_font(scanner, *font, id, description);

    FontUse use;
    use.object = selected.object;
    use.object_id = id;
    use.description = description;
    use.subtype = subtype;
    use.embedded = *subtype != "Type3" && *subtype != "Type0" && font_is_embedded_in(&scanner, r, *font);
    use.visible = rendering_mode != 3;
    use.shown_bytes = shown_bytes;
    for (const FontTextRun& run : text_runs) use.shown_text_actual_text.push_back(shown_text(run));
    scanner.uses.emplace(selected.key, std::move(use));

    if (*subtype != "Type0") return;
    if (scanner.active_descendant_fonts.contains(selected.key)) return;
    if (scanner.active_descendant_fonts.size() >= max_descendant_nesting) return;
    const auto descendants = resolved_array(r, *font, "DescendantFonts");
    if (!descendants || descendants->array_size() == 0) return;
    scanner.active_descendant_fonts.insert(selected.key);
    const PdfObject element = descendants->array_item(0);
    const std::string context = description + "/descendant 0";
    SelectedFont child;
    child.object = element;
    if (const auto element_id = element.is_indirect() ? element.object_id() : std::nullopt) {
        child.key = ResourceKey::indirect(*element_id);
        child.description = "descendant font object " + std::to_string(element_id->object_number) + " " +
                            std::to_string(element_id->generation);
    } else {
        child.key = ResourceKey::direct(context + "/direct");
        child.description = "direct descendant font of " + description;
    }
    try {
        record_font_at(scanner, child, rendering_mode, std::string(), {});
    } catch (...) {
        scanner.active_descendant_fonts.erase(selected.key);
        throw;
    }
    scanner.active_descendant_fonts.erase(selected.key);
}

// The distinct bytes of `bytes`, marked in a table first: a set insert per shown byte
// costs a node allocation even for a repeat.
std::set<std::uint8_t> distinct_bytes(std::string_view bytes) {
    std::array<bool, 256> seen{};
    for (const char c : bytes) seen[static_cast<std::uint8_t>(c)] = true;
    std::set<std::uint8_t> out;
    for (std::size_t b = 0; b < seen.size(); ++b) {
        if (seen[b]) out.insert(out.end(), static_cast<std::uint8_t>(b));
    }
    return out;
}

// Sorts findings by object id (none first) then description, dropping repeats.
void sort_and_dedupe(std::vector<RuleFailure>& failures) {
    auto key = [](const RuleFailure& f) { return std::tuple(f.object_id.has_value(), f.object_id, f.description); };
    std::stable_sort(failures.begin(), failures.end(), [&](const RuleFailure& a, const RuleFailure& b) {
        if (a.object_id.has_value() != b.object_id.has_value()) return !a.object_id.has_value();
        if (a.object_id && *a.object_id != *b.object_id) return *a.object_id < *b.object_id;
        return a.description < b.description;
    });
    failures.erase(std::unique(failures.begin(), failures.end(),
                               [&](const RuleFailure& a, const RuleFailure& b) { return key(a) == key(b); }),
                   failures.end());
}

}  // namespace

void record_font(Scanner& scanner, const SelectedFont& font, std::int64_t rendering_mode,
                 const std::string& shown_bytes, const std::vector<FontTextRun>& text_runs) {
    record_font_at(scanner, font, rendering_mode, shown_bytes, text_runs);
}

// ---------------------------------------------------------------------------------
// Driver

FontEmbeddingSummary inspect(const RunContext& run, const ContentExecutionSummary& content, InspectionNeed need) {
    const Resolver resolver = run.resolver();
    Scanner scanner(resolver, run.resources());
    if (need == InspectionNeed::NotApplicable) {
        FontEmbeddingSummary summary;
        summary.oversized_cmap_cids = cache_rendered_cids_and_scan_cmaps(scanner);
        summary.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
        return summary;
    }
    for (const veltra::FontUse& use : content.fonts) {
        record_font(scanner, SelectedFont{use.key, use.object, use.description}, use.rendering_mode, use.shown_bytes,
                    use.text_runs);
    }
    for (auto& [key, use] : scanner.uses) use.unique_shown_bytes = distinct_bytes(use.shown_bytes);

    scanner.found.oversized_cmap_cids = cache_rendered_cids_and_scan_cmaps(scanner);
    sort_and_dedupe(scanner.found.invalid_cmap_cids);
    run_glyph_and_unicode_passes(scanner);
    sort_and_dedupe(scanner.found.notdef_glyphs);
    sort_and_dedupe(scanner.found.notdef_glyphs_pdfua1);

    FontEmbeddingSummary summary = std::move(scanner.found);
    summary.failures.clear();
    for (const auto& [key, use] : scanner.uses) {
        if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0") {
            summary.failures.push_back(RuleFailure{use.description, use.object_id});
        }
    }
    summary.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    return summary;
}

}  // namespace font_embedding

}  // namespace veltra
