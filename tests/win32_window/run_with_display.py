#!/usr/bin/python3
"""Runs a Windows test program whose windows need a display: under Wine, on a desktop of its own
(tests/windows/wine_desktop.py: Xvfb with openbox, and a Wine server on a private copy of the
prefix, whose desktop process keeps this display; in the shared prefix a test without a display
may have started it, and then no window could be made).

Usage: run_with_display.py WINE_RUN PREFIX TEST_PROGRAM [GTEST_ARGS...]"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from wine_desktop import WineDesktop  # noqa: E402

WINE_RUN, PREFIX, PROGRAM = sys.argv[1:4]
EXTRA = sys.argv[4:]


def main():
    with WineDesktop(PREFIX) as desktop:
        run = subprocess.run([WINE_RUN, desktop.prefix, PROGRAM] + EXTRA,
                             env=desktop.x_env(), timeout=300)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
