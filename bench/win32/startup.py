#!/usr/bin/python3
"""Start-up to first shown window under Wine: the customer's Windows program packed with the big
benchmark form (256 controls, 8 pages, 100 scripts: bench/app/make_big_form.py) against the
hand-written Win32 window of the same controls (bench_win32_anchor.exe), run alternately in one go
after a warm-up run of each. Prints each one's median start-to-exit wall time with its spread, the
ratio (target: within 1.2x) and the file sizes.

usage: bench/win32/startup.py [--build DIR] [--runs N] [--shared-server]
  --build DIR      the Windows build (default build-windows/ of this tree): its
                   bench/win32/bench_win32_anchor.exe, orderform.exe and orderform-tool.exe
  --runs N         timed runs of each program (default 20)
  --shared-server  use the machine's prefix and its running Wine server as they are, instead of
                   a server of this run's own (see below)

How a run ends. Both programs are started with ORDERFORM_EXIT_AFTER_SHOW=1 in the environment:
with it, a program leaves as soon as its main window is first shown, the Win32 counterpart of the
Linux benchmark's std::_Exit(0) from a zero-time timer after show(): after ShowWindow and
UpdateWindow it posts itself a message, and on reading that message from its queue calls
ExitProcess(0) without tearing the window down. The anchor does exactly that. The customer's
program must honour the same variable in the same way (after its start script has run and its
main window is shown and updated); one that does not is stopped after a minute, and the script
says that its runs did not end.

Where it runs. A private Xvfb with openbox (tests/windows/wine_desktop.py), Wine in the machine's
prefix (WINEPREFIX, else the one scripts/build-windows.sh makes for the installed Wine), with a
Wine server started before the warm-up and kept running, so each run measures the program, not
Wine's boot. By default that server is one of this run's own, over a copy of the prefix's registry
(other developers' Wine tests on the machine's server do not share it); --shared-server uses the
machine's. The packed file is made with `orderform-tool pack --windows` where the tool has it, else
with `pack --runtime BUILD/orderform.exe`; without orderform.exe only the anchor is measured.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
from wine_desktop import WineDesktop, have_tools  # noqa: E402

EXIT_SWITCH = {"ORDERFORM_EXIT_AFTER_SHOW": "1"}
RUN_LIMIT = 60  # seconds; a program still running then did not leave after its first show


def machine_prefix():
    if os.environ.get("WINEPREFIX"):
        return os.environ["WINEPREFIX"]
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "wine64"],
                             capture_output=True, text=True, check=True).stdout
    cache = os.environ.get("OF_WINDOWS_CACHE", "/var/cache/orderform-windows")
    return os.path.join(cache, f"wine-{version}")


def write_big_form(work):
    """The big benchmark form, written into `work`; its path."""
    form = os.path.join(work, "big.form")
    with open(form, "wb") as f:
        f.write(subprocess.run([sys.executable, os.path.join(ROOT, "bench", "app", "make_big_form.py")],
                               capture_output=True, check=True).stdout)
    return form


def pack_big_form(desktop, build, work):
    """The packed big form as a Windows program, or (None, why not)."""
    runtime = os.path.join(build, "orderform.exe")
    tool = os.path.join(build, "orderform-tool.exe")
    if not os.path.isfile(tool):
        return None, f"no seller's tool at {tool}"
    form = write_big_form(work)
    packed = os.path.join(work, "big-order.exe")
    attempts = [["pack", "--windows", form, "-o", packed]]
    if os.path.isfile(runtime):
        attempts.append(["pack", form, "-o", packed, "--runtime", runtime])
    problems = []
    for args in attempts:
        program = desktop.run([tool] + args)
        status = desktop.wait_exit(program, timeout=120)
        if status == 0 and os.path.isfile(packed):
            return packed, " ".join(["orderform-tool.exe"] + args).replace(work + os.sep, "")
        said = program.output()[1].decode(errors="replace").strip().splitlines()
        problems.append(f"`orderform-tool.exe {' '.join(a for a in args if a[0] != '/' and a != '-o')}` refused"
                        + (f" ({said[0]})" if said else ""))
    if not os.path.isfile(runtime):
        problems.append(f"no customer's program at {runtime}")
    return None, "; ".join(p for p in problems if p)


def time_run(desktop, exe):
    """Wall time in ms from starting `wine EXE` to its end."""
    start = time.monotonic()
    program = desktop.run([exe], env=EXIT_SWITCH)
    try:
        status = desktop.wait_exit(program, timeout=RUN_LIMIT)
    except AssertionError:
        program.process.kill()
        program.process.wait()
        raise SystemExit(f"{os.path.basename(exe)} did not end within {RUN_LIMIT} s of its start: "
                         "does it leave after its first show with ORDERFORM_EXIT_AFTER_SHOW=1?")
    elapsed = (time.monotonic() - start) * 1000
    desktop.programs.remove(program)
    if status != 0:
        raise SystemExit(f"{os.path.basename(exe)} ended with {status}: "
                         + program.output()[1].decode(errors="replace")[-2000:])
    return elapsed


def summary(name, times):
    q = statistics.quantiles(times, n=4, method="inclusive") if len(times) > 1 else [times[0]] * 3
    return (f"{name}: median {statistics.median(times):.0f} ms over {len(times)} runs "
            f"(quartiles {q[0]:.0f}-{q[2]:.0f}, min {min(times):.0f}, max {max(times):.0f})")


def measure(desktop, programs, runs):
    """Times each (name, exe) of `programs` `runs` times, alternately, after a warm-up run of
    each (Wine's caches, the disk cache); prints each one's summary and returns the times by
    name."""
    for _, exe in programs:
        time_run(desktop, exe)
    times = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, exe in programs:
            times[name].append(time_run(desktop, exe))
    for name, _ in programs:
        print(summary(name, times[name]))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-windows"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--shared-server", action="store_true")
    options = parser.parse_args()
    if have_tools():
        raise SystemExit(f"{have_tools()} is missing: scripts/install-deps.sh --windows")
    build = os.path.abspath(options.build)
    anchor = os.path.join(build, "bench", "win32", "bench_win32_anchor.exe")
    if not os.path.isfile(anchor):
        raise SystemExit(f"no anchor at {anchor}: scripts/build-windows.sh {options.build} "
                         "bench_win32_anchor")
    with tempfile.TemporaryDirectory(prefix="win32-startup-") as work, \
            WineDesktop(prefix=machine_prefix(), shared_server=options.shared_server) as desktop:
        if options.shared_server:
            # Kept running for the whole measurement (it ends a minute after its last use).
            subprocess.run(["wineserver", "-p60"], env=desktop.wine_env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        packed, how = pack_big_form(desktop, build, work)
        if packed:
            print(f"packed the big form with {how}")
        else:
            print(f"no packed big form ({how}): measuring the anchor alone")
        programs = [("hand-written Win32 window", anchor)]
        if packed:
            programs.append(("packed big form (256 controls)", packed))
        times = measure(desktop, programs, options.runs)
        if packed:
            ratio = statistics.median(times[programs[1][0]]) / statistics.median(times[programs[0][0]])
            print(f"ratio: {ratio:.2f}x (target: within 1.2x)")
        for name, path in [("anchor", anchor), ("orderform.exe", os.path.join(build, "orderform.exe")),
                           ("packed big form", packed)]:
            if path and os.path.isfile(path):
                print(f"size of {name}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
