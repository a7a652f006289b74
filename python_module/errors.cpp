// SPDX-License-Identifier: Apache-2.0
// The module's exception classes and the one mapping from a run's error to the
// exception a caller sees.
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "binding.hpp"
#include "docstrings.hpp"
#include "report/json.hpp"

namespace veltra::binding {

int add_exceptions(PyObject* module, ModuleState* state) {
    const struct {
        const char* qualified_name;
        const char* attribute;
        PyObject** slot;
        PyObject* base;
        const char* doc;
    } exceptions[] = {
        {"_veltra.ValidationError", "ValidationError", &state->validation_error, PyExc_Exception,
         docs::validation_error},
        {"_veltra.ParseError", "ParseError", &state->parse_error, nullptr, docs::parse_error},
        {"_veltra.SafetyLimitError", "SafetyLimitError", &state->safety_limit_error, nullptr,
         docs::safety_limit_error},
        {"_veltra.ProfileError", "ProfileError", &state->profile_error, nullptr, docs::profile_error},
    };
    for (const auto& exception : exceptions) {
        // ValidationError is the common base callers catch; it is never raised itself.
        PyObject* base = exception.base != nullptr ? exception.base : state->validation_error;
        // A SafetyLimitError names the limits that stopped the run; one raised by hand
        // (SafetyLimitError("...")) names none.
        PyObject* namespace_dict = nullptr;
        if (exception.slot == &state->safety_limit_error) {
            namespace_dict = Py_BuildValue("{s:()}", "limit_names");
            if (namespace_dict == nullptr) return -1;
        }
        *exception.slot = PyErr_NewExceptionWithDoc(exception.qualified_name, exception.doc, base, namespace_dict);
        Py_XDECREF(namespace_dict);
        if (*exception.slot == nullptr) return -1;
        if (PyModule_AddObjectRef(module, exception.attribute, *exception.slot) < 0) return -1;
    }
    return 0;
}

namespace {

PyObject* raise_with_text(PyObject* type, std::string_view text) {
    PyObject* message = text_to_python(text);
    if (message == nullptr) return nullptr;
    PyErr_SetObject(type, message);
    Py_DECREF(message);
    return nullptr;
}

// The OSError Python's own open() raises: OSError(errno, strerror, filename), whose
// constructor picks the subclass (FileNotFoundError, IsADirectoryError, ...). The
// filename is the path as the caller gave it, decoded as os.fsdecode does.
PyObject* raise_io_error(const IoError& error, const std::string* path) {
    PyObject* number = PyLong_FromLong(error.os_errno);
    // The system's text for an error the system reported; the library's own words for
    // one it found itself (a file that shrank while it was read).
    const std::string system_text = std::system_category().message(error.os_errno);
    const bool own_words = !error.text.empty() && error.text.rfind(system_text, 0) != 0;
    PyObject* text = number == nullptr ? nullptr : text_to_python(own_words ? error.text : system_text);
    PyObject* filename = nullptr;
    if (text != nullptr) {
        filename = path != nullptr
                       ? PyUnicode_DecodeFSDefaultAndSize(path->data(), static_cast<Py_ssize_t>(path->size()))
                       : Py_NewRef(Py_None);
    }
    PyObject* exception = filename == nullptr
                              ? nullptr
                              : PyObject_CallFunctionObjArgs(PyExc_OSError, number, text,
                                                             path != nullptr ? filename : nullptr, nullptr);
    Py_XDECREF(number);
    Py_XDECREF(text);
    Py_XDECREF(filename);
    if (exception == nullptr) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    Py_DECREF(exception);
    return nullptr;
}

// SafetyLimitError with `limit_names`: the SafetyLimits fields to raise to get past it.
PyObject* raise_limit_error(const ModuleState* state, const ValidationError& error) {
    const PdfError* pdf = error.get_if<PdfError>();
    const auto fields = pdf != nullptr ? pdf->exceeded_limits() : std::vector<std::uint64_t SafetyLimits::*>{};
    PyObject* names = PyTuple_New(static_cast<Py_ssize_t>(fields.size()));
    if (names == nullptr) return nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const char* name = limit_field_name(fields[i]);
        PyObject* item = PyUnicode_FromString(name != nullptr ? name : "");
        if (item == nullptr) {
            Py_DECREF(names);
            return nullptr;
        }
        PyTuple_SET_ITEM(names, static_cast<Py_ssize_t>(i), item);
    }
    PyObject* message = text_to_python(error.message());
    PyObject* exception = message == nullptr ? nullptr : PyObject_CallOneArg(state->safety_limit_error, message);
    Py_XDECREF(message);
    if (exception == nullptr || PyObject_SetAttrString(exception, "limit_names", names) < 0) {
        Py_XDECREF(exception);
        Py_DECREF(names);
        return nullptr;
    }
    Py_DECREF(names);
    PyErr_SetObject(state->safety_limit_error, exception);
    Py_DECREF(exception);
    return nullptr;
}

}  // namespace

PyObject* raise_validation_error(const ModuleState* state, const ValidationError& error, const std::string* path) {
    try {
        if (const auto* io = error.get_if<IoError>()) return raise_io_error(*io, path);
        switch (error.kind()) {
            case ValidationErrorKind::Parser: return raise_with_text(state->parse_error, error.message());
            case ValidationErrorKind::SafetyLimit: return raise_limit_error(state, error);
            case ValidationErrorKind::Profile: return raise_with_text(state->profile_error, error.message());
            case ValidationErrorKind::InputIo: break;  // handled above
        }
        return raise_with_text(state->validation_error, error.message());
    } catch (...) {
        return raise_current_cpp_exception();
    }
}

PyObject* raise_current_cpp_exception() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const JsonWriteError& e) {
        PyErr_Format(PyExc_ValueError, "%s", e.what());
    } catch (const std::exception& e) {
        PyErr_Format(PyExc_RuntimeError, "internal error in the validator: %s", e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "internal error in the validator");
    }
    return nullptr;
}

}  // namespace veltra::binding
