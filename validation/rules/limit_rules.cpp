// SPDX-License-Identifier: Apache-2.0
// The implementation-limit rules (ISO 19005-1, 6.1.12 with ISO 32000-1, Table C.1; ISO
// 19005-2 and -3, 6.1.13): which lists of the scan and of content feed which rule.
#include "rules/limit_rules.hpp"

namespace veltra {
namespace {

using L = ObjectLimitSources;
using O = ObjectLimitsSummary;
using C = ContentObjectLimitFindings;
using ObjectList = std::vector<PdfObjectId> O::*;
using ContentList = CountedFindings C::*;

// A limit rule: the objects' list of the run's part under the rule's fixed message (none
// when the part does not test the objects), then the content streams' findings of the
// part, each under its own description, as a second failure. The message depends on
// where a value was found, which no single list states.
template <ObjectList Part1Objects, ObjectList LaterObjects, ContentList Part1Content, ContentList LaterContent>
void report_limit(std::string_view rule, const L& s, const ProfileRules& rules) {
    const bool part_1 = pdfa_part(rules.profile) == 1;
    const ObjectList objects = part_1 ? Part1Objects : LaterObjects;
    if (objects != nullptr) record_rule_for_objects(rules.failures, rule, s.objects.*objects);
    const CountedFindings& in_content = s.content.*(part_1 ? Part1Content : LaterContent);
    aggregate_failures(rules.failures, rule, in_content.findings);
    if (!in_content.findings.empty()) rules.failures.add_failed_checks(in_content.repeated);
}

// A limit every part tests alike.
template <ObjectList Objects, ContentList Content>
void report_same_limit(std::string_view rule, const L& s, const ProfileRules& rules) {
    report_limit<Objects, Objects, Content, Content>(rule, s, rules);
}

// ISO 19005-2, 6.1.13: one failure for the objects and content together, naming the
// first object found (an object's before a content stream's); every entry is a failed
// check.
void report_real_minimum(std::string_view rule, const L& s, const ProfileRules& rules) {
    const std::vector<PdfObjectId>& objects = s.objects.underflow_reals_pdfa_2;
    const CountedFindings& in_content = s.content.underflow_reals_pdfa_2;
    const std::uint64_t content_checks =
        in_content.findings.empty() ? 0 : in_content.findings.size() + in_content.repeated;
    if (objects.empty() && content_checks == 0) return;
    const std::optional<PdfObjectId> first =
        !objects.empty() ? std::optional<PdfObjectId>(objects.front()) : in_content.findings.front().object_id;
    record_rule(rules.failures, rule, first);
    rules.failures.add_failed_checks(objects.size() + content_checks - 1);  // record_rule counted one
    ValidationFailure& recorded = rules.failures.entries.back();
    recorded.occurrences.clear();
    for (const PdfObjectId& id : objects) recorded.occurrences.push_back({recorded.message, id});
    for (FailureOccurrence& occurrence : occurrences_of(in_content.findings)) {
        recorded.occurrences.push_back(std::move(occurrence));
    }
}

// Table C.1: the count is a fact of the whole file.
void report_object_count(std::string_view rule, const L& s, const ProfileRules& rules) {
    if (s.objects.too_many_indirect_objects) record_rule(rules.failures, rule);
}

// In evaluation order.
constexpr RuleLink<L> limit_links[] = {
    // The objects' integers are held to the 32-bit range of Table C.1 for PDF/A-1 only;
    // integers in content streams are judged for every PDF/A part.
    written_out("PDFA1B-INTEGER-RANGE-001", report_limit<&O::out_of_range_integers, nullptr,
                                                         &C::out_of_range_integers, &C::out_of_range_integers>),
    written_out("PDFA1B-REAL-RANGE-001", report_limit<&O::out_of_range_reals, &O::out_of_range_reals_pdfa_2,
                                                      &C::out_of_range_reals, &C::out_of_range_reals_pdfa_2>),
    written_out("PDFA1B-REAL-MINIMUM-001", report_real_minimum),
    written_out("PDFA1B-STRING-LENGTH-001", report_limit<&O::overlong_strings, &O::overlong_strings_pdfa_2,
                                                         &C::overlong_strings, &C::overlong_strings_pdfa_2>),
    written_out("PDFA1B-NAME-LENGTH-001", report_same_limit<&O::overlong_names, &C::overlong_names>),
    written_out("PDFA1B-ARRAY-LENGTH-001", report_same_limit<&O::oversized_arrays, &C::oversized_arrays>),
    written_out("PDFA1B-DICTIONARY-LENGTH-001",
                report_same_limit<&O::oversized_dictionaries, &C::oversized_dictionaries>),
    written_out("PDFA1B-INDIRECT-OBJECT-COUNT-001", report_object_count),
};

}  // namespace

std::span<const RuleLink<ObjectLimitSources>> limit_rule_links() { return limit_links; }

void validate_object_limits(const ObjectLimitsSummary& summary, ValidationProfile profile,
                            ValidationFailures& failures) {
    validate_object_limits(summary, ContentObjectLimitFindings{}, profile, failures);
}

void validate_object_limits(const ObjectLimitsSummary& summary, const ContentObjectLimitFindings& content,
                            ValidationProfile profile, ValidationFailures& failures) {
    report_links(limit_links, ObjectLimitSources{summary, content}, ProfileRules{failures, profile});
}

}  // namespace veltra
