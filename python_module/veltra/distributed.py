# SPDX-License-Identifier: Apache-2.0
"""Batch validation on a Dask cluster, from local paths or object storage.

    from distributed import Client
    import veltra
    from veltra.distributed import validate_many

    with Client("tcp://scheduler:8786") as client:
        for record in validate_many(["s3://archive/2024/", "scans/*.pdf"], client=client,
                                    profile="2b", limits=veltra.SafetyLimits()):
            print(record["file"], record["compliant"])

Needs the ``dask`` extra (``pip install 'veltra[dask]'``: ``dask[distributed]`` and
``fsspec``) on the client and on every worker, with the same ``veltra``, plus the
fsspec implementation of the storage (``s3fs`` for ``s3://``, ...).

What is read where: the client only lists the inputs (directory walks, globs,
object listings with their sizes); the workers read the bytes through fsspec and
validate them from memory. A relative local path is made absolute on the client,
so local paths must mean the same file on every worker (a shared file system).

Records, not reports, come back (reports cannot be pickled). Each is a plain dict:
- a report: ``json.loads(report.to_json())`` of the in-process run, whose ``file``
  is the input's name as given (for a local path, the record equals that of
  ``validate_pdf(path)``);
- with ``compliance_only``: ``{"file": ..., "compliant": bool}``, with the record's
  ``"profile"`` between them unless the batch was given one profile alone;
- a file that could not be validated: ``{"file", "profile", "compliant":
  False, "failures": [], "error": {"kind", "rule", "message"}}`` (``profile`` the
  profile of the run that ended, None before one was settled) where ``kind`` is
  "parser" for a file the reader rejects and "operational" otherwise, and ``rule``
  the exception's class name (``ParseError``, ``SafetyLimitError``,
  ``FileNotFoundError``, ...; ``KilledWorker`` for a file whose worker process
  died on every try); a ``SafetyLimitError`` also lists ``limits``, the
  SafetyLimits fields to raise to get past it (``["max_input_size"]``).
"""

from __future__ import annotations

import contextlib
import glob
import logging
import os
from typing import Any, Iterable, Iterator, Optional, Union

import fsspec  # type: ignore[import-untyped]  # fsspec ships no type information
from distributed import Client, LocalCluster

import veltra
from veltra._batch_task import Input
from veltra._cluster import DEFAULT_BYTES_PER_TASK, validate_inputs
from veltra._inputs import pdf_files

# Names of this module's interface that live where the package shares them ("as": re-exported).
from veltra._cluster import MAX_FILES_PER_TASK as MAX_FILES_PER_TASK
from veltra._settings import LIMIT_FIELDS as LIMIT_FIELDS, limits_fields as limits_fields

__all__ = ["Input", "expand_inputs", "validate_many", "worker_memory_limit", "cluster_client"]

# A worker process without a file: the interpreter, Dask, the extension and its libraries.
WORKER_BASE_MEMORY = 256 * 2**20
# One run beside its decoded streams: the reader's objects, the raw scan's index and the
# pages of a mapped input that a pass holds before giving them back.
WORKER_RUN_MEMORY = 160 * 2**20

_GLOB_CHARACTERS = frozenset("*?[")


# ---- inputs --------------------------------------------------------------------

def expand_inputs(inputs: Union[str, os.PathLike, Iterable], *, storage_options: Optional[dict] = None,
                  errors: Optional[list] = None) -> list:
    """The files of the inputs, as ``Input`` items in input order, listed on the client.

    A local directory contributes its ``*.pdf`` files, recursively, in sorted order
    (as the command line walks it); a URL naming a directory (``s3://bucket/prefix/``)
    its ``*.pdf`` objects; a glob pattern (``*``, ``?``, ``[``) its matches, sorted;
    anything else is one file, even when it does not exist (its record reports it).
    Errors of a directory walk or of a URL's listing are appended to ``errors`` (as
    OSError with the input as ``filename``) when it is given, raised otherwise. ``storage_options`` go to fsspec (credentials, endpoints).
    """
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    found: list = []
    for entry in inputs:
        if isinstance(entry, Input):
            found.append(entry)
        elif "://" in os.fspath(entry) and not os.path.exists(entry):
            try:
                found.extend(_expand_url(os.fspath(entry), storage_options or {}))
            except (OSError, ImportError, ValueError) as error:  # no driver, no access, bad URL
                if errors is None:
                    raise
                errors.append(OSError(getattr(error, "errno", None), str(error), os.fspath(entry)))
        else:
            found.extend(_expand_local(os.fspath(entry), errors))
    return found


def _expand_local(name: str, errors: Optional[list]) -> list:
    fs = fsspec.filesystem("file")
    if os.path.isdir(name):
        names = pdf_files(name, errors)
    elif _GLOB_CHARACTERS.intersection(name) and not os.path.lexists(name):
        names = sorted(path for path in glob.glob(name, recursive=True) if not os.path.isdir(path))
    else:
        names = [name]
    return [Input(name, fs, os.path.abspath(name), _local_size(name)) for name in names]


def _local_size(name: str) -> Optional[int]:
    try:
        return os.stat(name).st_size
    except OSError:
        return None  # the worker reports the error in the file's record


def _expand_url(url: str, storage_options: dict) -> list:
    fs, path = fsspec.core.url_to_fs(url, **storage_options)
    if _GLOB_CHARACTERS.intersection(path):
        listing = fs.glob(path, detail=True)
    elif fs.isdir(path):
        listing = {name: info for name, info in fs.find(path, detail=True).items()
                   if name.lower().endswith(".pdf")}
    else:
        try:
            return [Input(url, fs, path, fs.size(path))]
        except FileNotFoundError:
            return [Input(url, fs, path, None)]
    return [Input(fs.unstrip_protocol(name), fs, name, info.get("size"))
            for name, info in sorted(listing.items()) if info.get("type") != "directory"]


