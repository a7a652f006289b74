// SPDX-License-Identifier: Apache-2.0
// The font inspection of one PDF text, run as a validation run runs it: preparation,
// content execution, then the font driver; and the one-page document most font tests
// build around the font they examine.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "content/content_support.hpp"
#include "fonts/font_embedding.hpp"
#include "model/model.hpp"
#include "model/object_resolution.hpp"
#include "model/run_context.hpp"
#include "test_pdf.hpp"

namespace veltra::test {

// A one-page PDF whose page shows `content` with /F1 = object 5 (`font_body`); objects 6
// onwards are `extra`, and `catalog_extra` goes into the catalog dictionary.
inline std::string one_font_pdf(const std::string& font_body, const std::map<int, std::string>& extra,
                                std::string_view content, std::string_view catalog_extra = "") {
    TestPdf pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + " >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.add(4, stream_body("", content));
    pdf.add(5, font_body);
    for (const auto& [number, body] : extra) pdf.add(number, body);
    return pdf.with_xref_table("/Root 1 0 R");
}

inline FontEmbeddingSummary inspect_fonts(const std::string& file, const SafetyLimits& limits = SafetyLimits{},
                                          InspectionNeed need = InspectionNeed::Required) {
    ValidationPreparation preparation =
        prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b});
    const RunContext run{bytes_of(file), preparation, limits};
    const ContentExecutionSummary content = execute_content(run, {});
    return font_embedding::inspect(run, content, need);
}

// A run of `file` up to the point where the font driver has recorded every font its
// content uses in `scanner`, for tests that run the font passes one at a time. Neither
// copyable nor movable: the run refers to the members before it.
struct RecordedFonts {
    explicit RecordedFonts(std::string file_, const SafetyLimits& limits_ = SafetyLimits{})
        : file(std::move(file_)),
          limits(limits_),
          preparation(
              prepare_for_validation(bytes_of(file), limits, PreparationOptions{.profile = ValidationProfile::PdfA2b})),
          run{bytes_of(file), preparation, limits},
          content(execute_content(run, {})),
          resolver(run.preparation.resolver(run.limits)),
          scanner(resolver, run.resources()) {
        for (const FontUse& use : content.fonts) {
            font_embedding::record_font(scanner, SelectedFont{use.key, use.object, use.description},
                                        use.rendering_mode, use.shown_bytes, use.text_runs);
        }
        for (auto& [key, use] : scanner.uses) {
            use.unique_shown_bytes.insert(use.shown_bytes.begin(), use.shown_bytes.end());
        }
    }
    RecordedFonts(const RecordedFonts&) = delete;
    RecordedFonts& operator=(const RecordedFonts&) = delete;

    const std::string file;
    const SafetyLimits limits;
    ValidationPreparation preparation;
    const RunContext run;
    const ContentExecutionSummary content;
    const Resolver resolver;
    font_embedding::Scanner scanner;
};

}  // namespace veltra::test
