# SPDX-License-Identifier: Apache-2.0
"""The `veltra` command line, run as `python -m veltra` in a child process."""

import json
import os
import pty
import subprocess
import sys
from importlib import metadata

import pytest

import veltra
import veltra.__main__ as cli
from pdf_builder import Name, PdfBuilder, pdfa_pdf, simple_pdf


def non_catalog_root():
    b = PdfBuilder()
    doc = b.minimal_document()
    b.get(doc.catalog)["Type"] = Name("NotCatalog")
    return b.build()


def run(*args, cwd, stderr=subprocess.PIPE):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd,
                          stdout=subprocess.PIPE, stderr=stderr, text=True, timeout=300)


@pytest.fixture
def files(tmp_path):
    """good.pdf (compliant, declares PDF/A-2b), bad.pdf (not compliant for PDF/A),
    junk.pdf (unreadable), undeclared.pdf (declares no profile)."""
    (tmp_path / "good.pdf").write_bytes(pdfa_pdf())
    (tmp_path / "undeclared.pdf").write_bytes(simple_pdf())
    (tmp_path / "bad.pdf").write_bytes(non_catalog_root())
    (tmp_path / "junk.pdf").write_bytes(b"this is no PDF")
    return tmp_path


def test_console_script_is_main():
    (entry,) = metadata.entry_points(group="console_scripts", name="veltra")
    assert entry.load() is cli.main


def test_text_output_is_the_report(files, monkeypatch):
    monkeypatch.chdir(files)
    result = run("good.pdf", "bad.pdf", "--profile", "1b", "--jobs", "2", cwd=files)
    assert result.returncode == 1
    reports = [veltra.validate_pdf(name, profile="1b") for name in ("good.pdf", "bad.pdf")]
    compliant = sum(r.is_compliant for r in reports)
    summary = f"2 files: {compliant} compliant, {2 - compliant} not compliant, 0 errors\n"
    assert result.stdout == "\n".join([*(f"File: {r.source}\n{r}" for r in reports), summary])
    assert result.stderr == ""


@pytest.mark.parametrize("form", ["json", "jsonl"])
def test_json_outputs_hold_the_reports_in_input_order(files, form, monkeypatch):
    monkeypatch.chdir(files)
    result = run("bad.pdf", "good.pdf", "--profile", "2b", "--format", form, cwd=files)
    assert result.returncode == 1
    if form == "json":
        records = json.loads(result.stdout)
    else:
        records = [json.loads(line) for line in result.stdout.splitlines()]
    assert records == [json.loads(veltra.validate_pdf(name, profile="2b").to_json())
                       for name in ("bad.pdf", "good.pdf")]


@pytest.mark.parametrize("args, status", [
    (["good.pdf", "--profile", "2b"], 0),
    (["good.pdf", "bad.pdf", "--profile", "2b"], 1),
    (["good.pdf", "bad.pdf", "junk.pdf", "--profile", "2b"], 2),
    (["good.pdf", "absent.pdf", "--profile", "2b"], 2),
    (["undeclared.pdf"], 2),  # no profile given, none declared
    (["good.pdf"], 0),  # no profile given: the declared one
    (["good.pdf", "--profile", "PDF/A-9z"], 64),
    (["good.pdf", "--bogus"], 64),
    (["good.pdf", "--jobs", "0"], 64),
    (["good.pdf", "--format", "xml"], 64),
    (["good.pdf", "--max-input-size", "-1"], 64),
    ([], 64),
], ids=["compliant", "not-compliant", "parse-error", "missing-file", "no-profile", "declared-profile",
        "bad-profile",
        "unknown-option", "zero-jobs", "bad-format", "negative-limit", "no-input"])
def test_exit_status(files, args, status):
    result = run(*args, cwd=files)
    assert result.returncode == status, result.stderr
    assert "Traceback" not in result.stderr


