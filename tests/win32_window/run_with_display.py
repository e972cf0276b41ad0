#!/usr/bin/python3
"""Runs a Windows test program whose windows need a display: under Wine, on an Xvfb of its own,
in the Wine prefix beside the shared one that is kept for programs with a display.

Usage: run_with_display.py WINE_RUN PREFIX TEST_PROGRAM [GTEST_ARGS...]
(see tests/windows/display_prefix.py)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from display_prefix import DisplayPrefix  # noqa: E402

WINE_RUN, PREFIX, PROGRAM = sys.argv[1:4]
EXTRA = sys.argv[4:]


def main():
    with DisplayPrefix(PREFIX) as (prefix, display):
        run = subprocess.run([WINE_RUN, prefix, PROGRAM] + EXTRA,
                             env=dict(os.environ, DISPLAY=display), timeout=300)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
