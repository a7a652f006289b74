#include "core/failure.hpp"

namespace veltra {

std::string_view display_name(FailureCategory category) {
    return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string display(const ValidationFailure& failure) {
    std::string text = "[";
    text += display_name(failure.category);
    text += "] ";
    text += failure.rule_id;
    text += ": ";
    text += failure.message;
    if (failure.object_id) {
        text += " (object " + std::to_string(failure.object_id->object_number) + " " +
                std::to_string(failure.object_id->generation) + ")";
    }
    return text;
}

}  // namespace veltra
