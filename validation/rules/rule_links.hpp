// SPDX-License-Identifier: Apache-2.0
// Rule links: which finding lists of an inspector's summary feed which rule. Each
// domain declares its links as one constant table, in the order its rules are
// evaluated, and report_links turns the table into failures for a run's profile. Only
// rules whose message is composed from facts, or that merge lists in a way a link
// cannot say, stay hand-written beside their table.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/profile.hpp"
#include "core/rule_recording.hpp"
#include "core/rule_table.hpp"

namespace veltra {

// A list of findings held by a summary.
template <class Summary>
using SummaryList = std::vector<RuleFailure> Summary::*;

template <class Summary>
struct RuleLink {
    std::string_view rule_id;
    // The list a PDF/A-1 run reports; null when that part reports nothing here.
    SummaryList<Summary> part_1 = nullptr;
    // The list runs of the later parts (PDF/A-2, PDF/A-3) and of PDF/UA-1 report.
    SummaryList<Summary> later_parts = nullptr;
    // A failure whose first finding names no object reads "{label}: {description}".
    std::optional<std::string_view> no_object_label = std::nullopt;
    // A rule no list can state (lists merged into one failure, a message composed from
    // facts) is written out as code; the link then only keeps its place in the order.
    void (*written_out)(std::string_view rule_id, const Summary&, const ProfileRules&) = nullptr;
    // A rule with a fixed message, recorded once when this fact holds, naming the
    // object `fact_object` holds.
    bool Summary::*fact = nullptr;
    std::optional<PdfObjectId> Summary::*fact_object = nullptr;
};

// A rule fed by the same list whatever the part.
template <class Summary>
constexpr RuleLink<Summary> same_list(std::string_view rule_id, SummaryList<Summary> list,
                                      std::optional<std::string_view> no_object_label = std::nullopt) {
    return {rule_id, list, list, no_object_label};
}

// A rule whose test differs between PDF/A-1 and the later parts, each with its list.
template <class Summary>
constexpr RuleLink<Summary> list_per_part(std::string_view rule_id, SummaryList<Summary> part_1,
                                          SummaryList<Summary> later_parts,
                                          std::optional<std::string_view> no_object_label = std::nullopt) {
    return {rule_id, part_1, later_parts, no_object_label};
}

// A rule only PDF/A-1 runs report from this list.
template <class Summary>
constexpr RuleLink<Summary> part_1_only(std::string_view rule_id, SummaryList<Summary> list) {
    return {rule_id, list, nullptr};
}

// A rule only runs of the later parts (and PDF/UA-1) report from this list.
template <class Summary>
constexpr RuleLink<Summary> later_parts_only(std::string_view rule_id, SummaryList<Summary> list) {
    return {rule_id, nullptr, list};
}

// A rule reported by `report`, called with the rule's id only when the run's profile
// evaluates the rule.
template <class Summary>
constexpr RuleLink<Summary> written_out(std::string_view rule_id,
                                        void (*report)(std::string_view rule_id, const Summary&, const ProfileRules&)) {
    return {rule_id, nullptr, nullptr, std::nullopt, report};
}

// A rule with a fixed message recorded when `fact` holds, naming `object`.
template <class Summary>
constexpr RuleLink<Summary> when_fact(std::string_view rule_id, bool Summary::*fact,
                                      std::optional<PdfObjectId> Summary::*object) {
    return {rule_id, nullptr, nullptr, std::nullopt, nullptr, fact, object};
}

// The list `link` reads in a run under `profile` (null: none).
template <class Summary>
SummaryList<Summary> linked_list(const RuleLink<Summary>& link, ValidationProfile profile) {
    return pdfa_part(profile) == 1 ? link.part_1 : link.later_parts;
}

// Reports every link of `links` that the run's profile evaluates (the rule table
// decides), in table order: one failure per non-empty list or fact that holds.
template <class Summary, class Links>
void report_links(const Links& links, const Summary& summary, const ProfileRules& rules) {
    for (const RuleLink<Summary>& link : links) {
        if (!rule_applies(link.rule_id, rules.profile)) continue;
        if (link.written_out != nullptr) {
            link.written_out(link.rule_id, summary, rules);
            continue;
        }
        if (link.fact != nullptr) {
            if (summary.*link.fact) record_rule(rules.failures, link.rule_id, summary.*link.fact_object);
            continue;
        }
        const SummaryList<Summary> list = linked_list(link, rules.profile);
        if (list != nullptr) {
            aggregate_failures_with_location(rules.failures, link.rule_id, link.no_object_label, summary.*list);
        }
    }
}

// ---------------------------------------------------------------------------------
// Further link kinds. A fact of the file as a whole and a list of objects are written-out
// links whose report the template makes from the member it names; links over two
// summaries have a table and an evaluator of their own.

namespace rule_link_detail {
template <class Member>
struct MemberOwner;
template <class Owner, class Type>
struct MemberOwner<Type Owner::*> {
    using type = Owner;
};
}  // namespace rule_link_detail

// The summary a member pointer belongs to.
template <auto Member>
using MemberOwner = typename rule_link_detail::MemberOwner<decltype(Member)>::type;

// A rule with a fixed message recorded when the fact `Fact` holds, naming no object (a
// fact of the file as a whole, such as its header).
template <auto Fact>
constexpr RuleLink<MemberOwner<Fact>> when_file_fact(std::string_view rule_id) {
    return written_out<MemberOwner<Fact>>(
        rule_id, [](std::string_view rule, const MemberOwner<Fact>& summary, const ProfileRules& rules) {
            if (summary.*Fact) record_rule(rules.failures, rule);
        });
}

// Records the fixed-message rule `rule_id` once for a non-empty list of objects, naming
// the first (its occurrences name each); each entry is a failed check.
inline void record_rule_for_objects(ValidationFailures& failures, std::string_view rule_id,
                                    std::span<const PdfObjectId> objects) {
    if (objects.empty()) return;
    record_rule(failures, rule_id, objects.front());
    failures.add_failed_checks(objects.size() - 1);  // record_rule counted one
    ValidationFailure& recorded = failures.entries.back();
    recorded.occurrences.clear();
    for (const PdfObjectId& id : objects) recorded.occurrences.push_back({recorded.message, id});
}

// A rule with a fixed message recorded for the objects the list `List` holds (see
// record_rule_for_objects).
template <auto List>
constexpr RuleLink<MemberOwner<List>> fixed_for_objects(std::string_view rule_id) {
    return written_out<MemberOwner<List>>(
        rule_id, [](std::string_view rule, const MemberOwner<List>& summary, const ProfileRules& rules) {
            record_rule_for_objects(rules.failures, rule, summary.*List);
        });
}

// A rule whose findings two inspectors make (file specifications found in the document's
// objects and in actions): the list of the first summary, that of the second, or both.
template <class First, class Second>
struct PairLink {
    std::string_view rule_id;
    SummaryList<First> first = nullptr;
    SummaryList<Second> second = nullptr;
    // One failure for both lists (the first's findings, then the second's) instead of
    // one failure per non-empty list.
    bool merged = false;
};

// Reports every link of `links` that the run's profile evaluates, in table order.
template <class First, class Second, class Links>
void report_pair_links(const Links& links, const First& first, const Second& second, const ProfileRules& rules) {
    for (const PairLink<First, Second>& link : links) {
        if (!rule_applies(link.rule_id, rules.profile)) continue;
        if (link.merged) {
            std::vector<RuleFailure> both = first.*link.first;
            both.insert(both.end(), (second.*link.second).begin(), (second.*link.second).end());
            aggregate_failures(rules.failures, link.rule_id, both);
            continue;
        }
        if (link.first != nullptr) aggregate_failures(rules.failures, link.rule_id, first.*link.first);
        if (link.second != nullptr) aggregate_failures(rules.failures, link.rule_id, second.*link.second);
    }
}

// ---------------------------------------------------------------------------------
// Lists held in a part of the summary, and tables reported in two runs

// The member that `Path` (member pointers, outermost first) reaches from `object`.
template <auto First, auto... Rest, class Object>
constexpr const auto& member_at(const Object& object) {
    if constexpr (sizeof...(Rest) == 0) {
        return object.*First;
    } else {
        return member_at<Rest...>(object.*First);
    }
}


template <class Summary, auto... Path>
void report_list_at(std::string_view rule_id, const Summary& summary, const ProfileRules& rules) {
    const auto& list = member_at<Path...>(summary);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(list)>, FindingList>) {
        aggregate_content_findings(rules.failures, rule_id, std::nullopt, list);
    } else {
        aggregate_failures(rules.failures, rule_id, list);
    }
}

