// The font inspection of one PDF text, run as a validation run runs it: preparation,
// content execution, then the font driver.
#pragma once

#include <string>

#include "content_support.hpp"
#include "font_embedding.hpp"
#include "model.hpp"
#include "run_context.hpp"
#include "test_pdf.hpp"

namespace veltra::test {

inline FontEmbeddingSummary inspect_fonts(const std::string& file, const SafetyLimits& limits = SafetyLimits{},
                                          InspectionNeed need = InspectionNeed::Required) {
    ValidationPreparation preparation = prepare_for_validation(bytes_of(file), limits);
    const RunContext run{bytes_of(file), preparation, limits};
    const ContentExecutionSummary content = execute_content(run, {});
    return font_embedding::inspect(run, content, need);
}

}  // namespace veltra::test
