# SPDX-License-Identifier: Apache-2.0
"""Input read in place: any bytes-like object without a copy, files that shrink while
they are read, files that are not regular files, and offsets or lengths that point past
the end. Large files themselves are measured in bench/big_files.py, not here."""

import json
import mmap
import os
import subprocess
import sys
import textwrap

import pytest

import veltra
from pdf_builder import PdfBuilder, simple_pdf, xmp_packet


def report_json(data):
    return veltra.validate_pdf_bytes(data, profile="2b").to_json()


@pytest.fixture
def pdf():
    return simple_pdf(pages=3, metadata=xmp_packet(pdfa=(2, "B")))


@pytest.fixture
def pdf_file(tmp_path, pdf):
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    return path


@pytest.mark.parametrize("wrap", [
    bytearray,
    memoryview,
    lambda data: memoryview(bytearray(data)),
    lambda data: memoryview(b"??" + data + b"??")[2:-2],  # a contiguous slice
], ids=["bytearray", "memoryview", "memoryview-of-bytearray", "memoryview-slice"])
def test_bytes_like_objects_give_the_report_of_bytes(pdf, wrap):
    assert report_json(wrap(pdf)) == report_json(pdf)
    assert veltra.is_pdf_compliant_bytes(wrap(pdf), profile="2b") == veltra.is_pdf_compliant_bytes(pdf, profile="2b")
    assert [r.to_json() for r in veltra.validate_declared_bytes(wrap(pdf))] == \
        [r.to_json() for r in veltra.validate_declared_bytes(pdf)]
    assert veltra.check_declared_bytes(wrap(pdf)) == veltra.check_declared_bytes(pdf)


