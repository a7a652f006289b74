#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The damaged-file check: damaged copies of real PDFs through the installed `veltra`.

Every input is a source PDF with one to four kinds of damage applied (truncation, flipped
bytes, a zeroed, deleted, repeated or copied window, a changed number such as a /Length,
an xref offset or startxref, two object bodies swapped). Each goes through a full run and
a compliance run, the profile rotating over every profile and "as declared". An input
passes when both runs end in a result or a `veltra.ValidationError` subclass, the report's
str(), repr() and to_json() succeed and the JSON parses, the two verdicts agree when both
runs reach one, and each run stays under the CPU-time limit and the memory cap.

The runs happen in worker processes, each serving many inputs, with an address-space cap
(RLIMIT_AS); a worker that dies or overruns is killed and replaced. An input that fails
is saved in fuzz/regressions/damaged/ and replayed first on every later run, under every
profile.

Sources: fuzz/seeds/pdf always, and ../shared/corpus and ../shared/realworld (beside the
repository) when they are there. The inputs follow from --seed and the sorted source
list alone, so a run is repeatable.

    python3 fuzz/damage.py                  # the CI sample: 2000 inputs, about a minute
    python3 fuzz/damage.py --count 20000    # a long run
    python3 fuzz/damage.py --count 0        # only the saved regressions
