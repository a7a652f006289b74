// SPDX-License-Identifier: Apache-2.0
#include "core/xml_safety.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltra {
namespace {

const std::string kDtd = "DTD and XML declarations other than comments or CDATA are disabled";
const std::string kConstruct = "unterminated XML construct";
const std::string kTag = "unterminated XML tag";
const std::string kDepth = "XML nesting depth exceeds 128";

// `depth` nested <e> elements, optionally with `inner` in the innermost one.
std::string nested(std::uint64_t depth, const std::string& inner = "") {
    std::string xml;
    for (std::uint64_t i = 0; i < depth; ++i) xml += "<e a=\"" + std::to_string(i) + "\">";
    xml += inner;
    for (std::uint64_t i = 0; i < depth; ++i) xml += "</e>";
    return xml;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct PreflightCase {
    const char* name;
    std::string xml;
    std::optional<std::string> error;
};

class PreflightTest : public testing::TestWithParam<PreflightCase> {};

TEST_P(PreflightTest, RefusesOrAccepts) {
    const PreflightCase& c = GetParam();
    EXPECT_EQ(preflight_xml_depth(c.xml), c.error);
}

const std::string kXmp =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\"/></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

INSTANTIATE_TEST_SUITE_P(
    Markup, PreflightTest,
    testing::Values(
        PreflightCase{"xmp-packet", kXmp, std::nullopt},
        PreflightCase{"empty", "", std::nullopt},
        PreflightCase{"text-only", "no markup > here", std::nullopt},
        PreflightCase{"doctype", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><x/>", kDtd},
        PreflightCase{"entity-declaration", "<!ENTITY a \"b\"><x/>", kDtd},
        PreflightCase{"doctype-after-elements", "<a><!DOCTYPE a></a>", kDtd},
        PreflightCase{"comment-skipped-whole", "<a><!-- <!DOCTYPE x> <b><b><b> --></a>", std::nullopt},
        PreflightCase{"cdata-skipped-whole", "<a><![CDATA[<!DOCTYPE x><b>]]></a>", std::nullopt},
        PreflightCase{"processing-instruction-skipped", "<a><?pi <!DOCTYPE x> <b> ?></a>", std::nullopt},
        PreflightCase{"unterminated-comment", "<a><!-- open", kConstruct},
        PreflightCase{"unterminated-comment-no-self-close", "<a><!-->", kConstruct},
        PreflightCase{"unterminated-cdata", "<a><![CDATA[ open ]>", kConstruct},
        PreflightCase{"unterminated-processing-instruction", "<?xpacket begin=\"\"", kConstruct},
        PreflightCase{"unterminated-start-tag", "<a><b attr=\"1\"", kTag},
        PreflightCase{"unterminated-end-tag", "<a></a", kTag},
        PreflightCase{"lone-angle-bracket", "text <", kTag},
        PreflightCase{"quoted-angle-bracket-in-attribute", "<a t=\"x>y\" u='>'></a>", std::nullopt},
        PreflightCase{"unclosed-quote", "<a t=\"x></a>", kTag},
        PreflightCase{"depth-128-passes", nested(128), std::nullopt},
        PreflightCase{"depth-129-fails", nested(129), kDepth},
        PreflightCase{"self-closing-adds-no-depth", nested(128, "<leaf/><leaf />"), std::nullopt},
        PreflightCase{"inner-element-over-the-limit", nested(128, "<one-more></one-more>"), kDepth},
        PreflightCase{"siblings-do-not-add-depth", nested(127, "<s></s><s></s><s/>"), std::nullopt},
        PreflightCase{"comments-do-not-add-depth", nested(128, "<!-- <x> -->"), std::nullopt},
        // Hostile: 200000 start tags never closed stop at depth 129, not at the end.
        PreflightCase{"two-hundred-thousand-open-tags", repeated("<a b>", 200000), kDepth}),
    [](const testing::TestParamInfo<PreflightCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(ValidateXmlDepthTest, BoundsTheDepthReached) {
    EXPECT_EQ(validate_xml_depth(std::uint64_t{0}), std::nullopt);
    EXPECT_EQ(validate_xml_depth(max_xml_depth), std::nullopt);
    EXPECT_EQ(validate_xml_depth(max_xml_depth + 1), kDepth);
}

// A minimal parsed tree: each node names its element children by index.
struct Tree {
    std::vector<std::vector<int>> children;
};

// A tree whose deepest path has `depth` elements, with `fan` leaf children at each
// level so the walk has siblings to visit.
Tree tree_of_depth(int depth, int fan) {
    Tree tree;
    tree.children.emplace_back();
    int current = 0;
    for (int level = 1; level < depth; ++level) {
        for (int i = 0; i < fan; ++i) {
            tree.children[static_cast<std::size_t>(current)].push_back(static_cast<int>(tree.children.size()));
            tree.children.emplace_back();
        }
        current = tree.children[static_cast<std::size_t>(current)].back();
    }
    return tree;
}

TEST(ValidateXmlDepthTest, WalksAParsedTree) {
    for (const auto& [depth, expected] : std::vector<std::pair<int, std::optional<std::string>>>{
             {1, std::nullopt}, {128, std::nullopt}, {129, kDepth}, {5000, kDepth}}) {
        const Tree tree = tree_of_depth(depth, 3);
        const auto children = [&](int node) { return tree.children[static_cast<std::size_t>(node)]; };
        EXPECT_EQ(validate_xml_depth(0, children), expected) << depth;
    }
}

}  // namespace
}  // namespace veltra