def test_mmap_is_read_in_place_and_held_for_the_run(pdf, pdf_file):
    with open(pdf_file, "rb") as stream, mmap.mmap(stream.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        assert report_json(mapped) == report_json(pdf)


def test_bytearray_is_held_for_the_run():
    # While the run holds its buffer, the bytearray cannot be resized under it; after
    # the call it can.
    data = bytearray(simple_pdf())
    veltra.validate_pdf_bytes(data, profile="2b")
    data.extend(b"\n")  # released: no BufferError


def test_path_and_bytes_give_the_same_report(pdf, pdf_file):
    fields = json.loads(veltra.validate_pdf(pdf_file, profile="2b").to_json())
    assert fields.pop("file") == str(pdf_file)
    assert fields == json.loads(report_json(pdf))


# Run in a child: if the guard failed, SIGBUS would end that process, not the tests.
SHRINKING_MMAP = textwrap.dedent("""
    import mmap, os, sys
    import veltra
    path = sys.argv[1]
    with open(path, "rb") as stream:
        mapped = mmap.mmap(stream.fileno(), 0, access=mmap.ACCESS_READ)
    os.truncate(path, 4096)
    try:
        veltra.validate_pdf_bytes(mapped, profile="2b")
        print("report")
    except OSError as error:
        print("OSError", error.strerror)
""")


def test_mapped_buffer_whose_file_shrinks_is_an_os_error(tmp_path):
    path = tmp_path / "shrinking.pdf"
    path.write_bytes(simple_pdf(content=b"0 0 m 10 10 l n\n%" + b"x" * 200000))
    done = subprocess.run([sys.executable, "-c", SHRINKING_MMAP, str(path)], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "OSError the input's file shrank while it was being read"


def test_character_device_is_refused():
    with pytest.raises(OSError, match="not a regular file") as raised:
        veltra.validate_pdf("/dev/zero", profile="2b")
    assert raised.value.filename == "/dev/zero"


def test_directory_is_refused(tmp_path):
    with pytest.raises(IsADirectoryError):
        veltra.validate_pdf(tmp_path, profile="2b")


# A named pipe in a child with a time limit: a run that blocked on it would hang the
# tests otherwise.
PIPE_RUN = textwrap.dedent("""
    import sys
    import veltra
    try:
        print(veltra.validate_pdf(sys.argv[1], profile="2b").to_json())
    except veltra.ValidationError as error:
        print(type(error).__name__, error)
""")


def test_named_pipe_without_writer_is_empty_input(tmp_path):
    fifo = tmp_path / "pipe.pdf"
    os.mkfifo(fifo)
    done = subprocess.run([sys.executable, "-c", PIPE_RUN, str(fifo)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("ParseError"), done.stdout


def test_named_pipe_with_writer_is_validated(tmp_path, pdf):
    fifo = tmp_path / "pipe.pdf"
    os.mkfifo(fifo)
    child = subprocess.Popen([sys.executable, "-c", PIPE_RUN, str(fifo)], stdout=subprocess.PIPE, text=True)
    with open(fifo, "wb") as writer:  # opens once the child has opened its end
        writer.write(pdf)
    out, _ = child.communicate(timeout=120)
    fields = json.loads(out)
    assert fields.pop("file") == str(fifo)
    assert fields == json.loads(report_json(pdf))


def past_the_end_documents():
    # /Length far past the end of the file.
    b = PdfBuilder()
    b.minimal_document()
    long_length = b.build().replace(b"/Length 17", b"/Length 999999999", 1)
    # The startxref value past the end.
    clean = simple_pdf()
    at = clean.rindex(b"startxref") + 10
    end = clean.index(b"\n", at)
    xref_past = clean[:at] + b"999999999" + clean[end:]
    # An xref entry past the end.
    lines = clean.split(b"\n")
    entry = next(i for i, line in enumerate(lines) if line.endswith(b" 00000 n\r") or line.endswith(b" 00000 n "))
    lines[entry] = b"9999999999 00000 n\r"
    entry_past = b"\n".join(lines)
    # Only zeros; one stream without endstream running to the end.
    zeros = b"\0" * 100000
    endless = simple_pdf().replace(b"endstream", b"", 1)
    return {"long-length": long_length, "startxref-past-end": xref_past, "xref-entry-past-end": entry_past,
            "zeros": zeros, "endless-stream": endless}


@pytest.mark.parametrize("name", sorted(past_the_end_documents()))
def test_offsets_and_lengths_past_the_end_give_a_report_or_a_parse_error(name, tmp_path):
    data = past_the_end_documents()[name]
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(data)
    outcomes = []
    for run in (lambda: veltra.validate_pdf(path, profile="2b"), lambda: veltra.validate_pdf_bytes(data, profile="2b")):
        try:
            report = run()
            outcomes.append(("report", [f.rule_id for f in report.failures]))
        except veltra.ParseError as error:
            outcomes.append(("ParseError", str(error)))
    # Read in place or from bytes, the file gives one answer.
    assert outcomes[0] == outcomes[1]
    if name == "zeros":
        assert outcomes[0][0] == "ParseError"


def test_default_input_limit_admits_a_2_gib_scan():
    assert veltra.SafetyLimits.DEFAULT_MAX_INPUT_SIZE >= 2**31 + 2**26
    assert veltra.SafetyLimits().max_input_size == veltra.SafetyLimits.DEFAULT_MAX_INPUT_SIZE


def test_standard_input_redirected_from_a_file_reports_as_from_a_pipe(tmp_path, pdf, pdf_file):
    command = [sys.executable, "-m", "veltra", "-", "--profile", "2b", "--format", "jsonl"]
    with open(pdf_file, "rb") as redirected:
        from_file = subprocess.run(command, stdin=redirected, capture_output=True, timeout=300)
    from_pipe = subprocess.run(command, input=pdf, capture_output=True, timeout=300)
    assert from_file.returncode == from_pipe.returncode, from_file.stderr
    assert json.loads(from_file.stdout) == json.loads(from_pipe.stdout) == \
        {"file": "<stdin>", **json.loads(report_json(pdf))}
