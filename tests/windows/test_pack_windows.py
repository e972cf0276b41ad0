#!/usr/bin/python3
"""Packing for Windows customers on both systems: the Windows tool (under Wine) and the Linux one
pack orderform.exe (here a stand-in that prints the form it reads from its own end), the Linux
tool signs it with osslsigncode, and the packed program, signed or not, finds its form under Wine;
both tools read it back.

usage: test_pack_windows.py LINUX_TOOL WINDOWS_TOOL SIGNER STAND_IN [ORDERFORM_EXE]
SIGNER stands in for osslsigncode.exe, STAND_IN for orderform.exe.
The environment carries WINEPREFIX (and WINEDEBUG) for Wine."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LINUX_TOOL, WINDOWS_TOOL, SIGNER, STAND_IN = sys.argv[1:5]
RUNTIMES = sys.argv[4:]
del sys.argv[1:]

FORM = "control=form\r\nwidth=300\r\nheight=200\r\ncaption=Zo\u00eb's shop\r\npage=Main\r\n"


def run(command, cwd, text_mode=True):
    done = subprocess.run(command, cwd=cwd, capture_output=True, timeout=120)
    # The Windows C library writes "\r\n" to a pipe in text mode (the stand-in writes bytes).
    out = done.stdout
    if command[0] == "wine" and text_mode:
        out = out.replace(b"\r\n", b"\n")
    return done.returncode, out, done.stderr.replace(b"\r\n", b"\n").decode("utf-8")


def linux(args, cwd):
    return run([LINUX_TOOL] + args, cwd)


def windows(args, cwd):
    return run(["wine", WINDOWS_TOOL] + args, cwd)


class PackForWindows(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="of-windows-pack-")
        self.addCleanup(shutil.rmtree, self.dir)
        with open(self.path("shop.form"), "wb") as f:
            f.write(FORM.encode("utf-8"))
        shutil.copy(STAND_IN, self.path("orderform.exe"))
        status, _, err = run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "seller.key", "-out",
             "seller.crt", "-days", "2", "-subj", "/CN=Test Seller"], self.dir)
        self.assertEqual(status, 0, err)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_carries_the_form(self, name):
        """The program itself reads its form under Wine, and both tools read it back."""
        status, out, err = run(["wine", self.path(name)], self.dir, text_mode=False)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, FORM.encode("utf-8"))
        for tool in (linux, windows):
            status, out, err = tool(["unpack", name], self.dir)
            self.assertEqual((status, err), (0, ""), tool.__name__)
            self.assertEqual(out.replace(b"\n", b"\r\n") if tool is windows else out,
                             FORM.encode("utf-8"), tool.__name__)
            status, out, err = tool(["check", name], self.dir)
            self.assertEqual(status, 0, (tool.__name__, out, err))

    def test_the_windows_tool_packs_a_windows_file_unasked(self):
        for args in (["pack", "shop.form", "--runtime", "orderform.exe"],
                     ["pack", "shop.form", "--windows", "--runtime", "orderform.exe",
                      "-o", "asked.exe"]):
            status, out, err = windows(args, self.dir)
            self.assertEqual(status, 0, err)
        self.assert_carries_the_form("shop.exe")
        self.assert_carries_the_form("asked.exe")
        # Beside the tool: the Windows build has orderform.exe (or not yet); either way the tool
        # looks there and says so.
        status, out, err = windows(["pack", "shop.form", "-o", "found.exe"], self.dir)
        beside = os.path.join(os.path.dirname(WINDOWS_TOOL), "orderform.exe")
        if os.path.exists(beside):
            self.assertEqual(status, 0, err)
        else:
            self.assertEqual(status, 1)
            self.assertIn("orderform.exe", err)

    def test_signed_on_linux_the_program_still_finds_its_form(self):
        status, out, err = linux(["pack", "shop.form", "--windows", "--runtime", "orderform.exe",
                                  "-o", "signed.exe", "--sign", "seller.crt", "seller.key"],
                                 self.dir)
        self.assertEqual(status, 0, err)
        status, out, err = run(["osslsigncode", "verify", "-CAfile", "seller.crt", "signed.exe"],
                               self.dir)
        self.assertEqual(status, 0, out)
        self.assert_carries_the_form("signed.exe")
        # A damaged table: the program reports the missing form, as for any file without one.
        with open(self.path("signed.exe"), "rb") as f:
            data = f.read()
        with open(self.path("cut.exe"), "wb") as f:
            f.write(data[:-5])
        status, out, err = run(["wine", self.path("cut.exe")], self.dir)
        self.assertEqual((status, out, err), (1, b"", "Data section is corrupt.\n"))

    def test_every_runtime_of_the_windows_build_packs(self):
        for runtime in RUNTIMES:
            status, out, err = linux(["pack", "shop.form", "--windows", "--runtime", runtime,
                                      "-o", "built.exe"], self.dir)
            self.assertEqual(status, 0, (runtime, err))
            status, out, err = linux(["unpack", "built.exe"], self.dir)
            self.assertEqual(out, FORM.encode("utf-8"))

    def test_the_windows_tool_refuses_what_it_cannot_do(self):
        status, out, err = windows(["pack", "shop.form", "--windows", "--portable"], self.dir)
        self.assertEqual(status, 2)
        self.assertIn("--windows and --portable exclude each other", err)
        # No osslsigncode.exe on Wine's PATH: the seller is told to install it, nothing written.
        status, out, err = windows(["pack", "shop.form", "--runtime", "orderform.exe", "-o",
                                    "signed.exe", "--sign", "seller.crt", "seller.key"], self.dir)
        self.assertEqual(status, 1)
        self.assertIn("osslsigncode.exe is not installed (or not on the PATH)", err)
        self.assertFalse([n for n in os.listdir(self.dir) if "signed" in n])

    def test_the_windows_tool_starts_osslsigncode_exe_from_the_path(self):
        signer = self.path("signer bin")
        os.mkdir(signer)
        shutil.copy(SIGNER, os.path.join(signer, "osslsigncode.exe"))
        env = dict(os.environ, WINEPATH="Z:" + signer.replace("/", "\\"))
        # Names with blanks, quotes, letters beyond ASCII and a trailing backslash reach it as
        # they were given.
        key = 'Zo\u00eb\'s "key" \\'
        command = ["wine", WINDOWS_TOOL, "pack", "shop.form", "--runtime", "orderform.exe",
                   "-o", "signed shop.exe", "--sign", "my cert.pem", key, "--timestamp",
                   "http://127.0.0.1:9/tsa"]
        done = subprocess.run(command, cwd=self.dir, capture_output=True, timeout=120, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("osslsigncode-args.txt"), "rb") as f:
            args = f.read().decode("utf-8").split("\n")[:-1]
        self.assertEqual(args[:9], ["sign", "-certs", "my cert.pem", "-key", key, "-h", "sha256",
                                    "-ts", "http://127.0.0.1:9/tsa"])
        self.assertEqual(args[9], "-in")
        self.assertTrue(args[10].startswith(".signed shop.exe.tmp-unsigned-"), args)
        self.assertEqual(args[11], "-out")
        self.assertTrue(args[12].startswith(".signed shop.exe.tmp-signed-"), args)
        self.assert_carries_the_form("signed shop.exe")
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if "signed" in n),
                         ["signed shop.exe"])
        # Its refusal reaches the seller with what it said; nothing is written.
        done = subprocess.run(command[:6] + ["-o", "refused.exe", "--sign", "refuse.crt", key],
                              cwd=self.dir, capture_output=True, timeout=120, env=env)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"osslsigncode.exe could not sign (exit status 1); it said:\n"
                      b"Failed to read certificate file: refuse.crt",
                      done.stderr.replace(b"\r\n", b"\n"))
        self.assertFalse([n for n in os.listdir(self.dir) if "refused" in n])


if __name__ == "__main__":
    unittest.main()
