// SPDX-License-Identifier: Apache-2.0
// The extension module `_veltra`: its initialisation, the entry functions, the rule
// and profile tables and the profile parser. A validation call converts every argument
// to plain C++ values, releases the interpreter for the whole run, and only then builds
// Python objects from the result.
#include <bit>
#include <exception>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "binding.hpp"
#include "docstrings.hpp"
#include "core/rule_table.hpp"
#include "run/validation.hpp"

namespace veltra::binding {

ModuleState* state_of_module(PyObject* module) { return static_cast<ModuleState*>(PyModule_GetState(module)); }

ModuleState* state_of_type(PyTypeObject* type) {
    PyObject* module = PyType_GetModuleByDef(type, &module_def);
    return module == nullptr ? nullptr : state_of_module(module);
}

namespace {

enum class Input { Path, Bytes };
// One report or answer (of the profile given, else the first declared one, resp. of
// every declared one), or a list with one per profile (the one given, else each
// declared one).
enum class Outcome { Report, Compliance, Reports, Answers };

// What the run produced, carried out of the section without the interpreter.
template <class T> struct RunOutcome {
    std::optional<Result<T>> result;
    std::exception_ptr failure;  // a C++ exception that escaped the library
};

// The list of a run over several profiles: reports, or (profile, compliant) tuples.
template <Outcome outcome, class Item>
PyObject* new_result_list(const ModuleState* state, std::vector<Item> items) {
    PyObject* list = PyList_New(Py_ssize_t(items.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = nullptr;
        if constexpr (outcome == Outcome::Reports) {
            item = new_validation_report(state, std::move(items[i]));
        } else {
            // "N" hands over the member's reference, even when building fails.
            PyObject* member = profile_member(items[i].profile);
            if (member != nullptr) item = Py_BuildValue("(NO)", member, items[i].is_compliant ? Py_True : Py_False);
        }
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, Py_ssize_t(i), item);
    }
    return list;
}

template <Input input, Outcome outcome>
PyObject* entry(PyObject* module, PyObject* args, PyObject* kwargs, const char* name, const char* format) {
    static const char* const path_keywords[] = {"path", "profile", "limits", "fallback_profile", nullptr};
    static const char* const data_keywords[] = {"data", "profile", "limits", "fallback_profile", nullptr};
    // The list functions take no profile: they are for the profiles the file declares.
    static const char* const path_list_keywords[] = {"path", "limits", "fallback_profile", nullptr};
    static const char* const data_list_keywords[] = {"data", "limits", "fallback_profile", nullptr};
    constexpr bool listing = outcome == Outcome::Reports || outcome == Outcome::Answers;
    const char* const* keywords = input == Input::Path ? (listing ? path_list_keywords : path_keywords)
                                                       : (listing ? data_list_keywords : data_keywords);

    PyObject* source = nullptr;
    PyObject* profile = Py_None;
    PyObject* limits = Py_None;
    PyObject* fallback_profile = Py_None;
    const bool parsed = listing ? PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                                              &source, &limits, &fallback_profile)
                                : PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                                              &source, &profile, &limits, &fallback_profile);
    if (!parsed) return nullptr;
    ModuleState* state = state_of_module(module);

