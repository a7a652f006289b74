// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "document/catalog.hpp"
#include "model/declared_profile.hpp"
#include "report/json.hpp"
#include "model/model.hpp"
#include "test_pdf.hpp"
#include "run/validation.hpp"

namespace veltra {
namespace {

using P = ValidationProfile;
using test::bytes_of;

// A one-page document declaring PDF/A-`part``conformance`: catalog 1, pages 2, page 3,
// content 4, metadata 5; without a declaration (part 0) it has no metadata stream.
std::string one_page_pdf(int part = 2, char conformance = 'B') {
    test::TestPdf pdf("1.7");
    pdf.add(1, part == 0 ? "<< /Type /Catalog /Pages 2 0 R >>" : "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .add(4, test::stream_body("", "0 0 m 10 10 l n"));
    if (part != 0) pdf.add(5, test::metadata_stream(test::xmp_packet(part, conformance)));
    return pdf
        .with_xref_table("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

// one_page_pdf(2, 'B') that also claims PDF/UA-1, as dual exports do.
std::string dual_claim_pdf() {
    std::string packet = test::xmp_packet(2, 'B');
    const std::string part = "<pdfaid:part>";
    packet.insert(packet.find(part),
                  "<pdfuaid:part xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">1</pdfuaid:part>");
    test::TestPdf pdf("1.7");
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .add(4, test::stream_body("", "0 0 m 10 10 l n"))
        .add(5, test::metadata_stream(packet));
    return pdf.with_xref_table(
        "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

ValidationOptions options_for(std::optional<P> profile, SafetyLimits limits = {}) {
    return ValidationOptions{profile, limits};
}

class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        path_ = std::filesystem::temp_directory_path() /
                ("veltra-pipeline-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".pdf");
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

TEST(Pipeline, CompliantReportFromBytesAndFromPath) {
    const std::string pdf = one_page_pdf();
    const auto from_bytes = validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA2b));
    ASSERT_TRUE(from_bytes.ok()) << from_bytes.error().message();
    EXPECT_EQ(from_bytes.value().document.version, "1.7");
    EXPECT_EQ(from_bytes.value().document.object_count, 5u);
    EXPECT_EQ(from_bytes.value().document.page_count, 1u);
    EXPECT_TRUE(from_bytes.value().document.catalog_present);
    EXPECT_EQ(write_json(json_report(from_bytes.value())),
              R"({"profile":"2b","compliant":true,"rules":{"total":152,"passed":152,"failed":0},)"
              R"("checks":{"failed":0},"failures":[]})");

    const TempFile file(pdf);
    const auto from_path = validate_pdf(file.path(), options_for(P::PdfUa1));
    ASSERT_TRUE(from_path.ok()) << from_path.error().message();
    EXPECT_EQ(from_path.value().source, file.path());
    EXPECT_TRUE(write_json(json_report(from_path.value())).starts_with("{\"file\":\"" + file.path() + "\",\"profile\":\"ua1\""));

    const auto compliance = is_pdf_compliant(file.path(), options_for(P::PdfA2b));
    ASSERT_TRUE(compliance.ok());
    EXPECT_TRUE(compliance.value().is_compliant);
    EXPECT_EQ(compliance.value().profile, P::PdfA2b);
    // Without a profile the run takes the one the document declares.
    const auto declared = is_pdf_compliant(file.path(), options_for(std::nullopt));
    ASSERT_TRUE(declared.ok()) << declared.error().message();
    EXPECT_EQ(declared.value().profile, P::PdfA2b);
}

TEST(Pipeline, JunkBeforeTheHeaderLoadsAndFailsTheHeaderRule) {
    const std::string pdf = "junk" + one_page_pdf(1, 'B');
    const auto report = validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA1b));
    ASSERT_TRUE(report.ok()) << report.error().message();
    ASSERT_EQ(report.value().failures.size(), 1u);
    EXPECT_EQ(display(report.value().failures[0]),
              "[Conformance] PDFA1B-HEADER-001: the file must start with a PDF header in the form %PDF-n.m");
    EXPECT_EQ(report.value().rules, (ValidationCounts{135, 134, 1}));
    EXPECT_EQ(report.value().checks.failed, 1u);
    EXPECT_FALSE(report.value().is_compliant);

    // The same verdict from the compliance run, which answers before any inspector.
    const auto answer = is_pdf_compliant_bytes(bytes_of(pdf), options_for(P::PdfA1b));
    ASSERT_TRUE(answer.ok());
    EXPECT_FALSE(answer.value().is_compliant);
    // Re-prefixed for PDF/A-2; PDF/UA judges the header by its own rule.
    EXPECT_EQ(validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA2b)).value().failures[0].rule_id,
              "PDFA2B-HEADER-001");
    const auto pdfua = validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfUa1));
    ASSERT_TRUE(pdfua.ok());
    std::vector<std::string> pdfua_ids;
    for (const auto& f : pdfua.value().failures) pdfua_ids.push_back(f.rule_id);
    EXPECT_NE(std::find(pdfua_ids.begin(), pdfua_ids.end(), "PDFUA1-HEADER-001"), pdfua_ids.end());
    EXPECT_FALSE(is_pdf_compliant_bytes(bytes_of(pdf), options_for(P::PdfUa1)).value().is_compliant);
}

TEST(Pipeline, LazyModeStopsAfterTheFirstFailingGroup) {
    // A header fault and an xref-EOL fault: different groups.
    std::string pdf = "junk" + one_page_pdf(1, 'B');
    const std::size_t xref = pdf.rfind("\nxref\n") + 1;
    pdf.replace(xref, 5, "xref\n\n");
    const std::size_t startxref_value = pdf.rfind("startxref\n") + 10;
    const std::size_t end = pdf.find('\n', startxref_value);
    pdf.replace(startxref_value, end - startxref_value, std::to_string(xref));
    const auto exhaustive = validate_bytes_with_mode(bytes_of(pdf), P::PdfA1b, {}, ValidationMode::Exhaustive);
    ASSERT_TRUE(exhaustive.ok()) << exhaustive.error().message();
    std::vector<std::string> ids;
    for (const auto& f : exhaustive.value().failures) ids.push_back(f.rule_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-XREF-EOL-001"}));
    const auto lazy = validate_bytes_with_mode(bytes_of(pdf), P::PdfA1b, {}, ValidationMode::Lazy);
    ASSERT_TRUE(lazy.ok());
    ASSERT_EQ(lazy.value().failures.size(), 1u);
    EXPECT_EQ(lazy.value().failures[0].rule_id, "PDFA1B-HEADER-001");
}

TEST(Pipeline, InputOfExactlyTheLimitIsAcceptedOneMoreIsRefused) {
    const std::string pdf = one_page_pdf();
    SafetyLimits limits;
    limits.max_input_size = pdf.size();
    const TempFile file(pdf);
    EXPECT_TRUE(validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA1b, limits)).ok());
    EXPECT_TRUE(validate_pdf(file.path(), options_for(P::PdfA1b, limits)).ok());
    EXPECT_TRUE(is_pdf_compliant_bytes(bytes_of(pdf), options_for(P::PdfA1b, limits)).ok());

