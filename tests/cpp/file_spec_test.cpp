// SPDX-License-Identifier: Apache-2.0
// File specifications and embedded files: the EmbeddedFiles name tree, /F and /UF,
// MIME types, /AFRelationship and /AF associations, and the nested runs on embedded
// PDF files with their memoised verdicts and bounded nesting.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "structure/actions.hpp"
#include "structure/document_features.hpp"
#include "core/error.hpp"
#include "structure/file_spec.hpp"
#include "model/model.hpp"
#include "rules/file_spec_rules.hpp"
#include "run/validation.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using test::bytes_of;
using test::TestPdf;
using P = ValidationProfile;

constexpr const char* trailer_id = "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// A document declaring PDF/A-`part` (no declaration for part 0): catalog 1 (with
// `catalog_extra`), pages 2, an empty page 3, metadata 5, and the objects given.
std::string pdfa_document(int part, const std::string& catalog_extra = "",
                          const std::map<int, std::string>& objects = {}) {
    TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(part ? "/Metadata 5 0 R " : "") + catalog_extra + " >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    if (part) pdf.add(5, test::metadata_stream(test::xmp_packet(part, 'B')));
    for (const auto& [number, body] : objects) pdf.add(number, body);
    return pdf.with_xref_table(trailer_id);
}

// An embedded-file stream holding `bytes`, Flate-compressed, with the MIME type given.
std::string embedded_stream(const std::string& bytes, const std::string& subtype = "/application#2Fpdf") {
    return test::stream_body("/Type /EmbeddedFile /Subtype " + subtype + " /Filter /FlateDecode",
                             test::flate(bytes));
}

// A PDF/A-2 document with `count` complete file specifications (objects 100, 101, ...)
// that all embed one stream (object 10) holding `inner`.
std::string embedding_document(const std::string& inner, int count) {
    std::map<int, std::string> objects;
    objects[10] = embedded_stream(inner);
    for (int i = 0; i < count; ++i) objects[100 + i] = "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /EF << /F 10 0 R >> >>";
    return pdfa_document(2, "", objects);
}

// `around`: the runs the inspected file's run is nested in, innermost first.
FileSpecFindings inspect_file_specs(const std::string& file, FeatureDemand demand, const SafetyLimits& limits = {},
                                    const EnclosingRun* around = nullptr) {
    // Prepared under the default limits, so only the embedded-file walk meets the limits under test.
    const ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const Resolver resolver = preparation.resolver(limits);
    const std::optional<PdfObject> catalog = resolve_catalog(resolver);
    EXPECT_TRUE(catalog.has_value());
    FileSpecFindings findings;
    if (!catalog) return findings;
    const EnclosingRun self{bytes_of(file), around, around ? around->depth + 1 : 1};
    const RunContext run{bytes_of(file), preparation, limits, &self, &nested_compliance_run};
    file_spec::inspect_embedded_files_name_tree(resolver, *catalog, demand, findings);
    file_spec::inspect_document_file_specs(run, resolver, *catalog, demand, findings);
    return findings;
}

FileSpecFindings inspect_for(const std::string& file, P profile, const SafetyLimits& limits = {},
                             const EnclosingRun* around = nullptr) {
    return inspect_file_specs(file, FeatureDemand::for_profile(profile), limits, around);
}