    // The input first, then the limits (borrowed until the call returns); the profile
    // is looked at last.
    std::string path;
    std::span<const std::uint8_t> data;
    // The data's buffer, held for the whole call (the run reads it in place, with the
    // interpreter released) and given back with the interpreter held.
    struct HeldBuffer {
        Py_buffer view{};
        bool held = false;
        ~HeldBuffer() {
            if (held) PyBuffer_Release(&view);
        }
    } buffer;
    if constexpr (input == Input::Path) {
        if (!convert_path(source, name, path)) return nullptr;
    } else {
        if (!convert_data(source, name, buffer.view)) return nullptr;
        buffer.held = true;
        data = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer.view.buf),
                                             static_cast<std::size_t>(buffer.view.len));
    }

    ValidationOptions options;
    LimitsBorrow borrow;
    if (limits != Py_None) {
        if (!is_safety_limits(state, limits)) {
            PyErr_Format(PyExc_TypeError, "%s() argument 'limits' must be SafetyLimits or None, not %.100s", name,
                         Py_TYPE(limits)->tp_name);
            return nullptr;
        }
        if (!borrow.acquire(limits, options.limits)) return nullptr;
    }
    if (!convert_profile(profile, options.profile)) return nullptr;
    if (!convert_profile(fallback_profile, options.fallback_profile)) return nullptr;

    using Value = std::conditional_t<
        outcome == Outcome::Report, ValidationReport,
        std::conditional_t<outcome == Outcome::Compliance, ComplianceResult,
                           std::conditional_t<outcome == Outcome::Reports, std::vector<ValidationReport>,
                                              std::vector<ComplianceResult>>>>;
    RunOutcome<Value> run;
    Py_BEGIN_ALLOW_THREADS
    try {
        if constexpr (input == Input::Path) {
            if constexpr (outcome == Outcome::Report) run.result.emplace(validate_pdf(path, options));
            if constexpr (outcome == Outcome::Compliance) run.result.emplace(is_pdf_compliant(path, options));
            if constexpr (outcome == Outcome::Reports) run.result.emplace(validate_declared(path, options));
            if constexpr (outcome == Outcome::Answers) run.result.emplace(check_declared(path, options));
        } else {
            if constexpr (outcome == Outcome::Report) run.result.emplace(validate_pdf_bytes(data, options));
            if constexpr (outcome == Outcome::Compliance) run.result.emplace(is_pdf_compliant_bytes(data, options));
            if constexpr (outcome == Outcome::Reports) run.result.emplace(validate_declared_bytes(data, options));
            if constexpr (outcome == Outcome::Answers) run.result.emplace(check_declared_bytes(data, options));
        }
    } catch (...) {
        run.failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS

    if (run.failure) {
        try {
            std::rethrow_exception(run.failure);
        } catch (...) {
            return raise_current_cpp_exception();
        }
    }
    Result<Value>& result = *run.result;
    if (!result.ok()) return raise_validation_error(state, result.error(), input == Input::Path ? &path : nullptr);
    if constexpr (outcome == Outcome::Report) {
        return new_validation_report(state, std::move(result).value());
    } else if constexpr (outcome == Outcome::Compliance) {
        return PyBool_FromLong(result.value().is_compliant);
    } else {
        return new_result_list<outcome>(state, std::move(result).value());
    }
}

PyObject* validate_declared_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Path, Outcome::Reports>(module, args, kwargs, "validate_declared", "O|$OO:validate_declared");
}

PyObject* validate_declared_bytes_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Bytes, Outcome::Reports>(module, args, kwargs, "validate_declared_bytes",
                                                 "O|$OO:validate_declared_bytes");
}

PyObject* check_declared_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Path, Outcome::Answers>(module, args, kwargs, "check_declared", "O|$OO:check_declared");
}

PyObject* check_declared_bytes_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Bytes, Outcome::Answers>(module, args, kwargs, "check_declared_bytes",
                                                 "O|$OO:check_declared_bytes");
}

PyObject* validate_pdf_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Path, Outcome::Report>(module, args, kwargs, "validate_pdf", "O|$OOO:validate_pdf");
}

PyObject* validate_pdf_bytes_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Bytes, Outcome::Report>(module, args, kwargs, "validate_pdf_bytes", "O|$OOO:validate_pdf_bytes");
}

PyObject* is_pdf_compliant_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Path, Outcome::Compliance>(module, args, kwargs, "is_pdf_compliant", "O|$OOO:is_pdf_compliant");
}

PyObject* is_pdf_compliant_bytes_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    return entry<Input::Bytes, Outcome::Compliance>(module, args, kwargs, "is_pdf_compliant_bytes", "O|$OOO:is_pdf_compliant_bytes");
}

// What a rule whose message comes from its findings says, for people (the table row has
// no message of its own).
constexpr std::string_view findings_message =
    "what the first finding says is wrong and where, naming its object; every finding is an occurrence";