    limits.max_input_size = pdf.size() - 1;
    const std::string expected = "input is " + std::to_string(pdf.size()) + " bytes, exceeding the " +
                                 std::to_string(pdf.size() - 1) + "-byte limit";
    const auto check = [&](const ValidationError& error) {
        EXPECT_EQ(error.message(), expected);
        EXPECT_EQ(error.kind(), ValidationErrorKind::SafetyLimit);
        ASSERT_TRUE(error.get_if<PdfError>());
        EXPECT_TRUE(error.get_if<PdfError>()->is<pdf_error::InputTooLarge>());
    };
    check(validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA1b, limits)).error());
    check(validate_pdf(file.path(), options_for(P::PdfA1b, limits)).error());
    check(is_pdf_compliant_bytes(bytes_of(pdf), options_for(P::PdfA1b, limits)).error());
    check(is_pdf_compliant(file.path(), options_for(P::PdfA1b, limits)).error());
}

TEST(Pipeline, UnlimitedLimitsReadAndValidate) {
    const TempFile file(one_page_pdf());
    EXPECT_TRUE(validate_pdf(file.path(), options_for(P::PdfA1b, SafetyLimits::unlimited())).ok());
}

TEST(Pipeline, UnreadablePathsAreInputErrors) {
    const auto missing = validate_pdf("/nonexistent/veltra/missing.pdf", options_for(P::PdfA1b));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), ValidationErrorKind::InputIo);
    EXPECT_TRUE(missing.error().get_if<IoError>()->is_not_found());
    EXPECT_EQ(missing.error().message(), "could not read input: No such file or directory (os error 2)");

    const auto directory = is_pdf_compliant(std::filesystem::temp_directory_path().string(), options_for(P::PdfA1b));
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().kind(), ValidationErrorKind::InputIo);
    EXPECT_FALSE(directory.error().get_if<IoError>()->is_not_found());
}

