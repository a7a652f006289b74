# SPDX-License-Identifier: Apache-2.0
"""Batch validation on a Dask LocalCluster of two single-threaded worker processes:
the records equal the in-process results, whatever the storage, the grouping, the
errors and the deaths of worker processes."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import dask
import fsspec
import pytest
from distributed import Client, LocalCluster

import veltra
from veltra import _cli as cli
from veltra import _cluster, distributed
from veltra._inputs import local_files as collect_inputs
from veltra._records import error_record, printable
from veltra.distributed import expand_inputs, validate_many
from pdf_builder import Name, PdfBuilder, pdfa_pdf, simple_pdf, xmp_packet

CORPUS = Path(__file__).resolve().parents[2] / ".." / "shared" / "corpus"


@pytest.fixture(scope="module")
def client():
    # One allowed failure: a task is tried on two workers before KilledWorker, which
    # keeps the tests of dying workers short.
    with dask.config.set({"distributed.scheduler.allowed-failures": 1}):
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
                Client(cluster) as client:
            yield client


def non_catalog_root():
    b = PdfBuilder()
    doc = b.minimal_document()
    b.get(doc.catalog)["Type"] = Name("NotCatalog")
    return b.build()


# name -> bytes of the built folder: each outcome a record can have.
BUILT = {
    "good.pdf": pdfa_pdf(),
    "undeclared.pdf": simple_pdf(),  # a profile error unless one is given
    "sub/bad.PDF": non_catalog_root(),
    "sub/deeper/junk.pdf": b"this is no PDF",
    "sub/pdfa1.pdf": pdfa_pdf(part=1),
    "sub/no-binary-comment.pdf": pdfa_pdf(binary_comment=False),  # declares 2b, fails it
    "notes.txt": b"not a PDF input",  # not listed by the walk
}


@pytest.fixture
def folder(tmp_path):
    for name, data in BUILT.items():
        path = tmp_path / "batch" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    # A name that is no UTF-8: the record names it as validate_pdf does.
    (tmp_path / "batch" / os.fsdecode(b"caf\xe9.pdf")).write_bytes(pdfa_pdf())
    return tmp_path / "batch"


def in_process(path, *, profile=None, limits=None, compliance_only=False):
    """The record of the in-process run, as the command line writes it."""
    try:
        if compliance_only:
            verdict = veltra.is_pdf_compliant(path, profile=profile, limits=limits)
            return {"file": printable(path), "compliant": verdict}
        return json.loads(veltra.validate_pdf(path, profile=profile, limits=limits).to_json())
    except Exception as error:
        return error_record(path, error, profile=profile)


def local_files(folder):
    return [item.name for item in expand_inputs(str(folder))]


@pytest.mark.parametrize("profile, limits, compliance_only", [
    (None, None, False),
    ("1b", None, False),
    ("2b", None, True),
    (None, veltra.SafetyLimits(max_input_size=1170), False),  # the PDF/A files are 1172 bytes, one 1166
    (None, veltra.SafetyLimits(max_object_count=4), False),  # checked by the binding on the worker
    ("2u", veltra.SafetyLimits.unlimited(), False),
], ids=["declared-profile", "profile-1b", "compliance-only", "input-size-limit", "object-limit", "unlimited"])
def test_built_folder_equals_in_process(client, folder, profile, limits, compliance_only):
    expected = [in_process(name, profile=profile, limits=limits, compliance_only=compliance_only)
                for name in local_files(folder)]
    records = list(validate_many(str(folder), client=client, profile=profile, limits=limits,
                                 compliance_only=compliance_only))
    assert records == expected


def test_built_folder_has_every_kind_of_record(folder):
    records = [in_process(name) for name in local_files(folder)]
    rules = {record["error"]["rule"] for record in records if "error" in record}
    assert rules == {"ParseError", "ProfileError"}
    assert {record["compliant"] for record in records if "error" not in record} == {True, False}


@pytest.mark.skipif(not CORPUS.is_dir(), reason="the shared corpus is not here")
def test_corpus_folder_equals_in_process(client):
    records = list(validate_many(str(CORPUS), client=client))
    expected = [in_process(name) for name in local_files(CORPUS)]
    assert len(expected) > 100
    assert records == expected


@pytest.mark.parametrize("files_per_task, bytes_per_task", [
    (1, distributed.DEFAULT_BYTES_PER_TASK),  # more tasks than the submission window
    (5, distributed.DEFAULT_BYTES_PER_TASK),
    (64, 1),  # every file over the byte budget: one file a task
])
def test_grouping_keeps_one_record_per_input_in_order(client, folder, files_per_task, bytes_per_task):
    names = local_files(folder) * 8
    records = list(validate_many(names, client=client, profile="2b", files_per_task=files_per_task,
                                 bytes_per_task=bytes_per_task))
    assert records == [in_process(name, profile="2b") for name in names]


def sizes(*sizes):
    return [distributed.Input(str(index), None, str(index), size) for index, size in enumerate(sizes)]


@pytest.mark.parametrize("inputs, files_per_task, bytes_per_task, groups", [
    (sizes(1, 1, 1, 1, 1), 2, 100, [(0, 2), (2, 4), (4, 5)]),
    (sizes(60, 50, 40, 11), 10, 100, [(0, 1), (1, 3), (3, 4)]),
    (sizes(60, 40, 50, 10), 10, 100, [(0, 2), (2, 4)]),  # up to the budget inclusive
    (sizes(500, 1, 1), 10, 100, [(0, 1), (1, 3)]),  # a large file has a task of its own
    (sizes(None, None, 5), 10, 4, [(0, 2), (2, 3)]),  # unknown sizes count nothing
    ([], 3, 100, []),
], ids=["by-count", "by-size", "size-budget-inclusive", "large-file-alone", "unknown-size", "empty"])
def test_group(inputs, files_per_task, bytes_per_task, groups):
    assert _cluster._group(inputs, files_per_task, bytes_per_task) == groups


# ---- inputs ------------------------------------------------------------------------

def test_local_directory_walk_is_the_command_line_walk(folder, monkeypatch):
    monkeypatch.chdir(folder.parent)
    walk_errors = []
    assert local_files("batch") == collect_inputs(["batch"], walk_errors)
    assert walk_errors == []


def test_inputs_in_order_with_globs_urls_and_missing_files(folder, monkeypatch):
    monkeypatch.chdir(folder)
    url = (folder / "good.pdf").as_uri()
    items = expand_inputs(["sub/*.pdf", "absent.pdf", url, Path("good.pdf")])
    names = ["sub/no-binary-comment.pdf", "sub/pdfa1.pdf", "absent.pdf", url, "good.pdf"]
    assert [item.name for item in items] == names
    assert [item.size for item in items] == [len(BUILT[names[0]]), len(BUILT[names[1]]), None,
                                             len(BUILT["good.pdf"]), len(BUILT["good.pdf"])]
    assert items[2].path == str(folder / "absent.pdf")  # read by absolute path on the workers


def test_listing_errors_are_collected_or_raised(folder):
    errors = []
    items = expand_inputs(["nosuchprotocol://bucket/", str(folder / "good.pdf")], errors=errors)
    assert [item.name for item in items] == [str(folder / "good.pdf")]
    assert [error.filename for error in errors] == ["nosuchprotocol://bucket/"]
    with pytest.raises(ValueError):
        expand_inputs("nosuchprotocol://bucket/")


def test_missing_and_unreadable_files_have_the_in_process_records(client, folder, monkeypatch):
    monkeypatch.chdir(folder)
    records = list(validate_many(["absent.pdf", "sub/deeper", "good.pdf"], client=client))
    assert records == [in_process(name) for name in ["absent.pdf", "sub/deeper/junk.pdf", "good.pdf"]]
    assert records[0]["error"] == {"kind": "operational", "rule": "FileNotFoundError",
                                   "message": f"{os.strerror(2)} (os error 2)"}


def store_in_memory(files):
    """Puts the files in this process's memory:// file system (each worker has its own)."""
    fs = fsspec.filesystem("memory")
    for path, data in files.items():
        fs.pipe(path, data)