std::vector<std::string> messages(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

template <class Error, class Call>
Error expect_error(Call&& call) {
    try {
        call();
    } catch (const PdfError& error) {
        if (const Error* found = error.get_if<Error>()) return *found;
        ADD_FAILURE() << "unexpected error: " << ValidationError(error).message();
        return Error{};
    }
    ADD_FAILURE() << "no error";
    return Error{};
}

bool compliant(const std::string& file, P profile) {
    const Result<ComplianceResult> result = is_pdf_compliant_bytes(bytes_of(file), ValidationOptions{profile, {}});
    return result.ok() && result.value().is_compliant;
}

// ---------------------------------------------------------------------------
// MIME types and one Filespec dictionary

struct MimeCase {
    const char* text;
    bool valid;
};

class MimeTypeTest : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypeTest, TypeSlashSubtype) { EXPECT_EQ(file_spec::is_mime_type(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(FileSpec, MimeTypeTest,
                         testing::Values(MimeCase{"application/pdf", true}, MimeCase{"text/plain", true},
                                         MimeCase{"application/vnd.ms-excel+xml_1", true},
                                         MimeCase{"application", false}, MimeCase{"/pdf", false},
                                         MimeCase{"application/", false},
                                         MimeCase{"text/plain; charset=utf-8", false}, MimeCase{"a/b/c", false},
                                         MimeCase{"", false}, MimeCase{"PDF", false}));

TEST(FileSpec, InspectOneSpecification) {
    const std::string file = pdfa_document(1, "", {{10, "<< /Type /Filespec /F (a) /EF << /F 11 0 R >> >>"},
                                                   {11, embedded_stream("x", "/text#2Fplain")},
                                                   {12, "<< /Type /Filespec /F (a) /EF null >>"},
                                                   {13, "<< /Type /Filespec /F (a) >>"}});
    const ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), SafetyLimits{},
            PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const SafetyLimits limits;
    const Resolver resolver = preparation.resolver(limits);
    const auto reference = [&](int number) { return resolver.document().object(PdfObjectId{std::uint32_t(number), 0}); };

    const std::optional<RuleFailure> found = file_spec::inspect(resolver, reference(10), "here");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->description, "here contains an EF entry");
    EXPECT_EQ(found->object_id, (PdfObjectId{10, 0}));
    EXPECT_FALSE(file_spec::inspect(resolver, reference(12), "here").has_value());
    EXPECT_FALSE(file_spec::inspect(resolver, reference(13), "here").has_value());
    EXPECT_FALSE(file_spec::inspect(resolver, PdfObject(), "here").has_value());
}

// ---------------------------------------------------------------------------
// PDF/A-1: no embedded files

TEST(FileSpec, PdfA1NameTreeSpecificationsWithEmbeddedFiles) {
    const std::string file = pdfa_document(
        1, "/Names << /EmbeddedFiles << /Names [(a) 10 0 R (b) << /F (b) /EF << /F 11 0 R >> >> (c) 12 0 R (d)] >> >>",
        {{10, "<< /Type /Filespec /F (a) /UF (a) /EF << /F 11 0 R >> >>"},
         {11, embedded_stream("any bytes", "/text#2Fplain")},
         {12, "<< /Type /Filespec /F (c) >>"}});
    const FileSpecFindings findings = inspect_for(file, P::PdfA1b);
    EXPECT_TRUE(findings.contains_embedded_files_name);
    EXPECT_EQ(messages(findings.file_specs_with_embedded_files),
              (std::vector<std::string>(2, "file specification in the EmbeddedFiles name tree contains an EF entry")));
    EXPECT_EQ(findings.file_specs_with_embedded_files[0].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(findings.file_specs_with_embedded_files[1].object_id, std::nullopt);
    // PDF/A-1 scans no further.
    EXPECT_TRUE(findings.file_specs_missing_f_or_uf.empty());

    ActionSummary actions;
    actions.file_specs_with_embedded_files.push_back(RuleFailure{"catalog /OpenAction /F contains an EF entry", {}});
    ValidationFailures failures;
    validate_pdf_specifications(P::PdfA1b, findings, actions, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001");
    EXPECT_EQ(failures.entries[0].message, "file specification in the EmbeddedFiles name tree contains an EF entry");
    EXPECT_EQ(failures.failed_checks, 3u);

    ValidationFailures none;
    validate_pdf_specifications(P::PdfA2b, findings, actions, none);
    EXPECT_TRUE(none.empty());
}

TEST(FileSpec, NameTreeCycleIsReferenceDepth) {
    const std::string file = pdfa_document(1, "/Names << /EmbeddedFiles << /Kids [20 0 R] >> >>",
                                           {{20, "<< /Kids [21 0 R] >>"}, {21, "<< /Kids [20 0 R] >>"}});
    EXPECT_EQ(expect_error<pdf_error::ReferenceDepth>([&] { inspect_for(file, P::PdfA1b, SafetyLimits::unlimited()); })
                  .limit,
              SafetyLimits::unlimited().max_reference_depth);
}

TEST(FileSpec, NameTreeNodeReachedTwiceIsWalkedTwice) {
    const std::string file = pdfa_document(1, "/Names << /EmbeddedFiles << /Kids [20 0 R 21 0 R] >> >>",
                                           {{20, "<< /Kids [22 0 R] >>"},
                                            {21, "<< /Kids [22 0 R] >>"},
                                            {22, "<< /Names [(a) 10 0 R] >>"},
                                            {10, "<< /F (a) /UF (a) /EF << /F 11 0 R >> >>"},
                                            {11, embedded_stream("x", "/text#2Fplain")}});
    EXPECT_EQ(inspect_for(file, P::PdfA1b).file_specs_with_embedded_files.size(), 2u);

    // Five nodes: the root, 20, 22, 21 and 22 again.
    SafetyLimits limits;
    limits.max_object_count = 5;
    EXPECT_EQ(inspect_for(file, P::PdfA1b, limits).file_specs_with_embedded_files.size(), 2u);
    limits.max_object_count = 4;
    const pdf_error::TooManyObjects error =
        expect_error<pdf_error::TooManyObjects>([&] { inspect_for(file, P::PdfA1b, limits); });
    EXPECT_EQ(error.actual, 5u);
    EXPECT_EQ(error.limit, 4u);
}

// ---------------------------------------------------------------------------
// PDF/A-2: /F and /UF, embedded PDF/A documents

TEST(FileSpec, PdfA2SpecificationWithoutUf) {
    const std::string file = pdfa_document(2, "", {{10, "<< /Type /Filespec /F (a.pdf) /EF << >> >>"},
                                                   {12, "<< /Type /Filespec /F (b) /UF (b) /EF << >> >>"},
                                                   {13, "<< /Type /Filespec /F (c) >>"}});
    const FileSpecFindings findings = inspect_for(file, P::PdfA2b);
    EXPECT_EQ(messages(findings.file_specs_missing_f_or_uf),
              (std::vector<std::string>{"embedded-file specification is missing /F or /UF"}));
    EXPECT_EQ(findings.file_specs_missing_f_or_uf[0].object_id, (PdfObjectId{10, 0}));

    ActionSummary actions;
    actions.file_specs_missing_f_or_uf.push_back(RuleFailure{"x /F embedded-file specification is missing /F or /UF", {}});
    ValidationFailures failures;
    validate_pdfa_file_specs(P::PdfA2b, findings, actions, failures);
    ASSERT_EQ(failures.entries.size(), 2u);  // one aggregation per summary
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-FILE-SPEC-F-AND-UF-001");
    EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{10, 0}));
    EXPECT_EQ(failures.entries[1].rule_id, "PDFA1B-FILE-SPEC-F-AND-UF-001");
}

TEST(FileSpec, PdfA2EmbeddedFilesMustBePdfa) {
    const std::string pdfa2b = pdfa_document(2);
    ASSERT_TRUE(compliant(pdfa2b, P::PdfA2b)) << "the embedded document itself must conform";
    const std::string undeclared = pdfa_document(0);

    struct Case {
        const char* name;
        std::string bytes;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"pdfa2b", pdfa2b, true},
        {"jpeg", std::string("\xFF\xD8\xFF\xE0") + " not a pdf", false},
        {"no_pdfa_identification", undeclared, false},
        {"truncated_header", "%PDF", false},
    };
    for (const Case& c : cases) {
        const std::string file = pdfa_document(
            2, "", {{10, "<< /Type /Filespec /F (a) /UF (a) /EF << /F 11 0 R >> >>"}, {11, embedded_stream(c.bytes)}});
        const FileSpecFindings findings = inspect_for(file, P::PdfA2b);
        EXPECT_EQ(findings.embedded_files_not_pdfa.empty(), c.passes) << c.name;
        if (!c.passes && !findings.embedded_files_not_pdfa.empty()) {
            EXPECT_EQ(findings.embedded_files_not_pdfa[0].description,
                      "embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document");
            EXPECT_EQ(findings.embedded_files_not_pdfa[0].object_id, (PdfObjectId{10, 0}));
        }
        // Only PDF/A-2 asks for PDF/A embedded files.
        EXPECT_TRUE(inspect_for(file, P::PdfA3b).embedded_files_not_pdfa.empty()) << c.name;
    }
}

