// Rules whose message is fixed, sorted by id. Rules that report the description of an
// inspector's finding are not listed: their message comes from the finding.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "rule_catalogue.hpp"

namespace veltra {
namespace {

using enum FailureCategory;

constexpr std::array rules = {
    RuleDefinition{"PDFA1B-CATALOG-001", Conformance, "document trailer does not resolve to a Catalog dictionary"},
    RuleDefinition{"PDFA1B-ENCRYPTION-001", Conformance, "PDF/A-1b does not permit encryption"},
    RuleDefinition{"PDFUA1-ENCRYPTION-P-001", Conformance,
                   "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set"},
};

constexpr bool sorted_and_unique() {
    for (std::size_t i = 1; i < rules.size(); ++i) {
        if (!(rules[i - 1].id < rules[i].id)) return false;
    }
    return true;
}
static_assert(sorted_and_unique(), "rule catalogue must be sorted by id without duplicates");

}  // namespace

std::span<const RuleDefinition> rule_catalogue() { return rules; }

const RuleDefinition& rule_definition(std::string_view id) {
    const auto* it = std::lower_bound(rules.begin(), rules.end(), id,
                                      [](const RuleDefinition& rule, std::string_view key) { return rule.id < key; });
    if (it == rules.end() || it->id != id) throw std::logic_error("uncatalogued rule id " + std::string(id));
    return *it;
}

}  // namespace veltra