def test_memory_urls(client):
    files = {"/batch/a.pdf": pdfa_pdf(), "/batch/sub/b.pdf": non_catalog_root(),
             "/batch/c.PDF": b"this is no PDF", "/batch/readme.txt": b"x", "/other/d.pdf": simple_pdf()}
    store_in_memory(files)  # the client lists
    client.wait_for_workers(2)
    client.run(store_in_memory, files)  # the workers read
    records = list(validate_many(["memory://batch", "memory://other/d.pdf", "memory://other/absent.pdf"],
                                 client=client, profile="2b"))
    names = ["memory:///batch/a.pdf", "memory:///batch/c.PDF", "memory:///batch/sub/b.pdf",
             "memory://other/d.pdf", "memory://other/absent.pdf"]
    assert [record["file"] for record in records] == names
    for record, path in zip(records[:4], ["/batch/a.pdf", "/batch/c.PDF", "/batch/sub/b.pdf", "/other/d.pdf"]):
        try:
            expected = json.loads(veltra.validate_pdf_bytes(files[path], profile="2b").to_json())
        except veltra.ParseError as error:
            expected = error_record(record["file"], error, profile="2b")
        assert record == {"file": record["file"], **expected}
    assert records[4]["error"]["rule"] == "FileNotFoundError"


