#!/usr/bin/env python3
"""The portable file, used as a customer would: on a minimal Debian 12 without Qt (bwrap over
a debootstrap root), on an X server, and through first starts that race, die half-way, meet a
read-only or full cache or a damaged file.

    test_portable.py BUILD_DIR [unittest arguments]
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
TOOL = os.path.join(BUILD, "orderform-tool")
FORM = os.path.join(HERE, "writes_file.form")
SHOP = os.path.join(HERE, "..", "..", "examples", "shop.form")
STARTED_TEXT = "started from its own file"
SINK = os.path.join(HERE, "..", "fixtures", "mail", "smtp_sink.py")


def pack(form, output, portable):
    args = [TOOL, "pack", form, "-o", output] + (["--portable"] if portable else [])
    done = subprocess.run(args, capture_output=True, text=True, check=True)
    return done.stdout


def test_root():
    done = subprocess.run([os.path.join(HERE, "make_test_root.sh")], capture_output=True,
                          text=True, timeout=1800)
    if done.returncode != 0:
        raise RuntimeError("no test root: " + done.stderr)
    return done.stdout.strip()


def bwrap(root, work, extra=(), env=None):
    """The command that runs inside `root`, with `work` (the files under test) bound in and
    a private home; nothing of the build machine's libraries is visible."""
    args = ["bwrap", "--ro-bind", root, "/", "--proc", "/proc", "--dev", "/dev",
            "--tmpfs", "/tmp", "--bind", work, work, "--unshare-all", "--die-with-parent",
            "--clearenv", "--setenv", "HOME", "/tmp/home", "--setenv", "PATH", "/usr/bin:/bin"]
    # The sanitizer build's settings (leak checking off) hold inside the root too.
    passed = {k: os.environ[k] for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS") if k in os.environ}
    for key, value in dict(passed, **(env or {})).items():
        args += ["--setenv", key, value]
    return args + list(extra)


class XServer:
    """Xvfb on a free display with openbox managing its windows."""

    def __enter__(self):
        # Now and then openbox does not come up on a loaded machine: one more try with fresh
        # processes before the test fails.
        for _ in range(2):
            if self._start():
                return self
            self.__exit__()
        raise RuntimeError("openbox did not start")

    def _start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.number = f.readline().strip()
        self.display = ":" + self.number
        self.socket = "/tmp/.X11-unix/X" + self.number
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Windows mapped before the window manager runs would be left unmanaged.
        deadline = time.time() + 30
        while "window id" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                capture_output=True, text=True).stdout:
            if time.time() > deadline or self.wm.poll() is not None or self.xvfb.poll() is not None:
                return False
            time.sleep(0.1)
        return True

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def find_window(self, name, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self.env(), capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.strip():
                return found.stdout.split()[0]
            time.sleep(0.2)
        return None

    def capture(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True)
        colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True,
                                 text=True, check=True).stdout
        return int(colours)

    def __exit__(self, *exc):
        for process in (self.wm, self.xvfb):
            process.terminate()
            process.wait(timeout=10)


