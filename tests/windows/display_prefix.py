"""Windows test programs whose windows need a display: an Xvfb of their own with openbox, and
the Wine prefix kept beside the shared one for programs with a display.

Wine's desktop process belongs to the prefix and keeps the display of the program that started
it: in the shared prefix a test without a display may have started it, and then no window can be
made. The prefix "PREFIX-display" is made once per machine and used by one run at a time; its
Wine server goes with the display at the end (see DisplayPrefix)."""
import fcntl
import os
import subprocess
import tempfile
import time


def start_display():
    """Xvfb on a free display with openbox managing its windows (without a window manager Wine
    waits on every window it shows). Returns the processes to end and the display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number.isdigit():
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    display = ":" + number
    env = dict(os.environ, DISPLAY=display)
    wm_log = tempfile.TemporaryFile()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=wm_log,
                          stderr=subprocess.STDOUT)
    deadline = time.time() + 30
    while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                            env=env, capture_output=True, text=True).stdout:
        if time.time() > deadline or wm.poll() is not None:
            wm.kill()
            xvfb.kill()
            wm_log.seek(0)
            raise RuntimeError("openbox did not start on %s: %s"
                               % (display, wm_log.read().decode(errors="replace")))
        time.sleep(0.05)
    return [wm, xvfb], display


class DisplayPrefix:
    """with DisplayPrefix(shared_prefix) as (prefix, display): the display prefix, locked and
    made if missing, and a fresh display; both go at the end."""

    def __init__(self, shared_prefix):
        self.prefix = shared_prefix + "-display"
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")

    def __enter__(self):
        self.lock = open(self.prefix + ".lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        try:
            if not os.path.exists(os.path.join(self.prefix, "system.reg")):
                subprocess.run(["wine", "wineboot", "--init"], env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
                subprocess.run(["wineserver", "--wait"], env=self.env, timeout=300)
            self.servers, display = start_display()
        except BaseException:
            self.lock.close()
            raise
        return self.prefix, display

    def __exit__(self, *exc):
        # The prefix's Wine server and desktop go with the display they were started on.
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        for server in self.servers:
            server.terminate()
            server.wait(timeout=10)
        self.lock.close()
        return False
