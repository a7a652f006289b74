// The module's exception classes and the one mapping from a run's error to the
// exception a caller sees.
#include <new>
#include <stdexcept>

#include "binding.hpp"
#include "json.hpp"

namespace veltra::binding {

int add_exceptions(PyObject* module, ModuleState* state) {
    const struct {
        const char* qualified_name;
        const char* attribute;
        PyObject** slot;
        PyObject* base;
    } exceptions[] = {
        {"_veltra.ValidationError", "ValidationError", &state->validation_error, PyExc_Exception},
        {"_veltra.ParseError", "ParseError", &state->parse_error, nullptr},
        {"_veltra.SafetyLimitError", "SafetyLimitError", &state->safety_limit_error, nullptr},
        {"_veltra.ProfileError", "ProfileError", &state->profile_error, nullptr},
    };
    for (const auto& exception : exceptions) {
        // ValidationError is the common base callers catch; it is never raised itself.
        PyObject* base = exception.base != nullptr ? exception.base : state->validation_error;
        *exception.slot = PyErr_NewException(exception.qualified_name, base, nullptr);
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

// FileNotFoundError or OSError whose message is the system's text with the number
// ("No such file or directory (os error 2)") and whose `errno` holds the number.
// Only `errno` is set, not `strerror`: OSError's str() would then rewrite the text.
PyObject* raise_io_error(const IoError& error) {
    PyObject* type = error.is_not_found() ? PyExc_FileNotFoundError : PyExc_OSError;
    PyObject* message = text_to_python(error.text);
    if (message == nullptr) return nullptr;
    PyObject* exception = PyObject_CallOneArg(type, message);
    Py_DECREF(message);
    if (exception == nullptr) return nullptr;
    PyObject* number = PyLong_FromLong(error.os_errno);
    if (number == nullptr || PyObject_SetAttrString(exception, "errno", number) < 0) {
        Py_XDECREF(number);
        Py_DECREF(exception);
        return nullptr;
    }
    Py_DECREF(number);
    PyErr_SetObject(type, exception);
    Py_DECREF(exception);
    return nullptr;
}

}  // namespace

PyObject* raise_validation_error(const ModuleState* state, const ValidationError& error) {
    try {
        if (const auto* io = error.get_if<IoError>()) return raise_io_error(*io);
        switch (error.kind()) {
            case ValidationErrorKind::Parser: return raise_with_text(state->parse_error, error.message());
            case ValidationErrorKind::SafetyLimit: return raise_with_text(state->safety_limit_error, error.message());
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
