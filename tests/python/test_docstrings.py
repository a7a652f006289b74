# SPDX-License-Identifier: Apache-2.0
"""Every public name of veltra and veltra.distributed documents itself, and the text
signatures of the extension's functions agree with the stub type checkers read.

help() is the first documentation a user sees: a function, class or exception without
a docstring, or a signature that says other parameters than the stub, is a fault."""

import ast
import enum
import inspect
import pathlib
import types

import pytest

import veltra
from veltra import _veltra, distributed

STUB = pathlib.Path(_veltra.__file__).with_name("_veltra.pyi")

# The smallest docstrings that still say something: a function or class says what it
# does and more (arguments, return, errors); an attribute says what it holds.
MIN_CALLABLE_DOC = 80
MIN_ATTRIBUTE_DOC = 12

ATTRIBUTE_KINDS = (property, types.GetSetDescriptorType, types.MemberDescriptorType)


def public_names():
    for module in (veltra, distributed):
        for name in module.__all__:
            yield f"{module.__name__}.{name}", getattr(module, name)


def public_members():
    """(qualified name, object, is an attribute) of every public class's own methods
    and properties."""
    for qualified, obj in public_names():
        if not isinstance(obj, type):
            continue
        for name, member in vars(obj).items():
            if name.startswith("_") or isinstance(member, enum.Enum):
                continue
            if isinstance(member, ATTRIBUTE_KINDS):
                yield f"{qualified}.{name}", member, True
            elif isinstance(member, (staticmethod, classmethod)) or inspect.isroutine(member):
                yield f"{qualified}.{name}", getattr(obj, name), False


def own_doc(obj) -> str:
    doc = obj.__doc__ or ""
    # An undocumented class or exception inherits nothing useful: Exception's or
    # object's own text is no documentation of it.
    if isinstance(obj, type) and any(doc == (base.__doc__ or "") for base in obj.__mro__[1:]):
        return ""
    return doc.strip()


@pytest.mark.parametrize("qualified,obj", list(public_names()), ids=lambda value: str(value))
def test_public_name_has_a_docstring(qualified, obj):
    if isinstance(obj, enum.Enum):
        return  # a member: its class documents it
    doc = own_doc(obj)
    assert len(doc) >= MIN_CALLABLE_DOC, f"{qualified} has no docstring a user can act on: {doc!r}"


@pytest.mark.parametrize("qualified,member,attribute", list(public_members()), ids=lambda value: str(value))
def test_public_member_has_a_docstring(qualified, member, attribute):
    doc = (member.__doc__ or "").strip()
    wanted = MIN_ATTRIBUTE_DOC if attribute else MIN_CALLABLE_DOC
    assert len(doc) >= wanted and doc.endswith((".", ")")), f"{qualified}: {doc!r}"


EXTENSION_FUNCTIONS = [name for name in veltra.__all__ if inspect.isbuiltin(getattr(veltra, name))]


@pytest.mark.parametrize("name", EXTENSION_FUNCTIONS)
def test_extension_function_docstring_names_its_parameters_and_errors(name):
    function = getattr(veltra, name)
    doc = function.__doc__
    for parameter in inspect.signature(function).parameters:
        assert f"  {parameter}: " in doc, f"{name} does not document {parameter}"
    for section in ("Returns:", "Raises:", "Example:"):
        assert section in doc, f"{name} has no {section}"
    for error in ("ParseError", "SafetyLimitError", "ProfileError", "ValueError"):
        assert error in doc, f"{name} does not say it raises {error}"
    reads_a_path = "path" in inspect.signature(function).parameters
    assert ("OSError" in doc) is reads_a_path, name


# ---- text signatures against the stub ----------------------------------------------


def stub_parameters(node: ast.FunctionDef) -> list:
    """(name, kind, default) of a stub's function, without self or cls."""
    arguments = node.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    rows = []
    for index, argument in enumerate(positional):
        kind = (inspect.Parameter.POSITIONAL_ONLY if index < len(arguments.posonlyargs)
                else inspect.Parameter.POSITIONAL_OR_KEYWORD)
        rows.append((argument.arg, kind, defaults[index]))
    for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        rows.append((argument.arg, inspect.Parameter.KEYWORD_ONLY, default))
    rows = [(name, kind, inspect.Parameter.empty if default is None else ast.literal_eval(default))
            for name, kind, default in rows]
    return [row for row in rows if row[0] not in {"self", "cls"}]


def runtime_parameters(obj) -> list:
    return [(p.name, p.kind, p.default) for p in inspect.signature(obj).parameters.values()
            if p.name not in {"self", "cls"}]


def stub_callables():
    """(name, runtime object, stub node) of every function and method the stub
    declares; SafetyLimits' __new__ is the class's signature."""
    tree = ast.parse(STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, getattr(_veltra, node.name), node
        elif isinstance(node, ast.ClassDef):
            cls = getattr(_veltra, node.name)
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not any(
                        isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
                    target = cls if item.name == "__new__" else getattr(cls, item.name)
                    yield f"{node.name}.{item.name}", target, item


@pytest.mark.parametrize("name,obj,node", list(stub_callables()), ids=lambda value: str(value))
def test_text_signature_matches_the_stub(name, obj, node):
    # The parameter kinds (positional, keyword-only) and defaults count as well as the names.
    assert runtime_parameters(obj) == stub_parameters(node), name


def test_stub_declares_every_function_of_the_extension():
    declared = {name for name, _, node in stub_callables() if "." not in name}
    functions = {name for name, obj in vars(_veltra).items()
                 if inspect.isbuiltin(obj) and not name.startswith("_")}
    assert functions == declared
