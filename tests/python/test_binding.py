# SPDX-License-Identifier: Apache-2.0
"""The Python surface of the extension module: signatures, argument conversion,
errors, limits, result objects and their text and JSON forms."""

import errno
import importlib.util
import inspect
import json
import os
import pathlib
import sys
import types

import pytest

import veltra
from veltra import _veltra
from veltra._enums import FailureCategory, ValidationProfile
from pdf_builder import Name, PdfBuilder, pdfa_pdf, simple_pdf

U64_MAX = 2**64 - 1

LIMIT_FIELDS = [
    "max_input_size", "max_decoded_stream_size", "max_total_decoded_content_size",
    "max_form_invocations", "max_object_count", "max_reference_depth", "max_xref_revisions",
    "max_table_span", "max_table_grid_rows", "max_table_grid_columns", "max_table_grid_cells",
    "max_unicode_cmap_mappings",
]

DEFAULTS = {
    "max_input_size": 4294967296, "max_decoded_stream_size": 33554432,
    "max_total_decoded_content_size": 268435456, "max_form_invocations": 10000,
    "max_object_count": 1000000, "max_reference_depth": 256, "max_xref_revisions": 1024,
    "max_table_span": 1024, "max_table_grid_rows": 1024, "max_table_grid_columns": 1024,
    "max_table_grid_cells": 1000000, "max_unicode_cmap_mappings": 1000000,
}

BYTES_FUNCTIONS = [_veltra.validate_pdf_bytes, _veltra.is_pdf_compliant_bytes]
PATH_FUNCTIONS = [_veltra.validate_pdf, _veltra.is_pdf_compliant]
ALL_FUNCTIONS = PATH_FUNCTIONS + BYTES_FUNCTIONS


def quoted(text):
    """The quoted rendering reprs use: double quotes, backslash escapes, \\u{hex} for controls."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch in "\n\r\t":
            out.append({"\n": "\\n", "\r": "\\r", "\t": "\\t"}[ch])
        elif code < 0x20 or 0x7F <= code <= 0x9F:
            out.append("\\u{%x}" % code)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def failure_line(failure):
    line = f"[{failure.category.value.capitalize()}] {failure.rule_id}: {failure.message}"
    if failure.object_id is not None:
        line += f" (object {failure.object_id.object_number} {failure.object_id.generation})"
    return line


def non_catalog_root():
    """The trailer's /Root is a dictionary that is not a /Type /Catalog."""
    b = PdfBuilder()
    doc = b.minimal_document()
    b.get(doc.catalog)["Type"] = Name("NotCatalog")
    return b.build()


@pytest.fixture(scope="module")
def pdf():
    return pdfa_pdf()


@pytest.fixture
def pdf_path(tmp_path, pdf):
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    return path


def call(function, pdf, pdf_path, **kwargs):
    """Calls a path or bytes entry point with the matching input."""
    return function(str(pdf_path) if function in PATH_FUNCTIONS else pdf, **kwargs)


# ---- module surface ----------------------------------------------------------------

def test_module_attributes_in_declaration_order():
    names = [name for name in vars(_veltra) if not name.startswith("__")]
    assert names == [
        "ValidationError", "ParseError", "SafetyLimitError", "ProfileError",
        "SafetyLimits", "PdfObjectId", "ValidationFailure", "FailureOccurrence", "ValidationCounts",
        "ValidationCheckCounts", "PdfDocument", "ValidationReport",
        "is_pdf_compliant", "is_pdf_compliant_bytes", "validate_pdf", "validate_pdf_bytes",
        "validate_declared", "validate_declared_bytes", "check_declared", "check_declared_bytes", "rule_table",
        "profile_table", "parse_profile",
    ]


