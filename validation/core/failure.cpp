// SPDX-License-Identifier: Apache-2.0
#include "core/failure.hpp"

namespace veltra {

std::string_view display_name(FailureCategory category) {
    return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

namespace {

std::string object_text(PdfObjectId id) {
    return "object " + std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

}  // namespace

std::string display(const ValidationFailure& failure) {
    std::string text = "[";
    text += display_name(failure.category);
    text += "] ";
    text += failure.rule_id;
    text += ": ";
    text += failure.message;
    if (failure.object_id) {
        text += " (" + object_text(*failure.object_id) + ")";
    }
    return text;
}

namespace {

// Whether an occurrence's message or page already says its location: content messages
// name their content path ("page 1/XObject /Fm0 ..."), and a path of the page alone
// adds nothing to the page number.
bool location_said(const FailureOccurrence& occurrence) {
    const std::string& location = occurrence.location;
    if (occurrence.message.starts_with(location)) return true;
    if (occurrence.page && location == "page " + std::to_string(*occurrence.page)) return true;
    return location.starts_with("page ") && occurrence.message.find(location) != std::string::npos;
}

}  // namespace

std::string display(const FailureOccurrence& occurrence) {
    std::vector<std::string> place;
    if (occurrence.object_id) place.push_back(object_text(*occurrence.object_id));
    if (occurrence.page) place.push_back("page " + std::to_string(*occurrence.page));
    if (!occurrence.location.empty() && !location_said(occurrence)) place.push_back(occurrence.location);
    if (occurrence.count > 1) place.push_back(std::to_string(occurrence.count) + " times");
    std::string text = occurrence.message;
    for (std::size_t i = 0; i < place.size(); ++i) text += (i == 0 ? " (" : ", ") + place[i];
    if (!place.empty()) text += ")";
    return text;
}

}  // namespace veltra
