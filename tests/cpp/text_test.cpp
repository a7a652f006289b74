// SPDX-License-Identifier: Apache-2.0
// The UTF-8 decoder every reader of UTF-8 text calls, and the lossy display form.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "core/text.hpp"

namespace veltra {
namespace {

TEST(Utf8, DecodesOneSequenceAsTable3_7AllowsIt) {
    struct Case {
        std::string_view bytes;
        bool valid;
        char32_t code_point;  // U+FFFD when not valid
        std::size_t length;   // the sequence, or the maximal invalid subpart
    };
    for (const Case& c : {
             Case{"A", true, 0x41, 1},
             Case{"\x7F", true, 0x7F, 1},
             Case{"\xC2\x80", true, 0x80, 2},
             Case{"\xDF\xBF", true, 0x7FF, 2},
             Case{"\xE0\xA0\x80", true, 0x800, 3},
             Case{"\xED\x9F\xBF", true, 0xD7FF, 3},
             Case{"\xEF\xBF\xBF", true, 0xFFFF, 3},
             Case{"\xF0\x90\x80\x80", true, 0x10000, 4},
             Case{"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
             Case{"\xE2\x82\xAC tail", true, 0x20AC, 3},  // what follows is not read
             // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
             Case{"\xC0\xA0", false, 0xFFFD, 1},
             Case{"\xC1\xBF", false, 0xFFFD, 1},
             Case{"\xE0\x80\xA0", false, 0xFFFD, 1},
             Case{"\xF0\x80\x80\xA0", false, 0xFFFD, 1},
             Case{"\xED\xA0\x80", false, 0xFFFD, 1},
             Case{"\xF4\x90\x80\x80", false, 0xFFFD, 1},
             Case{"\xF5\x80\x80\x80", false, 0xFFFD, 1},
             Case{"\xFF", false, 0xFFFD, 1},
             Case{"\x80", false, 0xFFFD, 1},
             // A sequence cut short: its valid start is one maximal subpart.
             Case{"\xE2\x82", false, 0xFFFD, 2},
             Case{"\xE2\x82(", false, 0xFFFD, 2},
             Case{"\xF0\x9F\x98", false, 0xFFFD, 3},
             Case{"\xE2(\xA1", false, 0xFFFD, 1},
         }) {
        const Utf8Sequence sequence = decode_utf8(c.bytes, 0);
        EXPECT_EQ(sequence.valid, c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(sequence.code_point, c.code_point) << testing::PrintToString(c.bytes);
        EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes.substr(0, sequence.length)), c.valid) << testing::PrintToString(c.bytes);
    }
    // Decoding starts where it is told to.
    EXPECT_EQ(decode_utf8("ab\xC3\xA9", 2).code_point, 0xE9u);
}

TEST(Utf8, LossyTextReplacesEachMaximalSubpart) {
    // The Unicode example for U+FFFD substitution (Unicode 15, 3.9, Table 3-8).
    EXPECT_EQ(utf8_lossy("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d");
    EXPECT_EQ(utf8_lossy(""), "");
    EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Utf8, ValidExactlyWhenTheLossyFormIsTheSame) {
    std::mt19937 random(7);
    const char pieces[] = {'a',    '\x80', '\xBF', '\xC2', '\xC0', '\xE0', '\xED',
                           '\xEF', '\xF0', '\xF4', '\xF5', '\xA0', '\x9F'};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = random() % 8; n > 0; --n) text += pieces[random() % sizeof pieces];
        const bool valid = is_valid_utf8(text);
        EXPECT_EQ(valid, utf8_lossy(text) == text) << testing::PrintToString(text);
        // Walking the text sequence by sequence covers it exactly.
        std::size_t covered = 0;
        bool all_valid = true;
        while (covered < text.size()) {
            const Utf8Sequence sequence = decode_utf8(text, covered);
            ASSERT_GE(sequence.length, 1u);
            all_valid = all_valid && sequence.valid;
            covered += sequence.length;
        }
        EXPECT_EQ(covered, text.size());
        EXPECT_EQ(all_valid, valid);
    }
}

}  // namespace
}  // namespace veltra
