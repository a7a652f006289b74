// SPDX-License-Identifier: Apache-2.0
#include "model/language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/actions.hpp"
#include "loaded_document.hpp"
#include "model/object_resolution.hpp"
#include "reader/pdf_reader.hpp"
#include "rules/language_rules.hpp"
#include "syntax/syntax.hpp"
#include "test_pdf.hpp"

namespace veltra {
namespace {

using test::TestPdf;

struct TagCase {
    const char* tag;
    bool pdfa1;
    bool pdfa23;
    bool pdfua1;
};

class LanguageTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(LanguageTagTest, EachGrammar) {
    const TagCase& c = GetParam();
    EXPECT_EQ(language::is_language_tag(c.tag), c.pdfa1) << c.tag;
    EXPECT_EQ(language::is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
    EXPECT_EQ(language::is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
}

INSTANTIATE_TEST_SUITE_P(LanguageTags, LanguageTagTest,
                         ::testing::Values(TagCase{"en-US", true, true, true}, TagCase{"en", true, true, true},
                                           TagCase{"de-1996", false, true, true}, TagCase{"1en", false, false, false},
                                           TagCase{"en-", false, false, false}, TagCase{"-en", false, false, false},
                                           TagCase{"en--US", false, false, false},
                                           TagCase{"abcdefghi", false, false, false},
                                           TagCase{"abcdefgh", true, true, true}, TagCase{"en_US", false, false, false},
                                           TagCase{"en US", false, false, false}, TagCase{"", true, true, false},
                                           TagCase{"x-private-tag", true, true, true},
                                           TagCase{"i-klingon", true, true, true},
                                           TagCase{"zh-Hant-TW", true, true, true},
                                           TagCase{"en-abcdefghi", false, false, false},
                                           TagCase{"sr-Latn-2x", false, true, true},
                                           TagCase{"\xC3\xA9n", false, false, false}));

// One dictionary (object 1) with the given /Lang, loaded as a run loads it.
struct LangDocument : test::LoadedDocument {
    explicit LangDocument(const std::string& lang_entry)
        : LoadedDocument(TestPdf().add(1, "<< " + lang_entry + " >>").add(2, "(en)").with_xref_table("/Root 1 0 R")) {}

    PdfObject dictionary() const { return object(1); }
};

struct DictionaryCase {
    const char* lang_entry;
    bool finds_pdfa1;
    bool finds_pdfua1;
};

class LanguageDictionaryTest : public ::testing::TestWithParam<DictionaryCase> {};

TEST_P(LanguageDictionaryTest, FindingsPerGrammar) {
    const DictionaryCase& c = GetParam();
    const LangDocument doc(c.lang_entry);
    const PdfObjectId id{1, 0};
    const auto pdfa1 = language::inspect_dictionary(doc.resolver, doc.dictionary(), id, "document catalog");
    const auto pdfua1 = language::inspect_dictionary_pdfua1(doc.resolver, doc.dictionary(), id, "document catalog");
    EXPECT_EQ(pdfa1.has_value(), c.finds_pdfa1) << c.lang_entry;
    ASSERT_EQ(pdfua1.has_value(), c.finds_pdfua1) << c.lang_entry;
    if (pdfua1) {
        EXPECT_EQ(pdfua1->description, "document catalog /Lang is not an RFC 1766 language identifier");
        EXPECT_EQ(pdfua1->object_id, id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LanguageValues, LanguageDictionaryTest,
    ::testing::Values(DictionaryCase{"/Lang (en-US)", false, false}, DictionaryCase{"/Lang ()", false, true},
                      DictionaryCase{"/Lang (de-1996)", true, false},
                      // UTF-16BE with its byte-order mark: "en".
                      DictionaryCase{"/Lang <FEFF0065006E>", false, false},
                      DictionaryCase{"/Lang <FEFF0065005F006E>", true, true},
                      // A name is not a text string: not checked.
                      DictionaryCase{"/Lang /en_US", false, false}, DictionaryCase{"/Lang null", false, false},
                      DictionaryCase{"/Lang 2 0 R", false, false}, DictionaryCase{"/Lang 9 0 R", false, false},
                      DictionaryCase{"", false, false}));

TEST(LanguageStructureTest, AlternativeTextsNeedALanguageFromElementOrAncestor) {
    const LangDocument doc("/S /Figure /Alt (a chart) /ActualText (x) /E (exp)");
    StructureLanguageFindings findings;
    language::check_alternative_text_language(doc.resolver, doc.dictionary(), PdfObjectId{1, 0}, false, false,
                                              findings);
    ASSERT_EQ(findings.alt_text_language_failures.size(), 1u);
    EXPECT_EQ(findings.alt_text_language_failures[0].description,
              "a structure element /Alt string has no local, inherited, or catalog /Lang");
    EXPECT_EQ(findings.actual_text_language_failures.size(), 1u);
    EXPECT_EQ(findings.expansion_text_language_failures.size(), 1u);

    for (const auto& [own, ancestor] : {std::pair{true, false}, std::pair{false, true}}) {
        StructureLanguageFindings with_language;
        language::check_alternative_text_language(doc.resolver, doc.dictionary(), PdfObjectId{1, 0}, own, ancestor,
                                                  with_language);
        EXPECT_TRUE(with_language.alt_text_language_failures.empty());
        EXPECT_TRUE(with_language.actual_text_language_failures.empty());
    }
}

TEST(LanguageStructureTest, ElementGrammarsFollowTheirDemand) {
    const LangDocument doc("/S /P /Lang ()");
    StructureLanguageFindings pdfa;
    language::check_structure_element_language(doc.resolver, doc.dictionary(), PdfObjectId{1, 0}, true, false, pdfa);
    EXPECT_TRUE(pdfa.language_failures.empty());  // empty passes both PDF/A grammars
    EXPECT_TRUE(pdfa.language_failures_pdfua1.empty());
    StructureLanguageFindings pdfua;
    language::check_structure_element_language(doc.resolver, doc.dictionary(), PdfObjectId{1, 0}, false, true, pdfua);
    ASSERT_EQ(pdfua.language_failures_pdfua1.size(), 1u);
    EXPECT_EQ(pdfua.language_failures_pdfua1[0].description,
              "structure element /Lang is not an RFC 1766 language identifier");
}

TEST(LanguageRulesTest, LevelAReportsDocumentAndContentSeparately) {
    LanguageTagFindings document;
    LanguageTagFindings content;
    document.language_failures_pdfa23.push_back({"structure element /Lang is not an RFC 1766 language identifier", {}});
    content.language_failures_pdfa23.push_back(
        {"page 1 marked-content property list /Lang is not an RFC 1766 language identifier", {}});
    content.language_failures.push_back({"only the PDF/A-1 grammar", {}});
    ValidationFailures a2;
    validate_pdfa_language(document, content, ValidationProfile::PdfA2a, a2);
    EXPECT_EQ(a2.entries.size(), 2u);
    ValidationFailures a1;
    validate_pdfa_language(document, content, ValidationProfile::PdfA1a, a1);
    ASSERT_EQ(a1.entries.size(), 1u);
}

TEST(LanguageRulesTest, PdfUaReportsDocumentAndContentTagsAsOneFailure) {
    LanguageTagFindings document;
    LanguageTagFindings content;
    document.language_failures_pdfua1.push_back({"document catalog /Lang is not an RFC 1766 language identifier",
                                                 PdfObjectId{1, 0}});
    content.language_failures_pdfua1.push_back(
        {"page 1 marked-content property list /Lang is not an RFC 1766 language identifier", std::nullopt});
    content.language_failures_pdfa23.push_back({"only the PDF/A grammar", std::nullopt});
    ValidationFailures ua;
    validate_pdfua_language_tags(document, content, ValidationProfile::PdfUa1, ua);
    ASSERT_EQ(ua.entries.size(), 1u);
    EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-LANGUAGE-TAG-001");
    EXPECT_EQ(ua.entries[0].message, "document catalog /Lang is not an RFC 1766 language identifier");
    EXPECT_EQ(ua.failed_checks, 2u);
}

TEST(LanguageRulesTest, OutlineItemsComeBeforeStructureAlternativeTexts) {
    ActionSummary actions;
    actions.outline_entries.push_back({"outline item 1 is an outline entry", PdfObjectId{4, 0}});
    StructureLanguageFindings structure;
    structure.expansion_text_language_failures.push_back({"e", PdfObjectId{6, 0}});
    structure.actual_text_language_failures.push_back({"actual", PdfObjectId{7, 0}});
    ValidationFailures ua;
    validate_pdfua_alternative_text_language(actions, structure, ValidationProfile::PdfUa1, ua);
    std::vector<std::string> ids;
    for (const ValidationFailure& f : ua.entries) ids.push_back(f.rule_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFUA1-OUTLINE-LANGUAGE-001", "PDFUA1-ACTUAL-TEXT-LANGUAGE-001",
                                             "PDFUA1-E-TEXT-LANGUAGE-001"}));
}

}  // namespace
}  // namespace veltra