# ---- errors and dying workers -------------------------------------------------------

class Misbehave:
    """A test hook run on the worker before each file (validate_many's _before_file):
    a file named raise-* raises, kill-always-* kills its worker process every time,
    wait-* records its worker's pid in <name>.pid and waits to be killed (only the
    first time: on its retry the pid file is there)."""

    def __call__(self, name):
        base = os.path.basename(name)
        if base.startswith("raise-"):
            raise RuntimeError("the hook fails on " + base)
        if base.startswith("kill-always-"):
            os.kill(os.getpid(), signal.SIGKILL)
        if base.startswith("wait-"):
            try:
                descriptor = os.open(name + ".pid", os.O_WRONLY | os.O_CREAT | os.O_EXCL)
            except FileExistsError:
                return
            os.write(descriptor, str(os.getpid()).encode())
            os.close(descriptor)
            time.sleep(300)


def batch_of(folder, names):
    for name in names:
        (folder / name).write_bytes(pdfa_pdf())
    return [str(folder / name) for name in names]


@pytest.mark.parametrize("profile, fallback_profile, compliance_only", [
    (["2b", "ua1"], None, False),
    (None, "1b", False),
    (["2b", "ua1"], None, True),
], ids=["two-profiles", "fallback", "two-profiles-compliance-only"])
def test_a_record_per_file_and_profile_equals_in_process(client, tmp_path, profile, fallback_profile,
                                                          compliance_only):
    (tmp_path / "dual.pdf").write_bytes(pdfa_pdf(metadata=xmp_packet(pdfa=(2, "B"), pdfua=1)))
    (tmp_path / "undeclared.pdf").write_bytes(simple_pdf())
    (tmp_path / "junk.pdf").write_bytes(b"this is no PDF")
    names = [str(tmp_path / name) for name in ("dual.pdf", "undeclared.pdf", "junk.pdf")]
    records = list(validate_many(names, client=client, profile=profile, fallback_profile=fallback_profile,
                                 compliance_only=compliance_only, files_per_task=2))
    expected = []
    for name in names:
        if profile is not None:
            for one in profile:
                record = in_process(name, profile=one, compliance_only=compliance_only)
                expected.append({"file": record.pop("file"), "profile": one, **record}
                                if compliance_only else record)
        else:
            try:
                expected += [json.loads(report.to_json())
                             for report in veltra.validate_declared(name, fallback_profile=fallback_profile)]
            except Exception as error:
                expected.append(error_record(name, error))
    assert records == expected


def test_a_failing_file_is_one_error_record(client, tmp_path):
    names = batch_of(tmp_path, ["a.pdf", "raise-b.pdf", "c.pdf"])
    records = list(validate_many(names, client=client, files_per_task=3, _before_file=Misbehave()))
    assert records[0] == in_process(names[0]) and records[2] == in_process(names[2])
    assert records[1] == {"file": names[1], "profile": None, "compliant": False, "failures": [],
                          "error": {"kind": "operational", "rule": "RuntimeError",
                                    "message": "the hook fails on raise-b.pdf"}}


