// SPDX-License-Identifier: Apache-2.0
// Small embedded font programs for the glyph and width tests, written by hand:
// Type 1 programs (clear text, eexec-encrypted private part, encrypted charstrings)
// in binary, hexadecimal and segmented (PFB) form, and TrueType files assembled from
// the fontTools tables of font_test_fonts.hpp with a chosen unitsPerEm and advance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "font_test_fonts.hpp"

namespace veltra::test_fonts {

// Type 1 encryption (Adobe Type 1 Font Format, 7.1), the inverse of decryption.
inline std::string type1_encrypt(std::string_view plain, std::uint16_t key) {
    std::string out;
    std::uint16_t r = key;
    for (const char p : plain) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A Type 1 charstring number (Adobe Type 1 Font Format, 6.2).
inline std::string t1_number(int v) {
    if (v >= -107 && v <= 107) return std::string(1, static_cast<char>(v + 139));
    if (v >= 108 && v <= 1131) {
        return {static_cast<char>((v - 108) / 256 + 247), static_cast<char>((v - 108) % 256)};
    }
    if (v >= -1131 && v <= -108) {
        return {static_cast<char>((-v - 108) / 256 + 251), static_cast<char>((-v - 108) % 256)};
    }
    return "\xff" + be32(static_cast<std::uint32_t>(v));
}

// "sbx wx hsbw endchar".
inline std::string hsbw_charstring(int wx) { return t1_number(0) + t1_number(wx) + "\x0d\x0e"; }
// "index callsubr".
inline std::string callsubr_charstring(int index) { return t1_number(index) + "\x0a"; }

struct Type1Glyph {
    std::string name;
    std::string charstring;  // plain; encrypted with lenIV 4 when written
};

enum class Type1Form { Binary, Hex, Pfb };

inline std::string le32(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>((v >> 24) & 0xFF)};
}

// The private part of a Type 1 program, before eexec encryption.
inline std::string type1_private(const std::vector<Type1Glyph>& glyphs, const std::vector<std::string>& subrs) {
    auto entry = [](const std::string& plain) {
        const std::string encrypted = type1_encrypt(std::string(4, '\0') + plain, 4330);
        return std::to_string(encrypted.size()) + " RD " + encrypted;
    };
    std::string priv = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                       "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV 4 def\n";
    if (!subrs.empty()) {
        priv += "/Subrs " + std::to_string(subrs.size()) + " array\n";
        for (std::size_t i = 0; i < subrs.size(); ++i) priv += "dup " + std::to_string(i) + " " + entry(subrs[i]) + " NP\n";
        priv += "ND\n";
    }
    priv += "2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const Type1Glyph& g : glyphs) priv += "/" + g.name + " " + entry(g.charstring) + " ND\n";
    return priv + "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
}

// A whole Type 1 program whose clear text declares `encoding` (e.g. "StandardEncoding").
inline std::string type1_program(const std::vector<Type1Glyph>& glyphs, const std::string& encoding,
                                 Type1Form form = Type1Form::Binary, const std::vector<std::string>& subrs = {}) {
    const std::string clear = "%!PS-AdobeFont-1.0: Test 001\n12 dict begin\n/FontName /Test def\n/Encoding " + encoding +
                              " def\ncurrentdict end\ncurrentfile eexec\n";
    const std::string cipher = type1_encrypt("\x11\x22\x33\x44" + type1_private(glyphs, subrs), 55665);
    const std::string trailer = "\n" + std::string(64, '0') + "\ncleartomark\n";
    if (form == Type1Form::Hex) {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (std::size_t i = 0; i < cipher.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(cipher[i]);
            hex += digits[c >> 4];
            hex += digits[c & 15];
            if (i % 32 == 31) hex += '\n';
        }
        return clear + hex + trailer;
    }
    if (form == Type1Form::Pfb) {
        return "\x80\x01" + le32(static_cast<std::uint32_t>(clear.size())) + clear + "\x80\x02" +
               le32(static_cast<std::uint32_t>(cipher.size())) + cipher + "\x80\x01" +
               le32(static_cast<std::uint32_t>(trailer.size())) + trailer + "\x80\x03";
    }
    return clear + cipher + trailer;
}

// The custom /Encoding array "dup code /name put" of a Type 1 clear text.
inline std::string type1_encoding_array(const std::vector<std::pair<int, std::string>>& codes) {
    std::string out = "256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (const auto& [code, name] : codes) out += "dup " + std::to_string(code) + " /" + name + " put\n";
    return out + "readonly";
}

// The fontTools TrueType font (.notdef 500, space 250, A 600) with its 'head'
// unitsPerEm and the advance of A replaced.
inline std::string truetype_font_metrics(const std::string& cmap, unsigned units_per_em, unsigned advance_a) {
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& [tag, bytes] : truetype_base_tables) {
        std::string data = str(*bytes);
        if (tag == "head") data.replace(18, 2, be16(units_per_em));
        if (tag == "hmtx") data.replace(8, 2, be16(advance_a));
        tables.emplace_back(tag, data);
    }
    tables.emplace_back("cmap", cmap);
    return sfnt_with_tables(tables);
}

// A format 4 subtable mapping the codes `first`..`first + glyphs.size() - 1` to glyphs.
inline std::string format4_run(unsigned first, const std::vector<unsigned>& glyphs) {
    const unsigned last = first + static_cast<unsigned>(glyphs.size()) - 1;
    std::string body = be16(4) + be16(4) + be16(1) + be16(0);
    body += be16(last) + be16(0xFFFF) + be16(0);
    body += be16(first) + be16(0xFFFF);
    body += be16(0) + be16(1);
    body += be16(4) + be16(0);  // idRangeOffset: the glyph array right after the array
    for (const unsigned g : glyphs) body += be16(g);
    return be16(4) + be16(static_cast<unsigned>(4 + body.size() + 2)) + be16(0) + body;
}

}  // namespace veltra::test_fonts
