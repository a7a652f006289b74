# SPDX-License-Identifier: Apache-2.0
import os
import sys

# Make tests/pdf_builder.py importable as `pdf_builder`.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir))
