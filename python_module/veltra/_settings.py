# SPDX-License-Identifier: Apache-2.0
"""What a batch is validated with, checked and converted once on the client: the
profile and the safety limits.

The limit names come from the extension type itself, so a limit added there reaches
the command line's options, the HTML summary and the Dask tasks without being
written out again here.
"""

from __future__ import annotations

import inspect
from typing import Any, Mapping, Optional

import veltra
from veltra import _veltra

# The names of the limits in the order SafetyLimits declares them: its constructor
# takes exactly these keywords, and its text signature keeps their order.
LIMIT_FIELDS: tuple[str, ...] = tuple(inspect.signature(veltra.SafetyLimits).parameters)

# What SafetyLimits.unlimited() sets every field to, and the largest value a field holds.
UNLIMITED = 2**64 - 1


def limit_default(name: str) -> int:
    value: int = getattr(veltra.SafetyLimits, "DEFAULT_" + name.upper())
    return value


def limits_fields(limits: Optional[veltra.SafetyLimits]) -> Optional[dict]:
    """The limits as a dict of their fields (SafetyLimits cannot be pickled);
    ``SafetyLimits(**fields)`` rebuilds them."""
    if limits is None:
        return None
    return {name: getattr(limits, name) for name in LIMIT_FIELDS}


def make_limits(unlimited: bool, values: Mapping[str, Optional[int]]) -> veltra.SafetyLimits:
    """The defaults, or no bound at all when ``unlimited``, with the values that are
    not None put over them."""
    limits = veltra.SafetyLimits.unlimited() if unlimited else veltra.SafetyLimits()
    for name in LIMIT_FIELDS:
        value = values.get(name)
        if value is not None:
            setattr(limits, name, value)
    return limits


def limit_option(name: str) -> str:
    """The command-line option of a limit field: ``max_input_size`` -> ``--max-input-size``."""
    return "--" + name.replace("_", "-")


def check_profile(profile: Any) -> Optional[veltra.ValidationProfile]:
    """The profile the validation functions take ``profile`` for (None for the one each
    document declares), before any file is read; the binding's ValueError, which lists
    the valid profiles, for an unknown one."""
    return _veltra.parse_profile(profile)
