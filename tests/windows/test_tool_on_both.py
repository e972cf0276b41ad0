#!/usr/bin/python3
"""The seller's tool on Windows (under Wine) against the Linux tool: the same commands give the
same output and files, keys and orders cross between them, and a mail reaches a server on
127.0.0.1.

usage: test_tool_on_both.py LINUX_TOOL WINDOWS_TOOL
The environment carries WINEPREFIX (and WINEDEBUG) for Wine."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

LINUX_TOOL, WINDOWS_TOOL = sys.argv[1], sys.argv[2]
del sys.argv[1:3]

FORM = """control=form
width=300
height=200
caption=Order
startevent=Start
page=Main
control=script
name=Start
line=ReportAddLine("ORDER 7 for Zo\u00eb")
line=ReportEncryptStart(PUBLIC)
line=ReportAddLine("Card 4111 1111 1111 1111 Gr\u00fc\u00dfe")
line=ReportEncryptStop
line=ReportAddLine("END")
"""

BROKEN = """control=form
width=300
height=200
page=Main
control=script
name=Start
line=SetComponent(Nowhere.caption,1)
line=Frobnicate(v01)
"""


def free_port():
    """A port nobody listens on a moment ago (others run tests on this machine too)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run(tool, args, cwd, stdin=None):
    command = ([LINUX_TOOL] if tool == "linux" else ["wine", WINDOWS_TOOL]) + args
    done = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, timeout=120)
    # The Windows C library writes "\r\n" to a pipe in text mode; the bytes of files are compared
    # apart from this.
    out = done.stdout.replace(b"\r\n", b"\n").decode("utf-8")
    err = done.stderr.replace(b"\r\n", b"\n").decode("utf-8")
    return done.returncode, out, err


class ToolOnBothSystems(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="of-windows-tool-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "wb") as f:
            f.write(text.encode("utf-8") if isinstance(text, str) else text)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_help_is_the_same_for_every_command(self):
        for command in ["pack", "unpack", "check", "keygen", "decrypt", "mail"]:
            with self.subTest(command=command):
                self.assertEqual(run("linux", ["help", command], self.dir)[1],
                                 run("windows", ["help", command], self.dir)[1])

    def test_pack_and_unpack_make_the_same_bytes(self):
        # A name beyond ASCII on both sides, packed onto the same runtime.
        self.write("Bestellung f\u00fcr Zo\u00eb.form", FORM.replace("PUBLIC", "1234" * 16))
        # A stand-in for the customer's program: the tool packs only onto a file with our mark.
        self.write("runtime.bin", b"MZ\x90\x00" + bytes(range(256)) * 4 +
                   b"orderform customer program; reads its form from its own end\x00")
        outputs = {}
        for tool in ["linux", "windows"]:
            status, out, err = run(tool, ["pack", "Bestellung f\u00fcr Zo\u00eb.form", "--runtime",
                                          "runtime.bin", "-o", "Bestellung " + tool], self.dir)
            self.assertEqual(status, 0, err)
            outputs[tool] = out.replace(tool, "TOOL")
        self.assertEqual(outputs["linux"], outputs["windows"])
        self.assertEqual(self.read("Bestellung linux"), self.read("Bestellung windows"))
        unpacked = {tool: run(tool, ["unpack", "Bestellung linux"], self.dir)
                    for tool in ["linux", "windows"]}
        self.assertEqual(unpacked["linux"], unpacked["windows"])
        self.assertEqual(unpacked["windows"][1], FORM.replace("PUBLIC", "1234" * 16))

    def test_check_finds_the_same_problems(self):
        self.write("broken.form", BROKEN)
        linux = run("linux", ["check", "broken.form"], self.dir)
        windows = run("windows", ["check", "broken.form"], self.dir)
        self.assertEqual(linux[0], 1)
        self.assertEqual(windows[0], 1)
        linux_lines, windows_lines = linux[1].splitlines(), windows[1].splitlines()
        # Every finding line is the same; the Windows summary says the layout was not checked.
        self.assertEqual(linux_lines[:-1], windows_lines[:-1])
        self.assertEqual(windows_lines[-1], linux_lines[-1] +
                         " (layout not checked: the Windows tool has no window yet)")

    def test_keys_and_orders_cross_both_ways(self):
        for maker, reader in [("windows", "linux"), ("linux", "windows")]:
            for bits in [[], ["--bits", "512"]]:
                with self.subTest(key_from=maker, bits=bits):
                    key = "seller-%s-%d.key" % (maker, len(bits))
                    status, public, err = run(maker, ["keygen", "--out", key] + bits, self.dir)
                    self.assertEqual(status, 0, err)
                    self.write("order.form", FORM.replace("PUBLIC", public.strip()))
                    # The customer's side is the Linux program's headless run.
                    status, out, err = run("linux", ["run", "order.form", "--report"], self.dir)
                    self.assertEqual(status, 0, err)
                    report = out.split("---\n", 1)[1]
                    self.write("order.txt", report)
                    decrypted = {tool: run(tool, ["decrypt", "--key", key, "order.txt"], self.dir)
                                 for tool in ["linux", "windows"]}
                    self.assertEqual(decrypted["linux"], decrypted["windows"])
                    self.assertIn("Card 4111 1111 1111 1111 Gr\u00fc\u00dfe", decrypted[reader][1])

    def test_mail_reaches_a_server_on_loopback(self):
        from aiosmtpd.controller import Controller

        class Sink:
            messages = []

            async def handle_DATA(self, server, session, envelope):
                Sink.messages.append(envelope)
                return "250 OK"

        controller = Controller(Sink(), hostname="127.0.0.1", port=free_port())
        controller.start()
        self.addCleanup(controller.stop)
        port = str(controller.port)
        self.write("body.txt", "Two cups of tea\n.one dot\nGr\u00fc\u00dfe\n")
        outputs = {}
        for tool in ["linux", "windows"]:
            status, out, err = run(tool, ["mail", "--server", "127.0.0.1", "--port", port,
                                          "--from", "ann@shop.example|Ann", "--to",
                                          "orders@seller.example", "--subject", "Order " + tool,
                                          "body.txt"], self.dir)
            self.assertEqual(status, 0, err)
            outputs[tool] = out.replace(tool, "TOOL")
        self.assertEqual(outputs["linux"], outputs["windows"])
        self.assertEqual(len(Sink.messages), 2)
        bodies = [m.content.split(b"\r\n\r\n", 1)[1] for m in Sink.messages]
        self.assertEqual(bodies[0], bodies[1])
        self.assertIn(b"\r\n.one dot\r\n", bodies[1])

    def test_mail_to_a_closed_port_says_so_on_both(self):
        port = str(free_port())
        results = {tool: run(tool, ["mail", "--server", "127.0.0.1", "--port", port, "--from",
                                    "a@b.example", "--to", "c@d.example", "-"], self.dir, b"hi\n")
                   for tool in ["linux", "windows"]}
        self.assertEqual(results["linux"], results["windows"])
        self.assertEqual(results["windows"][0], 1)


if __name__ == "__main__":
    unittest.main()
