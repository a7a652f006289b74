// SPDX-License-Identifier: Apache-2.0
// SafetyLimits: the one mutable class. Its twelve fields are guarded by a borrow
// count so that a call reading them with the interpreter released never races a
// writer in another thread: readers share, a writer needs the count at zero.
#include <new>
#include <string>

#include "binding.hpp"
#include "docstrings.hpp"

namespace veltra::binding {
namespace {

// >0: that many readers; 0: free; -1: one writer.
constexpr std::int64_t written = -1;

struct SafetyLimitsObject {
    PyObject_HEAD
    SafetyLimits limits;
    std::atomic<std::int64_t> borrows;
};

SafetyLimitsObject* as_limits(PyObject* object) { return reinterpret_cast<SafetyLimitsObject*>(object); }

const char* const already_borrowed = "Already borrowed";
const char* const already_mutably_borrowed = "Already mutably borrowed";

bool borrow_shared(SafetyLimitsObject* self) {
    std::int64_t current = self->borrows.load(std::memory_order_relaxed);
    do {
        if (current == written) {
            PyErr_SetString(PyExc_RuntimeError, already_mutably_borrowed);
            return false;
        }
    } while (!self->borrows.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed));
    return true;
}

void release_shared(SafetyLimitsObject* self) { self->borrows.fetch_sub(1, std::memory_order_release); }

bool borrow_mutable(SafetyLimitsObject* self) {
    std::int64_t expected = 0;
    if (self->borrows.compare_exchange_strong(expected, written, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
        return true;
    }
    PyErr_SetString(PyExc_RuntimeError, expected == written ? already_mutably_borrowed : already_borrowed);
    return false;
}

void release_mutable(SafetyLimitsObject* self) { self->borrows.store(0, std::memory_order_release); }

using Field = std::uint64_t SafetyLimits::*;

struct FieldInfo {
    const char* name;
    const char* constant;
    Field field;
    std::uint64_t default_value;
    const char* doc;
};

// In the order of the limits' declaration; the repr, the constructor's keywords and the
// class constants all follow it.
constexpr FieldInfo fields[] = {
    {"max_input_size", "DEFAULT_MAX_INPUT_SIZE", &SafetyLimits::max_input_size,
     SafetyLimits::default_max_input_size, "Largest input, in bytes, of a file or a byte string."},
    {"max_decoded_stream_size", "DEFAULT_MAX_DECODED_STREAM_SIZE", &SafetyLimits::max_decoded_stream_size,
     SafetyLimits::default_max_decoded_stream_size, "Largest decoded size, in bytes, of one stream."},
    {"max_total_decoded_content_size", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
     &SafetyLimits::max_total_decoded_content_size, SafetyLimits::default_max_total_decoded_content_size,
     "Largest decoded size, in bytes, of all content streams (and retained font programs) together."},
    {"max_form_invocations", "DEFAULT_MAX_FORM_INVOCATIONS", &SafetyLimits::max_form_invocations,
     SafetyLimits::default_max_form_invocations, "Most form XObject invocations while executing content."},
    {"max_object_count", "DEFAULT_MAX_OBJECT_COUNT", &SafetyLimits::max_object_count,
     SafetyLimits::default_max_object_count, "Most objects in a document."},
    {"max_reference_depth", "DEFAULT_MAX_REFERENCE_DEPTH", &SafetyLimits::max_reference_depth,
     SafetyLimits::default_max_reference_depth, "Longest chain of references or nested traversal."},
    {"max_xref_revisions", "DEFAULT_MAX_XREF_REVISIONS", &SafetyLimits::max_xref_revisions,
     SafetyLimits::default_max_xref_revisions, "Most cross-reference revisions the raw scan follows."},
    {"max_table_span", "DEFAULT_MAX_TABLE_SPAN", &SafetyLimits::max_table_span,
     SafetyLimits::default_max_table_span, "Largest row or column span of a table cell."},
    {"max_table_grid_rows", "DEFAULT_MAX_TABLE_GRID_ROWS", &SafetyLimits::max_table_grid_rows,
     SafetyLimits::default_max_table_grid_rows, "Most rows of a table grid."},
    {"max_table_grid_columns", "DEFAULT_MAX_TABLE_GRID_COLUMNS", &SafetyLimits::max_table_grid_columns,
     SafetyLimits::default_max_table_grid_columns, "Most columns of a table grid."},
    {"max_table_grid_cells", "DEFAULT_MAX_TABLE_GRID_CELLS", &SafetyLimits::max_table_grid_cells,
     SafetyLimits::default_max_table_grid_cells, "Most cells of a table grid."},
    {"max_unicode_cmap_mappings", "DEFAULT_MAX_UNICODE_CMAP_MAPPINGS", &SafetyLimits::max_unicode_cmap_mappings,
     SafetyLimits::default_max_unicode_cmap_mappings, "Most mappings a ToUnicode CMap may expand to."},
};
constexpr std::size_t field_count = sizeof(fields) / sizeof(fields[0]);

// Any integer-like value (bool and __index__ included) as an unsigned 64-bit value,
// with the interpreter's own TypeError / OverflowError.
bool to_u64(PyObject* value, std::uint64_t& out) {
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) return false;
    const unsigned long long converted = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out = static_cast<std::uint64_t>(converted);
    return true;
}

PyObject* allocate(PyTypeObject* type, const SafetyLimits& limits) {
    PyObject* object = type->tp_alloc(type, 0);
    if (object == nullptr) return nullptr;
    SafetyLimitsObject* self = as_limits(object);
    new (&self->limits) SafetyLimits(limits);
    new (&self->borrows) std::atomic<std::int64_t>(0);
    return object;
}

PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* const keywords[] = {
        fields[0].name, fields[1].name, fields[2].name, fields[3].name,  fields[4].name,  fields[5].name,
        fields[6].name, fields[7].name, fields[8].name, fields[9].name, fields[10].name, fields[11].name,
        nullptr,
    };
    static_assert(sizeof(keywords) / sizeof(keywords[0]) == field_count + 1);
    PyObject* values[field_count] = {};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$OOOOOOOOOOOO:SafetyLimits", const_cast<char**>(keywords),
                                     &values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                     &values[6], &values[7], &values[8], &values[9], &values[10], &values[11])) {
        return nullptr;
    }
    SafetyLimits limits;
    for (std::size_t i = 0; i < field_count; ++i) {
        if (values[i] == nullptr || values[i] == Py_None) continue;
        if (!to_u64(values[i], limits.*fields[i].field)) {
            // Keep the interpreter's exception class, and name the keyword it came from.
            PyObject *type_ = nullptr, *value = nullptr, *traceback = nullptr;
            PyErr_Fetch(&type_, &value, &traceback);
            PyErr_NormalizeException(&type_, &value, &traceback);
            PyErr_Format(type_ != nullptr ? type_ : PyExc_TypeError, "SafetyLimits() argument '%s': %S",
                         fields[i].name, value != nullptr ? value : Py_None);
            Py_XDECREF(type_);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            return nullptr;
        }
    }
    return allocate(type, limits);
}