class Workspace(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="portable-test-")
        self.cache = os.path.join(self.work, "cache")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def packed(self, name, portable=True, form=FORM):
        folder = os.path.join(self.work, name)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "order")
        pack(form, path, portable)
        return path

    def start(self, path, **extra_env):
        env = dict(os.environ, XDG_CACHE_HOME=self.cache, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.update(extra_env)
        return subprocess.run([path], env=env, capture_output=True, text=True, timeout=120)

    def assertFormRan(self, path, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(os.path.dirname(path), "started.txt")) as f:
            text = f.read()
        self.assertIn(STARTED_TEXT, text)
        # Both encrypted sections were written (their libraries are opened on first use).
        for marker in ("-----Start Sealed2 ", "-----Stop Sealed-----", "-----Start Encrypt ",
                       "-----Stop Encrypt-----"):
            self.assertIn(marker, text)

    def unpacked(self):
        base = os.path.join(self.cache, "orderform")
        return sorted(os.listdir(base)) if os.path.isdir(base) else []


class WithoutQt(Workspace):
    """In a Debian 12 root that has only what an X11 desktop without Qt has."""

    @classmethod
    def setUpClass(cls):
        cls.root = test_root()

    def run_in_root(self, path, extra=(), env=None):
        env = dict({"QT_QPA_PLATFORM": "offscreen"}, **(env or {}))
        return subprocess.run(bwrap(self.root, self.work, extra, env) + [path],
                              capture_output=True, text=True, timeout=120)

    def test_portable_file_runs_its_form_where_the_plain_one_cannot_start(self):
        plain = self.packed("plain", portable=False)
        done = self.run_in_root(plain)
        self.assertEqual(done.returncode, 127)
        self.assertIn("libQt6", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(plain), "started.txt")))

        portable = self.packed("portable")
        self.assertFormRan(portable, self.run_in_root(portable))
        # The later start reuses the unpacked copy.
        os.remove(os.path.join(os.path.dirname(portable), "started.txt"))
        self.assertFormRan(portable, self.run_in_root(portable))

    def test_window_shows_on_an_x_server(self):
        plain = self.packed("plain", portable=False, form=SHOP)
        portable = self.packed("portable", form=SHOP)
        with XServer() as x:
            bind = ["--ro-bind", x.socket, x.socket]
            env = {"DISPLAY": x.display, "QT_QPA_PLATFORM": "xcb"}
            done = subprocess.run(bwrap(self.root, self.work, bind, env) + [plain],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 127)
            self.assertIn("libQt6", done.stderr)

            shown = subprocess.Popen(bwrap(self.root, self.work, bind, env) + [portable],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                window = x.find_window("Northwind Tea")
                self.assertIsNotNone(window, "no window appeared")
                shot = os.path.join(BUILD, "tests", "portable", "portable-window.png")
                os.makedirs(os.path.dirname(shot), exist_ok=True)
                # A real window with text and controls, not a blank screen.
                self.assertGreater(x.capture(shot), 8)
                self.assertIsNone(shown.poll())
            finally:
                shown.kill()
                shown.wait(timeout=10)

    def test_order_goes_encrypted_to_a_server_that_offers_starttls(self):
        """The root has no libssl: the runtime carries the TLS layer the mail needs."""
        inbox = os.path.join(self.work, "inbox")
        sink = subprocess.Popen(["/usr/bin/python3", SINK, inbox, "--starttls"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(sink.stdout.close)
        self.addCleanup(sink.wait, 10)
        self.addCleanup(sink.stdin.close)
        port = sink.stdout.readline().strip()
        self.assertTrue(port, "the SMTP sink did not start")
        form = os.path.join(self.work, "mail.form")
        with open(form, "w") as f:
            f.write("control=form\ncaption=Tea Mail\nwidth=300\nheight=120\ntabwidth=0\n"
                    "page=&Order\nstartevent=Send\ncontrol=script\nname=Send\n"
                    "line=ReportAddLine(\"ORDER 5: 1 x Assam\")\n"
                    f"line=ReportToEmail(\"Tea\",\"orders@tea.example\",\"127.0.0.1:{port}\","
                    "\"Ann\",\"ann@buyer.example\",\"Order\")\n")
        portable = self.packed("portable", form=form)
        with XServer() as x:
            bind = ["--ro-bind", x.socket, x.socket, "--share-net"]
            shown = subprocess.Popen(
                bwrap(self.root, self.work, bind, {"DISPLAY": x.display}) + [portable],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                dialog = x.find_window("^E-Mail Order Form$")
                self.assertIsNotNone(dialog, "no e-mail dialog appeared")
                subprocess.run(["xdotool", "windowactivate", "--sync", dialog, "key", "Return"],
                               env=x.env(), check=True)
                envelope = os.path.join(inbox, "1.json")
                deadline = time.time() + 30
                while not os.path.exists(envelope) and time.time() < deadline:
                    time.sleep(0.2)
                with open(envelope) as f:
                    self.assertTrue(json.load(f)["tls"], "the order went in clear text")
                with open(os.path.join(inbox, "1.eml"), "rb") as f:
                    self.assertTrue(f.read().endswith(b"\r\n\r\nORDER 5: 1 x Assam\r\n"))
            finally:
                shown.kill()
                shown.wait(timeout=10)

    def test_launcher_shows_its_error_in_a_box_on_an_x_server(self):
        portable = self.packed("portable")
        with open(portable, "r+b") as f:  # a download that lost its last bytes
            f.truncate(os.path.getsize(portable) - 1000)
        with XServer() as x:
            bind = ["--ro-bind", x.socket, x.socket]
            shown = subprocess.Popen(
                bwrap(self.root, self.work, bind, {"DISPLAY": x.display}) + [portable],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            try:
                box = x.find_window("^Order Form$")
                self.assertIsNotNone(box, "no message box appeared")
                shot = os.path.join(BUILD, "tests", "portable", "portable-error-box.png")
                os.makedirs(os.path.dirname(shot), exist_ok=True)
                self.assertGreater(x.capture(shot), 1)
                subprocess.run(["xdotool", "mousemove", "--window", box, "40", "40", "click", "1"], env=x.env(),
                               check=True)
                _, err = shown.communicate(timeout=30)
            finally:
                if shown.poll() is None:
                    shown.kill()
                    shown.communicate()
            self.assertEqual(shown.returncode, 1)
            self.assertIn("is damaged", err)

    def test_full_cache_gives_a_clear_message(self):
        portable = self.packed("portable")
        done = self.run_in_root(portable, ["--size", "1000000", "--tmpfs", "/tmp/home"])
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("not enough free disk space", done.stderr)
        self.assertIn("MB are needed", done.stderr)


class FirstStart(Workspace):
    """The launcher's first start and its failures, on this machine."""

    def test_seller_commands_read_the_portable_file(self):
        portable = self.packed("portable")
        done = subprocess.run([TOOL, "unpack", portable], capture_output=True, check=True)
        with open(FORM, "rb") as f:
            self.assertEqual(done.stdout, f.read())
        shop = self.packed("shop", form=SHOP)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        done = subprocess.run([TOOL, "run", shop, "--report"], capture_output=True, text=True,
                              env=env, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("--- report", done.stdout)
        output = pack(FORM, os.path.join(self.work, "again"), portable=True)
        self.assertRegex(output, r"C library 2\.[0-9]+ \(and libstdc\+\+ GLIBCXX_3\.4\.[0-9]+\)")

    def test_customer_library_path_does_not_replace_the_carried_qt(self):
        portable = self.packed("portable")
        other_qt = os.path.join(self.work, "other-qt")
        os.makedirs(other_qt)
        for name in ("libQt6Core.so.6", "libQt6Widgets.so.6"):
            with open(os.path.join(other_qt, name), "wb") as f:
                f.write(b"not the Qt this program was built with")
        self.assertFormRan(portable, self.start(portable, LD_LIBRARY_PATH=other_qt))

    def test_two_first_starts_at_once_share_one_copy(self):
        paths = [self.packed(f"copy{i}") for i in range(4)]
        env = dict(os.environ, XDG_CACHE_HOME=self.cache, QT_QPA_PLATFORM="offscreen")
        starts = [subprocess.Popen([p], env=env, stderr=subprocess.PIPE, text=True)
                  for p in paths]
        for path, start in zip(paths, starts):
            _, err = start.communicate(timeout=120)
            self.assertEqual(start.returncode, 0, err)
            self.assertFormRan(path, subprocess.CompletedProcess([], 0, "", err))
        entries = self.unpacked()
        self.assertEqual(len(entries), 1, entries)  # one copy, no unpack folder left over

    def test_first_start_killed_half_way_leaves_nothing_in_use(self):
        portable = self.packed("portable")
        env = dict(os.environ, XDG_CACHE_HOME=self.cache, QT_QPA_PLATFORM="offscreen")
        start = subprocess.Popen([portable], env=env, stderr=subprocess.DEVNULL)
        base = os.path.join(self.cache, "orderform")
        partial = []
        deadline = time.time() + 30
        while not partial and time.time() < deadline and start.poll() is None:
            partial = [p for p in glob.glob(os.path.join(base, ".unpack-*", "lib", "*"))]
        start.send_signal(signal.SIGKILL)
        start.wait()
        self.assertTrue(partial, "the first start ended before it could be interrupted")
        leftovers = self.unpacked()
        self.assertEqual(len(leftovers), 1)
        self.assertTrue(leftovers[0].startswith(".unpack-"), leftovers)
        # A folder killed long ago is cleared by the next first start, which works.
        stale = os.path.join(base, leftovers[0])
        old = time.time() - 3 * 24 * 3600
        os.utime(stale, (old, old))
        self.assertFormRan(portable, self.start(portable))
        entries = self.unpacked()
        self.assertEqual(len(entries), 1)
        self.assertFalse(entries[0].startswith("."), entries)

    def test_new_copy_clears_copies_unused_for_a_month(self):
        base = os.path.join(self.cache, "orderform")
        unused, recent = "0" * 32, "1" * 32
        for name in (unused, recent, "kept-by-the-customer"):
            os.makedirs(os.path.join(base, name, "lib"))
        old = time.time() - 40 * 24 * 3600
        for name in (unused, "kept-by-the-customer"):
            os.utime(os.path.join(base, name), (old, old))
        portable = self.packed("portable")
        self.assertFormRan(portable, self.start(portable))
        left = self.unpacked()
        self.assertNotIn(unused, left)
        self.assertIn(recent, left)
        self.assertIn("kept-by-the-customer", left)  # not a name the program gives
        self.assertEqual(len(left), 3, left)

    def test_unwritable_cache_gives_a_clear_message(self):
        portable = self.packed("portable")
        os.makedirs(self.cache)
        # Read-only even for root, as a read-only mount is.
        done = subprocess.run(
            ["bwrap", "--dev-bind", "/", "/", "--ro-bind", self.cache, self.cache,
             "--die-with-parent", "--setenv", "XDG_CACHE_HOME", self.cache, "--setenv",
             "QT_QPA_PLATFORM", "offscreen", "--unsetenv", "DISPLAY", portable],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("cannot create the cache folder", done.stderr)
        self.assertIn("Read-only file system", done.stderr)

    def test_damaged_file_is_refused_before_anything_is_used(self):
        portable = self.packed("portable")
        with open(portable, "rb") as f:
            whole = f.read()
        size = len(whole)
        cases = {
            # A flipped byte in the middle of the compressed files.
            "flipped": whole[: size // 2] + bytes([whole[size // 2] ^ 0x40]) + whole[size // 2 + 1:],
            # A download that stopped half-way: no form trailer, no record of the files.
            "truncated": whole[: size // 2],
        }
        for name, content in cases.items():
            with self.subTest(name):
                damaged = os.path.join(self.work, name)
                with open(damaged, "wb") as f:
                    f.write(content)
                os.chmod(damaged, 0o755)
                done = self.start(damaged)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("is damaged", done.stderr)
                self.assertEqual([e for e in self.unpacked() if not e.startswith(".")], [])
                self.assertEqual([e for e in self.unpacked() if e.startswith(".")], [])


PLANTED = """#!/bin/sh
echo planted > "$(dirname "$0")/../../../planted-ran"
"""

NOBODY = 65534


class CacheOfItsOwn(Workspace):
    """A cache another local user can reach, and a copy damaged on the disk: every start ends
    in a refusal or a repair, never in running someone else's program."""

    def first_copy(self, portable):
        self.assertFormRan(portable, self.start(portable))
        copies = [e for e in self.unpacked() if not e.startswith(".")]
        self.assertEqual(len(copies), 1, copies)
        return os.path.join(self.cache, "orderform", copies[0])

    def assertPlantedDidNotRun(self):
        self.assertFalse(os.path.exists(os.path.join(self.work, "planted-ran")))

    def plant(self, folder, owner=None):
        os.makedirs(folder)
        program = os.path.join(folder, "orderform")
        with open(program, "w") as f:
            f.write(PLANTED)
        os.chmod(program, 0o755)
        with open(os.path.join(folder, ".sizes"), "w") as f:
            f.write("%d orderform\n" % len(PLANTED))
        if owner is not None:
            for path in (folder, program, os.path.join(folder, ".sizes")):
                os.chown(path, owner, owner)

    def test_damaged_copies_are_replaced_by_a_fresh_unpack(self):
        portable = self.packed("portable")
        copy = self.first_copy(portable)
        widgets = os.path.join(copy, "lib", "libQt6Widgets.so.6")
        size = os.path.getsize(widgets)
        spoils = {
            "emptied library": lambda: open(widgets, "w").close(),
            "emptied program": lambda: open(os.path.join(copy, "orderform"), "w").close(),
            "folder without the program": lambda: (shutil.rmtree(copy), os.makedirs(copy),
                                                   open(os.path.join(copy, "x"), "w").close()),
        }
        for name, spoil in spoils.items():
            with self.subTest(name):
                spoil()
                done = self.start(portable)
                self.assertFormRan(portable, done)
                self.assertEqual(os.path.getsize(widgets), size)
                self.assertEqual([e for e in self.unpacked() if not e.startswith(".")],
                                 [os.path.basename(copy)])

    @unittest.skipUnless(os.geteuid() == 0, "needs root, to act as a second user (nobody)")
    def test_copy_planted_by_another_user_is_replaced(self):
        portable = self.packed("portable")
        copy = self.first_copy(portable)
        shutil.rmtree(copy)
        self.plant(copy, owner=NOBODY)
        self.assertFormRan(portable, self.start(portable))
        self.assertPlantedDidNotRun()
        self.assertEqual(os.stat(copy).st_uid, os.geteuid())

    @unittest.skipUnless(os.geteuid() == 0, "needs root, to act as a second user (nobody)")
    def test_cache_folder_of_another_user_is_refused(self):
        portable = self.packed("portable")
        copy = self.first_copy(portable)
        shutil.rmtree(os.path.join(self.cache, "orderform"))
        base = os.path.join(self.cache, "orderform")
        os.makedirs(base)
        os.chown(base, NOBODY, NOBODY)
        self.plant(copy, owner=NOBODY)
        done = self.start(portable)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("belongs to user %d" % NOBODY, done.stderr)
        self.assertIn("set XDG_CACHE_HOME to a folder of your own", done.stderr)
        self.assertPlantedDidNotRun()

    def test_cache_others_may_change_is_refused(self):
        portable = self.packed("portable")
        copy = self.first_copy(portable)
        base = os.path.dirname(copy)
        cases = {
            # A shared cache root without the sticky bit: anyone may rename our folder away.
            "shared root": (self.cache, 0o777, "may be changed by other users"),
            "writable folder": (base, 0o777, "other users may write to it"),
        }
        for name, (folder, mode, message) in cases.items():
            with self.subTest(name):
                os.chmod(folder, mode)
                done = self.start(portable)
                os.chmod(folder, 0o700)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
        # A link where the folder was is not followed.
        os.rename(base, base + "-elsewhere")
        os.symlink(base + "-elsewhere", base)
        done = self.start(portable)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("it is a symbolic link", done.stderr)
        # A shared root with the sticky bit, as /tmp is, is fine.
        os.remove(base)
        os.rename(base + "-elsewhere", base)
        os.chmod(self.cache, 0o1777)
        self.assertFormRan(portable, self.start(portable))
        # Not when another user owns it: a folder's owner may move anything in it, sticky or not.
        if os.geteuid() == 0:
            os.chown(self.cache, NOBODY, NOBODY)
            done = self.start(portable)
            os.chown(self.cache, 0, 0)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("belongs to another user", done.stderr)


if __name__ == "__main__":
    unittest.main()