# ---- the batch -----------------------------------------------------------------

def validate_many(inputs: Union[str, os.PathLike, Iterable], *, client: Optional[Client] = None,
                  profile: Any = None, limits: Optional[veltra.SafetyLimits] = None,
                  compliance_only: bool = False, files_per_task: Optional[int] = None,
                  bytes_per_task: int = DEFAULT_BYTES_PER_TASK, retries: int = 2,
                  storage_options: Optional[dict] = None, _before_file=None,
                  fallback_profile: Any = None) -> Iterator[dict]:
    """Validates the inputs on the Dask cluster of ``client`` (default: the current
    client) and yields one record per file and profile, in input order (a file's
    records in profile order), while the cluster works.

    ``inputs`` are paths, directories, glob patterns or fsspec URLs (see
    ``expand_inputs``); ``limits`` and ``compliance_only`` mean what they mean for
    ``validate_pdf`` / ``is_pdf_compliant``. ``profile`` is one profile, a list of
    them (a record for each), or None: a record per profile the file declares, as
    ``validate_declared`` gives them, with ``fallback_profile`` for a file that
    declares none. Compliance-only records then also name their ``profile``. Files are grouped into tasks of
    at most ``files_per_task`` files (default: enough tasks to keep every worker
    thread busy, up to 32 files a task) and ``bytes_per_task`` bytes.

    No file fails the batch: its error is its record. ``retries`` re-runs a task
    that raised. A task whose worker process died is retried by the scheduler (up to
    ``distributed.scheduler.allowed-failures`` times, then it fails with
    KilledWorker); its files are then tried one at a time, each as the batch's only
    task, and a file that still kills its worker on every try gets an error record
    with rule ``KilledWorker``. Worker deaths cost at most allowed-failures + 1
    tries for the group and as many for each of its files.

    ``storage_options`` go to fsspec for the listing and the reads (credentials,
    endpoints). An unknown ``profile`` raises ValueError (listing the valid ones)
    before any file is read; an input that cannot be listed raises OSError.

    ``_before_file`` is for tests: a picklable callable that the worker calls with
    each file's name before reading it (to make a file slow, fail, or kill its worker).

    Example::

        with cluster_client("local:4") as client:
            failing = [record["file"] for record in validate_many("inbox/", client=client, profile="2b")
                       if not record["compliant"]]
    """
    for _, record, _ in validate_inputs(
            expand_inputs(inputs, storage_options=storage_options), client=client, profile=profile,
            limits=limits, compliance_only=compliance_only, files_per_task=files_per_task,
            bytes_per_task=bytes_per_task, retries=retries, before_file=_before_file,
            fallback_profile=fallback_profile):
        yield record


# ---- clusters ------------------------------------------------------------------

def worker_memory_limit(limits: Optional[veltra.SafetyLimits] = None, *, threads_per_worker: int = 1,
                        inputs_in_memory: bool = False) -> Optional[int]:
    """A memory limit in bytes for a worker process that validates under these limits
    (default: the default limits), or None when they are unlimited.

    A local file is read in place (mapped, its pages given back behind each pass), so
    its size does not count. Per thread: ``max_total_decoded_content_size`` (the
    decoded streams a run may hold), ``max_decoded_stream_size`` (the stream being
    decoded) and ``WORKER_RUN_MEMORY`` (the reader's objects and the mapped pages a
    pass holds); per process, ``WORKER_BASE_MEMORY``. With ``inputs_in_memory`` (files
    on storage other than the local disk, which a worker reads into memory), also
    ``max_input_size`` per thread. Dask restarts a worker that passes 95% of its
    limit, so a file that needs more than its limits allow ends as a KilledWorker
    record instead of taking the machine's memory.
    """
    limits = limits if limits is not None else veltra.SafetyLimits()
    per_file = limits.max_total_decoded_content_size + limits.max_decoded_stream_size + WORKER_RUN_MEMORY
    if inputs_in_memory:
        per_file += limits.max_input_size
    if per_file >= 2**63:
        return None
    return WORKER_BASE_MEMORY + threads_per_worker * per_file


def local_workers(scheduler: str) -> Optional[int]:
    """N for "local:N" (ValueError unless N >= 1), None for a scheduler address."""
    if not scheduler.startswith("local:"):
        return None
    count = scheduler[len("local:"):]
    if not count.isdigit() or int(count) < 1:
        raise ValueError(f"local:N needs a number of workers of at least 1: {scheduler!r}")
    return int(count)


@contextlib.contextmanager
def cluster_client(scheduler: str, *, limits: Optional[veltra.SafetyLimits] = None) -> Iterator[Client]:
    """A client for a scheduler named as ``veltra --scheduler`` takes it: "local:N"
    starts a LocalCluster of N single-threaded worker processes with
    ``worker_memory_limit(limits)``; anything else is the address of a running
    scheduler ("tcp://scheduler:8786"). The cluster it starts is closed on leaving the
    ``with`` block; ValueError for "local:N" without a number of at least 1.

    Example::

        with cluster_client("local:2", limits=veltra.SafetyLimits()) as client:
            records = list(validate_many(["a.pdf", "b.pdf"], client=client, profile="ua1"))
    """
    workers = local_workers(scheduler)
    if workers is None:
        with Client(scheduler) as client:
            yield client
        return
    # Its HTTP server on any free port: on the default one, a second cluster on the
    # machine would print a warning into the command line's error output.
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      memory_limit=worker_memory_limit(limits), dashboard_address=":0",
                      silence_logs=logging.CRITICAL) as cluster, Client(cluster) as client:
        yield client