TEST(Pipeline, UnparseableInputIsAParseErrorWithTheReadersText) {
    const std::string pdf = one_page_pdf();
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", pdf.substr(0, pdf.size() / 3)},
        {"header only", "%PDF-1.7\n"},
        {"header at the end of the window", std::string(1019, ' ') + "%PDF-"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        for (const bool lazy : {false, true}) {
            const ValidationError error =
                lazy ? is_pdf_compliant_bytes(bytes_of(input), options_for(P::PdfA1b)).error()
                     : validate_pdf_bytes(bytes_of(input), options_for(P::PdfA1b)).error();
            EXPECT_EQ(error.kind(), ValidationErrorKind::Parser);
            ASSERT_TRUE(error.get_if<PdfError>());
            EXPECT_TRUE(error.get_if<PdfError>()->is<pdf_error::Parse>());
            const std::string prefix = "PDF parser rejected the input: ";
            EXPECT_TRUE(error.message().starts_with(prefix)) << error.message();
            EXPECT_GT(error.message().size(), prefix.size());
        }
    }
}

TEST(Pipeline, EmptyInputAndInputWithoutAHeaderAreNamedAsSuch) {
    std::mt19937 random(20261212);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    ASSERT_EQ(noise.find("%PDF-"), std::string::npos);
    const std::string pdf = one_page_pdf();
    struct Case {
        const char* name;
        std::string input;
        bool empty;  // else: not a PDF
    };
    const Case cases[] = {
        {"empty", "", true},
        {"random bytes", noise, false},
        {"text", "this is not a PDF", false},
        // The five header bytes must lie within the first 1024.
        {"header one byte past the window", std::string(1020, ' ') + pdf, false},
        {"header after the window", std::string(4096, '\n') + pdf, false},
        {"lowercase header", "%pdf-1.7\n" + pdf.substr(9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(c.input);
        const ValidationError errors[] = {
            validate_pdf_bytes(bytes_of(c.input), options_for(P::PdfA1b)).error(),
            is_pdf_compliant_bytes(bytes_of(c.input), options_for(P::PdfA1b)).error(),
            validate_pdf(file.path(), options_for(P::PdfA1b)).error(),
            // Checked before the document is looked at for a declared profile.
            validate_pdf_bytes(bytes_of(c.input), options_for(std::nullopt)).error(),
        };
        for (const ValidationError& error : errors) {
            EXPECT_EQ(error.kind(), ValidationErrorKind::Parser);
            ASSERT_TRUE(error.get_if<PdfError>());
            EXPECT_TRUE(c.empty ? error.get_if<PdfError>()->is<pdf_error::EmptyInput>()
                                : error.get_if<PdfError>()->is<pdf_error::NotPdf>())
                << error.message();
            EXPECT_EQ(error.message(), c.empty ? "empty file: the input has no bytes"
                                               : "not a PDF file: no %PDF- header in the first 1024 bytes");
        }
    }
    // A header inside the window but not at byte 0 is the document's defect, reported.
    const std::string late = std::string(1019, ' ') + pdf;
    const auto report = validate_pdf_bytes(bytes_of(late), options_for(P::PdfA1b));
    ASSERT_TRUE(report.ok()) << report.error().message();
    ASSERT_FALSE(report.value().failures.empty());
    EXPECT_EQ(report.value().failures[0].rule_id, "PDFA1B-HEADER-001");
}

TEST(Pipeline, ObjectStreamPastTheDecodeCapIsASafetyLimitError) {
    // Four MiB of zeros in an object stream, against a one-MiB cap.
    const std::string inflated(4u << 20, '\0');
    const std::string pdf = test::TestPdf("1.7")
                                .add(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                .add(2, "<< /Type /Pages /Kids [] /Count 0 >>")
                                .add(3, test::stream_body("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                                          test::flate("5 0 " + inflated)))
                                .add_compressed(5, 3, 0)
                                .with_xref_stream("/Root 1 0 R");
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1u << 20;
    for (const bool lazy : {false, true}) {
        const ValidationError error = lazy ? is_pdf_compliant_bytes(bytes_of(pdf), options_for(P::PdfA2b, limits)).error()
                                           : validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA2b, limits)).error();
        EXPECT_EQ(error.kind(), ValidationErrorKind::SafetyLimit) << error.message();
        ASSERT_TRUE(error.get_if<PdfError>());
        EXPECT_TRUE(error.get_if<PdfError>()->is_reader_decompression_limit());
    }
    // Within the cap the same file loads.
    limits.max_decoded_stream_size = 8u << 20;
    EXPECT_TRUE(validate_pdf_bytes(bytes_of(pdf), options_for(P::PdfA2b, limits)).ok());
}

TEST(Pipeline, WithoutAProfileTheDocumentMustDeclareOne) {
    const std::string pdf = one_page_pdf(0, ' ');
    const auto report = validate_pdf_bytes(bytes_of(pdf), options_for(std::nullopt));
    ASSERT_FALSE(report.ok());
    EXPECT_TRUE(report.error().is<validation_error::MissingProfileDeclaration>());
    EXPECT_EQ(report.error().kind(), ValidationErrorKind::Profile);
    const auto answer = is_pdf_compliant_bytes(bytes_of(pdf), options_for(std::nullopt));
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().is<validation_error::MissingProfileDeclaration>());
}

// Preparation settles the run's profiles in the same call: the caller's choice wins over
// the declaration, the declaration serves a run given none, the fallback a run given
// none of a document declaring nothing, and without a fallback such a document ends
// the run.
TEST(Pipeline, PreparationSettlesTheProfiles) {
    const std::string declared_3u = one_page_pdf(3, 'U');
    const SafetyLimits limits;
    using Profiles = std::vector<P>;
    EXPECT_EQ(prepare_for_validation(bytes_of(declared_3u), limits, {.profile = P::PdfUa1}).profiles,
              Profiles{P::PdfUa1});
    EXPECT_EQ(prepare_for_validation(bytes_of(declared_3u), limits, {}).profiles, Profiles{P::PdfA3u});
    EXPECT_EQ(prepare_for_validation(bytes_of(declared_3u), limits,
                                     {.profile = std::nullopt, .font_summary = true, .fallback_profile = P::PdfA1b})
                  .profiles,
              Profiles{P::PdfA3u});
    EXPECT_EQ(prepare_for_validation(bytes_of(dual_claim_pdf()), limits, {}).profiles,
              (Profiles{P::PdfA2b, P::PdfUa1}));
    const std::string undeclared = one_page_pdf(0, ' ');
    EXPECT_EQ(prepare_for_validation(bytes_of(undeclared), limits,
                                     {.profile = std::nullopt, .font_summary = true, .fallback_profile = P::PdfA2u})
                  .profiles,
              Profiles{P::PdfA2u});
    try {
        (void)prepare_for_validation(bytes_of(undeclared), limits, {.profile = std::nullopt, .font_summary = false});
        ADD_FAILURE() << "a document declaring nothing was prepared without a profile";
    } catch (const ValidationError& error) {
        EXPECT_TRUE(error.is<validation_error::MissingProfileDeclaration>());
    }
}

// The fallback is for a document that declares nothing, not for a malformed claim.
TEST(Pipeline, TheFallbackDoesNotCoverAMalformedClaim) {
    const std::string part_4 = one_page_pdf(4, 'B');
    ValidationOptions options = options_for(std::nullopt);
    options.fallback_profile = P::PdfA2b;
    const auto report = validate_pdf_bytes(bytes_of(part_4), options);
    ASSERT_FALSE(report.ok());
    EXPECT_TRUE(report.error().is<validation_error::InvalidProfileDeclaration>());
}

// Every report of a run over the declared profiles equals the run of that profile alone,
// byte for byte, and the compliance answers agree with the reports.
TEST(Pipeline, EachDeclaredProfileReportsAsItsOwnRun) {
    struct Case {
        std::string name;
        std::string pdf;
        std::optional<P> fallback;
        std::vector<P> expected;
    };
    const Case cases[] = {
        {"dual claim", dual_claim_pdf(), std::nullopt, {P::PdfA2b, P::PdfUa1}},
        {"dual claim, fallback unused", dual_claim_pdf(), P::PdfA1b, {P::PdfA2b, P::PdfUa1}},
        {"one claim", one_page_pdf(2, 'U'), std::nullopt, {P::PdfA2u}},
        {"no claim, fallback", one_page_pdf(0, ' '), P::PdfA3b, {P::PdfA3b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationOptions options = options_for(std::nullopt);
        options.fallback_profile = c.fallback;
        const auto reports = validate_declared_bytes(bytes_of(c.pdf), options);
        const auto answers = check_declared_bytes(bytes_of(c.pdf), options);
        ASSERT_TRUE(reports.ok()) << reports.error().message();
        ASSERT_TRUE(answers.ok()) << answers.error().message();
        ASSERT_EQ(reports.value().size(), c.expected.size());
        ASSERT_EQ(answers.value().size(), c.expected.size());
        bool all_compliant = true;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto alone = validate_pdf_bytes(bytes_of(c.pdf), options_for(c.expected[i]));
            ASSERT_TRUE(alone.ok());
            EXPECT_EQ(reports.value()[i].profile, c.expected[i]);
            EXPECT_EQ(to_text(reports.value()[i]), to_text(alone.value()));
            EXPECT_EQ(write_json(json_report(reports.value()[i])), write_json(json_report(alone.value())));
            EXPECT_EQ(answers.value()[i].profile, c.expected[i]);
            EXPECT_EQ(answers.value()[i].is_compliant, alone.value().is_compliant);
            all_compliant = all_compliant && alone.value().is_compliant;
        }
        // The single report is the first profile's; the single answer needs every one.
        const auto first = validate_pdf_bytes(bytes_of(c.pdf), options);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(to_text(first.value()), to_text(reports.value().front()));
        const auto answer = is_pdf_compliant_bytes(bytes_of(c.pdf), options);
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(answer.value().is_compliant, all_compliant);
    }
}

TEST(Pipeline, AnUnreadableDeclarationIsInvalid) {
    PdfDocument document;
    document.xmp_parse_error = "required object has an unexpected type: Metadata is not a stream";
    const auto declared = declared_profiles(document);
    ASSERT_FALSE(declared.ok());
    EXPECT_EQ(declared.error().message(),
              "document has an invalid validation profile declaration: XMP metadata could not be parsed: "
              "required object has an unexpected type: Metadata is not a stream");
}

TEST(InspectionPlan, ForProfileAndAfterContentDiscovery) {
    const InspectionPlan a2 = InspectionPlan::for_profile(P::PdfA2u);
    EXPECT_EQ(a2.document_features.bits, 0x0E64);
    EXPECT_EQ(a2.unicode_names, InspectionNeed::Required);
    EXPECT_EQ(a2.font_details, InspectionNeed::Unknown);
    EXPECT_EQ(InspectionPlan::for_profile(P::PdfA1b).unicode_names, InspectionNeed::Unknown);
    EXPECT_EQ(InspectionPlan::for_profile(P::PdfUa1).unicode_names, InspectionNeed::Unknown);
    // Only PDF/UA rules read the tagging and language findings of content.
    EXPECT_TRUE(InspectionPlan::for_profile(P::PdfUa1).pdfua_content);
    for (const P profile : {P::PdfA1a, P::PdfA2b, P::PdfA3u}) EXPECT_FALSE(InspectionPlan::for_profile(profile).pdfua_content);
    const std::pair<P, std::uint16_t> demands[] = {{P::PdfA1b, 0x0080}, {P::PdfA1a, 0x008B}, {P::PdfA2b, 0x0E64},
                                                   {P::PdfA2a, 0x0E6F}, {P::PdfA3b, 0x1664}, {P::PdfA3a, 0x166F},
                                                   {P::PdfA3u, 0x1664}, {P::PdfUa1, 0x0333}};
    for (const auto& [profile, bits] : demands) EXPECT_EQ(FeatureDemand::for_profile(profile).bits, bits);

    ContentExecutionSummary content;
    content.fonts.emplace_back();
    content.has_widget_annotations = true;
    DocumentFeatureSummary features;
    features.catalog_has_action_candidates = true;
    InspectionPlan plan = a2;
    plan.annotations = InspectionNeed::Required;  // settled needs stay as they are
    const InspectionPlan settled = plan.after_content_discovery(content, features);
    EXPECT_EQ(settled.font_details, InspectionNeed::Required);
    EXPECT_EQ(settled.xobjects, InspectionNeed::NotApplicable);
    EXPECT_EQ(settled.annotations, InspectionNeed::Required);
    EXPECT_EQ(settled.forms, InspectionNeed::Required);
    EXPECT_EQ(settled.actions, InspectionNeed::Required);
    EXPECT_EQ(settled.unicode_names, InspectionNeed::Required);
    EXPECT_EQ(settled.document_features, a2.document_features);

    EXPECT_EQ(settle_need(InspectionNeed::Unknown, std::nullopt), InspectionNeed::Unknown);
    EXPECT_EQ(settle_need(InspectionNeed::NotApplicable, true), InspectionNeed::NotApplicable);
}

// A document whose catalog metadata stream is well formed and declares PDF/A-2b and
// PDF/UA-1 (the rule layer is asked for one of them at a time), with a trailer ID.
PdfDocument with_metadata_stream() {
    PdfDocument document;
    document.catalog_metadata = CatalogMetadataStream{true, true, true, true, false};
    XmpMetadata xmp;
    xmp.pdfa_identification_present = true;
    xmp.pdfa_parts = {"2"};
    xmp.pdfa_conformances = {"B"};
    xmp.pdfa_part = "2";
    xmp.pdfa_conformance = "B";
    xmp.pdfua_identification_present = true;
    xmp.pdfua_parts = {"1"};
    xmp.dc_title_present = true;
    xmp.actual_encoding_is_utf8 = true;
    document.xmp = xmp;
    document.trailer_id = std::vector<std::string>{"0123456789abcdef", "0123456789abcdef"};
    return document;
}

bool has_rule(const ValidationFailures& failures, std::string_view id) {
    for (const auto& f : failures.entries) {
        if (f.rule_id == id) return true;
    }
    return false;
}

// The summary of a file whose header passes every header rule.
InspectionSummary with_valid_header() {
    InspectionSummary summary;
    summary.header.last_trailer_id = RawBytes(16, 0x42);
    summary.header.has_valid_header = true;
    summary.header.has_valid_pdfa23_header = true;
    summary.header.has_binary_comment = true;
    return summary;
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const auto& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

TEST(RuleLayer, EncryptionAndCatalogForPdfA) {
    PdfDocument document = with_metadata_stream();  // no catalog
    document.encrypted = true;
    const InspectionSummary none = with_valid_header();
    EXPECT_EQ(rule_ids(collect_validation_failures(document, none, P::PdfA2b, ValidationMode::Exhaustive, std::nullopt)),
              (std::vector<std::string>{"PDFA1B-ENCRYPTION-001", "PDFA1B-CATALOG-001"}));
    // A lazy evaluation stops after the first group that failed.
    EXPECT_EQ(rule_ids(collect_validation_failures(document, none, P::PdfA2b, ValidationMode::Lazy, std::nullopt)),
              (std::vector<std::string>{"PDFA1B-ENCRYPTION-001"}));
    // Content that could not be decrypted is judged by encryption alone, in any mode.
    document.encrypted_content_unavailable = true;
    EXPECT_EQ(rule_ids(collect_validation_failures(document, none, P::PdfA1b, ValidationMode::Exhaustive, std::nullopt)),
              (std::vector<std::string>{"PDFA1B-ENCRYPTION-001"}));

    const ValidationReport report =
        finish_report(collect_validation_failures(document, none, P::PdfA3a, ValidationMode::Exhaustive, std::nullopt),
                      document, P::PdfA3a);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].rule_id, "PDFA3A-ENCRYPTION-001");
    EXPECT_EQ(report.failures[0].message, "PDF/A-3a does not permit encryption");
}

TEST(RuleLayer, ContentAndFileSpecificationRulesAreEvaluatedWithTheirGroups) {
    PdfDocument document = with_metadata_stream();
    document.catalog_present = true;
    InspectionSummary summary = with_valid_header();
    summary.content.inherited_resources.push_back(RuleFailure{"page 1 uses an inherited font", std::nullopt});
    const auto staged = [&](InspectionStage stage) {
        return rule_ids(collect_validation_failures(document, summary, P::PdfA2b, ValidationMode::Lazy, stage));
    };
    // Executing content alone does not settle the inherited-resources rule: it belongs
    // to the graphics-state rules.
    EXPECT_EQ(staged(InspectionStage::Content), std::vector<std::string>{});
    EXPECT_EQ(staged(InspectionStage::XObjects), std::vector<std::string>{});
    EXPECT_EQ(staged(InspectionStage::Graphics), std::vector<std::string>{"PDFA1B-CONTENT-RESOURCES-001"});

    // A file specification without /F and /UF fails with the document features, before
    // the stream and font rules.
    summary.content.inherited_resources.clear();
    summary.document_features.file_specs.file_specs_missing_f_or_uf.push_back(
        RuleFailure{"file specification without /UF", PdfObjectId{9, 0}});
    EXPECT_EQ(staged(InspectionStage::Annotations), std::vector<std::string>{});
    EXPECT_EQ(staged(InspectionStage::DocumentFeaturesComplete),
              std::vector<std::string>{"PDFA1B-FILE-SPEC-F-AND-UF-001"});
}

TEST(RuleLayer, PdfAPreflightFailsWithoutIdentification) {
    const HeaderSummary header = with_valid_header().header;
    PdfDocument declared = with_metadata_stream();  // declares 2B
    EXPECT_FALSE(has_preflight_failure(declared, header, P::PdfA2b));
    EXPECT_TRUE(has_preflight_failure(declared, header, P::PdfA1b));  // part 2 declared, part 1 checked

    PdfDocument undeclared = with_metadata_stream();
    undeclared.xmp->pdfa_identification_present = false;
    undeclared.xmp->pdfa_parts.clear();
    undeclared.xmp->pdfa_conformances.clear();
    EXPECT_TRUE(has_preflight_failure(undeclared, header, P::PdfA2b));
    // The same rule fails in the full evaluation, so both runs agree.
    EXPECT_TRUE(has_rule(
        collect_validation_failures(undeclared, with_valid_header(), P::PdfA2b, ValidationMode::Exhaustive, std::nullopt),
        "PDFA1B-ID-SCHEMA-001"));

    PdfDocument bad_prefix = with_metadata_stream();
    bad_prefix.xmp->identification_prefix_failed_tests.insert(4);
    EXPECT_TRUE(has_preflight_failure(bad_prefix, header, P::PdfA2b));
}

TEST(RuleLayer, PdfUaEncryptionNeedsPermissionBitTen) {
    const std::pair<std::optional<std::uint64_t>, bool> cases[] = {
        {std::nullopt, true}, {0, true}, {511, true}, {512, false}, {static_cast<std::uint64_t>(-4), false},
        {static_cast<std::uint64_t>(-516), true}};
    for (const auto& [permissions, fails] : cases) {
        PdfDocument document = with_metadata_stream();
        document.catalog_present = true;
        document.encrypted = true;
        document.encryption_permissions = permissions;
        const auto failures =
            collect_validation_failures(document, with_valid_header(), P::PdfUa1, ValidationMode::Exhaustive, std::nullopt);
        EXPECT_EQ(has_rule(failures, "PDFUA1-ENCRYPTION-P-001"), fails);
        EXPECT_EQ(has_preflight_failure(document, HeaderSummary{}, P::PdfUa1), fails);
    }
    PdfDocument plain = with_metadata_stream();
    EXPECT_FALSE(has_rule(
        collect_validation_failures(plain, with_valid_header(), P::PdfUa1, ValidationMode::Exhaustive, std::nullopt),
        "PDFUA1-ENCRYPTION-P-001"));
}

}  // namespace
}  // namespace veltra
