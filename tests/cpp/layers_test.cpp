// SPDX-License-Identifier: Apache-2.0
// The library's folders are layers: a source includes headers of its own folder and of
// the folders below it, never of one above. The order here is the one the README's
// layout table gives, lowest first.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace {

// data/ holds tables that several layers read; its sources implement their headers.
constexpr std::array<std::string_view, 13> layers = {
    "data",    "core",     "reader",    "syntax", "model",  "content", "fonts",
    "colour",  "document", "structure", "rules",  "report", "run",
};

std::optional<std::size_t> rank_of(std::string_view folder) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i] == folder) return i;
    }
    return std::nullopt;
}

TEST(Layers, EverySourceIsInALayerAndIncludesOnlyItsOwnOrLowerOnes) {
    const std::filesystem::path root(VELTRA_VALIDATION_DIR);
    const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::size_t sources = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        const std::filesystem::path relative = std::filesystem::relative(entry.path(), root);
        ASSERT_EQ(std::distance(relative.begin(), relative.end()), 2) << relative << " is not in a layer folder";
        const std::string folder = relative.begin()->string();
        const std::optional<std::size_t> own = rank_of(folder);
        ASSERT_TRUE(own.has_value()) << relative << ": folder " << folder << " is not a layer";
        ++sources;
        if (folder == "data") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, include_line)) continue;
            const std::string header = match[1].str();
            const std::size_t slash = header.find('/');
            ASSERT_NE(slash, std::string::npos) << relative << " includes a header without its folder: " << line;
            const std::optional<std::size_t> included = rank_of(std::string_view(header).substr(0, slash));
            ASSERT_TRUE(included.has_value()) << relative << " includes " << line;
            EXPECT_LE(*included, *own) << relative << " includes a layer above its own: " << line;
        }
    }
    EXPECT_GT(sources, 100U);
}

}  // namespace
