// SPDX-License-Identifier: Apache-2.0
// The rule table: one row per rule id with the profiles that evaluate it, its category,
// the ISO clauses it checks, what it requires and how its message is made. The rule
// functions ask it whether a profile evaluates a rule, and a fixed message exists only
// in its row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/failure.hpp"
#include "core/profile.hpp"

namespace veltra {

// A set of profiles: bit n stands for the ValidationProfile of value n.
using ProfileMask = std::uint16_t;

constexpr ProfileMask profile_bit(ValidationProfile profile) {
    return static_cast<ProfileMask>(1u << static_cast<unsigned>(profile));
}

// How a rule's failure message is made.
enum class MessageKind : std::uint8_t {
    Fixed = 0,            // always the row's message
    Findings = 1,         // the description of the first finding; the row has no message
    Composed = 2,         // built from the document's facts; the row gives the pattern
    FixedOrFindings = 3,  // the row's message for objects of the file, the finding's own
                          // description for content streams
};

// "fixed", "findings", "composed", "fixed or findings".
std::string_view display_name(MessageKind kind);

struct RuleDefinition {
    std::string_view id;           // as stored: prefix PDFA1B, PDFA1A or PDFUA1
    ProfileMask profiles;          // the profiles whose runs evaluate the rule
    FailureCategory category;
    // For each part the rule is checked in, "STANDARD CLAUSE[, CLAUSE]", joined by "; ":
    // "19005-1 6.3.4; 19005-2 6.2.11.4.1; 19005-3 6.2.11.4.1", "14289-1 7.21.4.1".
    std::string_view clauses;
    std::string_view description;  // one sentence: what a conforming document does
    MessageKind message_kind;
    std::string_view message;      // the fixed message, empty or the pattern (see MessageKind)

    constexpr bool evaluated_for(ValidationProfile profile) const { return (profiles & profile_bit(profile)) != 0; }
};

// Every rule, sorted by id byte by byte.
std::span<const RuleDefinition> rule_table();

// The rule with this id. Asking for an id that is not in the table is a programming
// error and throws std::logic_error.
const RuleDefinition& rule_definition(std::string_view id);

// Whether a run under `profile` evaluates the rule `id` (throws as rule_definition).
bool rule_applies(std::string_view id, ValidationProfile profile);

// The number of rules a run under `profile` evaluates: a report's rule total, so that
// passed = total - failed always holds.
std::uint64_t evaluated_rule_count(ValidationProfile profile);

}  // namespace veltra