// The rule table as a tuple of rows, each a tuple (id, profiles, category, clauses,
// description, message kind, message); `profiles` is a tuple of ValidationProfile
// members in profile order. With a profile, only the rules that profile evaluates, each
// under the id and with the fixed message its reports give it (the part named is the
// profile's). Nothing of a run is involved: the table is fixed data.
PyObject* rule_table_entry(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* const keywords[] = {"profile", nullptr};
    PyObject* profile_argument = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O:rule_table", const_cast<char**>(keywords),
                                     &profile_argument)) {
        return nullptr;
    }
    std::optional<ValidationProfile> only;
    if (!convert_profile(profile_argument, only)) return nullptr;

    PyObject* members[std::size(all_profiles)] = {};
    struct ReleaseMembers {
        PyObject** members;
        ~ReleaseMembers() {
            for (std::size_t i = 0; i < std::size(all_profiles); ++i) Py_XDECREF(members[i]);
        }
    } release_members{members};
    for (std::size_t i = 0; i < std::size(all_profiles); ++i) {
        members[i] = profile_member(all_profiles[i]);
        if (members[i] == nullptr) return nullptr;
    }
    PyObject* table = PyList_New(0);
    if (table == nullptr) return nullptr;
    for (const RuleDefinition& rule : rule_table()) {
        if (only && !rule.evaluated_for(*only)) continue;
        PyObject* profiles = PyTuple_New(std::popcount(rule.profiles));
        if (profiles == nullptr) {
            Py_DECREF(table);
            return nullptr;
        }
        Py_ssize_t next = 0;
        for (std::size_t i = 0; i < std::size(all_profiles); ++i) {
            if (rule.evaluated_for(all_profiles[i])) PyTuple_SET_ITEM(profiles, next++, Py_NewRef(members[i]));
        }
        const std::string id = only ? reprefixed_rule_id(rule.id, *only) : std::string(rule.id);
        const bool fixed = rule.message_kind == MessageKind::Fixed || rule.message_kind == MessageKind::FixedOrFindings;
        const std::string message = rule.message_kind == MessageKind::Findings ? std::string(findings_message)
                                    : only && fixed                         ? fixed_message(rule, *only)
                                                                            : std::string(rule.message);
        const std::string_view kind = display_name(rule.message_kind);
        PyObject* category = category_member(rule.category);
        // "N" hands over the references, even when building fails.
        PyObject* row = nullptr;
        if (category != nullptr) {
            row = Py_BuildValue("(s#NNs#s#s#s#)", id.data(), Py_ssize_t(id.size()), profiles, category,
                                rule.clauses.data(), Py_ssize_t(rule.clauses.size()), rule.description.data(),
                                Py_ssize_t(rule.description.size()), kind.data(), Py_ssize_t(kind.size()),
                                message.data(), Py_ssize_t(message.size()));
        }
        if (category == nullptr) Py_DECREF(profiles);
        if (row == nullptr || PyList_Append(table, row) < 0) {
            Py_XDECREF(row);
            Py_DECREF(table);
            return nullptr;
        }
        Py_DECREF(row);
    }
    PyObject* rows = PyList_AsTuple(table);
    Py_DECREF(table);
    return rows;
}

// The profile table, one tuple per profile (see the docstring below): fixed data.
PyObject* profile_table_entry(PyObject*, PyObject*) {
    PyObject* rows = PyTuple_New(Py_ssize_t(std::size(profile_table)));
    if (rows == nullptr) return nullptr;
    for (std::size_t i = 0; i < std::size(profile_table); ++i) {
        const ProfileDefinition& row = profile_table[i];
        PyObject* member = profile_member(row.profile);
        PyObject* level = row.level == 0 ? Py_NewRef(Py_None) : PyUnicode_FromStringAndSize(&row.level, 1);
        if (member == nullptr || level == nullptr) {
            Py_XDECREF(member);
            Py_XDECREF(level);
            Py_DECREF(rows);
            return nullptr;
        }
        // "N" hands over the references, even when building fails.
        PyObject* item = Py_BuildValue("(Ns#s#iNs#)", member, row.name.data(), Py_ssize_t(row.name.size()),
                                       row.family_name.data(), Py_ssize_t(row.family_name.size()), int(row.part),
                                       level, row.part_name.data(), Py_ssize_t(row.part_name.size()));
        if (item == nullptr) {
            Py_DECREF(rows);
            return nullptr;
        }
        PyTuple_SET_ITEM(rows, Py_ssize_t(i), item);
    }
    return rows;
}

// The profile a validation call would use for `profile`: the member, None for None, or
// the ValueError (with the valid names) those calls raise for an unknown one.
PyObject* parse_profile_entry(PyObject*, PyObject* profile) {
    std::optional<ValidationProfile> parsed;
    if (!convert_profile(profile, parsed)) return nullptr;
    if (!parsed) Py_RETURN_NONE;
    return profile_member(*parsed);
}

