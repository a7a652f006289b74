// SPDX-License-Identifier: Apache-2.0
// Each inspector's share of a full run on one file: preparation, then every stage in
// pipeline order, timed separately (the best of N repetitions per stage). The font
// stage is the one to watch on text-heavy documents such as long manuals.
//
//   veltra_bench_stages file.pdf [repetitions] [profile]
#include "bench_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "content/content_support.hpp"
#include "structure/document_features.hpp"
#include "fonts/font_embedding.hpp"
#include "structure/forms.hpp"
#include "structure/graphics.hpp"
#include "colour/icc_based.hpp"
#include "run/inspection_summary.hpp"
#include "model/model.hpp"
#include "structure/stream_safety.hpp"
#include "fonts/unicode_names.hpp"
#include "run/validation.hpp"
#include "structure/xobject.hpp"

namespace {

using veltra::bench::seconds;

struct Stage {
    const char* name;
    double best = 1e300;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.pdf [repetitions] [profile]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const auto parsed = veltra::parse_validation_profile(argc > 3 ? argv[3] : "2b");
    const veltra::ValidationProfile profile = std::holds_alternative<veltra::ValidationProfile>(parsed)
                                                  ? std::get<veltra::ValidationProfile>(parsed)
                                                  : veltra::ValidationProfile::PdfA2b;
    const veltra::SafetyLimits limits;

    std::vector<Stage> stages = {{"preparation"}, {"document features"}, {"content"},    {"colour spaces"},
                                 {"XObjects"},    {"graphics"},          {"actions"},    {"forms"},
                                 {"annotations"}, {"stream safety"},     {"names"},      {"fonts"}};
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        std::size_t at = 0;
        const auto time = [&](auto&& work) {
            stages[at].best = std::min(stages[at].best, seconds(work));
            ++at;
        };
        std::optional<veltra::ValidationPreparation> prepared;
        time([&] {
            prepared.emplace(veltra::
                prepare_for_validation(bytes, limits, veltra::PreparationOptions{.profile = profile}));
        });
        const veltra::ValidationPreparation& preparation = *prepared;
        const veltra::RunContext run{bytes, preparation, limits, nullptr, &veltra::nested_compliance_run};
        const veltra::InspectionPlan plan = veltra::InspectionPlan::for_profile(profile);
        veltra::InspectionSummary s;
        time([&] { s.document_features = veltra::document_features::inspect(run, plan.document_features); });
        time([&] { s.content = veltra::execute_content(run, s.document_features.structure.tagged_text_language); });
        const veltra::InspectionPlan settled = plan.after_content_discovery(s.content, s.document_features);
        time([&] { s.icc_based = veltra::icc_based::inspect(run, s.content); });
        time([&] { s.xobjects = veltra::xobject::inspect(run, s.content, settled.xobjects); });
        time([&] { s.graphics = veltra::graphics::inspect(run, s.content); });
        time([&] { s.actions = veltra::actions::inspect(run, settled.actions); });
        time([&] { s.forms = veltra::forms::inspect(run, settled.forms); });
        time([&] {
            s.annotations = veltra::annotations::inspect(run, s.document_features.catalog_contains_lang,
                                                         settled.annotations);
        });
        time([&] { s.stream_safety = veltra::stream_safety::inspect(run, s.content); });
        time([&] { s.unicode_names = veltra::unicode_names::inspect(run, settled.unicode_names); });
        time([&] { s.font_embedding = veltra::font_embedding::inspect(run, s.content, settled.font_details); });
    }
    double total = 0;
    for (const Stage& stage : stages) total += stage.best;
    std::printf("%s (%zu bytes), best of %d per stage:\n", argv[1], bytes.size(), repetitions);
    for (const Stage& stage : stages) {
        std::printf("  %-18s %8.1f ms  %5.1f %%\n", stage.name, stage.best * 1e3, 100.0 * stage.best / total);
    }
    std::printf("  %-18s %8.1f ms\n", "total", total * 1e3);
    return 0;
}
