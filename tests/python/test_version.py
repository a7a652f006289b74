# SPDX-License-Identifier: Apache-2.0
"""One version, from pyproject.toml: the package metadata, veltra.__version__ and
`veltra --version`, which also names the native libraries the build compiled against.
The typing files ship with the package."""

import importlib.metadata
import importlib.resources
import os
import re
import subprocess
import sys
import tomllib

import veltra

PYPROJECT = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "pyproject.toml")


def project_version() -> str:
    with open(PYPROJECT, "rb") as f:
        return tomllib.load(f)["project"]["version"]


def test_version_is_the_projects():
    assert veltra.__version__ == project_version()
    assert veltra.__version__ == importlib.metadata.version("veltra")


def test_command_line_version():
    result = subprocess.run([sys.executable, "-m", "veltra", "--version"], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    number = r"\d+\.\d+\.\d+"
    match = re.fullmatch(rf"veltra (\S+) \(libqpdf ({number}), FreeType ({number}), expat ({number})\)\n",
                         result.stdout)
    assert match, result.stdout
    assert match.group(1) == project_version()


def test_build_info_lists_the_libraries_in_order():
    from veltra._build_info import LIBRARY_VERSIONS

    assert list(LIBRARY_VERSIONS) == ["libqpdf", "FreeType", "expat"]
    assert all(re.fullmatch(r"\d+(\.\d+)+", version) for version in LIBRARY_VERSIONS.values())


def test_typing_files_ship_with_the_package():
    package = importlib.resources.files("veltra")
    assert (package / "py.typed").is_file()
    assert (package / "_veltra.pyi").is_file()