// Functions taking keywords are stored as PyCFunction; the flags tell the true type.
template <class F> PyCFunction as_cfunction(F* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Added by the execution slot after the classes, so the module's attributes come in
// the order exceptions, classes, functions. The docstrings are in docstrings.hpp.
PyMethodDef module_functions[] = {
    {"is_pdf_compliant", as_cfunction(is_pdf_compliant_entry), METH_VARARGS | METH_KEYWORDS, docs::is_pdf_compliant},
    {"is_pdf_compliant_bytes", as_cfunction(is_pdf_compliant_bytes_entry), METH_VARARGS | METH_KEYWORDS,
     docs::is_pdf_compliant_bytes},
    {"validate_pdf", as_cfunction(validate_pdf_entry), METH_VARARGS | METH_KEYWORDS, docs::validate_pdf},
    {"validate_pdf_bytes", as_cfunction(validate_pdf_bytes_entry), METH_VARARGS | METH_KEYWORDS,
     docs::validate_pdf_bytes},
    {"validate_declared", as_cfunction(validate_declared_entry), METH_VARARGS | METH_KEYWORDS,
     docs::validate_declared},
    {"validate_declared_bytes", as_cfunction(validate_declared_bytes_entry), METH_VARARGS | METH_KEYWORDS,
     docs::validate_declared_bytes},
    {"check_declared", as_cfunction(check_declared_entry), METH_VARARGS | METH_KEYWORDS, docs::check_declared},
    {"check_declared_bytes", as_cfunction(check_declared_bytes_entry), METH_VARARGS | METH_KEYWORDS,
     docs::check_declared_bytes},
    {"rule_table", as_cfunction(rule_table_entry), METH_VARARGS | METH_KEYWORDS, docs::rule_table},
    {"profile_table", profile_table_entry, METH_NOARGS, docs::profile_table},
    {"parse_profile", parse_profile_entry, METH_O, docs::parse_profile},
    {nullptr, nullptr, 0, nullptr},
};

int module_exec(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_Format(PyExc_TypeError, "expected a module, got %.100s", Py_TYPE(module)->tp_name);
        return -1;
    }
    ModuleState* state = state_of_module(module);
    if (add_exceptions(module, state) < 0) return -1;
    state->safety_limits_type = create_safety_limits_type(module);
    if (state->safety_limits_type == nullptr) return -1;
    if (PyModule_AddType(module, state->safety_limits_type) < 0) return -1;
    if (add_result_types(module, state) < 0) return -1;
    return PyModule_AddFunctions(module, module_functions);
}

template <class Visit> int each_reference(ModuleState* state, Visit&& visit) {
    PyObject** references[] = {
        &state->validation_error,
        &state->parse_error,
        &state->safety_limit_error,
        &state->profile_error,
        reinterpret_cast<PyObject**>(&state->safety_limits_type),
        reinterpret_cast<PyObject**>(&state->pdf_object_id_type),
        reinterpret_cast<PyObject**>(&state->validation_failure_type),
        reinterpret_cast<PyObject**>(&state->failure_occurrence_type),
        reinterpret_cast<PyObject**>(&state->validation_counts_type),
        reinterpret_cast<PyObject**>(&state->validation_check_counts_type),
        reinterpret_cast<PyObject**>(&state->pdf_document_type),
        reinterpret_cast<PyObject**>(&state->validation_report_type),
    };
    for (PyObject** reference : references) {
        if (int status = visit(reference); status != 0) return status;
    }
    return 0;
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    ModuleState* state = state_of_module(module);
    if (state == nullptr) return 0;
    return each_reference(state, [&](PyObject** reference) {
        Py_VISIT(*reference);
        return 0;
    });
}

int module_clear(PyObject* module) {
    ModuleState* state = state_of_module(module);
    if (state == nullptr) return 0;
    return each_reference(state, [](PyObject** reference) {
        Py_CLEAR(*reference);
        return 0;
    });
}

void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#ifdef Py_mod_multiple_interpreters
    // The state is per module, but the library has not been audited for running in
    // several interpreters at once; refuse rather than assume.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#ifdef Py_mod_gil
    // All locking the module needs is the atomic borrow count of SafetyLimits.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

}  // namespace

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_veltra",
    docs::module,
    sizeof(ModuleState),
    nullptr,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace veltra::binding

PyMODINIT_FUNC PyInit__veltra() { return PyModuleDef_Init(&veltra::binding::module_def); }
