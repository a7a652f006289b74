# SPDX-License-Identifier: Apache-2.0
"""The client side of a batch on a Dask cluster: the files, already listed, go out in
group tasks (``_batch_task.validate_group``) and their results come back in input
order, while the cluster works. ``veltra.distributed.validate_many`` and the command
line's ``--scheduler`` both run their batches here.
"""

from __future__ import annotations

import bisect
import heapq
import math
import uuid
from typing import Any, Callable, Iterator, Optional

from distributed import Client, KilledWorker, as_completed, get_client

import veltra
from veltra._batch_task import TaskOptions, profile_list, validate_group
from veltra._records import error_record
from veltra._settings import check_profile, limits_fields

MAX_FILES_PER_TASK = 32
DEFAULT_BYTES_PER_TASK = 64 * 2**20


def validate_inputs(inputs: list, *, client: Optional[Client], profile: Any,
                    limits: Optional[veltra.SafetyLimits], compliance_only: bool,
                    files_per_task: Optional[int] = None, bytes_per_task: int = DEFAULT_BYTES_PER_TASK,
                    retries: int = 2, report_extras: bool = False,
                    before_file: Optional[Callable[[str], None]] = None, fallback_profile: Any = None,
                    per_file: bool = False) -> Iterator[tuple]:
    """(input, record, extras) for each record (a file has one per profile), in input
    order; with ``per_file``, (input, [(record, extras), ...]) for each ``Input``.
    Extras (the report's text form and document facts, see _batch_task.Result) only
    with report_extras. The arguments mean what they mean for
    ``veltra.distributed.validate_many``; an unknown profile raises ValueError before
    any task is sent."""
    for one in profile_list(profile):
        check_profile(one)
    check_profile(fallback_profile)
    client = client if client is not None else get_client()
    options = TaskOptions(profile=profile, fallback_profile=fallback_profile, limits=limits_fields(limits),
                          compliance_only=compliance_only, report_extras=report_extras, before_file=before_file)
    threads = max(1, sum(client.nthreads().values()))
    if files_per_task is None:
        files_per_task = min(MAX_FILES_PER_TASK, max(1, math.ceil(len(inputs) / (4 * threads))))
    # Results wait on the client for the ones before them; a window of groups past the
    # oldest unfinished one bounds that.
    batch = _Batch(client, inputs, options, retries)
    for item, results in batch.run(_group(inputs, files_per_task, bytes_per_task), window=max(16, 4 * threads)):
        if per_file:
            yield item, results
        else:
            for record, extras in results:
                yield item, record, extras


def _group(inputs: list, files_per_task: int, bytes_per_task: int) -> list:
    """Consecutive index ranges [start, end) with at most files_per_task files and,
    unless it is a single file, at most bytes_per_task bytes."""
    groups, start, size = [], 0, 0
    for index, item in enumerate(inputs):
        item_size = item.size or 0
        if index > start and (index - start >= files_per_task or size + item_size > bytes_per_task):
            groups.append((start, index))
            start, size = index, 0
        size += item_size
    if start < len(inputs):
        groups.append((start, len(inputs)))
    return groups


class _Batch:
    """The tasks of one batch and their results, handed out in input order."""

    def __init__(self, client: Client, inputs: list, options: TaskOptions, retries: int):
        self.client, self.inputs, self.options, self.retries = client, inputs, options, retries
        self.key = f"veltra-validate-{uuid.uuid4().hex}"
        self.running: dict = {}  # future -> (start, end, alone)
        self.completed = as_completed()
        self.results: dict = {}  # input index -> [(record, extras), ...], one per profile
        self.suspects: list = []  # heap of the indices of files to try alone

    def run(self, groups: list, window: int) -> Iterator[tuple]:
        group_ends = [end for _, end in groups]
        submitted = emitted = 0
        try:
            while emitted < len(self.inputs):
                if self.suspects:
                    if not self.running:
                        index = heapq.heappop(self.suspects)
                        self.submit(index, index + 1, alone=True)
                else:
                    while (submitted < len(groups)
                           and submitted - bisect.bisect_right(group_ends, emitted) < window):
                        self.submit(*groups[submitted])
                        submitted += 1
                self.settle(next(self.completed))
                while emitted in self.results:
                    yield self.inputs[emitted], self.results.pop(emitted)
                    emitted += 1
        finally:
            if self.running:
                self.client.cancel(list(self.running))

    def submit(self, start: int, end: int, alone: bool = False) -> None:
        future = self.client.submit(validate_group, self.inputs[start:end], self.options,
                                    key=f"{self.key}-{start}-{end}{'-alone' if alone else ''}",
                                    retries=self.retries, pure=False)
        self.running[future] = (start, end, alone)
        self.completed.add(future)

    def settle(self, future) -> None:
        start, end, alone = self.running.pop(future)
        if future.status == "finished":
            self.results.update(zip(range(start, end), future.result()))
        elif isinstance(error := _task_error(future), KilledWorker) and not alone:
            # The scheduler blames every task a dying worker held, queued ones too, so
            # any of these files may be innocent. Each is tried again as the only task
            # of the batch on the cluster: then a death is that file's own.
            for index in range(start, end):
                heapq.heappush(self.suspects, index)
        else:
            for index in range(start, end):
                self.results[index] = [(_task_error_record(self.inputs[index].name, error), None)]
        future.release()


def _task_error(future) -> BaseException:
    """Why a task has no result: its exception, or the cancellation (a lost scheduler)."""
    try:
        return future.exception()
    except BaseException as error:  # a cancelled future raises instead of returning
        return error


def _task_error_record(name: str, error: BaseException) -> dict:
    if isinstance(error, KilledWorker):
        return error_record(name, error, "the worker process died on every try while validating this file "
                                         "(killed by the system, for example for its memory)")
    return error_record(name, error)
