# SPDX-License-Identifier: Apache-2.0
"""Validation from several threads, and the borrow rules of a SafetyLimits held by a
running call."""

import sys
import threading
import types
from concurrent.futures import ThreadPoolExecutor

import pytest

import veltra
from veltra._enums import ValidationProfile
from pdf_builder import Name, PdfBuilder, pdfa_pdf


def non_catalog_root():
    b = PdfBuilder()
    doc = b.minimal_document(pages=2)
    b.get(doc.catalog)["Type"] = Name("NotCatalog")
    return b.build()


def outcome(function, *args, **kwargs):
    """What a call gave, comparable across threads: the report's forms or the error."""
    try:
        result = function(*args, **kwargs)
    except Exception as error:  # the error is part of the outcome under comparison
        return ("error", type(error).__name__, str(error))
    if isinstance(result, bool):
        return ("bool", result)
    return ("report", result.to_json(), str(result), repr(result), repr(result.failures))


def test_threads_give_the_same_results_as_one_thread(tmp_path):
    inputs = {
        "simple": pdfa_pdf(),
        "many-pages": pdfa_pdf(pages=300),
        "non-catalog": non_catalog_root(),
        "garbage": b"%PDF-1.7\nnot really",
    }
    calls = []
    for name, data in inputs.items():
        path = tmp_path / f"{name}.pdf"
        path.write_bytes(data)
        for profile in ("1b", "2u", "ua1"):
            calls += [
                (veltra.validate_pdf_bytes, (data,), {"profile": profile}),
                (veltra.validate_pdf, (str(path),), {"profile": profile}),
                (veltra.is_pdf_compliant_bytes, (data,), {"profile": profile}),
                (veltra.is_pdf_compliant, (path,), {"profile": profile}),
            ]
    calls.append((veltra.validate_pdf_bytes, (inputs["simple"],), {}))
    calls.append((veltra.validate_pdf, (str(tmp_path / "absent.pdf"),), {"profile": "2b"}))

    expected = [outcome(f, *a, **k) for f, a, k in calls]
    workers = 8
    barrier = threading.Barrier(workers)

    def run_all(offset):
        barrier.wait()  # start together, so the calls really overlap
        # Each worker walks the whole list from its own starting point.
        order = list(range(offset, len(calls))) + list(range(offset))
        return {i: outcome(calls[i][0], *calls[i][1], **calls[i][2]) for i in order}

    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(run_all, [w * len(calls) // workers for w in range(workers)]))
    for result in results:
        assert [result[i] for i in range(len(calls))] == expected


def test_shared_limits_object_serves_concurrent_calls():
    data = pdfa_pdf(pages=50)
    limits = veltra.SafetyLimits(max_input_size=len(data))
    expected = veltra.validate_pdf_bytes(data, profile="2b", limits=limits).to_json()
    with ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(
            lambda _: veltra.validate_pdf_bytes(data, profile="2b", limits=limits).to_json(), range(24)))
    assert results == [expected] * 24
    limits.max_input_size = 1  # every borrow was released
    with pytest.raises(veltra.SafetyLimitError):
        veltra.validate_pdf_bytes(data, profile="2b", limits=limits)


def _hooked_enums(monkeypatch, on_value):
    """Replaces veltra._enums by a module whose ValidationProfile runs `on_value`
    while the binding reads the profile, i.e. while the call holds its limits."""

    class HookProfile:
        @property
        def value(self):
            on_value()
            return "2b"

    fake = types.ModuleType("veltra._enums")
    fake.ValidationProfile = HookProfile
    fake.FailureCategory = sys.modules["veltra._enums"].FailureCategory
    monkeypatch.setitem(sys.modules, "veltra._enums", fake)
    return HookProfile()


def test_limits_held_by_a_call_refuse_writers_and_allow_readers(monkeypatch):
    data = pdfa_pdf()
    limits = veltra.SafetyLimits()
    seen = {}

    def during_call():
        seen["read"] = limits.max_reference_depth
        seen["repr"] = repr(limits)
        try:
            limits.max_reference_depth = 1
        except RuntimeError as error:
            seen["write"] = str(error)

    profile = _hooked_enums(monkeypatch, during_call)
    veltra.validate_pdf_bytes(data, profile=profile, limits=limits)
    assert seen == {"read": veltra.SafetyLimits.DEFAULT_MAX_REFERENCE_DEPTH,
                    "repr": repr(veltra.SafetyLimits()), "write": "Already borrowed"}
    limits.max_reference_depth = 1
    assert limits.max_reference_depth == 1


@pytest.mark.parametrize("case", ["bad-profile", "missing-file", "parse-error", "ok"])
def test_limits_are_released_whatever_the_call_ends_with(case, tmp_path):
    limits = veltra.SafetyLimits()
    calls = {
        "bad-profile": lambda: veltra.validate_pdf_bytes(pdfa_pdf(), profile="zz", limits=limits),
        "missing-file": lambda: veltra.validate_pdf(str(tmp_path / "absent.pdf"), profile="2b", limits=limits),
        "parse-error": lambda: veltra.is_pdf_compliant_bytes(b"junk", profile="2b", limits=limits),
        "ok": lambda: veltra.is_pdf_compliant_bytes(pdfa_pdf(), profile="2b", limits=limits),
    }
    try:
        calls[case]()
    except (ValueError, OSError, veltra.ValidationError):
        pass
    limits.max_input_size = 123
    assert limits.max_input_size == 123


def test_reading_limits_while_they_are_being_set():
    limits = veltra.SafetyLimits()
    seen = {}

    class Sneaky:
        """An integer whose conversion looks at the object being set."""

        def __index__(self):
            for name, read in (("attribute", lambda: limits.max_table_span), ("repr", lambda: repr(limits))):
                try:
                    read()
                except RuntimeError as error:
                    seen[name] = str(error)
            return 5

    limits.max_table_span = Sneaky()
    assert seen == {"attribute": "Already mutably borrowed", "repr": "Already mutably borrowed"}
    assert limits.max_table_span == 5


def test_writer_in_another_thread_gets_already_borrowed():
    """A thread writes to the limits a running call holds. Seeing the borrow from
    this thread at all also shows that the call runs without the interpreter lock."""
    limits = veltra.SafetyLimits()
    default = veltra.SafetyLimits.DEFAULT_MAX_XREF_REVISIONS
    pages = 2000
    seen = []
    # A larger input keeps the call running longer, should this machine be fast.
    while not seen:
        data = pdfa_pdf(pages=pages)
        started, finished = threading.Event(), threading.Event()

        def validate():
            started.set()
            try:
                veltra.validate_pdf_bytes(data, profile=ValidationProfile.PDFA_2B, limits=limits)
            finally:
                finished.set()

        worker = threading.Thread(target=validate)
        worker.start()
        started.wait()
        while not finished.is_set():
            assert limits.max_xref_revisions == default  # readers are never refused
            try:
                limits.max_xref_revisions = default  # same value: the run is unaffected either way
            except RuntimeError as error:
                seen.append(str(error))
                break
        worker.join()
        assert pages < 2000 * 4**4, "the call never overlapped a write"
        pages *= 4
    assert seen == ["Already borrowed"]
    limits.max_xref_revisions = 3
    assert limits.max_xref_revisions == 3