"""

from __future__ import annotations

import argparse
import collections
import hashlib
import itertools
import json
import os
import random
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Iterable, Iterator, Optional

REPOSITORY = Path(__file__).resolve().parents[1]
SHARED = REPOSITORY.parent / "shared"
SOURCE_DIRS = [REPOSITORY / "fuzz" / "seeds" / "pdf", SHARED / "corpus", SHARED / "realworld"]
REGRESSIONS = REPOSITORY / "fuzz" / "regressions" / "damaged"

# Profile slots in rotation; None lets the run take the profile the document declares.
PROFILES: list[Optional[str]] = [None, "1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]


# ---------------------------------------------------------------------------------------
# Damage. Every operation takes the bytes and a Random and returns the damaged bytes and
# a short description (it names the damage in the failure list and the saved file's note).

def _position(data: bytes, rng: random.Random) -> int:
    """A byte position, biased to the two ends: the header and the xref table and
    trailer are where one changed byte does the most."""
    n = len(data)
    if n == 0:
        return 0
    r = rng.random()
    if r < 0.3:
        return max(0, n - 1 - rng.randrange(min(n, 2048)))
    if r < 0.4:
        return rng.randrange(min(n, 1024))
    return rng.randrange(n)


def _window(data: bytes, rng: random.Random) -> tuple[int, int]:
    start = _position(data, rng)
    length = min(len(data) - start, int(2 ** rng.uniform(0, 14)))
    return start, start + max(length, 0)


def truncate(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    at = _position(data, rng)
    return data[:at], f"truncate@{at}"


def flip_bytes(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    if not data:
        return data, "flip(empty)"
    out = bytearray(data)
    count = rng.choice([1, 1, 2, 4, 16])
    for _ in range(count):
        out[_position(data, rng)] ^= rng.randrange(1, 256)
    return bytes(out), f"flip{count}"


def zero_window(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    a, b = _window(data, rng)
    return data[:a] + bytes(b - a) + data[b:], f"zero[{a}:{b}]"


def delete_window(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    a, b = _window(data, rng)
    return data[:a] + data[b:], f"delete[{a}:{b}]"


def repeat_window(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    a, b = _window(data, rng)
    times = rng.choice([1, 1, 2, 8])
    return data[:b] + data[a:b] * times + data[b:], f"repeat[{a}:{b}]x{times}"


def copy_window(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    """A window of the file written over another place of it."""
    a, b = _window(data, rng)
    to = _position(data, rng)
    return data[:to] + data[a:b] + data[to + (b - a):], f"copy[{a}:{b}]->{to}"


# The numbers whose change a reader has to survive: stream lengths, xref entries and
# pointers, sizes and counts, object references.
_NUMBER_SITES = re.compile(
    rb"/(?:Length|Length1|Length2|Length3|Prev|Size|First|N|Count|XRefStm|DL)\s+(-?\d+)"
    rb"|(?<![\d.])(\d{10}) \d{5} [nf]"
    rb"|startxref\s+(-?\d+)"
    rb"|(?<![\d.])(\d+) \d+ R\b"
    rb"|/W\s*\[\s*(\d+)")


def _new_number(old: int, size: int, rng: random.Random) -> int:
    return rng.choice([
        0, 1, -1, old + 1, old - 1, old * 2, old // 2, old + rng.randrange(1, 4096),
        rng.randrange(size + 1), size, size + 1, 2 ** 31 - 1, 2 ** 31, 2 ** 32 + 1,
        2 ** 63 - 1, 2 ** 64, 10 ** 20])


def change_number(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    sites = list(_NUMBER_SITES.finditer(data))
    if not sites:
        return flip_bytes(data, rng)
    match = rng.choice(sites)
    group = next(g for g in range(1, 6) if match.group(g) is not None)
    a, b = match.span(group)
    old = int(data[a:b])
    new = _new_number(old, len(data), rng)
    # Keep the width of fixed-width xref fields, so only the value is wrong.
    text = str(new).encode()
    if group == 2 and 0 <= new < 10 ** 10:
        text = text.rjust(10, b"0")
    return data[:a] + text + data[b:], f"number@{a}:{old}->{new}"


_OBJECT = re.compile(rb"\d+\s+\d+\s+obj\b(.*?)\bendobj", re.S)


def swap_objects(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    bodies = [m.span(1) for m in _OBJECT.finditer(data)]
    if len(bodies) < 2:
        return delete_window(data, rng)
    (a1, b1), (a2, b2) = sorted(rng.sample(bodies, 2))
    out = data[:a1] + data[a2:b2] + data[b1:a2] + data[a1:b1] + data[b2:]
    return out, f"swap[{a1}:{b1}]<->[{a2}:{b2}]"


OPERATIONS: list[tuple[Callable[[bytes, random.Random], tuple[bytes, str]], int]] = [
    (truncate, 2), (flip_bytes, 3), (zero_window, 2), (delete_window, 2), (repeat_window, 2),
    (copy_window, 1), (change_number, 4), (swap_objects, 2)]


def damage(data: bytes, rng: random.Random) -> tuple[bytes, str]:
    operations, weights = zip(*OPERATIONS)
    steps = rng.choice([1, 1, 1, 2, 2, 3, 4])
    names = []
    for operation in rng.choices(operations, weights, k=steps):
        data, name = operation(data, rng)
        names.append(name)
    return data, "+".join(names)


# ---------------------------------------------------------------------------------------
# Inputs.

@dataclass
class Task:
    name: str          # where the bytes come from and what was done to them
    data: bytes
    profile: Optional[str]


def source_files() -> list[tuple[str, Path]]:
    found = []
    for folder in SOURCE_DIRS:
        if folder.is_dir():
            for path in folder.rglob("*.pdf"):
                if path.is_file():
                    found.append((f"{folder.name}/{path.relative_to(folder)}", path))
    return sorted(found)


def regression_tasks() -> list[Task]:
    tasks = []
    if REGRESSIONS.is_dir():
        for path in sorted(REGRESSIONS.glob("*.pdf")):
            data = path.read_bytes()
            tasks += [Task(f"regression {path.name}", data, p) for p in PROFILES]
    return tasks


def damaged_tasks(count: int, seed: int) -> Iterator[Task]:
    """The damaged inputs, made one at a time as the pool asks for them."""
    sources = source_files()
    if not sources:
        return
    cache: dict[Path, bytes] = {}
    for index in range(count):
        rng = random.Random(f"{seed}/{index}")
        label, path = rng.choice(sources)
        if path not in cache:
            if len(cache) >= 32:
                cache.clear()
            cache[path] = path.read_bytes()
        data, what = damage(cache[path], rng)
        yield Task(f"#{index} {label} {what}", data, PROFILES[index % len(PROFILES)])


# ---------------------------------------------------------------------------------------
# The worker: reads tasks from stdin (a JSON header line, then the bytes), answers one
# JSON line per task on stdout.

def _run(function, data, profile):
    """(outcome, seconds, result): the outcome is "result", an error class name or
    "unexpected ..." for anything that is not a ValidationError. The seconds are the
    run's CPU time, so that a busy machine does not make an input look slow."""
    import veltra
    started = time.process_time()
    try:
        result = function(data, profile=profile)
        outcome = "result"
    except veltra.ValidationError as error:
        result, outcome = None, type(error).__name__
        str(error)
    except Exception as error:  # noqa: BLE001 - anything else is the finding
        result, outcome = None, f"unexpected {type(error).__name__}: {error}"[:500]
    return outcome, time.process_time() - started, result


