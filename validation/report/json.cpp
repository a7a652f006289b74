// SPDX-License-Identifier: Apache-2.0
#include "report/json.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace veltra {
namespace {

using Json = nlohmann::ordered_json;

Json counts_json(const ValidationCounts& counts) {
    Json out = Json::object();
    out["total"] = counts.total;
    out["passed"] = counts.passed;
    out["failed"] = counts.failed;
    return out;
}

Json object_id_json(const std::optional<PdfObjectId>& object_id) {
    if (!object_id) return nullptr;
    Json id = Json::object();
    id["object_number"] = object_id->object_number;
    id["generation"] = object_id->generation;
    return id;
}

Json occurrence_json(const FailureOccurrence& occurrence) {
    Json out = Json::object();
    out["message"] = occurrence.message;
    out["object_id"] = object_id_json(occurrence.object_id);
    out["page"] = occurrence.page ? Json(*occurrence.page) : Json(nullptr);
    out["location"] = occurrence.location.empty() ? Json(nullptr) : Json(occurrence.location);
    out["count"] = occurrence.count;
    return out;
}

Json failure_json(const JsonFailure& failure) {
    Json out = Json::object();
    out["rule"] = failure.rule;
    out["message"] = failure.message;
    out["object_id"] = object_id_json(failure.object_id);
    out["category"] = failure.category == FailureCategory::Metadata ? "metadata" : "conformance";
    Json occurrences = Json::array();
    for (const FailureOccurrence& occurrence : failure.occurrences) occurrences.push_back(occurrence_json(occurrence));
    out["occurrences"] = std::move(occurrences);
    return out;
}

}  // namespace

JsonValidationReport json_report(const ValidationReport& report) {
    JsonValidationReport out;
    out.rules = report.rules;
    out.checks = report.checks;
    out.failures.reserve(report.failures.size());
    for (const ValidationFailure& failure : report.failures) {
        out.failures.push_back(
            JsonFailure{failure.rule_id, failure.message, failure.object_id, failure.category, failure.occurrences});
    }
    if (report.source) out.file = utf8_lossy(*report.source);
    out.compliant = report.is_compliant;
    out.profile = report.profile;
    return out;
}

std::string write_json(const JsonValidationReport& report) {
    Json out = Json::object();
    if (report.file) out["file"] = *report.file;
    out["profile"] = report.profile ? Json(std::string(short_code(*report.profile))) : Json(nullptr);
    out["compliant"] = report.compliant;
    if (report.rules) out["rules"] = counts_json(*report.rules);
    if (report.checks) {
        Json checks = Json::object();
        checks["failed"] = report.checks->failed;
        out["checks"] = std::move(checks);
    }
    Json failures = Json::array();
    for (const JsonFailure& failure : report.failures) failures.push_back(failure_json(failure));
    out["failures"] = std::move(failures);
    if (report.error) {
        Json error = Json::object();
        error["kind"] = report.error->kind == JsonErrorKind::Parser ? "parser" : "operational";
        error["rule"] = report.error->rule;
        error["message"] = utf8_lossy(report.error->message);
        out["error"] = std::move(error);
    }
    try {
        return out.dump();
    } catch (const nlohmann::json::exception& e) {
        throw JsonWriteError(e.what());
    }
}

}  // namespace veltra
