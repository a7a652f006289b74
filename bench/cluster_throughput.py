#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Throughput of batches on a Dask LocalCluster of one and of two worker processes
against the in-process thread pool, on the same files in one invocation, so that the
ratios compare across machines and load.

    python3 bench/cluster_throughput.py            # ../shared/realworld, else generated files
    python3 bench/cluster_throughput.py --repeat 5 --max-ms 0 some.pdf dir/

Modes, each over the whole file list, repeated in an interleaved order:
  threads-N   in process: validate_pdf on a pool of N threads (what `veltra --jobs N` does)
  workers-N   veltra.distributed.validate_many on a LocalCluster of N single-threaded
              worker processes (started before timing, warmed up by one batch)
It prints the median throughput of each mode and the ratios workers-2 / workers-1
(on two cores the target is at least 1.7 for files that take 5 ms or more),
workers-N / threads-N, and the cluster's per-file overhead: on tiny files,
(time through workers-1 - time on threads-1) / files, with the default grouping of
files into tasks and with one task per file.

The files: those of the inputs whose in-process validation takes between --min-ms and
--max-ms (the cap keeps the run short; 0 lifts it), listed again until one thread
needs --min-work seconds for them, so that the last task's tail weighs little. Each
file is validated against the profile it declares; a run that ends with an error
still counts.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import contextlib
import logging
import math
import os
import pathlib
import statistics
import sys
import tempfile
import time

from distributed import Client, LocalCluster

import veltra
from veltra import distributed

ROOT = pathlib.Path(__file__).resolve().parent.parent
REALWORLD = ROOT.parent / "shared" / "realworld"
sys.path.insert(0, str(ROOT / "tests"))
from pdf_builder import pdfa_pdf, simple_pdf, xmp_packet  # noqa: E402


def validate(path) -> None:
    try:
        veltra.validate_pdf(path)
    except veltra.ValidationError:
        pass


def in_process_seconds(path) -> float:
    start = time.perf_counter()
    validate(path)
    return time.perf_counter() - start


def generated_files(folder: pathlib.Path) -> list:
    """PDF/A-2b documents of 40 to 400 pages: 5 ms and more each on a current core."""
    paths = []
    for index, pages in enumerate(range(40, 440, 20)):
        path = folder / f"gen-{index:02d}-{pages}-pages.pdf"
        path.write_bytes(simple_pdf(pages=pages, content=b"q 0.5 g 10 10 200 200 re f Q 0 0 m 100 100 l S",
                                    metadata=xmp_packet(pdfa=(2, "B")), xref="stream", object_streams=True))
        paths.append(str(path))
    return paths


def tiny_files(folder: pathlib.Path, count: int) -> list:
    data = pdfa_pdf()
    paths = []
    for index in range(count):
        path = folder / f"tiny-{index:04d}.pdf"
        path.write_bytes(data)
        paths.append(str(path))
    return paths


def expand(arguments: list) -> list:
    paths = []
    for argument in arguments:
        path = pathlib.Path(argument)
        paths.extend(sorted(map(str, path.rglob("*.pdf"))) if path.is_dir() else [str(path)])
    return paths


def select(paths: list, min_ms: float, max_ms: float) -> list:
    chosen = []
    for path in paths:
        milliseconds = 1000 * in_process_seconds(path)
        if milliseconds >= min_ms and (max_ms <= 0 or milliseconds <= max_ms):
            chosen.append(path)
    return chosen


# ---- the modes ------------------------------------------------------------------------

def on_threads(threads: int):
    def run(paths: list) -> None:
        with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
            list(pool.map(validate, paths))
    return run


def on_cluster(client: Client, **grouping):
    def run(paths: list) -> None:
        for record in distributed.validate_many(paths, client=client, **grouping):
            assert "file" in record
    return run


def seconds(run, paths: list) -> float:
    start = time.perf_counter()
    run(paths)
    return time.perf_counter() - start


def medians(modes: dict, paths: list, repeat: int) -> dict:
    """Median seconds of each mode over the paths, the modes interleaved per repetition."""
    times = {name: [] for name in modes}
    for _ in range(repeat):
        for name, run in modes.items():
            times[name].append(seconds(run, paths))
    return {name: statistics.median(values) for name, values in times.items()}


@contextlib.contextmanager
def cluster(workers: int):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                      memory_limit=distributed.worker_memory_limit(), silence_logs=logging.CRITICAL) as local, \
            Client(local) as client:
        yield client


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="*", help="files or folders (default: ../shared/realworld)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--min-ms", type=float, default=5.0, help="keep files that take at least this long")
    parser.add_argument("--max-ms", type=float, default=1000.0, help="and at most this long (0: no cap)")
    parser.add_argument("--min-work", type=float, default=4.0, help="seconds of work in one thread")
    parser.add_argument("--tiny", type=int, default=400, help="tiny files for the per-file overhead")
    args = parser.parse_args(argv)

    with tempfile.TemporaryDirectory(prefix="veltra-bench-distributed-") as folder:
        folder = pathlib.Path(folder)
        inputs = args.inputs or ([str(REALWORLD)] if REALWORLD.is_dir() else [])
        paths = select(expand(inputs) if inputs else generated_files(folder), args.min_ms, args.max_ms)
        if not paths:
            print("no file takes between --min-ms and --max-ms")
            return 1
        tiny = tiny_files(folder, args.tiny)
        work = sum(in_process_seconds(path) for path in paths)
        copies = max(1, math.ceil(args.min_work / work))
        paths, work = paths * copies, work * copies
        print(f"{len(paths)} files ({copies} times {len(paths) // copies}) of {args.min_ms:g} ms or more "
              f"({work:.2f} s in one thread), "
              f"{len(tiny)} tiny files, {args.repeat} repetitions, {os.cpu_count()} CPUs, "
              f"load average {os.getloadavg()[0]:.2f}")

        with cluster(1) as one, cluster(2) as two:
            modes = {"threads-1": on_threads(1), "threads-2": on_threads(2),
                     "workers-1": on_cluster(one), "workers-2": on_cluster(two)}
            for run in (modes["workers-1"], modes["workers-2"]):
                run(tiny[:8])  # the workers import veltra and fsspec
            times = medians(modes, paths, args.repeat)
            overhead = medians({"threads-1": on_threads(1), "workers-1": on_cluster(one),
                                "workers-1, a task per file": on_cluster(one, files_per_task=1)},
                               tiny, args.repeat)

    print(f"\n{'mode':<12}{'seconds':>10}{'files/s':>10}")
    for name, value in times.items():
        print(f"{name:<12}{value:>10.3f}{len(paths) / value:>10.1f}")
    print("\nratios of throughput")
    scaling = times["workers-1"] / times["workers-2"]
    print(f"  workers-2 / workers-1  {scaling:6.2f}   (target >= 1.7 on two cores)")
    print(f"  workers-1 / threads-1  {times['threads-1'] / times['workers-1']:6.2f}")
    print(f"  workers-2 / threads-2  {times['threads-2'] / times['workers-2']:6.2f}")
    print(f"  threads-2 / threads-1  {times['threads-1'] / times['threads-2']:6.2f}")
    print(f"\nper-file overhead of the cluster, on {len(tiny)} tiny files "
          f"({1000 * overhead['threads-1'] / len(tiny):.3f} ms each in process)")
    for name in ("workers-1", "workers-1, a task per file"):
        extra = (overhead[name] - overhead["threads-1"]) / len(tiny)
        print(f"  {name:<28}{1000 * extra:8.3f} ms")
    print(f"\nload average at the end {os.getloadavg()[0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