def test_package_reexports_the_module_and_the_enumerations():
    for name in veltra.__all__:
        source = _veltra if hasattr(_veltra, name) else sys.modules["veltra._enums"]
        assert getattr(veltra, name) is getattr(source, name), name
    assert {"ValidationProfile", "FailureCategory", "validate_pdf"} <= set(veltra.__all__)


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
def test_function_signature_is_exact_and_kept_out_of_the_doc(function):
    first = "path" if function in PATH_FUNCTIONS else "data"
    assert function.__text_signature__ == f"($module, {first}, *, profile=None, limits=None, fallback_profile=None)"
    signature = inspect.signature(function)
    assert str(signature) == f"({first}, *, profile=None, limits=None, fallback_profile=None)"
    assert signature.parameters["profile"].kind is inspect.Parameter.KEYWORD_ONLY
    # The text signature is parsed off: the docstring starts with what the call does.
    assert function.__doc__ and not function.__doc__.startswith((function.__name__, "--"))


def test_safety_limits_signature_and_unlimited_doc():
    parameters = inspect.signature(veltra.SafetyLimits).parameters
    assert list(parameters) == LIMIT_FIELDS
    assert all(p.kind is inspect.Parameter.KEYWORD_ONLY and p.default is None for p in parameters.values())
    assert veltra.SafetyLimits.unlimited.__doc__.startswith(
        "SafetyLimits with every configurable limit disabled")
    assert "only with files you trust" in veltra.SafetyLimits.unlimited.__doc__
    assert str(inspect.signature(veltra.ValidationReport.to_json)) == "(self, /)"


@pytest.mark.parametrize("name, base", [
    ("ValidationError", Exception),
    ("ParseError", _veltra.ValidationError),
    ("SafetyLimitError", _veltra.ValidationError),
    ("ProfileError", _veltra.ValidationError),
])
def test_exception_classes(name, base):
    cls = getattr(_veltra, name)
    assert cls.__bases__ == (base,)
    assert f"{cls.__module__}.{cls.__qualname__}" == f"_veltra.{name}"


def test_each_module_object_has_its_own_classes():
    """Classes and exceptions live in the module's state: a second load of the
    extension gets new ones, and its functions raise its own exceptions."""
    spec = importlib.util.spec_from_file_location("veltra._veltra", _veltra.__file__)
    second = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(second)
    assert second.ParseError is not _veltra.ParseError
    assert second.SafetyLimits is not _veltra.SafetyLimits
    with pytest.raises(second.ParseError):
        second.validate_pdf_bytes(b"not a pdf", profile="2b")
    assert type(second.SafetyLimits.unlimited()) is second.SafetyLimits
    report = second.validate_pdf_bytes(pdfa_pdf(), profile="2b")
    assert type(report) is second.ValidationReport
    assert type(report.rules) is second.ValidationCounts


