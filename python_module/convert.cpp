// SPDX-License-Identifier: Apache-2.0
// Conversions between Python values and the library's plain C++ values: the input
// arguments of a call, and the enumeration members of veltra._enums handed out.
#include <cstring>
#include <string>

#include "binding.hpp"

namespace veltra::binding {

PyObject* text_to_python(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

bool convert_path(PyObject* object, const char* function, std::string& out) {
    const auto wrong_type = [&](PyObject* got) {
        PyErr_Format(PyExc_TypeError, "%s() argument 'path' must be str or os.PathLike returning str, not %.100s",
                     function, Py_TYPE(got)->tp_name);
        return false;
    };
    if (PyBytes_Check(object)) return wrong_type(object);

    PyObject* text = PyOS_FSPath(object);
    if (text == nullptr) {
        // Not path-like at all: name the argument. Errors raised by a __fspath__
        // method itself propagate unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !PyObject_HasAttrString(object, "__fspath__")) {
            PyErr_Clear();
            return wrong_type(object);
        }
        return false;
    }
    if (!PyUnicode_Check(text)) {
        const bool result = wrong_type(text);
        Py_DECREF(text);
        return result;
    }
    // The file-system encoding with its error handler gives the platform's bytes back,
    // undecodable bytes included (surrogateescape).
    PyObject* encoded = PyUnicode_EncodeFSDefault(text);
    Py_DECREF(text);
    if (encoded == nullptr) return false;
    const char* bytes = PyBytes_AS_STRING(encoded);
    const auto size = static_cast<std::size_t>(PyBytes_GET_SIZE(encoded));
    // The path reaches open(2) as a C string: a NUL would silently name another file.
    if (std::memchr(bytes, '\0', size) != nullptr) {
        Py_DECREF(encoded);
        PyErr_SetString(PyExc_ValueError, "embedded null byte");
        return false;
    }
    try {
        out.assign(bytes, size);
    } catch (...) {
        Py_DECREF(encoded);
        raise_current_cpp_exception();
        return false;
    }
    Py_DECREF(encoded);
    return true;
}

bool convert_data(PyObject* object, const char* function, Py_buffer& view) {
    // Any C-contiguous bytes-like object (bytes, bytearray, memoryview, mmap), read in
    // place: the caller holds the buffer, which also keeps a bytearray from resizing
    // and an mmap from closing, until it releases it after the run.
    if (PyUnicode_Check(object) || PyObject_GetBuffer(object, &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s() argument 'data' must be a contiguous bytes-like object, not %.100s",
                     function, Py_TYPE(object)->tp_name);
        return false;
    }
    return true;
}

namespace {

constexpr const char* enums_module = "veltra._enums";

// veltra._enums.<name>, a new reference.
PyObject* enum_class(const char* name) {
    PyObject* module = PyImport_ImportModule(enums_module);
    if (module == nullptr) return nullptr;
    PyObject* cls = PyObject_GetAttrString(module, name);
    Py_DECREF(module);
    return cls;
}

PyObject* enum_member(const char* class_name, std::string_view value) {
    PyObject* cls = enum_class(class_name);
    if (cls == nullptr) return nullptr;
    PyObject* arg = text_to_python(value);
    if (arg == nullptr) {
        Py_DECREF(cls);
        return nullptr;
    }
    PyObject* member = PyObject_CallOneArg(cls, arg);
    Py_DECREF(arg);
    Py_DECREF(cls);
    return member;
}

// The text as given, then what would have been accepted, from the profile table: the
// short codes, and the names, which parse too.
bool unknown_profile(PyObject* text) {
    try {
        std::string codes;
        std::string names;
        for (const ProfileDefinition& definition : profile_table) {
            codes += (codes.empty() ? "" : ", ") + std::string(definition.short_code);
            names += (names.empty() ? "" : ", ") + std::string(definition.name);
        }
        PyErr_Format(PyExc_ValueError, "unknown validation profile: %U; valid profiles: %s (or by name: %s)", text,
                     codes.c_str(), names.c_str());
    } catch (...) {
        raise_current_cpp_exception();
    }
    return false;
}

}  // namespace

bool convert_profile(PyObject* object, std::optional<ValidationProfile>& out) {
    out.reset();
    if (object == nullptr || object == Py_None) return true;

    // The companion module is needed for any profile, even one given as text, so that
    // a broken installation fails the same way whatever the caller passes.
    PyObject* profile_class = enum_class("ValidationProfile");
    if (profile_class == nullptr) return false;

    PyObject* text = nullptr;  // new reference
    if (PyUnicode_Check(object)) {
        text = Py_NewRef(object);
    } else {
        const int is_member = PyObject_IsInstance(object, profile_class);
        if (is_member < 0) {
            Py_DECREF(profile_class);
            return false;
        }
        if (is_member == 1) {
            text = PyObject_GetAttrString(object, "value");
            if (text == nullptr) {
                Py_DECREF(profile_class);
                return false;
            }
            if (!PyUnicode_Check(text)) Py_CLEAR(text);
        }
        if (text == nullptr) {
            Py_DECREF(profile_class);
            PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
            return false;
        }
    }
    Py_DECREF(profile_class);

    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (utf8 == nullptr) {
        // Lone surrogates name no profile; report the text as given.
        PyErr_Clear();
        unknown_profile(text);
        Py_DECREF(text);
        return false;
    }
    const auto parsed = parse_validation_profile(std::string_view(utf8, static_cast<std::size_t>(size)));
    if (const auto* profile = std::get_if<ValidationProfile>(&parsed)) {
        out = *profile;
        Py_DECREF(text);
        return true;
    }
    unknown_profile(text);
    Py_DECREF(text);
    return false;
}

PyObject* profile_member(ValidationProfile profile) { return enum_member("ValidationProfile", short_code(profile)); }

PyObject* category_member(FailureCategory category) {
    return enum_member("FailureCategory", category == FailureCategory::Metadata ? "metadata" : "conformance");
}

}  // namespace veltra::binding
