# SPDX-License-Identifier: Apache-2.0
"""The safety limits are written in four places: the C++ struct, the binding, the command
line and the type stub. This test reads each and fails when they disagree on the
names, their order or the defaults."""

import ast
import inspect
import pathlib
import re

import veltra
import veltra.__main__ as cli

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def header_limits():
    """(name, default) in declaration order, from validation/core/limits.hpp."""
    text = (REPOSITORY / "validation" / "core" / "limits.hpp").read_text()
    defaults = dict(re.findall(r"static constexpr std::uint64_t default_(max_\w+) = (\d+);", text))
    fields = re.findall(r"^\s*std::uint64_t (max_\w+) = default_\1;", text, re.MULTILINE)
    return [(name, int(defaults[name])) for name in fields]


def stub_limits():
    """The fields, DEFAULT_ constants and __new__ keywords of the SafetyLimits stub."""
    tree = ast.parse((REPOSITORY / "python_module" / "veltra" / "_veltra.pyi").read_text())
    (cls,) = [node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "SafetyLimits"]
    annotated = [node.target.id for node in cls.body if isinstance(node, ast.AnnAssign)]
    (new,) = [node for node in cls.body if isinstance(node, ast.FunctionDef) and node.name == "__new__"]
    return ([name for name in annotated if name.startswith("max_")],
            [name for name in annotated if name.startswith("DEFAULT_")],
            [argument.arg for argument in new.args.kwonlyargs])


def test_every_place_lists_the_same_limits_in_the_same_order():
    names = [name for name, _ in header_limits()]
    assert len(names) == 12
    assert list(cli.LIMIT_FIELDS) == names
    assert list(inspect.signature(veltra.SafetyLimits).parameters) == names
    fields, constants, keywords = stub_limits()
    assert fields == names
    assert keywords == names
    assert constants == ["DEFAULT_" + name.upper() for name in names]


def test_the_defaults_agree():
    limits = veltra.SafetyLimits()
    for name, default in header_limits():
        assert getattr(veltra.SafetyLimits, "DEFAULT_" + name.upper()) == default, name
        assert getattr(limits, name) == default, name
