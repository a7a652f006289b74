// The catalogue of rules with a fixed message: each rule's id, category and message,
// kept in one sorted table so a message exists in exactly one place.
#pragma once

#include <span>
#include <string_view>

#include "failure.hpp"

namespace veltra {

struct RuleDefinition {
    std::string_view id;  // as stored: prefix PDFA1B, PDFA1A or PDFUA1
    FailureCategory category;
    std::string_view message;
};

// Every catalogued rule, sorted by id byte by byte.
std::span<const RuleDefinition> rule_catalogue();

// The rule with this id. Asking for an id that is not catalogued is a programming
// error and throws std::logic_error.
const RuleDefinition& rule_definition(std::string_view id);

}  // namespace veltra