TEST(FileSpec, TwoForeignStreamsAreOneFailureWithTwoChecks) {
    const std::string file = pdfa_document(2, "", {{10, "<< /F (a) /UF (a) /EF << /F 11 0 R /UF 12 0 R >> >>"},
                                                   {11, embedded_stream("plain text")},
                                                   {12, embedded_stream("more text")}});
    const FileSpecFindings findings = inspect_for(file, P::PdfA2b);
    EXPECT_EQ(messages(findings.embedded_files_not_pdfa),
              (std::vector<std::string>{"embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document",
                                        "embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document"}));
    ValidationFailures failures;
    validate_pdfa_file_specs(P::PdfA2b, findings, ActionSummary{}, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-EMBEDDED-FILE-PDFA-001");
    EXPECT_EQ(failures.entries[0].message, "embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document");
    EXPECT_EQ(failures.entries[0].object_id, failures.entries[0].occurrences.at(0).object_id);
    EXPECT_EQ(failures.failed_checks, 2u);
}

TEST(FileSpec, EmbeddedFileDecodingBeyondTheCap) {
    const std::string inner = pdfa_document(2);
    const std::string file = pdfa_document(
        2, "", {{10, "<< /F (a) /UF (a) /EF << /F 11 0 R >> >>"}, {11, embedded_stream(inner)}});
    SafetyLimits limits;
    limits.max_decoded_stream_size = inner.size();
    EXPECT_TRUE(inspect_for(file, P::PdfA2b, limits).embedded_files_not_pdfa.empty());
    limits.max_decoded_stream_size = inner.size() - 1;
    EXPECT_EQ(expect_error<pdf_error::ContentDecodeLimit>([&] { inspect_for(file, P::PdfA2b, limits); }).limit,
              inner.size() - 1);
}

// ---------------------------------------------------------------------------
// PDF/A-3: MIME types, relationships and associations

struct AssociationCase {
    const char* name;
    const char* catalog_extra;
    const char* spec_extra;
    const char* subtype;
    bool invalid_mime;
    bool missing_relationship;
    bool not_associated;
};

class AssociationTest : public testing::TestWithParam<AssociationCase> {};

TEST_P(AssociationTest, Pdfa3Findings) {
    const AssociationCase& c = GetParam();
    const std::string file =
        pdfa_document(3, c.catalog_extra,
                      {{10, std::string("<< /Type /Filespec /F (a) /UF (a) /EF << /F 11 0 R >> ") + c.spec_extra + " >>"},
                       {11, embedded_stream("a,b\n", c.subtype)}});
    const FileSpecFindings findings = inspect_for(file, P::PdfA3b);
    EXPECT_EQ(findings.embedded_files_with_invalid_mime.size(), c.invalid_mime ? 1u : 0u);
    EXPECT_EQ(findings.file_specs_missing_af_relationship.size(), c.missing_relationship ? 1u : 0u);
    EXPECT_EQ(findings.file_specs_not_associated.size(), c.not_associated ? 1u : 0u);
    if (c.invalid_mime) {
        EXPECT_EQ(findings.embedded_files_with_invalid_mime[0].description,
                  "embedded-file stream /F has no valid MIME /Subtype");
    }
    ValidationFailures failures;
    validate_pdfa_file_specs(P::PdfA3b, findings, ActionSummary{}, failures);
    EXPECT_EQ(failures.entries.size(), unsigned(c.invalid_mime) + c.missing_relationship + c.not_associated);
}

INSTANTIATE_TEST_SUITE_P(
    FileSpec, AssociationTest,
    testing::Values(
        AssociationCase{"complete", "/AF [10 0 R]", "/AFRelationship /Data", "/text#2Fcsv", false, false, false},
        AssociationCase{"af_is_the_reference", "/AF 10 0 R", "/AFRelationship /Source", "/text#2Fcsv", false, false,
                        false},
        AssociationCase{"any_relationship_name", "/AF [10 0 R]", "/AFRelationship /Whatever", "/text#2Fcsv", false,
                        false, false},
        AssociationCase{"relationship_as_string", "/AF [10 0 R]", "/AFRelationship (Data)", "/text#2Fcsv", false, true,
                        false},
        AssociationCase{"no_relationship", "/AF [10 0 R]", "", "/text#2Fcsv", false, true, false},
        AssociationCase{"no_af", "", "/AFRelationship /Data", "/text#2Fcsv", false, false, true},
        AssociationCase{"direct_copy_in_af", "/AF [<< /F (a) /UF (a) /EF << /F 11 0 R >> >>]",
                        "/AFRelationship /Data", "/text#2Fcsv", false, false, true},
        AssociationCase{"no_mime", "/AF [10 0 R]", "/AFRelationship /Data", "null", true, false, false},
        AssociationCase{"mime_not_a_type", "/AF [10 0 R]", "/AFRelationship /Data", "/PDF", true, false, false},
        AssociationCase{"mime_as_string", "/AF [10 0 R]", "/AFRelationship /Data", "(text/csv)", true, false,
                        false}),
    [](const testing::TestParamInfo<AssociationCase>& info) { return std::string(info.param.name); });

TEST(FileSpec, AssociationFromAnyObject) {
    const std::string file = pdfa_document(
        3, "", {{10, "<< /F (a) /UF (a) /AFRelationship /Data /EF << /F 11 0 R >> >>"},
                {11, embedded_stream("x", "/text#2Fplain")},
                {12, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 10 0 R /AF [10 0 R] >>"}});
    EXPECT_TRUE(inspect_for(file, P::PdfA3b).file_specs_not_associated.empty());
}

// ---------------------------------------------------------------------------
// PDF/UA-1: non-empty /F and /UF

TEST(FileSpec, PdfUaEmptyNames) {
    const std::string file = pdfa_document(
        0, "/Names << /EmbeddedFiles << /Names [(a) << /F () /UF (a) /EF << /F 11 0 R >> >> (b) 10 0 R] >> >>",
        {{10, "<< /F (b) /EF << /F 11 0 R >> >>"}, {11, embedded_stream("x", "/text#2Fplain")}});
    const FileSpecFindings findings = inspect_for(file, P::PdfUa1);
    EXPECT_EQ(messages(findings.file_specs_missing_or_empty_f_or_uf),
              (std::vector<std::string>(2, "embedded-file specification is missing or has an empty /F or /UF")));
    EXPECT_EQ(findings.file_specs_missing_or_empty_f_or_uf[0].object_id, std::nullopt);
    EXPECT_EQ(findings.file_specs_missing_or_empty_f_or_uf[1].object_id, (PdfObjectId{10, 0}));
    ValidationFailures failures;
    validate_pdfua_file_specs(findings, ActionSummary{}, failures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-FILE-SPEC-F-AND-UF-001");
    EXPECT_EQ(failures.failed_checks, 2u);
}

// ---------------------------------------------------------------------------
// Nested runs: memoised verdicts, re-entered inputs, bounded nesting

// `levels` documents, each embedding the one below it through `count` specifications.
std::string nested_documents(int levels, int count) {
    std::string file = pdfa_document(2);
    for (int level = 0; level < levels; ++level) file = embedding_document(file, count);
    return file;
}

TEST(FileSpec, ManySpecificationsOfOneStreamThreeLevelsDeep) {
    // The outer document embeds, 50 times, a document that embeds, 50 times, a document
    // that embeds, 50 times, a PDF/A-2b file: as many nested runs and the same verdict
    // as with one specification per level.
    const auto run = [](int count) {
        const FileSpecFindings findings = inspect_for(nested_documents(3, count), P::PdfA2b);
        return std::pair(findings.embedded_files_not_pdfa.size(), findings.nested_runs);
    };
    const auto [single_findings, single_runs] = run(1);
    const auto [many_findings, many_runs] = run(50);
    // One finding per specification when the verdict is "not PDF/A", none otherwise.
    EXPECT_EQ(many_findings, single_findings * 50);
    EXPECT_LE(single_findings, 1u);
    // The outer run starts as many nested runs for 50 specifications as for one; inside
    // them the same memo holds, or the 50^3 runs would not end in reasonable time.
    EXPECT_GE(single_runs, 1u);  // the embedded document was entered, not skipped
    EXPECT_EQ(many_runs, single_runs);
}

TEST(FileSpec, ReenteringAnEnclosingInputIsReferenceDepth) {
    // A stream that inflates to the file that contains it: modelled by a run on the
    // embedded file enclosing the run that meets it again.
    const std::string inner = pdfa_document(2);
    const std::string outer = embedding_document(inner, 1);
    EXPECT_TRUE(inspect_for(outer, P::PdfA2b).embedded_files_not_pdfa.empty());
    const EnclosingRun around_inner{bytes_of(inner)};
    expect_error<pdf_error::ReferenceDepth>([&] { inspect_for(outer, P::PdfA2b, {}, &around_inner); });

    // A nested run that meets its own input again, one level down.
    const std::string middle = embedding_document(inner, 1);
    const std::string twice = embedding_document(middle, 1);
    const EnclosingRun around_middle{bytes_of(middle)};
    expect_error<pdf_error::ReferenceDepth>([&] { inspect_for(twice, P::PdfA2b, {}, &around_middle); });
    // A file embedding itself, one level down: its own run is on the chain.
    EXPECT_TRUE(inspect_for(twice, P::PdfA2b).embedded_files_not_pdfa.empty());
}

TEST(FileSpec, NestingDeeperThanTheReferenceDepth) {
    // Two levels of nested runs below the outer document.
    const std::string file = nested_documents(2, 1);
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    EXPECT_TRUE(inspect_for(file, P::PdfA2b, limits).embedded_files_not_pdfa.empty());
    limits.max_reference_depth = 1;
    EXPECT_EQ(expect_error<pdf_error::ReferenceDepth>([&] { inspect_for(file, P::PdfA2b, limits); }).limit, 1u);
}

}  // namespace
}  // namespace veltra
