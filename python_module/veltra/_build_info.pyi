# SPDX-License-Identifier: Apache-2.0
# The module itself is written by CMake at build time (python_module/build_info.py.in).
LIBRARY_VERSIONS: dict[str, str]
