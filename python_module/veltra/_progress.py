# SPDX-License-Identifier: Apache-2.0
"""The progress bar of a command-line batch: one line on a terminal's standard error,
nothing elsewhere. Records are written between two states of the bar, so the bar is
cleared before and drawn after each, and never mixes with them on a terminal."""

from __future__ import annotations

from typing import TextIO


class Progress:
    WIDTH = 30

    def __init__(self, stream: TextIO, total: int, enabled: bool):
        self.stream, self.total, self.enabled, self.done = stream, total, enabled, 0

    def count(self, files: int) -> None:
        """Files that finished and are written next: the bar is drawn after them."""
        self.done += files

    def advance(self, files: int) -> None:
        """Files that finished while an earlier one holds up the output: shown now."""
        self.done += files
        self.draw()

    def draw(self) -> None:
        if not self.enabled:
            return
        filled = self.WIDTH * self.done // self.total
        self.stream.write(f"\r[{'#' * filled}{'.' * (self.WIDTH - filled)}] {self.done}/{self.total}")
        self.stream.flush()

    def clear(self) -> None:
        if self.enabled:
            self.stream.write("\r\033[K")
            self.stream.flush()
