# SPDX-License-Identifier: Apache-2.0
"""scripts/wheel-notices on small wheels laid out as auditwheel leaves them: the notices
name the Debian package of each library in veltra.libs/, RECORD stays right, and the
check fails for a library without a notice, whatever the way it got in."""

import base64
import csv
import glob
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "wheel-notices"
INFO = "veltra-0.1.0.dist-info"

pytestmark = pytest.mark.skipif(shutil.which("dpkg") is None, reason="maps libraries through dpkg")


def system_library(pattern: str) -> Path:
    """A real shared library of the machine (its file, not a symbolic link)."""
    for directory in ("/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"):
        for path in sorted(glob.glob(os.path.join(directory, pattern))):
            if not os.path.islink(path):
                return Path(path)
    pytest.skip(f"no {pattern} on this machine")


def record_row(name: str, data: bytes) -> list:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return [name, f"sha256={digest}", str(len(data))]


def write_wheel(path: Path, files: dict) -> None:
    """A wheel of `files` (name -> bytes) with a correct RECORD."""
    record = io.StringIO()
    writer = csv.writer(record, lineterminator="\n")
    for name, data in files.items():
        writer.writerow(record_row(name, data))
    writer.writerow([f"{INFO}/RECORD", "", ""])
    with zipfile.ZipFile(path, "w") as wheel:
        for name, data in files.items():
            wheel.writestr(name, data)
        wheel.writestr(f"{INFO}/RECORD", record.getvalue())


def base_files(libraries: dict) -> dict:
    metadata = ("Metadata-Version: 2.4\nName: veltra\nVersion: 0.1.0\nLicense-Expression: Apache-2.0\n"
                "License-File: LICENSE\n\nThe description.\n")
    files = {
        "veltra/__init__.py": b"",
        f"{INFO}/METADATA": metadata.encode(),
        f"{INFO}/WHEEL": b"Wheel-Version: 1.0\n",
        f"{INFO}/licenses/LICENSE": b"Apache License\n",
        f"{INFO}/licenses/validation/data/ADOBE-LICENSE": b"Adobe\n",
    }
    files.update({f"veltra.libs/{name}": path.read_bytes() for name, path in libraries.items()})
    return files


def copied_name(path: Path) -> str:
    """The name auditwheel gives a copied library: libz.so.1.2.13 -> libz-0123abcd.so.1.2.13."""
    stem, _, suffix = path.name.partition(".so")
    return f"{stem}-0123abcd.so{suffix}"


def run(*args) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, args)], capture_output=True, text=True)


@pytest.fixture
def zlib() -> Path:
    return system_library("libz.so.1.*")


def test_notices_name_the_package_of_each_bundled_library(tmp_path, zlib):
    source = tmp_path / "in" / "veltra-0.1.0-cp311-cp311-manylinux_2_34_x86_64.whl"
    source.parent.mkdir()
    write_wheel(source, base_files({copied_name(zlib): zlib}))
    result = run("add", source, tmp_path / "out")
    assert result.returncode == 0, result.stderr
    wheel_path = tmp_path / "out" / source.name
    with zipfile.ZipFile(wheel_path) as wheel:
        data = json.loads(wheel.read(f"{INFO}/licenses/THIRD_PARTY_NOTICES.json"))
        text = wheel.read(f"{INFO}/licenses/THIRD_PARTY_NOTICES").decode()
        metadata = wheel.read(f"{INFO}/METADATA").decode()
        rows = list(csv.reader(io.StringIO(wheel.read(f"{INFO}/RECORD").decode())))
        contents = {name: wheel.read(name) for name in wheel.namelist()}
    [entry] = data["bundled"]
    package = entry["package"]
    assert (entry["file"], entry["original"]) == (copied_name(zlib), zlib.name)
    # The package named is one that installed the library file.
    installed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    assert zlib.name in {os.path.basename(line) for line in installed.splitlines()}
    assert entry["licence"] == "Zlib" and entry["version"]
    assert f"{package} {entry['version']}: /usr/share/doc/{package}/copyright" in text
    # The description stays the body; the new files are License-File headers.
    head, body = metadata.split("\n\n", 1)
    assert "License-File: THIRD_PARTY_NOTICES" in head.split("\n") and body == "The description.\n"
    assert {row[0] for row in rows} == set(contents)
    for name, digest, size in rows:
        if name != f"{INFO}/RECORD":
            assert [name, digest, size] == record_row(name, contents[name])
    assert run("check", wheel_path).returncode == 0


def test_a_library_without_a_licence_entry_fails_the_build(tmp_path):
    libc = system_library("libc.so.6")
    source = tmp_path / "veltra-0.1.0-cp311-cp311-manylinux_2_34_x86_64.whl"
    write_wheel(source, base_files({copied_name(libc): libc}))
    result = run("add", source, tmp_path / "out")
    assert result.returncode != 0
    assert "LIBRARY_LICENCES" in result.stderr
    assert not (tmp_path / "out" / source.name).exists()


# Ways a library gets into veltra.libs/ of a wheel that has its notices, and what the
# check must then say.
CHANGES = [
    ("library added without a notice", "add_library", "libraries without a notice"),
    ("notice of a library no longer bundled", "remove_library", "notices without a library"),
    ("file changed after RECORD was written", "change_file", "RECORD does not match"),
]


@pytest.mark.parametrize("case,change,message", CHANGES, ids=[c[0] for c in CHANGES])
def test_check_fails_when_the_wheel_and_its_notices_disagree(tmp_path, zlib, case, change, message):
    source = tmp_path / "in" / "veltra-0.1.0-cp311-cp311-manylinux_2_34_x86_64.whl"
    source.parent.mkdir()
    write_wheel(source, base_files({copied_name(zlib): zlib}))
    assert run("add", source, tmp_path / "out").returncode == 0
    with zipfile.ZipFile(tmp_path / "out" / source.name) as wheel:
        files = {name: wheel.read(name) for name in wheel.namelist() if not name.endswith("RECORD")}
    changed = tmp_path / source.name
    if change == "add_library":
        files["veltra.libs/libextra-89abcdef.so.1"] = b"\x7fELF"
        write_wheel(changed, files)
    elif change == "remove_library":
        del files[f"veltra.libs/{copied_name(zlib)}"]
        write_wheel(changed, files)
    else:
        write_wheel(changed, files)
        with zipfile.ZipFile(changed) as wheel:
            entries = {name: wheel.read(name) for name in wheel.namelist()}
        entries["veltra/__init__.py"] = b"changed = True\n"
        with zipfile.ZipFile(changed, "w") as wheel:
            for name, data in entries.items():
                wheel.writestr(name, data)
    result = run("check", changed)
    assert result.returncode != 0
    assert message in result.stderr
