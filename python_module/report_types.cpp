// SPDX-License-Identifier: Apache-2.0
// The result classes: immutable wrappers around the library's report values. Each
// attribute builds a fresh Python object when read, so a large report costs nothing
// until its parts are looked at.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding.hpp"
#include "docstrings.hpp"
#include "report/json.hpp"
#include "core/rule_recording.hpp"

namespace veltra::binding {
namespace {

// The four document facts a PdfDocument shows, copied out of the report.
struct DocumentFacts {
    std::string version;
    bool encrypted = false;
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
};

struct ObjectIdObject {
    PyObject_HEAD
    PdfObjectId id;
};

struct FailureObject {
    PyObject_HEAD
    ValidationFailure* failure;
};

struct OccurrenceObject {
    PyObject_HEAD
    FailureOccurrence* occurrence;
};

struct CountsObject {
    PyObject_HEAD
    ValidationCounts counts;
};

struct CheckCountsObject {
    PyObject_HEAD
    ValidationCheckCounts counts;
};

struct DocumentObject {
    PyObject_HEAD
    DocumentFacts* facts;
};

struct ReportObject {
    PyObject_HEAD
    ValidationReport* report;
};

template <class T> T* as(PyObject* object) { return reinterpret_cast<T*>(object); }

// Instances of these classes hold a strong reference to their heap type.
void plain_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

void failure_dealloc(PyObject* object) {
    delete as<FailureObject>(object)->failure;
    plain_dealloc(object);
}

void occurrence_dealloc(PyObject* object) {
    delete as<OccurrenceObject>(object)->occurrence;
    plain_dealloc(object);
}

void document_dealloc(PyObject* object) {
    delete as<DocumentObject>(object)->facts;
    plain_dealloc(object);
}

void report_dealloc(PyObject* object) {
    delete as<ReportObject>(object)->report;
    plain_dealloc(object);
}

std::string flag(bool value) { return value ? "true" : "false"; }

// Builds a repr from C++ text; no C++ exception leaves.
template <class Render> PyObject* repr_of(Render&& render) {
    try {
        return text_to_python(render());
    } catch (...) {
        return raise_current_cpp_exception();
    }
}

ModuleState* state_of(PyObject* object) { return state_of_type(Py_TYPE(object)); }

// ---- PdfObjectId ------------------------------------------------------------------

PyObject* new_object_id(const ModuleState* state, PdfObjectId id) {
    PyObject* object = state->pdf_object_id_type->tp_alloc(state->pdf_object_id_type, 0);
    if (object == nullptr) return nullptr;
    as<ObjectIdObject>(object)->id = id;
    return object;
}

PyObject* object_id_number(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(as<ObjectIdObject>(self)->id.object_number);
}

PyObject* object_id_generation(PyObject* self, void*) {
    return PyLong_FromUnsignedLong(as<ObjectIdObject>(self)->id.generation);
}

PyObject* object_id_repr(PyObject* self) {
    const PdfObjectId id = as<ObjectIdObject>(self)->id;
    return repr_of([&] {
        return "PdfObjectId(" + std::to_string(id.object_number) + ", " + std::to_string(id.generation) + ")";
    });
}

// Ids are equal when number and generation are, order by number then generation, and
// hash alike: a caller can compare, sort and collect the objects a report names.
PyObject* object_id_richcompare(PyObject* self, PyObject* other, int op) {
    if (Py_TYPE(other) != Py_TYPE(self)) Py_RETURN_NOTIMPLEMENTED;
    const PdfObjectId a = as<ObjectIdObject>(self)->id;
    const PdfObjectId b = as<ObjectIdObject>(other)->id;
    const std::pair left{a.object_number, a.generation};
    const std::pair right{b.object_number, b.generation};
    Py_RETURN_RICHCOMPARE(left, right, op);
}

Py_hash_t object_id_hash(PyObject* self) {
    const PdfObjectId id = as<ObjectIdObject>(self)->id;
    const auto hash = static_cast<Py_hash_t>((static_cast<std::uint64_t>(id.object_number) << 16) ^ id.generation);
    return hash == -1 ? -2 : hash;  // -1 signals an error to CPython
}

PyGetSetDef object_id_getset[] = {
    {"object_number", object_id_number, nullptr, "The object number.", nullptr},
    {"generation", object_id_generation, nullptr, "The generation number.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot object_id_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(object_id_repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(object_id_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(object_id_hash)},
    {Py_tp_getset, object_id_getset},
    {Py_tp_doc, const_cast<char*>(docs::pdf_object_id)},
    {0, nullptr},
};

// ---- FailureOccurrence ------------------------------------------------------------

PyObject* new_occurrence(const ModuleState* state, const FailureOccurrence& occurrence) {
    PyObject* object = state->failure_occurrence_type->tp_alloc(state->failure_occurrence_type, 0);
    if (object == nullptr) return nullptr;
    try {
        as<OccurrenceObject>(object)->occurrence = new FailureOccurrence(occurrence);
    } catch (...) {
        Py_DECREF(object);
        return raise_current_cpp_exception();
    }
    return object;
}

const FailureOccurrence& occurrence_of(PyObject* self) { return *as<OccurrenceObject>(self)->occurrence; }

PyObject* occurrence_message(PyObject* self, void*) { return text_to_python(occurrence_of(self).message); }

PyObject* occurrence_object_id(PyObject* self, void*) {
    const auto& id = occurrence_of(self).object_id;
    if (!id) Py_RETURN_NONE;
    ModuleState* state = state_of(self);
    return state == nullptr ? nullptr : new_object_id(state, *id);
}

PyObject* occurrence_page(PyObject* self, void*) {
    const auto& page = occurrence_of(self).page;
    if (!page) Py_RETURN_NONE;
    return PyLong_FromUnsignedLong(*page);
}

PyObject* occurrence_location(PyObject* self, void*) {
    const std::string& location = occurrence_of(self).location;
    if (location.empty()) Py_RETURN_NONE;
    return text_to_python(location);
}

PyObject* occurrence_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(occurrence_of(self).count);
}

PyObject* occurrence_repr(PyObject* self) {
    const FailureOccurrence& occurrence = occurrence_of(self);
    return repr_of([&] {
        std::string text = "FailureOccurrence(message=" + quoted_text(occurrence.message);
        if (occurrence.page) text += ", page=" + std::to_string(*occurrence.page);
        if (occurrence.count != 1) text += ", count=" + std::to_string(occurrence.count);
        return text + ")";
    });
}

PyGetSetDef occurrence_getset[] = {
    {"message", occurrence_message, nullptr, "What failed here, in words.", nullptr},
    {"object_id", occurrence_object_id, nullptr, "The PdfObjectId that holds the fault, or None.", nullptr},
    {"page", occurrence_page, nullptr, "The 1-based page number, or None where unknown.", nullptr},
    {"location", occurrence_location, nullptr,
     "The content path (e.g. page 1/annotation 0/appearance /N) or structure type, or None.", nullptr},
    {"count", occurrence_count, nullptr, "Identical findings this occurrence stands for (at least 1).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot occurrence_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(occurrence_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(occurrence_repr)},
    {Py_tp_getset, occurrence_getset},
    {Py_tp_doc, const_cast<char*>(docs::failure_occurrence)},
    {0, nullptr},
};

// ---- ValidationFailure ------------------------------------------------------------

PyObject* new_failure(const ModuleState* state, const ValidationFailure& failure) {
    PyObject* object = state->validation_failure_type->tp_alloc(state->validation_failure_type, 0);
    if (object == nullptr) return nullptr;
    try {
        as<FailureObject>(object)->failure = new ValidationFailure(failure);
    } catch (...) {
        Py_DECREF(object);
        return raise_current_cpp_exception();
    }
    return object;
}

const ValidationFailure& failure_of(PyObject* self) { return *as<FailureObject>(self)->failure; }

PyObject* failure_rule_id(PyObject* self, void*) { return text_to_python(failure_of(self).rule_id); }

PyObject* failure_message(PyObject* self, void*) { return text_to_python(failure_of(self).message); }

PyObject* failure_object_id(PyObject* self, void*) {
    const auto& id = failure_of(self).object_id;
    if (!id) Py_RETURN_NONE;
    ModuleState* state = state_of(self);
    return state == nullptr ? nullptr : new_object_id(state, *id);
}

PyObject* failure_category(PyObject* self, void*) { return category_member(failure_of(self).category); }

PyObject* failure_occurrences(PyObject* self, void*) {
    ModuleState* state = state_of(self);
    if (state == nullptr) return nullptr;
    const std::vector<FailureOccurrence>& occurrences = failure_of(self).occurrences;
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(occurrences.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < occurrences.size(); ++i) {
        PyObject* item = new_occurrence(state, occurrences[i]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject* failure_repr(PyObject* self) {
    const ValidationFailure& failure = failure_of(self);
    return repr_of([&] {
        return "ValidationFailure(rule_id=" + quoted_text(failure.rule_id) +
               ", category=" + std::string(display_name(failure.category)) + ", message=" + quoted_text(failure.message) +
               ")";
    });
}

PyGetSetDef failure_getset[] = {
    {"rule_id", failure_rule_id, nullptr, "The rule identifier, e.g. PDFA2B-HEADER-001.", nullptr},
    {"message", failure_message, nullptr, "What failed, in words.", nullptr},
    {"object_id", failure_object_id, nullptr, "The PdfObjectId of the failure's first occurrence, or None for a fact of the file as a whole.", nullptr},
    {"category", failure_category, nullptr, "The rule's FailureCategory.", nullptr},
    {"occurrences", failure_occurrences, nullptr,
     "A new list of FailureOccurrence: every failed check of the rule, in the order found.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot failure_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(failure_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(failure_repr)},
    {Py_tp_getset, failure_getset},
    {Py_tp_doc, const_cast<char*>(docs::validation_failure)},
    {0, nullptr},
};

// ---- ValidationCounts and ValidationCheckCounts ---------------------------------------

PyObject* new_counts(const ModuleState* state, const ValidationCounts& counts) {
    PyObject* object = state->validation_counts_type->tp_alloc(state->validation_counts_type, 0);
    if (object != nullptr) as<CountsObject>(object)->counts = counts;
    return object;
}

PyObject* counts_total(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(as<CountsObject>(self)->counts.total);
}
PyObject* counts_passed(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(as<CountsObject>(self)->counts.passed);
}
PyObject* counts_failed(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(as<CountsObject>(self)->counts.failed);
}

PyObject* counts_repr(PyObject* self) {
    const ValidationCounts counts = as<CountsObject>(self)->counts;
    return repr_of([&] {
        return "ValidationCounts(total=" + std::to_string(counts.total) + ", passed=" + std::to_string(counts.passed) +
               ", failed=" + std::to_string(counts.failed) + ")";
    });
}

PyGetSetDef counts_getset[] = {
    {"total", counts_total, nullptr, "Rules the profile evaluates.", nullptr},
    {"passed", counts_passed, nullptr, "Rules that passed.", nullptr},
    {"failed", counts_failed, nullptr, "Distinct rules that failed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot counts_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(counts_repr)},
    {Py_tp_getset, counts_getset},
    {Py_tp_doc, const_cast<char*>(docs::validation_counts)},
    {0, nullptr},
};

PyObject* new_check_counts(const ModuleState* state, const ValidationCheckCounts& counts) {
    PyObject* object = state->validation_check_counts_type->tp_alloc(state->validation_check_counts_type, 0);
    if (object != nullptr) as<CheckCountsObject>(object)->counts = counts;
    return object;
}

PyObject* check_counts_failed(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(as<CheckCountsObject>(self)->counts.failed);
}

PyObject* check_counts_repr(PyObject* self) {
    const ValidationCheckCounts counts = as<CheckCountsObject>(self)->counts;
    return repr_of([&] { return "ValidationCheckCounts(failed=" + std::to_string(counts.failed) + ")"; });
}

PyGetSetDef check_counts_getset[] = {
    {"failed", check_counts_failed, nullptr, "Individual checks that failed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot check_counts_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(check_counts_repr)},
    {Py_tp_getset, check_counts_getset},
    {Py_tp_doc, const_cast<char*>(docs::validation_check_counts)},
    {0, nullptr},
};

// ---- PdfDocument ------------------------------------------------------------------

PyObject* new_document(const ModuleState* state, const PdfDocument& document) {
    PyObject* object = state->pdf_document_type->tp_alloc(state->pdf_document_type, 0);
    if (object == nullptr) return nullptr;
    try {
        as<DocumentObject>(object)->facts =
            new DocumentFacts{document.version, document.encrypted, document.page_count, document.object_count};
    } catch (...) {
        Py_DECREF(object);
        return raise_current_cpp_exception();
    }
    return object;
}

const DocumentFacts& facts_of(PyObject* self) { return *as<DocumentObject>(self)->facts; }

PyObject* document_version(PyObject* self, void*) { return text_to_python(facts_of(self).version); }
PyObject* document_encrypted(PyObject* self, void*) { return PyBool_FromLong(facts_of(self).encrypted); }
PyObject* document_page_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(facts_of(self).page_count);
}
PyObject* document_object_count(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(facts_of(self).object_count);
}

PyObject* document_repr(PyObject* self) {
    const DocumentFacts& facts = facts_of(self);
    return repr_of([&] {
        return "PdfDocument(version=" + quoted_text(facts.version) + ", encrypted=" + flag(facts.encrypted) +
               ", page_count=" + std::to_string(facts.page_count) +
               ", object_count=" + std::to_string(facts.object_count) + ")";
    });
}

PyGetSetDef document_getset[] = {
    {"version", document_version, nullptr, "The header's version text, e.g. 1.7.", nullptr},
    {"encrypted", document_encrypted, nullptr, "Whether the trailer has /Encrypt.", nullptr},
    {"page_count", document_page_count, nullptr, "Pages of the page tree.", nullptr},
    {"object_count", document_object_count, nullptr, "Objects of the cross-reference table.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot document_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_getset, document_getset},
    {Py_tp_doc, const_cast<char*>(docs::pdf_document)},
    {0, nullptr},
};

// ---- ValidationReport -------------------------------------------------------------

const ValidationReport& report_of(PyObject* self) { return *as<ReportObject>(self)->report; }

PyObject* report_source(PyObject* self, void*) {
    const auto& source = report_of(self).source;
    if (!source) Py_RETURN_NONE;
    return text_to_python(*source);
}

PyObject* report_profile(PyObject* self, void*) { return profile_member(report_of(self).profile); }

PyObject* report_is_compliant(PyObject* self, void*) { return PyBool_FromLong(report_of(self).is_compliant); }

PyObject* report_rules(PyObject* self, void*) {
    ModuleState* state = state_of(self);
    return state == nullptr ? nullptr : new_counts(state, report_of(self).rules);
}

PyObject* report_checks(PyObject* self, void*) {
    ModuleState* state = state_of(self);
    return state == nullptr ? nullptr : new_check_counts(state, report_of(self).checks);
}

PyObject* report_document(PyObject* self, void*) {
    ModuleState* state = state_of(self);
    return state == nullptr ? nullptr : new_document(state, report_of(self).document);
}

PyObject* report_failures(PyObject* self, void*) {
    ModuleState* state = state_of(self);
    if (state == nullptr) return nullptr;
    const auto& failures = report_of(self).failures;
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(failures.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        PyObject* item = new_failure(state, failures[i]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject* report_to_json(PyObject* self, PyObject*) {
    try {
        return text_to_python(write_json(json_report(report_of(self))));
    } catch (...) {
        return raise_current_cpp_exception();
    }
}

PyObject* report_str(PyObject* self) {
    return repr_of([&] { return to_text(report_of(self)); });
}

PyObject* report_repr(PyObject* self) {
    const ValidationReport& report = report_of(self);
    return repr_of([&] {
        return "ValidationReport(profile=" + quoted_text(short_code(report.profile)) +
               ", is_compliant=" + flag(report.is_compliant) +
               ", failures=" + std::to_string(report.failures.size()) + ")";
    });
}

PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS, docs::validation_report_to_json},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef report_getset[] = {
    {"source", report_source, nullptr, "The validated path, or None for byte input.", nullptr},
    {"profile", report_profile, nullptr, "The ValidationProfile the run checked.", nullptr},
    {"is_compliant", report_is_compliant, nullptr, "True exactly when there are no failures.", nullptr},
    {"rules", report_rules, nullptr, "Rule counts (ValidationCounts).", nullptr},
    {"checks", report_checks, nullptr, "Check counts (ValidationCheckCounts).", nullptr},
    {"document", report_document, nullptr, "Document facts (PdfDocument).", nullptr},
    {"failures", report_failures, nullptr, "A new list of ValidationFailure, sorted by rule id.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot report_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(report_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(report_repr)},
    {Py_tp_str, reinterpret_cast<void*>(report_str)},
    {Py_tp_methods, report_methods},
    {Py_tp_getset, report_getset},
    {Py_tp_doc, const_cast<char*>(docs::validation_report)},
    {0, nullptr},
};

// Result classes are made only by the binding: no constructor, no subclasses.
constexpr unsigned long result_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE;

PyType_Spec object_id_spec = {"_veltra.PdfObjectId", sizeof(ObjectIdObject), 0, result_flags, object_id_slots};
PyType_Spec failure_spec = {"_veltra.ValidationFailure", sizeof(FailureObject), 0, result_flags, failure_slots};
PyType_Spec occurrence_spec = {"_veltra.FailureOccurrence", sizeof(OccurrenceObject), 0, result_flags,
                               occurrence_slots};
PyType_Spec counts_spec = {"_veltra.ValidationCounts", sizeof(CountsObject), 0, result_flags, counts_slots};
PyType_Spec check_counts_spec = {"_veltra.ValidationCheckCounts", sizeof(CheckCountsObject), 0, result_flags,
                                 check_counts_slots};
PyType_Spec document_spec = {"_veltra.PdfDocument", sizeof(DocumentObject), 0, result_flags, document_slots};
PyType_Spec report_spec = {"_veltra.ValidationReport", sizeof(ReportObject), 0, result_flags, report_slots};

}  // namespace

int add_result_types(PyObject* module, ModuleState* state) {
    const struct {
        PyType_Spec* spec;
        PyTypeObject** slot;
    } types[] = {
        {&object_id_spec, &state->pdf_object_id_type},
        {&failure_spec, &state->validation_failure_type},
        {&occurrence_spec, &state->failure_occurrence_type},
        {&counts_spec, &state->validation_counts_type},
        {&check_counts_spec, &state->validation_check_counts_type},
        {&document_spec, &state->pdf_document_type},
        {&report_spec, &state->validation_report_type},
    };
    for (const auto& type : types) {
        *type.slot = reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, type.spec, nullptr));
        if (*type.slot == nullptr) return -1;
        if (PyModule_AddType(module, *type.slot) < 0) return -1;
    }
    return 0;
}

PyObject* new_validation_report(const ModuleState* state, ValidationReport report) {
    PyObject* object = state->validation_report_type->tp_alloc(state->validation_report_type, 0);
    if (object == nullptr) return nullptr;
    try {
        as<ReportObject>(object)->report = new ValidationReport(std::move(report));
    } catch (...) {
        Py_DECREF(object);
        return raise_current_cpp_exception();
    }
    return object;
}

}  // namespace veltra::binding
