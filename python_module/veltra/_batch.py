# SPDX-License-Identifier: Apache-2.0
"""Where a command-line batch runs: on a local thread pool, or on a Dask cluster
(``--scheduler``). Both runners list the inputs and yield one ``Outcome`` per file
in input order while the rest of the batch is still running, so the output does not
depend on where it ran.

Nothing here imports Dask until a cluster runner is made: a local batch works
without the ``dask`` extra.
"""

from __future__ import annotations

import builtins
import concurrent.futures
import contextlib
import json
import os
import stat
import sys
import types
from typing import Any, Generator, Optional, Protocol, Sequence

import veltra
from veltra import _inputs, _records
from veltra._batch_task import input_too_large
from veltra._outcome import Outcome, outcomes_of, validate_file
from veltra._progress import Progress


class Runner(Protocol):
    def files(self, arguments: Sequence[str], errors: list) -> list:
        """The files of the arguments, in order; listing errors (OSError) go to errors."""

    def outcomes(self, files: list, progress: Progress) -> Generator[Outcome, None, None]:
        """The outcomes of the files, in their order; files are counted on progress
        as they finish. Closing the generator stops the work still running."""


class ClusterUnavailable(Exception):
    """The scheduler cannot be reached: the batch ends with one error line."""


class LocalRunner:
    """The files of the local file system, validated on a pool of threads (the
    validator releases the interpreter, so threads run in parallel)."""

    def __init__(self, profiles: tuple, fallback_profile: Any, limits: veltra.SafetyLimits, compliance_only: bool,
                 jobs: int):
        """``profiles``: a record per file and profile; empty for one per declared profile."""
        self.profiles, self.fallback_profile = profiles, fallback_profile
        self.limits, self.compliance_only, self.jobs = limits, compliance_only, jobs

    def files(self, arguments: Sequence[str], errors: list) -> list:
        return _inputs.local_files(arguments, errors)

    def outcomes(self, files: list, progress: Progress) -> Generator[Outcome, None, None]:
        if self.jobs == 1 or len(files) <= 1:
            for path in files:
                outcomes = self._validate(path)
                progress.count(1)
                yield from outcomes
            return
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(self.jobs, len(files))) as pool:
            futures = [pool.submit(self._validate, path) for path in files]
            pending, next_index = set(futures), 0
            try:
                while pending:
                    done, pending = concurrent.futures.wait(pending,
                                                            return_when=concurrent.futures.FIRST_COMPLETED)
                    progress.advance(len(done))
                    while next_index < len(futures) and futures[next_index].done():
                        yield from futures[next_index].result()
                        next_index += 1
            except BaseException:
                # Interrupted, or the consumer stopped: start nothing more.
                for future in futures:
                    future.cancel()
                raise

    def _validate(self, path: str) -> list:
        """The file's outcomes, one per profile."""
        if path == STDIN:
            return self._validate_stdin()
        return validate_file(path, self.profiles, self.fallback_profile, self.limits, self.compliance_only)

    def _validate_stdin(self) -> list:
        """The PDF on standard input, validated from its bytes. Its records are named
        ``<stdin>``, as a Dask worker names the file of its record."""
        try:
            # Redirected from a file, standard input is read in place from that file,
            # as a path is; a pipe is read into memory.
            data = _stdin_file() or _read_stdin(self.limits.max_input_size)
        except Exception as error:  # as validate_file: one line per profile, never a traceback
            return [Outcome(STDIN_NAME, error=error, profile=profile) for profile in self.profiles or (None,)]
        outcomes = outcomes_of(STDIN_NAME, data, self.profiles, self.fallback_profile, self.limits,
                               self.compliance_only)
        if isinstance(data, str):
            for outcome in outcomes:  # named as standard input, not as the descriptor's path
                if isinstance(outcome.error, OSError) and outcome.error.filename is not None:
                    outcome.error = OSError(outcome.error.errno, outcome.error.strerror)
        for outcome in outcomes:
            if outcome.report is not None:
                report = outcome.report
                fields = json.loads(report.to_json())
                fields.pop("file", None)  # a report read from the path names /dev/fd/0
                record = {"file": STDIN_NAME, **fields}
                extras = {"text": str(report), "document": _records.document_facts(report)}
                outcome.report = _RecordReport(record, extras)
        return outcomes


# The input that names standard input, and the name its record gets.
STDIN = "-"
STDIN_NAME = "<stdin>"