def check_one(data: bytes, profile: Optional[str], time_limit: float) -> dict:
    import veltra
    problems = []
    full, full_s, report = _run(veltra.validate_pdf_bytes, data, profile)
    if report is not None:
        try:
            str(report)
            repr(report)
            parsed = json.loads(report.to_json())
            if not isinstance(parsed, dict):
                problems.append("to_json() is not a JSON object")
        except Exception as error:  # noqa: BLE001
            problems.append(f"report not writable: {type(error).__name__}: {error}"[:500])
    lazy, lazy_s, verdict = _run(veltra.is_pdf_compliant_bytes, data, profile)
    if lazy == "result" and not isinstance(verdict, bool):
        problems.append(f"compliance run gave {type(verdict).__name__}, not bool")
    for name, outcome in (("full", full), ("compliance", lazy)):
        if outcome.startswith("unexpected"):
            problems.append(f"{name} run: {outcome}")
    if report is not None and isinstance(verdict, bool) and verdict != report.is_compliant:
        problems.append(f"verdicts differ: full {report.is_compliant}, compliance {verdict}")
    for name, seconds in (("full", full_s), ("compliance", lazy_s)):
        if seconds > time_limit:
            problems.append(f"{name} run took {seconds:.1f} s of CPU time")
    return {"full": full if full == "result" else full.split(":")[0],
            "compliance": lazy if lazy == "result" else lazy.split(":")[0],
            "seconds": max(full_s, lazy_s), "problems": problems}