void limits_dealloc(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    type->tp_free(object);
    Py_DECREF(type);
}

PyObject* limits_get(PyObject* object, void* closure) {
    const FieldInfo& info = *static_cast<const FieldInfo*>(closure);
    SafetyLimitsObject* self = as_limits(object);
    if (!borrow_shared(self)) return nullptr;
    const std::uint64_t value = self->limits.*info.field;
    release_shared(self);
    return PyLong_FromUnsignedLongLong(value);
}

int limits_set(PyObject* object, PyObject* value, void* closure) {
    const FieldInfo& info = *static_cast<const FieldInfo*>(closure);
    if (value == nullptr) {
        PyErr_Format(PyExc_AttributeError, "can't delete attribute '%s'", info.name);
        return -1;
    }
    SafetyLimitsObject* self = as_limits(object);
    if (!borrow_mutable(self)) return -1;
    // The conversion may run Python code (__index__); it does so under the write
    // borrow, so that code cannot observe the object half set.
    std::uint64_t converted = 0;
    const bool ok = to_u64(value, converted);
    if (ok) self->limits.*info.field = converted;
    release_mutable(self);
    return ok ? 0 : -1;
}

PyObject* limits_repr(PyObject* object) {
    SafetyLimitsObject* self = as_limits(object);
    if (!borrow_shared(self)) return nullptr;
    const SafetyLimits limits = self->limits;
    release_shared(self);
    try {
        std::string text = "SafetyLimits(";
        for (std::size_t i = 0; i < field_count; ++i) {
            if (i != 0) text += ", ";
            text += fields[i].name;
            text += '=';
            text += std::to_string(limits.*fields[i].field);
        }
        text += ')';
        return text_to_python(text);
    } catch (...) {
        return raise_current_cpp_exception();
    }
}

