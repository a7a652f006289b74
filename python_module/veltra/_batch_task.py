# SPDX-License-Identifier: Apache-2.0
"""The task a Dask worker runs for ``veltra.distributed``: validate the files of one
group (a local file from its path, read in place; any other through fsspec, from its
bytes), and return plain records.

Only plain values leave this module (reports cannot be pickled), and one file's
error becomes that file's error record, so a group task itself never fails for a
file's sake. This module imports neither Dask nor the command line: a worker
needs ``veltra`` and the fsspec implementation of the inputs' storage.
"""

from __future__ import annotations

import json
import os
import sys
from dataclasses import dataclass
from typing import Any, Callable, Optional, Sequence, Union

import veltra
from veltra._records import compliance_record, error_record, printable


@dataclass(frozen=True)
class Input:
    """One file of a batch: ``name`` as the caller gave it (or as a directory walk,
    glob or listing found it; it becomes the record's ``file``), the fsspec file
    system and path the worker reads, and the size the listing saw (None when
    unknown)."""

    name: str
    fs: Any
    path: str
    size: Optional[int] = None


# The functions of a file's runs by (compliance only, from a path): the run of one
# profile and the runs of the declared ones.
_RUN_FUNCTIONS: dict[tuple[bool, bool], tuple[Callable[..., Any], Callable[..., Any]]] = {
    (False, True): (veltra.validate_pdf, veltra.validate_declared),
    (False, False): (veltra.validate_pdf_bytes, veltra.validate_declared_bytes),
    (True, True): (veltra.is_pdf_compliant, veltra.check_declared),
    (True, False): (veltra.is_pdf_compliant_bytes, veltra.check_declared_bytes),
}


def profile_runs(source: Union[str, bytes], profiles: Sequence, fallback_profile: Any, limits,
                 compliance_only: bool) -> list:
    """The runs of one file (a path, or its bytes) as (profile, result) pairs, result a
    ValidationReport, a compliance verdict (bool) or the exception that ended the run.
    With ``profiles``, one run per profile, in their order; without, one per profile
    the file declares (``fallback_profile`` for a file that declares none), or a
    single error whose profile is None."""
    single, declared = _RUN_FUNCTIONS[compliance_only, isinstance(source, str)]
    if profiles:
        runs: list = []
        for profile in profiles:
            try:
                runs.append((profile, single(source, profile=profile, limits=limits)))
            except Exception as error:  # each profile's error is its own record
                runs.append((profile, error))
        return runs
    try:
        results = declared(source, limits=limits, fallback_profile=fallback_profile)
    except Exception as error:
        return [(None, error)]
    # check_declared gives (profile, compliant) pairs already; reports name their profile.
    return list(results) if compliance_only else [(report.profile, report) for report in results]


def profile_list(profile: Any) -> tuple:
    """The profiles a batch is given: None for the declared ones (an empty tuple), one
    profile, or a sequence of them."""
    if profile is None:
        return ()
    if isinstance(profile, (str, veltra.ValidationProfile)):
        return (profile,)
    return tuple(profile)


@dataclass(frozen=True)
class TaskOptions:
    """What every file of a task is validated with. The limits travel as a dict of
    their fields: SafetyLimits objects cannot be pickled. ``profile`` is one profile,
    a sequence of them (a record for each) or None (a record per declared profile)."""

    profile: Any = None
    fallback_profile: Any = None
    limits: Optional[dict] = None
    compliance_only: bool = False
    report_extras: bool = False  # also return what the record leaves out (for the command line)
    before_file: Optional[Callable[[str], None]] = None  # test hook, see validate_many


# One record of a file: the record, and when asked for, what the command line's writers
# need beside it: {"text": the report's text form, "document": its PdfDocument facts}.
Result = tuple[dict, Optional[dict]]


def validate_group(inputs: list, options: TaskOptions) -> list:
    """The results of the inputs, in their order, each a list of Result (one per
    profile); never raises for one file."""
    limits = veltra.SafetyLimits(**options.limits) if options.limits is not None else None
    return [_validate_one(item, options, limits) for item in inputs]


def _validate_one(item: Input, options: TaskOptions, limits) -> list:
    profiles = profile_list(options.profile)
    try:
        if options.before_file is not None:
            options.before_file(item.name)
        local = local_path(item)
        # A local file is validated from its path: the library maps it instead of
        # holding a copy, so a worker's memory does not grow with the file.
        source = local if local is not None else _read(item, limits)
    except Exception as error:  # one file's failure is its record, never the task's
        # As a run from the path fails, under each profile given.
        return [(error_record(item.name, error, profile=profile), None) for profile in profiles or (None,)]
    results: list = []
    for profile, result in profile_runs(source, profiles, options.fallback_profile, limits,
                                        options.compliance_only):
        if isinstance(result, OSError) and local is not None:
            result = _io_error(result, item.name)  # named as the caller named the file
        if isinstance(result, BaseException):
            results.append((error_record(item.name, result, profile=profile), None))
        elif isinstance(result, bool):
            results.append((compliance_record(item.name, profile, result, len(profiles) != 1), None))
        else:
            # The record names the file as the caller did, first, where
            # validate_pdf(path) writes it (a report made from bytes names none).
            fields = json.loads(result.to_json())
            fields.pop("file", None)
            record = {"file": printable(item.name), **fields}
            results.append((record, _extras(result) if options.report_extras else None))
    return results


def _extras(report: veltra.ValidationReport) -> dict:
    document = report.document
    return {"text": str(report),
            "document": {"version": document.version, "encrypted": document.encrypted,
                         "page_count": document.page_count, "object_count": document.object_count}}


def local_path(item: Input) -> Optional[str]:
    """The path of a file of the local file system, which the library reads itself;
    None for other storage."""
    protocol = getattr(item.fs, "protocol", None)
    protocols = (protocol,) if isinstance(protocol, str) else tuple(protocol or ())
    return item.path if "file" in protocols or "local" in protocols else None


def _read(item: Input, limits) -> bytes:
    """The file's bytes; a file over max_input_size is refused before it is read,
    with the error validate_pdf gives for it."""
    limit = limits.max_input_size if limits is not None else veltra.SafetyLimits.DEFAULT_MAX_INPUT_SIZE
    if item.size is not None and item.size > limit:
        raise input_too_large(item.size, limit)
    try:
        with item.fs.open(item.path, "rb") as stream:
            # Never more than one byte past the limit, even if the file grew.
            data = stream.read(limit + 1) if limit < sys.maxsize else stream.read()
        if len(data) > limit:
            raise input_too_large(item.fs.size(item.path), limit)
        return data
    except OSError as error:
        raise _io_error(error, item.name) from None


def input_too_large(size: int, limit: int) -> veltra.SafetyLimitError:
    """The binding's error for its input-size check, wording and limit name alike (a
    test compares the records)."""
    error = veltra.SafetyLimitError(f"input is {size} bytes, exceeding the {limit}-byte limit")
    error.limit_names = ("max_input_size",)
    return error


def _io_error(error: OSError, name: str) -> OSError:
    """The error in the binding's form, as Python's open() raises it: OSError(errno,
    strerror, name), which is FileNotFoundError for a missing file, with the system's
    text. Errors of other storage (no number) keep their own text."""
    if error.errno is None:
        return error
    return OSError(error.errno, os.strerror(error.errno), name)