def _stdin_file() -> Optional[str]:
    """A path that opens the regular file standard input was redirected from; None when
    it is a pipe, a terminal or closed."""
    try:
        if not stat.S_ISREG(os.fstat(sys.stdin.fileno()).st_mode):
            return None
    except (OSError, ValueError, AttributeError):
        return None
    path = f"/dev/fd/{sys.stdin.fileno()}"
    return path if os.path.exists(path) else None


def _read_stdin(limit: int) -> bytes:
    """Standard input to its end, keeping no more than one byte past ``limit``; more
    than ``limit`` bytes is the binding's input-size error, with the true size."""
    stream = sys.stdin.buffer
    kept = bytearray()
    total = 0
    while chunk := stream.read(1 << 20):
        total += len(chunk)
        if len(kept) <= limit:
            kept += chunk[:limit + 1 - len(kept)]
    if total > limit:
        raise input_too_large(total, limit)
    return bytes(kept)


class ClusterRunner:
    """The files, globs and fsspec URLs of the arguments, listed here and validated on
    the Dask cluster of ``scheduler`` (an address, or local:N for a LocalCluster).

    Records come back from the workers, never reports (reports cannot be pickled);
    with each report's record come its text form and document facts, so that the
    writers see what a local run gives them.
    """

    def __init__(self, scheduler: str, profiles: tuple, fallback_profile: Any, limits: veltra.SafetyLimits,
                 compliance_only: bool):
        """Raises ImportError without the dask extra, ValueError for a malformed local:N."""
        from veltra import distributed

        distributed.local_workers(scheduler)
        self.scheduler, self.profiles, self.fallback_profile = scheduler, profiles, fallback_profile
        self.limits, self.compliance_only = limits, compliance_only

    def files(self, arguments: Sequence[str], errors: list) -> list:
        from veltra import distributed

        return distributed.expand_inputs(arguments, errors=errors)

    def outcomes(self, files: list, progress: Progress) -> Generator[Outcome, None, None]:
        if not files:
            return  # no cluster for nothing to do
        from veltra import _cluster, distributed

        with contextlib.ExitStack() as stack:
            try:
                client = stack.enter_context(distributed.cluster_client(self.scheduler, limits=self.limits))
            except OSError as error:
                raise ClusterUnavailable(f"cannot reach the scheduler {self.scheduler}: {error}") from None
            for item, results in _cluster.validate_inputs(
                    files, client=client, profile=self.profiles or None, fallback_profile=self.fallback_profile,
                    limits=self.limits, compliance_only=self.compliance_only, report_extras=True,
                    per_file=True):
                progress.count(1)
                for record, extras in results:
                    yield _outcome_of_record(item.name, record, extras)


def _outcome_of_record(name: str, record: dict, extras: Optional[dict]) -> Outcome:
    if "error" in record:
        return Outcome(name, error=_remote_error(record["error"]), profile=record.get("profile"))
    if "failures" not in record:
        return Outcome(name, compliant=record["compliant"], profile=record.get("profile"))
    assert extras is not None, "a report's record always comes with its text form and document facts"
    return Outcome(name, report=_RecordReport(record, extras), compliant=record["compliant"])


class _RecordReport:
    """A report's record standing in for the report in the writers, which use its JSON,
    its text form, its verdict and its document facts."""

    def __init__(self, record: dict, extras: dict):
        self.record, self.text = record, extras["text"]
        self.document = types.SimpleNamespace(**extras["document"])

    @property
    def is_compliant(self) -> bool:
        compliant: bool = self.record["compliant"]
        return compliant

    def to_json(self) -> str:
        return _records.json_text(self.record)

    def __str__(self) -> str:
        return self.text


def _remote_error(error: dict) -> Exception:
    """An exception of the record's class name with its message, for the error line:
    veltra's and the built-in ones are themselves, other names (KilledWorker) a plain
    subclass."""
    rule, message = error["rule"], error["message"]
    kind = getattr(veltra, rule, None) or getattr(builtins, rule, None)
    if isinstance(kind, type) and issubclass(kind, Exception):
        try:
            made = kind(message)
        except TypeError:  # a class that wants more than a message (UnicodeDecodeError)
            pass
        else:
            if isinstance(made, veltra.SafetyLimitError):
                made.limit_names = tuple(error.get("limits") or ())
            return made
    return type(rule, (Exception,), {"__module__": __name__})(message)