// A static method whose function is bound to the module (see create_safety_limits_type),
// whose state holds the class.
PyObject* limits_unlimited(PyObject* module, PyObject*) {
    ModuleState* state = module != nullptr && PyModule_Check(module) ? state_of_module(module) : nullptr;
    if (state == nullptr || state->safety_limits_type == nullptr) {
        PyErr_SetString(PyExc_SystemError, "SafetyLimits.unlimited() called without its module");
        return nullptr;
    }
    return allocate(state->safety_limits_type, SafetyLimits::unlimited());
}

PyMethodDef unlimited_def = {
    "unlimited", limits_unlimited, METH_NOARGS, docs::safety_limits_unlimited};

#define VELTRA_LIMIT_FIELD(i) \
    PyGetSetDef { fields[i].name, limits_get, limits_set, fields[i].doc, const_cast<FieldInfo*>(&fields[i]) }
PyGetSetDef limits_getset[] = {
    VELTRA_LIMIT_FIELD(0), VELTRA_LIMIT_FIELD(1), VELTRA_LIMIT_FIELD(2),  VELTRA_LIMIT_FIELD(3),
    VELTRA_LIMIT_FIELD(4), VELTRA_LIMIT_FIELD(5), VELTRA_LIMIT_FIELD(6),  VELTRA_LIMIT_FIELD(7),
    VELTRA_LIMIT_FIELD(8), VELTRA_LIMIT_FIELD(9), VELTRA_LIMIT_FIELD(10), VELTRA_LIMIT_FIELD(11),
    PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
};
#undef VELTRA_LIMIT_FIELD
static_assert(sizeof(limits_getset) / sizeof(limits_getset[0]) == field_count + 1);


PyType_Slot limits_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(limits_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(limits_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(limits_repr)},
    {Py_tp_getset, limits_getset},
    {Py_tp_doc, const_cast<char*>(docs::safety_limits)},
    {0, nullptr},
};

PyType_Spec limits_spec = {
    "_veltra.SafetyLimits",
    static_cast<int>(sizeof(SafetyLimitsObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_IMMUTABLETYPE,
    limits_slots,
};

}  // namespace

PyTypeObject* create_safety_limits_type(PyObject* module) {
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromModuleAndSpec(module, &limits_spec, nullptr));
    if (type == nullptr) return nullptr;
    // A METH_STATIC function gets neither class nor module, so bind the function to the
    // module and wrap it as a static method by hand. (Bound to the class, it would look
    // like a class method to introspection and to type checkers' stub tests.)
    PyObject* module_name = PyModule_GetNameObject(module);
    PyObject* function = module_name == nullptr ? nullptr : PyCFunction_NewEx(&unlimited_def, module, module_name);
    Py_XDECREF(module_name);
    PyObject* static_method = function == nullptr ? nullptr : PyStaticMethod_New(function);
    Py_XDECREF(function);
    if (static_method == nullptr || PyDict_SetItemString(type->tp_dict, "unlimited", static_method) < 0) {
        Py_XDECREF(static_method);
        Py_DECREF(type);
        return nullptr;
    }
    Py_DECREF(static_method);
    // The class constants, in field order. The type is immutable from Python, so they
    // go straight into its dictionary.
    for (const FieldInfo& info : fields) {
        PyObject* value = PyLong_FromUnsignedLongLong(info.default_value);
        if (value == nullptr || PyDict_SetItemString(type->tp_dict, info.constant, value) < 0) {
            Py_XDECREF(value);
            Py_DECREF(type);
            return nullptr;
        }
        Py_DECREF(value);
    }
    PyType_Modified(type);
    return type;
}

const char* limit_field_name(std::uint64_t SafetyLimits::* field) {
    for (const FieldInfo& info : fields) {
        if (info.field == field) return info.name;
    }
    return nullptr;
}

bool is_safety_limits(const ModuleState* state, PyObject* object) {
    return PyObject_TypeCheck(object, state->safety_limits_type) != 0;
}

LimitsBorrow::~LimitsBorrow() {
    if (object_ != nullptr) {
        release_shared(as_limits(object_));
        Py_DECREF(object_);
    }
}

bool LimitsBorrow::acquire(PyObject* object, SafetyLimits& out) {
    SafetyLimitsObject* limits = as_limits(object);
    if (!borrow_shared(limits)) return false;
    object_ = Py_NewRef(object);
    out = limits->limits;
    return true;
}

}  // namespace veltra::binding
