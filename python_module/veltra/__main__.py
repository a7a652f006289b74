# SPDX-License-Identifier: Apache-2.0
"""``python -m veltra`` and the ``veltra`` console script (``veltra.__main__:main``);
the command line itself is ``veltra._cli``."""

import sys

# LIMIT_FIELDS: the names behind the --max-... options, in their order.
from veltra._cli import LIMIT_FIELDS, main

__all__ = ["main", "LIMIT_FIELDS"]

if __name__ == "__main__":
    sys.exit(main())