// A rule fed by the list `Path` reaches from the summary: a list of a struct of findings
// the summary holds (the structure walk's within the document features), or a content
// FindingList, whose repeated findings count as failed checks. Same list in every part.
template <auto First, auto... Rest>
constexpr RuleLink<MemberOwner<First>> list_at(std::string_view rule_id) {
    return written_out(rule_id, report_list_at<MemberOwner<First>, First, Rest...>);
}

// The links of `links` before the first link of `rule_id`, and those from it on (all,
// and none, when no link names it): a table whose group evaluates another domain's
// rules in the middle of it is reported in these two runs. Any link kind with a rule_id.
template <class Link>
constexpr std::size_t link_position(std::span<const Link> links, std::string_view rule_id) {
    std::size_t position = 0;
    while (position < links.size() && links[position].rule_id != rule_id) ++position;
    return position;
}
template <class Link>
constexpr std::span<const Link> links_before(std::span<const Link> links, std::string_view rule_id) {
    return links.first(link_position(links, rule_id));
}
template <class Link>
constexpr std::span<const Link> links_from(std::span<const Link> links, std::string_view rule_id) {
    return links.subspan(link_position(links, rule_id));
}
// The stretch a rule group reports: from the link of `first` up to the link of `next`
// (to the table's end without one). Cut by rule id, so a new row cannot shift a group.
template <class Link>
constexpr std::span<const Link> links_between(std::span<const Link> links, std::string_view first,
                                              std::string_view next = {}) {
    return links_before(links_from(links, first), next);
}

}  // namespace veltra
