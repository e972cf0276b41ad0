#!/usr/bin/python3
"""Real windows of Windows programs under Wine, driven as a person would drive them.

A WineDesktop is a private X server (Xvfb, its display chosen by the server itself) with openbox
as its window manager. Programs run under Wine in the machine's prefix (WINEPREFIX, as the
Windows build made it) with a Wine server kept alive between programs, so a start costs the
program's own start, not Wine's boot. Everything waits by polling with a limit, never by a fixed
sleep.

    with WineDesktop() as desktop:
        program = desktop.run(["build-windows/app.exe"])
        window = desktop.wait_window("^Title$")
        desktop.activate(window)
        desktop.paste("Zo\u00eb")             # text beyond ASCII: through the clipboard
        desktop.key("Tab", "alt+F4")
        desktop.wait_exit(program)

Wine's X clipboard bridge lives in explorer.exe, which the first program of a Wine server starts
on its own display: with one server for several displays, text pasted on the second display never
reaches its program. So each desktop has a Wine server of its own by default: a thin prefix in its
own folder, with copies of the machine prefix's registry and its C: drive linked in (a new server
costs about half a second more than a running one). WineDesktop(shared_server=True) uses the
machine's prefix and its running server instead, for programs that need no clipboard (the start-up
benchmark).

A picture of a program's window for the documentation, from the command line:
    WINEPREFIX=... tests/windows/wine_desktop.py shot '^Title$' docs/picture.png PROGRAM.exe [ARGS]

Wine's background processes (services.exe, explorer.exe, ...) inherit the standard output and
error of the program that started them: a program's output therefore goes to files of the
desktop's own folder, never to a pipe someone waits on.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

WINE_ENVIRONMENT = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


class WaitTimeout(AssertionError):
    """Something awaited did not happen within its limit."""


def poll(check, timeout, what, interval=0.05):
    """Calls check() until it gives something true and returns that; fails after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise WaitTimeout(f"waited {timeout} s for {what}")
        time.sleep(interval)


