#!/usr/bin/python3
"""Runs a Windows test program whose windows need a display: under Wine, on an Xvfb of its own,
in the Wine prefix beside the shared one that is kept for programs with a display.

Usage: run_with_display.py WINE_RUN PREFIX TEST_PROGRAM [GTEST_ARGS...]

Wine's desktop process belongs to the prefix and keeps the display of the program that started
it: in the shared prefix a test without a display may have started it, and then no window can be
made. The prefix "PREFIX-display" is made once per machine and used by one run at a time; its
Wine server goes with the display at the end."""
import fcntl
import os
import subprocess
import sys
import tempfile

WINE_RUN, PREFIX, PROGRAM = sys.argv[1:4]
EXTRA = sys.argv[4:]


def start_display():
    """Xvfb on a free display number, told through a pipe once it is ready."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        number = ready.readline().strip()
    if not number.isdigit():
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def own_prefix():
    prefix = PREFIX + "-display"
    lock = open(prefix + ".lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        subprocess.run(["wine", "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(["wineserver", "--wait"], env=env, timeout=300)
    return prefix, lock, env


def main():
    prefix, lock, prefix_env = own_prefix()
    xvfb, display = start_display()
    # A window manager answers Wine's map and unmap requests at once; without one Wine waits for
    # each window it hides.
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run = subprocess.run([WINE_RUN, prefix, PROGRAM] + EXTRA,
                             env=dict(os.environ, DISPLAY=display), timeout=300)
        return run.returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=prefix_env, timeout=60)
        manager.terminate()
        manager.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        lock.close()


if __name__ == "__main__":
    sys.exit(main())