def worker_main(memory_mb: int, time_limit: float) -> None:
    import resource
    cap = memory_mb << 20
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    import veltra  # noqa: F401 - loaded before the first task, under the cap
    stdin, stdout = sys.stdin.buffer, sys.stdout.buffer
    while True:
        header = stdin.readline()
        if not header:
            return
        task = json.loads(header)
        data = stdin.read(task["size"])
        answer = check_one(data, task["profile"], time_limit)
        answer["rss_mb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss >> 10
        stdout.write(json.dumps(answer).encode() + b"\n")
        stdout.flush()


# ---------------------------------------------------------------------------------------
# The pool: one task in flight per worker; a worker that dies or overruns is replaced.

@dataclass
class Worker:
    process: subprocess.Popen
    stderr: object
    task: Optional[Task] = None
    deadline: float = 0.0
    buffer: bytes = b""


@dataclass
class Tally:
    full: collections.Counter = field(default_factory=collections.Counter)
    compliance: collections.Counter = field(default_factory=collections.Counter)
    failures: list = field(default_factory=list)
    slowest: tuple = (0.0, "")
    rss_mb: int = 0
    done: int = 0


class Pool:
    def __init__(self, jobs: int, memory_mb: int, time_limit: float):
        self.memory_mb, self.time_limit = memory_mb, time_limit
        # A hung worker is one that has not answered long after its two runs should have
        # ended, with room for a fresh worker to load and for a machine that is busy.
        self.wall_limit = 6 * time_limit + 10
        self.selector = selectors.DefaultSelector()
        self.workers = [self._start() for _ in range(jobs)]

    def _start(self) -> Worker:
        stderr = tempfile.TemporaryFile()
        process = subprocess.Popen(
            [sys.executable, __file__, "--worker", "--memory-mb", str(self.memory_mb),
             "--time-limit", str(self.time_limit)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, cwd=tempfile.gettempdir())
        worker = Worker(process, stderr)
        self.selector.register(process.stdout, selectors.EVENT_READ, worker)
        return worker

    def _stop(self, worker: Worker) -> str:
        """Ends a worker and returns how it ended and the tail of what it wrote."""
        self.selector.unregister(worker.process.stdout)
        if worker.process.poll() is None:
            worker.process.kill()
        code = worker.process.wait()
        worker.process.stdin.close()
        worker.process.stdout.close()
        worker.stderr.seek(0)
        tail = worker.stderr.read()[-1000:].decode(errors="replace").strip()
        worker.stderr.close()
        how = f"signal {signal.Signals(-code).name}" if code < 0 else f"exit status {code}"
        return how + (f"; stderr: {tail}" if tail else "")

    def _replace(self, worker: Worker) -> str:
        how = self._stop(worker)
        self.workers[self.workers.index(worker)] = self._start()
        return how

    def _send(self, worker: Worker, task: Task) -> bool:
        header = json.dumps({"size": len(task.data), "profile": task.profile}).encode() + b"\n"
        try:
            worker.process.stdin.write(header + task.data)
            worker.process.stdin.flush()
        except BrokenPipeError:
            return False
        worker.task, worker.buffer = task, b""
        worker.deadline = time.monotonic() + self.wall_limit
        return True

    def run(self, tasks: Iterable[Task], tally: Tally, progress: Callable[[], None]) -> None:
        pending = iter(tasks)
        retry: Optional[Task] = None
        exhausted = False
        while not exhausted or retry or any(w.task for w in self.workers):
            for worker in list(self.workers):
                if worker.task is None and not exhausted:
                    task, retry = retry or next(pending, None), None
                    if task is None:
                        exhausted = True
                    elif not self._send(worker, task):  # died between tasks: retry on a new one
                        self._replace(worker)
                        retry = task
            busy = [w for w in self.workers if w.task]
            timeout = max(0.0, min(w.deadline for w in busy) - time.monotonic()) if busy else 0
            for key, _ in self.selector.select(timeout):
                worker = key.data
                chunk = os.read(worker.process.stdout.fileno(), 1 << 16)
                if not chunk:
                    task = worker.task
                    worker.task = None
                    how = self._replace(worker)
                    self._record(tally, task, None, f"worker died ({how})")
                    progress()
                    continue
                worker.buffer += chunk
                if worker.buffer.endswith(b"\n"):
                    task, worker.task = worker.task, None
                    self._record(tally, task, json.loads(worker.buffer), None)
                    progress()
            now = time.monotonic()
            for worker in list(self.workers):
                if worker.task and now > worker.deadline:
                    task, worker.task = worker.task, None
                    self._replace(worker)
                    self._record(tally, task, None, f"no answer within {self.wall_limit:.0f} s")
                    progress()

    def close(self) -> None:
        for worker in self.workers:
            worker.process.stdin.close()
            try:
                worker.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            self._stop(worker)

    @staticmethod
    def _record(tally: Tally, task: Task, answer: Optional[dict], death: Optional[str]) -> None:
        tally.done += 1
        if answer is None:
            tally.full["(died or hung)"] += 1
            tally.failures.append((task, [death]))
            return
        tally.full[answer["full"]] += 1
        tally.compliance[answer["compliance"]] += 1
        tally.rss_mb = max(tally.rss_mb, answer["rss_mb"])
        if answer["seconds"] > tally.slowest[0]:
            tally.slowest = (answer["seconds"], task.name)
        if answer["problems"]:
            tally.failures.append((task, answer["problems"]))


def save_regression(task: Task, problems: list[str]) -> Path:
    REGRESSIONS.mkdir(parents=True, exist_ok=True)
    path = REGRESSIONS / f"{hashlib.sha256(task.data).hexdigest()[:16]}.pdf"
    path.write_bytes(task.data)
    note = path.with_suffix(".txt")
    if not note.exists():
        note.write_text(f"{task.name}\nprofile {task.profile}\n" + "".join(f"{p}\n" for p in problems))
    return path


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=2000, help="damaged inputs (default 2000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the damage (default 1)")
    parser.add_argument("--jobs", type=int, default=2, help="worker processes (default 2)")
    parser.add_argument("--time-limit", type=float, default=10.0,
                        help="CPU seconds one run may take (default 10)")
    parser.add_argument("--memory-mb", type=int, default=2048,
                        help="address-space cap of a worker in MiB (default 2048)")
    parser.add_argument("--no-save", action="store_true", help="do not save failing inputs")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        worker_main(args.memory_mb, args.time_limit)
        return 0

    sources = source_files()
    if not any(SOURCE_DIRS[i].is_dir() for i in (1, 2)):
        print("damage: ../shared is not beside the repository; damaging fuzz/seeds/pdf only")
    replays = regression_tasks()
    total = len(replays) + (args.count if sources else 0)
    tasks = itertools.chain(replays, damaged_tasks(args.count, args.seed))
    print(f"damage: {total} inputs ({len(replays)} regression replays) "
          f"from {len(sources)} sources, seed {args.seed}, "
          f"{args.jobs} workers, {args.memory_mb} MiB cap, {args.time_limit:g} s CPU limit", flush=True)
    tally = Tally()
    started = time.monotonic()
    step = max(1, total // 10)

    def progress() -> None:
        if tally.done % step == 0 or tally.done == total:
            print(f"  {tally.done}/{total} after {time.monotonic() - started:.0f} s, "
                  f"{len(tally.failures)} failures", flush=True)

    # A terminated check still ends its workers (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    pool = Pool(args.jobs, args.memory_mb, args.time_limit)
    try:
        pool.run(tasks, tally, progress)
    finally:
        pool.close()

    print(f"full run:       {dict(sorted(tally.full.items()))}")
    print(f"compliance run: {dict(sorted(tally.compliance.items()))}")
    print(f"slowest input: {tally.slowest[0]:.2f} s of CPU time ({tally.slowest[1]}); "
          f"largest worker: {tally.rss_mb} MiB; {time.monotonic() - started:.0f} s in all")
    if not tally.failures:
        print(f"damage: all {total} inputs ended in a report or a ValidationError")
        return 0
    for task, problems in tally.failures:
        where = "" if args.no_save else f" -> {save_regression(task, problems).relative_to(REPOSITORY)}"
        print(f"FAILED {task.name} (profile {task.profile}){where}")
        for problem in problems:
            print(f"    {problem}")
    print(f"damage: {len(tally.failures)} of {total} inputs crashed, hung, overran a limit or "
          f"raised something other than a ValidationError; each is listed above"
          + ("" if args.no_save else " and saved in fuzz/regressions/damaged/ (replayed on every run)"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
