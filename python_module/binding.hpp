// SPDX-License-Identifier: Apache-2.0
// Shared declarations of the extension module `_veltra`: the per-module state that
// holds its exception and class objects, and the helpers the translation units share.
// Only this binding includes <Python.h>; the library never sees it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "core/profile.hpp"
#include "report/report.hpp"

namespace veltra::binding {

// Everything the module creates lives here, one copy per module object, so that two
// interpreters (or two loads in one interpreter) never share a heap type.
struct ModuleState {
    PyObject* validation_error = nullptr;
    PyObject* parse_error = nullptr;
    PyObject* safety_limit_error = nullptr;
    PyObject* profile_error = nullptr;

    PyTypeObject* safety_limits_type = nullptr;
    PyTypeObject* pdf_object_id_type = nullptr;
    PyTypeObject* validation_failure_type = nullptr;
    PyTypeObject* failure_occurrence_type = nullptr;
    PyTypeObject* validation_counts_type = nullptr;
    PyTypeObject* validation_check_counts_type = nullptr;
    PyTypeObject* pdf_document_type = nullptr;
    PyTypeObject* validation_report_type = nullptr;
};

extern PyModuleDef module_def;

ModuleState* state_of_module(PyObject* module);
// The state of the module that defined `type` (or one of its bases); sets an exception
// and returns null when `type` does not come from this module.
ModuleState* state_of_type(PyTypeObject* type);

// ---- text ----------------------------------------------------------------------
// Library texts are UTF-8, but pieces of them come from the file under test: decode
// leniently so that reading an attribute never fails on a hostile byte.
PyObject* text_to_python(std::string_view text);

// ---- errors (errors.cpp) -----------------------------------------------------------
int add_exceptions(PyObject* module, ModuleState* state);
// Raises the exception a run error maps to; always returns null. `path` is the file the
// run read (file-system bytes), none for a run on bytes: an OSError names it.
PyObject* raise_validation_error(const ModuleState* state, const ValidationError& error,
                                 const std::string* path = nullptr);
// Raises the exception for a C++ exception caught at the boundary (call inside a
// catch block); always returns null.
PyObject* raise_current_cpp_exception();

// ---- SafetyLimits (limits_type.cpp) ------------------------------------------------
PyTypeObject* create_safety_limits_type(PyObject* module);

// A shared (read) borrow of a SafetyLimits object, held for a whole call. Readers are
// counted atomically; a writer needs the count at zero.
class LimitsBorrow {
public:
    LimitsBorrow() = default;
    LimitsBorrow(const LimitsBorrow&) = delete;
    LimitsBorrow& operator=(const LimitsBorrow&) = delete;
    ~LimitsBorrow();

    // Borrows `object` (a SafetyLimits instance) and copies its fields into `out`.
    // Returns false with "Already mutably borrowed" set when a writer holds it.
    bool acquire(PyObject* object, SafetyLimits& out);

private:
    PyObject* object_ = nullptr;  // strong reference while borrowed
};

bool is_safety_limits(const ModuleState* state, PyObject* object);
// The Python name of a SafetyLimits field ("max_input_size"); null for no field.
const char* limit_field_name(std::uint64_t SafetyLimits::* field);

// ---- result classes (report_types.cpp) ----------------------------------------------
int add_result_types(PyObject* module, ModuleState* state);
PyObject* new_validation_report(const ModuleState* state, ValidationReport report);

// ---- conversions (convert.cpp) -------------------------------------------------------
// Each returns false with a Python exception set.
bool convert_path(PyObject* object, const char* function, std::string& out);
// Takes a buffer of any contiguous bytes-like object, read in place; the caller releases
// it (PyBuffer_Release) once the run is over.
bool convert_data(PyObject* object, const char* function, Py_buffer& view);
bool convert_profile(PyObject* object, std::optional<ValidationProfile>& out);

// The members of veltra._enums handed out for a profile and a failure category. The
// companion module is imported on every call, so replacing it takes effect at once.
PyObject* profile_member(ValidationProfile profile);
PyObject* category_member(FailureCategory category);

}  // namespace veltra::binding