@pytest.mark.parametrize("cls", [
    veltra.PdfObjectId, veltra.ValidationFailure, veltra.ValidationCounts,
    veltra.ValidationCheckCounts, veltra.PdfDocument, veltra.ValidationReport,
], ids=lambda c: c.__name__)
def test_result_classes_cannot_be_constructed(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("attribute", [
    "source", "profile", "is_compliant", "rules", "checks", "document", "failures"])
def test_report_attributes_are_read_only(pdf, attribute):
    report = veltra.validate_pdf_bytes(pdf, profile="2b")
    with pytest.raises(AttributeError):
        setattr(report, attribute, None)


# ---- arguments -----------------------------------------------------------------------

@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
def test_profile_is_keyword_only(function, pdf, pdf_path):
    first = str(pdf_path) if function in PATH_FUNCTIONS else pdf
    with pytest.raises(TypeError, match="positional"):
        function(first, "2b")
    with pytest.raises(TypeError):
        function(first, profile="2b", nonsense=1)


class BytesPath:
    def __fspath__(self):
        return b"doc.pdf"


@pytest.mark.parametrize("function, value, argument", [
    (_veltra.validate_pdf_bytes, memoryview(b"%PDF-1.7")[::2], "data"),
    (_veltra.validate_pdf_bytes, 17, "data"),
    (_veltra.is_pdf_compliant_bytes, "%PDF-1.7", "data"),
    (_veltra.validate_pdf, b"doc.pdf", "path"),
    (_veltra.validate_pdf, BytesPath(), "path"),
    (_veltra.is_pdf_compliant, 42, "path"),
], ids=["strided-memoryview", "int-data", "str-data", "bytes-path", "pathlike-bytes", "int-path"])
def test_input_of_wrong_type_names_the_argument(function, value, argument):
    with pytest.raises(TypeError, match=f"'{argument}'"):
        function(value, profile="2b")


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("limits", [{}, 5, veltra.SafetyLimits], ids=["dict", "int", "class"])
def test_limits_of_wrong_type_names_the_argument(function, limits, pdf, pdf_path):
    with pytest.raises(TypeError, match="'limits'"):
        call(function, pdf, pdf_path, profile="2b", limits=limits)


def test_input_is_checked_before_limits_and_profile():
    with pytest.raises(TypeError, match="'data'"):
        veltra.validate_pdf_bytes("", profile=3, limits=5)
    with pytest.raises(TypeError, match="'limits'"):
        veltra.validate_pdf_bytes(b"", profile=3, limits=5)


def test_path_with_nul_byte_is_refused():
    with pytest.raises(ValueError, match="null"):
        veltra.validate_pdf("doc\0.pdf", profile="2b")


def test_data_subclass_is_accepted(pdf):
    class Data(bytes):
        pass

    assert veltra.validate_pdf_bytes(Data(pdf), profile="2b").to_json() == \
        veltra.validate_pdf_bytes(pdf, profile="2b").to_json()


# ---- profiles ------------------------------------------------------------------------

@pytest.mark.parametrize("member", list(ValidationProfile), ids=lambda m: m.value)
def test_profile_member_and_its_text_give_the_same_report(member, pdf):
    by_member = veltra.validate_pdf_bytes(pdf, profile=member)
    by_text = veltra.validate_pdf_bytes(pdf, profile=member.value)
    assert by_member.profile is member
    assert by_text.profile is member
    assert by_member.to_json() == by_text.to_json()
    assert json.loads(by_member.to_json())["profile"] == member.value
    assert repr(by_member).startswith(f'ValidationReport(profile="{member.value}", ')


@pytest.mark.parametrize("text, member", [
    ("PDF/A-2b", ValidationProfile.PDFA_2B),
    (" 1a ", ValidationProfile.PDFA_1A),
    ("PDF/UA-1", ValidationProfile.PDFUA_1),
])
def test_profile_spellings(text, member, pdf):
    assert veltra.validate_pdf_bytes(pdf, profile=text).profile is member


@pytest.mark.parametrize("text", [" nope ", "PDF/A-4", "", "2b\x00", "ua\ud800"],
                         ids=["padded-word", "pdfa-4", "empty", "nul", "lone-surrogate"])
@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
def test_unknown_profile_text_is_quoted_unchanged(function, text, pdf, pdf_path):
    with pytest.raises(ValueError) as raised:
        call(function, pdf, pdf_path, profile=text)
    assert str(raised.value) == "unknown validation profile: " + text + VALID_PROFILES


# What an unknown profile's message goes on with: every profile that would do, from the
# profile table, by short name and by name.
VALID_PROFILES = ("; valid profiles: 1b, 1a, 2b, 2a, 2u, 3b, 3a, 3u, ua1 (or by name: PDF/A-1b, PDF/A-1a, "
                  "PDF/A-2b, PDF/A-2a, PDF/A-2u, PDF/A-3b, PDF/A-3a, PDF/A-3u, PDF/UA-1)")


@pytest.mark.parametrize("given, member", [
    ("PDF/A-2b", ValidationProfile.PDFA_2B), (" pdfua1 ", ValidationProfile.PDFUA_1),
    (ValidationProfile.PDFA_3U, ValidationProfile.PDFA_3U), (None, None),
])
def test_parse_profile_gives_the_member_a_validation_call_uses(given, member, pdf):
    assert _veltra.parse_profile(given) is member
    if member is not None:
        assert veltra.validate_pdf_bytes(pdf, profile=given).profile is member


def test_parse_profile_refuses_as_the_validation_calls_do():
    with pytest.raises(ValueError) as raised:
        _veltra.parse_profile("2x")
    assert str(raised.value) == "unknown validation profile: 2x" + VALID_PROFILES
    with pytest.raises(TypeError):
        _veltra.parse_profile(2)


class ProfileLike:
    value = "2b"


@pytest.mark.parametrize("profile", [2, b"2b", ProfileLike(), FailureCategory.METADATA],
                         ids=["int", "bytes", "duck", "other-enum"])
def test_profile_of_wrong_type(profile, pdf):
    with pytest.raises(TypeError) as raised:
        veltra.validate_pdf_bytes(pdf, profile=profile)
    assert str(raised.value) == "profile must be a ValidationProfile, a string, or None"


def test_missing_companion_module_fails_every_call_with_a_profile(monkeypatch, pdf):
    report = veltra.validate_pdf_bytes(pdf, profile="2b")
    monkeypatch.setitem(sys.modules, "veltra._enums", None)
    with pytest.raises(ImportError):
        veltra.validate_pdf_bytes(pdf, profile="2b")
    with pytest.raises(ImportError):
        report.profile
    # Without a profile nothing needs the companion module: the run itself decides.
    with pytest.raises(veltra.ProfileError):
        veltra.validate_pdf_bytes(simple_pdf())


def test_companion_module_is_looked_up_on_every_access(monkeypatch):
    report = veltra.validate_pdf_bytes(non_catalog_root(), profile="1b")
    fake = types.ModuleType("veltra._enums")
    fake.ValidationProfile = lambda value: ("profile", value)
    fake.FailureCategory = lambda value: ("category", value)
    monkeypatch.setitem(sys.modules, "veltra._enums", fake)
    assert report.profile == ("profile", "1b")
    assert {failure.category for failure in report.failures} <= {
        ("category", "metadata"), ("category", "conformance")}
    assert report.failures


# ---- SafetyLimits --------------------------------------------------------------------

@pytest.mark.parametrize("field", LIMIT_FIELDS)
def test_limit_defaults_and_class_constants(field):
    constant = "DEFAULT_" + field.upper()
    assert getattr(veltra.SafetyLimits, constant) == DEFAULTS[field]
    assert getattr(veltra.SafetyLimits(), field) == DEFAULTS[field]
    assert getattr(veltra.SafetyLimits(**{field: None}), field) == DEFAULTS[field]


def test_class_constants_in_field_order():
    constants = [name for name in vars(veltra.SafetyLimits) if name.startswith("DEFAULT_")]
    assert constants == ["DEFAULT_" + field.upper() for field in LIMIT_FIELDS]


@pytest.mark.parametrize("field", LIMIT_FIELDS)
def test_limit_keyword_and_setter(field):
    limits = veltra.SafetyLimits(**{field: 7})
    assert getattr(limits, field) == 7
    assert all(getattr(limits, other) == DEFAULTS[other] for other in LIMIT_FIELDS if other != field)
    setattr(limits, field, U64_MAX)
    assert getattr(limits, field) == U64_MAX
    setattr(limits, field, 0)
    assert getattr(limits, field) == 0


@pytest.mark.parametrize("value, error", [
    (-1, OverflowError), (2**64, OverflowError), ("10", TypeError), (1.5, TypeError)])
def test_limit_keyword_of_bad_value_names_it(value, error):
    with pytest.raises(error, match="'max_input_size'"):
        veltra.SafetyLimits(max_input_size=value)


@pytest.mark.parametrize("value, error", [
    (-1, OverflowError), (2**64, OverflowError), ("10", TypeError), (None, TypeError)])
def test_limit_setter_of_bad_value_keeps_the_old_value(value, error):
    limits = veltra.SafetyLimits(max_object_count=9)
    with pytest.raises(error):
        limits.max_object_count = value
    assert limits.max_object_count == 9


def test_limits_refuse_positional_arguments_unknown_keywords_and_deletion():
    with pytest.raises(TypeError):
        veltra.SafetyLimits(1)
    with pytest.raises(TypeError):
        veltra.SafetyLimits(max_bananas=1)
    limits = veltra.SafetyLimits()
    with pytest.raises(AttributeError):
        del limits.max_input_size
    assert limits.max_input_size == DEFAULTS["max_input_size"]


def test_unlimited():
    for limits in (veltra.SafetyLimits.unlimited(), veltra.SafetyLimits().unlimited()):
        assert type(limits) is veltra.SafetyLimits
        assert [getattr(limits, field) for field in LIMIT_FIELDS] == [U64_MAX] * len(LIMIT_FIELDS)
    assert veltra.SafetyLimits.unlimited() is not veltra.SafetyLimits.unlimited()


def test_limits_repr_lists_every_field_in_order():
    values = {field: index * 1000 + 1 for index, field in enumerate(LIMIT_FIELDS)}
    limits = veltra.SafetyLimits(**values)
    assert repr(limits) == "SafetyLimits(" + ", ".join(f"{f}={values[f]}" for f in LIMIT_FIELDS) + ")"


def test_limits_subclass_is_accepted(pdf):
    class Strict(veltra.SafetyLimits):
        pass

    limits = Strict(max_input_size=len(pdf) - 1)
    with pytest.raises(veltra.SafetyLimitError):
        veltra.validate_pdf_bytes(pdf, profile="2b", limits=limits)


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
def test_input_size_limit_is_inclusive(function, pdf, pdf_path):
    size = len(pdf)
    call(function, pdf, pdf_path, profile="2b", limits=veltra.SafetyLimits(max_input_size=size))
    with pytest.raises(veltra.SafetyLimitError) as raised:
        call(function, pdf, pdf_path, profile="2b", limits=veltra.SafetyLimits(max_input_size=size - 1))
    assert str(raised.value) == f"input is {size} bytes, exceeding the {size - 1}-byte limit"


def test_unlimited_limits_validate(pdf):
    report = veltra.validate_pdf_bytes(pdf, profile="2b", limits=veltra.SafetyLimits.unlimited())
    assert report.to_json() == veltra.validate_pdf_bytes(pdf, profile="2b").to_json()


# ---- errors of a run -----------------------------------------------------------------

@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("as_given", [str, pathlib.Path], ids=["str", "path"])
def test_missing_file_raises_file_not_found(function, as_given, tmp_path):
    path = as_given(tmp_path / "absent.pdf")
    with pytest.raises(FileNotFoundError) as raised:
        function(path, profile="2b")
    assert not isinstance(raised.value, veltra.ValidationError)
    # As open() raises it: the number, the system's text and the path.
    assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (
        errno.ENOENT, os.strerror(errno.ENOENT), str(path))
    with pytest.raises(FileNotFoundError) as opened:
        open(path, "rb")
    assert str(raised.value) == str(opened.value)


@pytest.mark.parametrize("function", PATH_FUNCTIONS, ids=lambda f: f.__name__)
def test_directory_raises_os_error(function, tmp_path):
    with pytest.raises(OSError) as raised:
        function(tmp_path, profile="2b")
    # OSError's own subclass for the number, as open() raises for a directory.
    assert type(raised.value) is IsADirectoryError
    assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (
        errno.EISDIR, os.strerror(errno.EISDIR), str(tmp_path))
    assert str(raised.value) == f"[Errno {errno.EISDIR}] {os.strerror(errno.EISDIR)}: {str(tmp_path)!r}"


def test_undecodable_file_name_is_the_os_fsdecode_text(tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"caf\xe9-absent.pdf")
    with pytest.raises(FileNotFoundError) as raised:
        veltra.validate_pdf(os.fsdecode(path), profile="2b")
    assert raised.value.filename == os.fsdecode(path)


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("data, kwargs, error", [
    (b"this is not a PDF", {"profile": "2b"}, veltra.ParseError),
    (b"", {"profile": "2b"}, veltra.ParseError),
    (pdfa_pdf(), {"profile": "2b", "limits": veltra.SafetyLimits(max_input_size=10)},
     veltra.SafetyLimitError),
    (simple_pdf(), {}, veltra.ProfileError),
], ids=["garbage", "empty", "input-too-large", "no-profile-declared"])
def test_run_errors_raise_their_class(function, data, kwargs, error, tmp_path):
    path = tmp_path / "input.pdf"
    path.write_bytes(data)
    with pytest.raises(error) as raised:
        call(function, data, path, **kwargs)
    assert isinstance(raised.value, veltra.ValidationError)
    assert type(raised.value) is not veltra.ValidationError
    assert str(raised.value)


@pytest.mark.parametrize("function", ALL_FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("data, message", [
    (b"", "empty file: the input has no bytes"),
    (b"this is not a PDF", "not a PDF file: no %PDF- header in the first 1024 bytes"),
    (b"\n" * 1020 + pdfa_pdf(), "not a PDF file: no %PDF- header in the first 1024 bytes"),
], ids=["empty", "text", "header-past-the-first-1024-bytes"])
def test_empty_and_headerless_inputs_say_what_they_are(function, data, message, tmp_path):
    path = tmp_path / "input.pdf"
    path.write_bytes(data)
    for profile in ("2b", None):  # before any look for a declared profile
        with pytest.raises(veltra.ParseError) as raised:
            call(function, data, path, profile=profile)
        assert str(raised.value) == message


def test_header_late_within_the_first_1024_bytes_is_a_failure_not_an_error():
    report = veltra.validate_pdf_bytes(b"\n" * 1019 + pdfa_pdf(), profile="2b")
    assert "PDFA2B-HEADER-001" in [failure.rule_id for failure in report.failures]


CONTENT = b"0 0 m 10 10 l S"


@pytest.mark.parametrize("data, limits, names", [
    (pdfa_pdf(), {"max_input_size": 10}, ("max_input_size",)),
    (simple_pdf(), {"max_object_count": 2}, ("max_object_count",)),
    (simple_pdf(content=CONTENT), {"max_decoded_stream_size": len(CONTENT) - 1}, ("max_decoded_stream_size",)),
    (simple_pdf(pages=2, content=CONTENT), {"max_total_decoded_content_size": len(CONTENT)},
     ("max_total_decoded_content_size",)),
], ids=["input-size", "object-count", "decoded-stream-size", "total-decoded-content-size"])
def test_safety_limit_error_names_the_limit_to_raise(data, limits, names):
    with pytest.raises(veltra.SafetyLimitError) as raised:
        veltra.validate_pdf_bytes(data, profile="1b", limits=veltra.SafetyLimits(**limits))
    assert raised.value.limit_names == names
    # Raising what it names is the way past it.
    raised_limits = veltra.SafetyLimits(**limits)
    for name in names:
        setattr(raised_limits, name, U64_MAX)
    veltra.validate_pdf_bytes(data, profile="1b", limits=raised_limits)


def test_safety_limit_error_made_by_hand_names_no_limit():
    assert veltra.SafetyLimitError("made here").limit_names == ()


def test_missing_profile_declaration_message():
    with pytest.raises(veltra.ProfileError) as raised:
        veltra.validate_pdf_bytes(simple_pdf())  # no XMP: nothing declared
    assert str(raised.value) == ("document does not declare a PDF/A or PDF/UA validation profile; "
                                 "an explicit profile is required")


# ---- reports -------------------------------------------------------------------------

def test_source_is_none_for_bytes_and_the_path_text_for_paths(pdf, pdf_path, tmp_path, monkeypatch):
    assert veltra.validate_pdf_bytes(pdf, profile="2b").source is None
    assert veltra.validate_pdf(str(pdf_path), profile="2b").source == str(pdf_path)
    (tmp_path / "sub").mkdir()
    monkeypatch.chdir(tmp_path / "sub")
    relative = pathlib.PurePosixPath("..") / "." / pdf_path.name
    report = veltra.validate_pdf(relative, profile="2b")
    assert report.source == str(relative)
    assert json.loads(report.to_json())["file"] == str(relative)


def test_undecodable_file_name_is_shown_with_replacement_characters(tmp_path, pdf):
    raw = os.fsencode(str(tmp_path)) + b"/caf\xe9.pdf"
    with open(raw, "wb") as f:
        f.write(pdf)
    report = veltra.validate_pdf(os.fsdecode(raw), profile="2b")
    expected = str(tmp_path) + "/caf\ufffd.pdf"
    assert report.source == expected
    assert json.loads(report.to_json())["file"] == expected


def test_attributes_are_built_on_every_access():
    report = veltra.validate_pdf_bytes(non_catalog_root(), profile="1b")
    assert report.failures is not report.failures
    assert report.failures[0] is not report.failures[0]
    assert report.rules is not report.rules
    assert report.document is not report.document


@pytest.mark.parametrize("make, profile", [
    (pdfa_pdf, "2b"), (lambda: pdfa_pdf(pages=3, version="1.4"), "ua1"),
    (non_catalog_root, "1b"), (non_catalog_root, "3u")])
def test_report_text_form(make, profile):
    report = veltra.validate_pdf_bytes(make(), profile=profile)
    rules, document = report.rules, report.document
    assert rules.passed + rules.failed == rules.total
    assert report.is_compliant == (report.failures == [])
    expected = [
        ("PDF/UA" if profile == "ua1" else "PDF/A") + " validation",
        f"Profile: {report.profile.display_name}",
        "Result: " + ("no failures in implemented checks" if report.is_compliant else "failed"),
        f"Rules: {rules.passed} passed, {rules.failed} failed, {rules.total} total",
        f"Checks: {report.checks.failed} failed",
        f"Document: PDF {document.version}, {document.page_count} page(s), {document.object_count} object(s)",
    ] + [failure_line(failure) for failure in report.failures]
    assert str(report) == "\n".join(expected) + "\n"


@pytest.mark.parametrize("make, profile", [(pdfa_pdf, "2a"), (non_catalog_root, "2b")])
def test_reprs(make, profile):
    report = veltra.validate_pdf_bytes(make(), profile=profile)
    flag = str(report.is_compliant).lower()
    assert repr(report) == (f'ValidationReport(profile="{profile}", is_compliant={flag}, '
                            f"failures={len(report.failures)})")
    rules, checks, document = report.rules, report.checks, report.document
    assert repr(rules) == f"ValidationCounts(total={rules.total}, passed={rules.passed}, failed={rules.failed})"
    assert repr(checks) == f"ValidationCheckCounts(failed={checks.failed})"
    assert repr(document) == (f"PdfDocument(version={quoted(document.version)}, "
                              f"encrypted={str(document.encrypted).lower()}, "
                              f"page_count={document.page_count}, object_count={document.object_count})")
    for failure in report.failures:
        assert repr(failure) == (f"ValidationFailure(rule_id={quoted(failure.rule_id)}, "
                                 f"category={failure.category.value.capitalize()}, "
                                 f"message={quoted(failure.message)})")
        if failure.object_id is not None:
            oid = failure.object_id
            assert repr(oid) == f"PdfObjectId({oid.object_number}, {oid.generation})"


def test_object_ids_compare_sort_and_hash_by_value():
    """A report's objects can be compared, sorted and collected: equal when number and
    generation are, whichever failure or occurrence they came from."""
    from test_occurrences import figures_document  # three Figures on pages 2, 1, 3
    data, figures = figures_document([2, 1, 3])
    [failure] = [f for f in veltra.validate_pdf_bytes(data, profile="ua1").failures
                 if f.rule_id == "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"]
    ids = [o.object_id for o in failure.occurrences]
    assert failure.object_id == ids[0] and failure.object_id is not ids[0]
    assert ids[0] != ids[1] and len(set(ids + [failure.object_id])) == 3
    assert [i.object_number for i in sorted(ids)] == sorted(ref.num for ref in figures)
    assert (ids[0] == (ids[0].object_number, 0)) is False  # only ids equal ids


def test_compliant_report_has_no_failures(pdf):
    report = veltra.validate_pdf_bytes(pdf, profile="2b")
    assert report.is_compliant is True
    assert report.failures == []
    assert repr(report).endswith("failures=0)")
    assert "Result: no failures in implemented checks\n" in str(report)


def test_failure_attributes():
    report = veltra.validate_pdf_bytes(non_catalog_root(), profile="2b")
    assert report.is_compliant is False
    assert report.failures
    for failure in report.failures:
        assert isinstance(failure.category, FailureCategory)
        assert isinstance(failure.message, str) and failure.message
    assert report.checks.failed >= report.rules.failed >= 1


@pytest.mark.parametrize("function", [_veltra.is_pdf_compliant, _veltra.is_pdf_compliant_bytes],
                         ids=lambda f: f.__name__)
@pytest.mark.parametrize("make", [pdfa_pdf, non_catalog_root])
def test_compliance_functions_return_bool(function, make, tmp_path):
    data = make()
    path = tmp_path / "doc.pdf"
    path.write_bytes(data)
    answer = call(function, data, path, profile="1b")
    assert type(answer) is bool
    assert answer == veltra.validate_pdf_bytes(data, profile="1b").is_compliant


def _json_of(report):
    document = json.loads(report.to_json())
    keys = (["file"] if report.source is not None else []) + [
        "profile", "compliant", "rules", "checks", "failures"]
    assert list(document) == keys
    return document


@pytest.mark.parametrize("make, profile", [(pdfa_pdf, "2b"), (non_catalog_root, "1a"),
                                           (pdfa_pdf, "ua1")])
@pytest.mark.parametrize("from_path", [False, True], ids=["bytes", "path"])
def test_json_round_trip(make, profile, from_path, tmp_path):
    data = make()
    if from_path:
        path = tmp_path / "doc.pdf"
        path.write_bytes(data)
        report = veltra.validate_pdf(path, profile=profile)
    else:
        report = veltra.validate_pdf_bytes(data, profile=profile)
    text = report.to_json()
    document = _json_of(report)
    assert json.dumps(document, separators=(",", ":"), ensure_ascii=False) == text  # compact, same order
    assert document["profile"] == report.profile.value
    assert document["compliant"] is report.is_compliant
    rules = report.rules
    assert list(document["rules"].items()) == [
        ("total", rules.total), ("passed", rules.passed), ("failed", rules.failed)]
    assert document["checks"] == {"failed": report.checks.failed}
    assert "error" not in document
    def object_json(oid):
        return None if oid is None else {"object_number": oid.object_number, "generation": oid.generation}

    expected_failures = []
    for failure in report.failures:
        expected_failures.append({
            "rule": failure.rule_id,
            "message": failure.message,
            "object_id": object_json(failure.object_id),
            "category": failure.category.value,
            "occurrences": [{"message": o.message, "object_id": object_json(o.object_id), "page": o.page,
                             "location": o.location, "count": o.count} for o in failure.occurrences],
        })
    assert document["failures"] == expected_failures
    for failure in document["failures"]:
        assert list(failure) == ["rule", "message", "object_id", "category", "occurrences"]
