#!/usr/bin/python3
"""Start-up of two builds of the customer's Windows program under Wine, in one run: each packed
with the big benchmark form and timed from start to first shown window, alternately, after a
warm-up run of each (the way and the place of startup.py: a private Xvfb with openbox and a Wine
server of this run's own). For a change to what orderform.exe links or does at start, against
the program before it.

usage: bench/win32/startup_two_runtimes.py BEFORE.exe AFTER.exe [--runs N]
Prints each one's median with its spread, the ratio AFTER/BEFORE and both files' sizes.
The packing uses build/orderform-tool (the Linux tool) with --runtime.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
from startup import machine_prefix, measure, write_big_form  # noqa: E402
from wine_desktop import WineDesktop, have_tools  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "orderform-tool"))
    options = parser.parse_args()
    if have_tools():
        raise SystemExit(f"{have_tools()} is missing: scripts/install-deps.sh --windows")
    with tempfile.TemporaryDirectory(prefix="win32-startup-two-") as work:
        form = write_big_form(work)
        programs = []
        for name in ("before", "after"):
            packed = os.path.join(work, f"big-{name}.exe")
            subprocess.run([options.tool, "pack", "--windows", form, "--runtime",
                            os.path.abspath(getattr(options, name)), "-o", packed],
                           check=True, capture_output=True)
            programs.append((name, packed))
        with WineDesktop(prefix=machine_prefix()) as desktop:
            times = measure(desktop, programs, options.runs)
        print(f"ratio after/before: "
              f"{statistics.median(times['after']) / statistics.median(times['before']):.3f}")
        for name in ("before", "after"):
            print(f"size of {name}: {os.path.getsize(getattr(options, name))} bytes")


if __name__ == "__main__":
    main()