@pytest.mark.parametrize("args, kind, message, next_step", [
    (["absent.pdf", "--profile", "2b"], "I/O error",
     f"{os.strerror(2)} (os error 2)", ""),
    (["junk.pdf", "--profile", "2b"], "parse error", "not a PDF file", ""),
    (["empty.pdf", "--profile", "2b"], "parse error", "empty file", ""),
    (["good.pdf", "--profile", "2b", "--max-input-size", "100"], "safety limit exceeded",
     "exceeding the 100-byte limit", " (raise it with --max-input-size)"),
    (["good.pdf", "--profile", "2b", "--max-object-count", "2"], "safety limit exceeded",
     "exceeding the 2-object limit", " (raise it with --max-object-count)"),
    (["undeclared.pdf"], "profile error", "an explicit profile is required", ""),
], ids=["missing-file", "unreadable-pdf", "empty-file", "input-too-large", "too-many-objects", "no-profile"])
@pytest.mark.parametrize("form", ["text", "jsonl"])
def test_error_is_one_clear_line(files, args, kind, message, next_step, form):
    (files / "empty.pdf").write_bytes(b"")
    result = run(*args, "--format", form, cwd=files)
    assert result.returncode == 2
    lines = result.stderr.splitlines()
    assert len(lines) == 1
    assert lines[0].startswith(f"veltra: {args[0]}: {kind}: ")
    assert message in lines[0]
    # A safety limit's line ends with the option that raises it.
    assert lines[0].endswith(next_step)
    if form == "text":
        assert result.stdout == ""
    else:
        (record,) = [json.loads(line) for line in result.stdout.splitlines()]
        assert record["file"] == args[0]
        assert record["compliant"] is False
        assert record["error"]["kind"] == ("parser" if kind == "parse error" else "operational")
        assert lines[0].endswith(record["error"]["message"] + next_step)
        if next_step:
            assert ["--" + name.replace("_", "-") for name in record["error"]["limits"]] == [
                next_step.removeprefix(" (raise it with ").removesuffix(")")]


NO_PDF_HINT = " (--allow-empty accepts a folder without any)"
MISSING = f"I/O error: {os.strerror(2)} (os error 2)"


@pytest.mark.parametrize("args, status, messages", [
    (["absent.pdf"], 2, [f"absent.pdf: {MISSING}"]),
    (["archive/"], 2, [f"archive/: {MISSING}"]),  # a mistyped folder
    (["texts"], 2, ["texts: no PDF files found" + NO_PDF_HINT]),
    (["texts", "good.pdf"], 2, ["texts: no PDF files found" + NO_PDF_HINT]),
    (["texts", "--allow-empty"], 0, ["texts: no PDF files found"]),
    (["texts", "good.pdf", "--allow-empty"], 0, ["texts: no PDF files found"]),
    (["absent.pdf", "--allow-empty"], 2, [f"absent.pdf: {MISSING}"]),  # only folders may be empty
], ids=["missing-file", "mistyped-folder", "folder-without-pdfs", "beside-a-pdf", "allowed", "allowed-beside-a-pdf",
        "allowing-empty-folders-keeps-missing-files"])
def test_inputs_that_name_no_pdf_say_which(files, args, status, messages):
    (files / "texts").mkdir()
    (files / "texts" / "notes.txt").write_text("no PDF here")
    result = run(*args, "--format", "jsonl", cwd=files)
    assert result.returncode == status
    assert result.stderr.splitlines() == [f"veltra: {message}" for message in messages]
    # Only files get records: a folder that names none adds nothing to the output.
    assert [json.loads(line)["file"] for line in result.stdout.splitlines()] == [
        name for name in args if name.endswith((".pdf", "/"))]


def run_with_input(*args, data, cwd):
    return subprocess.run([sys.executable, "-m", "veltra", *map(str, args)], cwd=cwd, input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)


@pytest.mark.parametrize("form", ["text", "jsonl"])
def test_dash_reads_the_pdf_from_standard_input(files, form):
    data = (files / "bad.pdf").read_bytes()
    result = run_with_input("-", "--profile", "2b", "--format", form, data=data, cwd=files)
    assert result.returncode == 1, result.stderr
    report = veltra.validate_pdf_bytes(data, profile="2b")
    if form == "text":
        assert result.stdout.decode() == f"File: <stdin>\n{report}"
    else:
        assert json.loads(result.stdout) == {"file": "<stdin>", **json.loads(report.to_json())}
    # Beside files, in argument order; a compliance run reads it too.
    both = run_with_input("good.pdf", "-", "-p", "2b", "--compliance-only", "-f", "jsonl", data=data, cwd=files)
    assert [json.loads(line) for line in both.stdout.splitlines()] == [
        {"file": "good.pdf", "compliant": True}, {"file": "<stdin>", "compliant": False}]


@pytest.mark.parametrize("data, extra, message", [
    (b"", [], "parse error: empty file: the input has no bytes"),
    (b"x" * 5000, ["--max-input-size", "100"],
     "safety limit exceeded: input is 5000 bytes, exceeding the 100-byte limit (raise it with --max-input-size)"),
], ids=["empty", "over-the-input-size-limit"])
def test_standard_input_errors_name_it(files, data, extra, message):
    result = run_with_input("-", "-p", "2b", *extra, data=data, cwd=files)
    assert result.returncode == 2
    assert result.stderr.decode().splitlines() == [f"veltra: <stdin>: {message}"]


