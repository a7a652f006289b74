# SPDX-License-Identifier: Apache-2.0
"""The files of a batch on the local file system: the one directory walk that the
command line and ``veltra.distributed`` share, so both list a folder alike."""

from __future__ import annotations

import os
from typing import Optional, Sequence


def pdf_files(directory: str, errors: Optional[list]) -> list[str]:
    """The ``*.pdf`` files under ``directory`` (the suffix in any letter case),
    recursively, sorted by path.

    A folder that cannot be read is appended to ``errors`` as its OSError, or raised
    when ``errors`` is None.
    """
    def unreadable(error: OSError) -> None:
        if errors is None:
            raise error
        errors.append(error)

    found: list[str] = []
    for root, dirs, names in os.walk(directory, onerror=unreadable):
        # The result is sorted anyway; walking in order keeps the errors in order too.
        dirs.sort()
        found.extend(os.path.join(root, name) for name in names if name.lower().endswith(".pdf"))
    found.sort()
    return found


def local_files(arguments: Sequence[str], errors: list) -> list[str]:
    """Files in argument order; a directory contributes its ``*.pdf`` files, sorted.
    Anything else is one file, even when it does not exist (its run reports it);
    ``-`` stays itself, standard input, even beside a folder of that name (``./-``
    names the folder)."""
    files: list[str] = []
    for argument in arguments:
        if argument != "-" and os.path.isdir(argument):
            files.extend(pdf_files(argument, errors))
        else:
            files.append(argument)
    return files