def windows_path(path):
    """The name a Windows program under Wine gives a file of this machine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def have_tools():
    """The programs a desktop needs, or the first one missing (for a test's skip message)."""
    for tool in ["Xvfb", "openbox", "xdotool", "xclip", "xprop", "import", "wine", "wineserver"]:
        if not shutil.which(tool):
            return tool
    return None


class WineProgram:
    """A program started on the desktop; its output lands in files."""

    def __init__(self, process, stdout_path, stderr_path):
        self.process = process
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path

    def output(self):
        with open(self.stdout_path, "rb") as out, open(self.stderr_path, "rb") as err:
            return out.read(), err.read()


class WineDesktop:
    def __init__(self, prefix=None, screen="1280x1024x24", shared_server=False, dpi=None,
                 own_spool=False):
        self.machine_prefix = prefix or os.environ.get("WINEPREFIX")
        if not self.machine_prefix or not os.path.isfile(
                os.path.join(self.machine_prefix, "system.reg")):
            raise RuntimeError(f"no Wine prefix at {self.machine_prefix!r} "
                               "(scripts/build-windows.sh makes it)")
        self.shared_server = shared_server
        if dpi and shared_server:
            raise ValueError("a DPI of its own needs a Wine server of the desktop's own")
        self.dpi = dpi  # the screen's DPI as Windows programs see it (Wine's default: 96)
        # A spool folder (printer drivers, jobs) of the desktop's own, for tests that add printers.
        if own_spool and shared_server:
            raise ValueError("a spool folder of its own needs a Wine server of the desktop's own")
        self.own_spool = own_spool
        self.prefix = self.machine_prefix
        self.screen = screen
        self.dir = None
        self.display = None
        self.xvfb = None
        self.openbox = None
        self.programs = []
        self.clipboard_server = None  # (the xclip serving the text set last, its log's name)
        self.clipboard_count = 0

    # -- the X server and the window manager ------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="wine-desktop-")
        read_end, write_end = os.pipe()
        with open(os.path.join(self.dir, "xvfb.log"), "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp"],
                pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(write_end)
        # Xvfb writes the display number once it listens; the read ends at its newline or when
        # the server dies (end of file).
        os.set_blocking(read_end, False)
        number = b""

        def display_number():
            nonlocal number
            try:
                chunk = os.read(read_end, 64)
            except BlockingIOError:
                chunk = None
            if chunk == b"" or self.xvfb.poll() is not None:
                raise RuntimeError("Xvfb ended before it listened: " + self._log("xvfb.log"))
            number += chunk or b""
            return number.endswith(b"\n")

        try:
            poll(display_number, 20, "Xvfb to listen")
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        with open(os.path.join(self.dir, "openbox.log"), "wb") as log:
            self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.x_env(),
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        # openbox is ready once it announces itself on the root window.
        poll(lambda: b"window id" in self._x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                             check=False), 20, "openbox to manage the screen")
        if not self.shared_server:
            self.make_private_prefix()

    def make_private_prefix(self):
        """A prefix of this desktop's own: its own registry (copied), the machine's C: drive."""
        prefix = os.path.join(self.dir, "prefix")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        # The time stamp tells Wine the prefix is up to date: no wineboot.
        for name in ["system.reg", "user.reg", "userdef.reg", ".update-timestamp"]:
            shutil.copy2(os.path.join(self.machine_prefix, name), prefix)
        if self.dpi:
            # Wine keeps the DPI as LogPixels in the user's and the machine's font settings.
            for name in ["system.reg", "user.reg"]:
                path = os.path.join(prefix, name)
                with open(path, encoding="utf-8", errors="surrogateescape") as f:
                    text = f.read()
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(re.sub(r'^"LogPixels"=dword:[0-9a-f]{8}$',
                                   f'"LogPixels"=dword:{self.dpi:08x}', text, flags=re.M))
        machine_c = os.path.join(os.path.abspath(self.machine_prefix), "drive_c")
        if self.own_spool:
            # C: of links into the machine's, but for C:\windows\system32\spool, a copy.
            own_c = os.path.join(prefix, "drive_c")
            for inner in ["", "windows", "windows/system32"]:
                source = os.path.join(machine_c, inner)
                keep = {"": "windows", "windows": "system32", "windows/system32": "spool"}[inner]
                os.makedirs(os.path.join(own_c, inner), exist_ok=True)
                for name in os.listdir(source):
                    if name != keep:
                        os.symlink(os.path.join(source, name), os.path.join(own_c, inner, name))
            shutil.copytree(os.path.join(machine_c, "windows", "system32", "spool"),
                            os.path.join(own_c, "windows", "system32", "spool"))
            machine_c = own_c
        os.symlink(machine_c, os.path.join(prefix, "dosdevices", "c:"))
        os.symlink("/", os.path.join(prefix, "dosdevices", "z:"))
        self.prefix = prefix
        # The server stays while the desktop does (explorer.exe keeps it), so every program
        # finds it running; left behind by a killed test, it ends half a minute after its last
        # program.
        subprocess.run(["wineserver", "-p30"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)

    def close(self):
        for program in self.programs:
            self._end(program.process)
        if self.clipboard_server:
            self._end(self.clipboard_server[0])
            self.clipboard_server = None
        if self.prefix != self.machine_prefix:
            # The private server and Wine's background processes on it end with it.
            subprocess.run(["wineserver", "-k"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            subprocess.run(["wineserver", "-w"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            self.prefix = self.machine_prefix
        for process in [self.openbox, self.xvfb]:
            if process:
                self._end(process)
        self.programs, self.openbox, self.xvfb = [], None, None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    @staticmethod
    def _end(process, timeout=10):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def _log(self, name, tail=2000):
        try:
            with open(os.path.join(self.dir, name), errors="replace") as f:
                text = f.read()
                return text[-tail:] if tail else text
        except OSError:
            return ""

    def x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        return env

    def wine_env(self):
        env = self.x_env()
        env.update(WINE_ENVIRONMENT)
        env["WINEPREFIX"] = self.prefix
        return env

    def _x(self, command, check=True, timeout=20, input=None):
        done = subprocess.run(command, env=self.x_env(), input=input, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        if check and done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout

    # -- Windows programs ---------------------------------------------------------------------

    def run(self, command, env=None, cwd=None):
        """Starts `wine COMMAND...` on this desktop; returns a WineProgram."""
        count = len(self.programs)
        stdout_path = os.path.join(self.dir, f"program{count}.out")
        stderr_path = os.path.join(self.dir, f"program{count}.err")
        environment = self.wine_env()
        environment.update(env or {})
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            process = subprocess.Popen(["wine"] + list(command), env=environment, cwd=cwd,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        program = WineProgram(process, stdout_path, stderr_path)
        self.programs.append(program)
        return program

    def wait_exit(self, program, timeout=20):
        """The program's exit status, once it has ended; fails after timeout s."""
        try:
            return program.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"waited {timeout} s for the program to end") from None

    @staticmethod
    def wait_for(check, timeout, what):
        return poll(check, timeout, what)

    # -- windows ------------------------------------------------------------------------------

    def find_windows(self, title):
        """The visible windows whose title matches the regular expression, as xdotool ids.
        A search can die with BadWindow while windows come and go: that counts as none yet."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                              env=self.x_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=20)
        return done.stdout.decode().split() if done.returncode == 0 else []

    def wait_window(self, title, timeout=20, program=None):
        """The first visible window whose title matches the regular expression."""
        def found():
            if program and program.process.poll() is not None:
                out, err = program.output()
                raise RuntimeError(f"the program ended ({program.process.returncode}) before "
                                   f"its window showed: {err.decode(errors='replace')[-2000:]}")
            windows = self.find_windows(title)
            return windows[0] if windows else None
        return poll(found, timeout, f"a window titled {title!r}")

    def wait_no_window(self, title, timeout=20):
        poll(lambda: not self.find_windows(title), timeout, f"no window titled {title!r}")

    def window_title(self, window):
        return self._x(["xdotool", "getwindowname", window]).decode("utf-8").rstrip("\n")

    def active_window(self):
        done = subprocess.run(["xdotool", "getactivewindow"], env=self.x_env(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        return done.stdout.decode().strip() if done.returncode == 0 else None

    def activate(self, window, timeout=20):
        """Raises the window and gives it the keyboard; returns once it has it."""
        def active():
            subprocess.run(["xdotool", "windowactivate", window], env=self.x_env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            return self.active_window() == window
        poll(active, timeout, f"window {window} to become active", interval=0.1)

    def window_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        values = {}
        for line in self._x(["xdotool", "getwindowgeometry", "--shell", window]).decode().split():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    # -- input --------------------------------------------------------------------------------

    def key(self, *keys):
        """Presses each key (xdotool names: Tab, Return, alt+F4, ctrl+v...) in turn."""
        self._x(["xdotool", "key", "--delay", "30"] + list(keys))

    def type_ascii(self, text):
        """Types plain ASCII text. Anything beyond it goes through paste()."""
        if not text.isascii():
            raise ValueError("type_ascii is for ASCII text; paste the rest")
        self._x(["xdotool", "type", "--delay", "20", text])

    def set_clipboard(self, text, timeout=10):
        """Puts text on the X clipboard: an xclip of this desktop serves it until the next text
        (or a Windows program's copy) replaces it. Returns once xclip holds the selection."""
        log_path = os.path.join(self.dir, f"clipboard{self.clipboard_count}.log")
        self.clipboard_count += 1
        with open(log_path, "wb") as log:
            # Verbose, xclip stays in the foreground and counts the requests it serves.
            server = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-verbose"],
                                      env=self.x_env(), stdin=subprocess.PIPE, stdout=log,
                                      stderr=log)
        server.stdin.write(text.encode("utf-8"))
        server.stdin.close()

        def serving():
            if server.poll() is not None:
                raise RuntimeError("xclip ended: " + self._log(os.path.basename(log_path)))
            return "Waiting for selection requests" in self._log(os.path.basename(log_path))

        poll(serving, timeout, "xclip to hold the clipboard")
        if self.clipboard_server:
            self._end(self.clipboard_server[0])  # it lost the selection to the new one
        self.clipboard_server = (server, os.path.basename(log_path))

    def clipboard_requests(self):
        """How many times the text set last was fetched from the X clipboard."""
        if not self.clipboard_server:
            return 0
        waits = self._log(self.clipboard_server[1], tail=None).count("Waiting for selection request number")
        return max(waits - 1, 0)

    def clipboard(self):
        """The X clipboard's text, or None when nobody holds it."""
        done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.x_env(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None

    def paste(self, text, timeout=10):
        """Enters text into the focused control by pasting it (ctrl+V): typing letters beyond
        ASCII under Wine loses some of them now and then. Returns once the program has fetched
        the text: a busy program takes its keys late, and the next text set on the clipboard
        must not be what it pastes."""
        self.set_clipboard(text)
        self.key("ctrl+v")
        poll(lambda: self.clipboard_requests() >= 1, timeout, f"the program to paste {text!r}")

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) of the window's client area."""
        self._x(["xdotool", "mousemove", "--sync", "--window", window, str(x), str(y),
                 "click", str(button)])

    def frame_geometry(self, window):
        """(x, y, width, height) of the window with the window manager's frame, on the screen."""
        info = self._x(["xwininfo", "-id", window]).decode()
        value = {key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
                 for key in ["Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"]}
        extents = self._x(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False).decode()
        left, right, top, bottom = ([int(n) for n in re.findall(r"\d+", extents.split("=")[1])]
                                    if "=" in extents else [0, 0, 0, 0])
        return (value["Absolute upper-left X"] - left, value["Absolute upper-left Y"] - top,
                value["Width"] + left + right, value["Height"] + top + bottom)

    def screenshot(self, path, timeout=10, window=None):
        """The screen (or only the window, with its frame) as a PNG file, once it has settled:
        a program still painting after a click or a key would be caught half-drawn, so shots
        are taken until two in a row are the same (within timeout s)."""
        command = ["import", "-window", "root"]
        if window:
            x, y, width, height = self.frame_geometry(window)
            command += ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        previous = None

        def settled():
            nonlocal previous
            shot = self._x(command + ["png:-"], timeout=60)
            same, previous = shot == previous, shot
            return same

        poll(settled, timeout, "the screen to stop changing", interval=0.1)
        with open(path, "wb") as f:
            f.write(previous)
        return path


def main(argv):
    """wine_desktop.py shot TITLE OUT.png PROGRAM.exe [ARGUMENTS...]: starts the program on a
    desktop of its own and saves its window (by the title's regular expression) as a picture."""
    if len(argv) < 4 or argv[0] != "shot":
        raise SystemExit(main.__doc__)
    title, out, command = argv[1], argv[2], argv[3:]
    with WineDesktop() as desktop:
        program = desktop.run(command)
        window = desktop.wait_window(title, program=program)
        desktop.activate(window)
        desktop.screenshot(os.path.abspath(out), window=window)
        print(out)


if __name__ == "__main__":
    main(sys.argv[1:])
