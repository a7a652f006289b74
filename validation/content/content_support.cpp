// SPDX-License-Identifier: Apache-2.0
// The content findings the object-limit rules read (ISO 19005-1, 6.1.12; ISO 19005-2,
// 6.1.13).
#include "content/content_support.hpp"

#include "syntax/object_limits.hpp"

namespace veltra {

ContentObjectLimitFindings content_object_limit_findings(const ContentExecutionSummary& content) {
    ContentObjectLimitFindings findings;
    const auto counted = [](const FindingList& list) { return CountedFindings(list, list.repeated); };
    findings.out_of_range_integers = counted(content.out_of_range_integers);
    findings.out_of_range_reals = counted(content.out_of_range_reals);
    findings.out_of_range_reals_pdfa_2 = counted(content.out_of_range_reals_pdfa_2);
    findings.underflow_reals_pdfa_2 = counted(content.underflow_reals_pdfa_2);
    findings.overlong_strings = counted(content.overlong_strings);
    findings.overlong_strings_pdfa_2 = counted(content.overlong_strings_pdfa_2);
    findings.overlong_names = counted(content.overlong_names);
    return findings;
}

}  // namespace veltra