def test_a_file_that_kills_every_worker_becomes_an_error_record(client, tmp_path):
    names = batch_of(tmp_path, ["a.pdf", "kill-always-b.pdf", "c.pdf", "d.pdf"])
    records = list(validate_many(names, client=client, files_per_task=2, _before_file=Misbehave()))
    assert [record["file"] for record in records] == names
    assert records[1]["error"]["rule"] == "KilledWorker"
    assert records[1]["error"]["kind"] == "operational"
    # Its group-mate was retried alone; the other group never saw a death.
    assert [records[i] for i in (0, 2, 3)] == [in_process(names[i]) for i in (0, 2, 3)]


def test_a_worker_killed_from_outside_is_retried_elsewhere(client, tmp_path):
    names = batch_of(tmp_path, ["a.pdf", "wait-b.pdf", "c.pdf", "d.pdf", "e.pdf"])
    pid_file = Path(names[1] + ".pid")
    client.wait_for_workers(2)  # the nannies may still be restarting workers killed before
    worker_pids = set(client.run(os.getpid).values())

    def kill_when_waiting():
        for _ in range(6000):  # the waiting task writes its pid soon; give up after minutes
            if pid_file.exists() and pid_file.read_text():
                os.kill(int(pid_file.read_text()), signal.SIGKILL)
                return
            time.sleep(0.05)

    killer = threading.Thread(target=kill_when_waiting)
    killer.start()
    try:
        records = list(validate_many(names, client=client, files_per_task=2, _before_file=Misbehave()))
    finally:
        killer.join()
    assert int(pid_file.read_text()) in worker_pids
    assert records == [in_process(name) for name in names]


# ---- clusters and the command line -----------------------------------------------------

def test_worker_memory_limit_follows_the_limits():
    base = veltra.SafetyLimits()
    more_content = veltra.SafetyLimits(max_total_decoded_content_size=base.max_total_decoded_content_size + 2**20)
    larger_input = veltra.SafetyLimits(max_input_size=base.max_input_size + 2**20)
    one = distributed.worker_memory_limit(base)
    assert one > base.max_total_decoded_content_size + base.max_decoded_stream_size
    assert distributed.worker_memory_limit(more_content) > one
    # A local file is read in place: its size is not memory, unless inputs are read in.
    assert distributed.worker_memory_limit(larger_input) == one
    in_memory = distributed.worker_memory_limit(base, inputs_in_memory=True)
    assert in_memory > one + base.max_input_size - 1
    assert distributed.worker_memory_limit(larger_input, inputs_in_memory=True) > in_memory
    assert distributed.worker_memory_limit(base, threads_per_worker=2) > one
    assert distributed.worker_memory_limit(veltra.SafetyLimits.unlimited()) is None


def test_local_scheduler_starts_workers_with_the_memory_limit():
    limits = veltra.SafetyLimits(max_input_size=2**20, max_total_decoded_content_size=2**22)
    with distributed.cluster_client("local:1", limits=limits) as client:
        workers = client.scheduler_info()["workers"].values()
        assert [(worker["nthreads"], worker["memory_limit"]) for worker in workers] == \
            [(1, distributed.worker_memory_limit(limits))]


def run_cli(*args, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)


@pytest.mark.parametrize("form", cli._build_parser()._option_string_actions["--format"].choices)
def test_command_line_output_equals_the_local_run(folder, form):
    args = ["batch", "absent.pdf", "batch/good.pdf", "--format", form, "--profile", "2b"]
    local = run_cli(*args, cwd=folder.parent)
    cluster = run_cli(*args, "--scheduler", "local:2", cwd=folder.parent)
    assert (cluster.returncode, cluster.stdout, cluster.stderr) == (local.returncode, local.stdout, local.stderr)
    assert local.returncode == 2 and "absent.pdf" in local.stderr


@pytest.mark.parametrize("scheduler, message", [
    ("local:0", "at least 1"),
    ("local:two", "at least 1"),
])
def test_command_line_refuses_a_bad_scheduler(folder, scheduler, message):
    result = run_cli("batch", "--scheduler", scheduler, cwd=folder.parent)
    assert result.returncode == cli.EXIT_USAGE
    assert message in result.stderr and "Traceback" not in result.stderr


def test_command_line_without_dask_is_a_usage_error(folder, monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "veltra.distributed", None)  # as if dask were not installed
    monkeypatch.delattr(veltra, "distributed")
    assert cli.main([str(folder), "--scheduler", "local:1"]) == cli.EXIT_USAGE
    assert "pip install 'veltra[dask]'" in capsys.readouterr().err