def test_standard_input_is_not_sent_to_a_cluster(files):
    result = run("-", "--scheduler", "local:1", cwd=files)
    assert result.returncode == 64
    assert "- (standard input) cannot be read with --scheduler" in result.stderr


def test_unknown_profile_lists_the_valid_ones(files):
    result = run("good.pdf", "--profile", "2x", cwd=files)
    assert result.returncode == 64
    names = [row[1] for row in veltra._veltra.profile_table()]
    codes = [row[0].value for row in veltra._veltra.profile_table()]
    assert f"unknown validation profile: 2x; valid profiles: {', '.join(codes)} (or by name: {', '.join(names)})" \
        in result.stderr


def test_directory_walk_is_recursive_sorted_and_pdf_only(tmp_path):
    tree = tmp_path / "tree"
    for name in ["b/2.pdf", "a.pdf", "b/1.PDF", "b/c/0.pdf", "notes.txt", "b/readme.md"]:
        path = tree / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(pdfa_pdf() if name.lower().endswith(".pdf") else b"x")
    expected = ["tree/a.pdf", "tree/b/1.PDF", "tree/b/2.pdf", "tree/b/c/0.pdf"]
    outputs = set()
    for jobs in ("1", "3"):
        result = run("tree", "--profile", "2b", "--format", "jsonl", "--jobs", jobs, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert [json.loads(line)["file"] for line in result.stdout.splitlines()] == expected
        outputs.add(result.stdout)
    assert len(outputs) == 1  # the thread pool does not change the output


def test_compliance_only(files):
    result = run("good.pdf", "bad.pdf", "--profile", "2b", "--compliance-only", cwd=files)
    assert result.returncode == 1
    assert result.stdout == ("good.pdf: compliant\nbad.pdf: not compliant\n"
                             "\n2 files: 1 compliant, 1 not compliant, 0 errors\n")
    result = run("good.pdf", "bad.pdf", "--profile", "2b", "--compliance-only", "--format", "json", cwd=files)
    assert json.loads(result.stdout) == [{"file": "good.pdf", "compliant": True},
                                         {"file": "bad.pdf", "compliant": False}]


@pytest.mark.parametrize("option", [name.replace("_", "-") for name in cli.LIMIT_FIELDS])
def test_every_limit_has_an_option(option, files):
    result = run("good.pdf", "--profile", "2b", f"--{option}", "12345", "--format", "jsonl", cwd=files)
    assert result.returncode == 0, result.stderr


def test_input_size_option_is_inclusive(files):
    size = (files / "good.pdf").stat().st_size
    assert run("good.pdf", "-p", "2b", "--max-input-size", size, cwd=files).returncode == 0
    assert run("good.pdf", "-p", "2b", "--max-input-size", size - 1, cwd=files).returncode == 2
    unlimited = run("good.pdf", "-p", "2b", "--unlimited", "--max-input-size", size - 1, cwd=files)
    assert unlimited.returncode == 2
    assert "exceeding the" in unlimited.stderr


def run_on_terminal(*args, cwd):
    """Runs with standard error on a pseudo-terminal; returns the result and what
    the terminal showed."""
    leader, follower = pty.openpty()
    try:
        result = run(*args, cwd=cwd, stderr=follower)
    finally:
        os.close(follower)
    shown = b""
    try:
        while chunk := os.read(leader, 4096):
            shown += chunk
    except OSError:  # EIO once the terminal is closed and drained
        pass
    finally:
        os.close(leader)
    return result, shown


def test_progress_bar_only_on_a_terminal_and_for_several_files(files):
    piped = run("good.pdf", "bad.pdf", "-p", "2b", cwd=files)
    assert piped.stderr == ""
    result, shown = run_on_terminal("good.pdf", "bad.pdf", "-p", "2b", cwd=files)
    assert result.returncode == 1
    assert b"2/2" in shown
    assert result.stdout == piped.stdout  # the bar never reaches standard output
    result, shown = run_on_terminal("good.pdf", "bad.pdf", "-p", "2b", "--no-progress", cwd=files)
    assert shown == b""
    result, shown = run_on_terminal("good.pdf", "-p", "2b", cwd=files)
    assert result.returncode == 0
    assert shown == b""
