// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "core/profile.hpp"

namespace veltra {
namespace {

using P = ValidationProfile;

struct ParseCase {
    std::string input;
    std::optional<P> expected;  // none: the text must be rejected
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << "'" << c.input << "'"; }

class ProfileParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(ProfileParsing, ParsesOrRejectsWithTheTextAsGiven) {
    const ParseCase& c = GetParam();
    const auto parsed = parse_validation_profile(c.input);
    if (c.expected) {
        ASSERT_TRUE(std::holds_alternative<P>(parsed)) << "'" << c.input << "'";
        EXPECT_EQ(std::get<P>(parsed), *c.expected);
    } else {
        ASSERT_TRUE(std::holds_alternative<ParseValidationProfileError>(parsed)) << "'" << c.input << "'";
        EXPECT_EQ(std::get<ParseValidationProfileError>(parsed).input, c.input);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ProfileParsing,
    testing::Values(ParseCase{"PDF/A-1b", P::PdfA1b}, ParseCase{"pdfa1b", P::PdfA1b},
                    ParseCase{"PDF_A_1B", P::PdfA1b}, ParseCase{" 1b ", P::PdfA1b},
                    ParseCase{"PDF/UA-1", P::PdfUa1}, ParseCase{"pdfua1", P::PdfUa1}, ParseCase{"UA-1", P::PdfUa1},
                    ParseCase{"ua1", P::PdfUa1}, ParseCase{"PDF/A-3U", P::PdfA3u}, ParseCase{"PDF/A-2U", P::PdfA2u},
                    ParseCase{"pdfa-ua1", P::PdfUa1}, ParseCase{"2a", P::PdfA2a}, ParseCase{"PDF/A-3a", P::PdfA3a},
                    // Unicode white space is trimmed: no-break space, ideographic space, line separator.
                    ParseCase{"\xC2\xA0" "2b\xE3\x80\x80", P::PdfA2b}, ParseCase{"\xE2\x80\xA8pdfa3b\t\n", P::PdfA3b},
                    ParseCase{"PDF/A-1", std::nullopt}, ParseCase{"pdfa", std::nullopt},
                    ParseCase{"pdfua", std::nullopt}, ParseCase{"A1b", std::nullopt},
                    ParseCase{" PDF/X-4 ", std::nullopt}, ParseCase{"", std::nullopt},
                    ParseCase{"  ", std::nullopt}, ParseCase{"1B\xC3\x9F", std::nullopt},
                    // Only ASCII letters fold: a fullwidth B is not b.
                    ParseCase{"PDF/A-1\xEF\xBC\xA2", std::nullopt}, ParseCase{"pdfa-1b-", P::PdfA1b},
                    ParseCase{"\x80pdfa1b", std::nullopt}, ParseCase{"pdfaua1x", std::nullopt},
                    // A zero-width space is not white space, nor an overlong form of a space,
                    // which is no UTF-8 at all.
                    ParseCase{"\xE2\x80\x8B" "1b", std::nullopt}, ParseCase{"\xC0\xA0" "1b", std::nullopt}));

TEST(Profile, DisplayAndQueriesFollowTheProfileTable) {
    struct Row {
        P profile;
        const char* display;
        std::optional<int> part;
        std::optional<char> level;
        bool two_or_three;
        bool tagged;
        const char* part_name;
        const char* report_prefix;
        const char* declared_conformance;
    };
    const Row rows[] = {
        {P::PdfA1b, "PDF/A-1b", 1, 'b', false, false, "PDF/A-1", "", "B"},
        {P::PdfA1a, "PDF/A-1a", 1, 'a', false, true, "PDF/A-1", "", "A"},
        {P::PdfA2b, "PDF/A-2b", 2, 'b', true, false, "PDF/A-2", "PDFA2B", "B"},
        {P::PdfA2a, "PDF/A-2a", 2, 'a', true, true, "PDF/A-2", "PDFA2A", "A"},
        {P::PdfA2u, "PDF/A-2u", 2, 'u', true, false, "PDF/A-2", "PDFA2U", "U"},
        {P::PdfA3b, "PDF/A-3b", 3, 'b', true, false, "PDF/A-3", "PDFA3B", "B"},
        {P::PdfA3a, "PDF/A-3a", 3, 'a', true, true, "PDF/A-3", "PDFA3A", "A"},
        {P::PdfA3u, "PDF/A-3u", 3, 'u', true, false, "PDF/A-3", "PDFA3U", "U"},
        {P::PdfUa1, "PDF/UA-1", std::nullopt, std::nullopt, false, false, "PDF/UA-1", "", ""},
    };
    ASSERT_EQ(std::size(rows), std::size(all_profiles));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display);
        const ProfileDefinition& definition = profile_definition(row.profile);
        EXPECT_EQ(display_name(row.profile), row.display);
        EXPECT_EQ(pdfa_part(row.profile), row.part);
        EXPECT_EQ(pdfa_conformance(row.profile), row.level);
        EXPECT_EQ(is_pdfa_2_or_3(row.profile), row.two_or_three);
        EXPECT_EQ(requires_tagged_structure(row.profile), row.tagged);
        EXPECT_EQ(is_pdfua(row.profile), !row.part.has_value());
        EXPECT_EQ(part_name(row.profile), row.part_name);
        EXPECT_EQ(definition.report_id_prefix, row.report_prefix);
        EXPECT_EQ(definition.declared_conformance, row.declared_conformance);
        EXPECT_EQ(definition.declared_part, row.part.value_or(1));
        // Display and short code round-trip through the parser.
        EXPECT_EQ(std::get<P>(parse_validation_profile(row.display)), row.profile);
        EXPECT_EQ(std::get<P>(parse_validation_profile(short_code(row.profile))), row.profile);
    }
}

}  // namespace
}  // namespace veltra
