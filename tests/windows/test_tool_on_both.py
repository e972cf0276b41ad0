#!/usr/bin/python3
"""The seller's tool on Windows (under Wine) against the Linux tool: the same commands give the
same output and files, keys and orders cross between them, a mail reaches a server on 127.0.0.1,
and `run` plays a form on the hidden Win32 window with the same lines as on the Qt window.

usage: test_tool_on_both.py LINUX_TOOL WINDOWS_TOOL
The environment carries WINEPREFIX (and WINEDEBUG) for Wine."""
import os
import re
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


def mail_server(test):
    """A mail server on 127.0.0.1 for the test: its port and the messages it takes."""
    from aiosmtpd.controller import Controller
    messages = []

    class Sink:
        async def handle_DATA(self, server, session, envelope):
            messages.append(envelope)
            return "250 OK"

    controller = Controller(Sink(), hostname="127.0.0.1", port=free_port())
    controller.start()
    test.addCleanup(controller.stop)
    return controller.port, messages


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
        for command in ["pack", "unpack", "check", "run", "keygen", "decrypt", "mail"]:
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
        # Every finding line is the same; without a display Wine makes no window, and the
        # Windows summary says the layout was not checked.
        self.assertEqual(linux_lines[:-1], windows_lines[:-1])
        self.assertEqual(windows_lines[-1], linux_lines[-1] +
                         " (layout not checked: no desktop to build the window on)")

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
        port, messages = mail_server(self)
        port = str(port)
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
        self.assertEqual(len(messages), 2)
        bodies = [m.content.split(b"\r\n\r\n", 1)[1] for m in messages]
        self.assertEqual(bodies[0], bodies[1])
        self.assertIn(b"\r\n.one dot\r\n", bodies[1])

    def test_mail_to_a_closed_port_says_so_on_both(self):
        port = str(free_port())
        results = {tool: run(tool, ["mail", "--server", "127.0.0.1", "--port", port, "--from",
                                    "a@b.example", "--to", "c@d.example", "-"], self.dir, b"hi\n")
                   for tool in ["linux", "windows"]}
        self.assertEqual(results["linux"], results["windows"])
        self.assertEqual(results["windows"][0], 1)


SHOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                    "shop.form")

# Forms the Linux run tests play, each with a seller's run of it.
ASK = ("control=form\npage=One\nstartevent=Start\ncontrol=button\npage=0\nname=Go\n"
       "event=Broken\ncontrol=script\nname=Start\nline=Assign(v01,\"Go on?\")\n"
       "line=MessageOkCancel(v01)\nline=ReportAddLine(v01)\ncontrol=script\n"
       "name=Broken\nline=; nothing yet\nline=Asign(v02,\"x\")\nline=Modulo(v02,\"0\")\n")
FAULTS = ("control=form\npage=One\ncontrol=button\npage=0\nname=Loop\nevent=Loop\n"
          "control=button\npage=0\nname=Lost\nevent=Lost\ntop=40\ncontrol=button\npage=0\n"
          "name=Fine\nevent=Fine\ntop=80\n"
          "control=script\nname=Loop\nline=Label(Again)\nline=GoTo(Again)\n"
          "control=script\nname=Lost\nline=RunScript(Missing)\n"
          "control=script\nname=Fine\nline=Message(\"fine\")\n")
REFUSING = ("control=form\npage=One\npage=Two\ncontrol=button\npage=0\nname=Add\nevent=Add\n"
            "control=button\npage=0\nname=Quit\nevent=Quit\ntop=30\ncontrol=edit\npage=0\n"
            "name=Total\nreadonly=true\ntop=60\ncontrol=spinedit\npage=0\nname=Qty\ntop=90\n"
            "control=combobox\npage=0\nname=Size\ntop=120\nline=S\n"
            "control=script\nname=Add\nline=Message(\"added\")\n"
            "control=script\nname=Quit\nline=Exit\n")
STOPS = "control=form\nwidth=400 \n"
# Pictures: a red label on the first page, an edit on the second, a drop-down list on the window.
SHOTS = ("control=form\nwidth=300\nheight=200\npage=One\npage=Two\n"
         "control=label\npage=0\nname=Hello\ncaption=WWWW\nfontheight=30\nbold=true\n"
         "color=$0000FF\ntop=40\nleft=20\n"
         "control=edit\npage=1\nname=Name\ntop=40\nleft=20\nwidth=200\n"
         "control=combobox\npage=-1\nname=Size\ntop=130\nleft=150\nwidth=120\nline=MMMMMMMM\n")

# (Removing a cart line is left out: the Qt list keeps a line selected after the selected one
# goes, the Win32 list box none.)
SHOP_ORDER = ["--click", "Add", "--set", "Product.itemindex=2", "--set", "Qty.value=3",
              "--click", "Add", "--set", "Cart.itemindex=1", "--page", "1", "--set", "CustName.text=Zo\u00eb M\u00fcller",
              "--set", "Street.text=1 High St", "--set", "Town.text=Leeds LS1",
              "--set", "CustEmail.text=zoe@example.org", "--set", "Delivery.itemindex=1",
              "--set", "CardNumber.text=4111 1111 1111 1111", "--set", "ExpYear.value=2031",
              "--set", "GiftWrap.checked=1", "--page", "2", "--click", "MailIt",
              "--save-as", "order", "--click", "SaveFile", "--click", "Clipboard",
              "--report", "--dump"]

# A control's geometry in --dump: the toolkits' fonts differ (a label fits its caption), so the
# places are not compared; kind, name, page and value are.
GEOMETRY = re.compile(r" left=-?\d+ top=-?\d+ width=\d+ height=\d+")
# A sealed card section is new each time (a fresh key each run): its hex is not compared.
SEALED = re.compile(r"[0-9A-F]{40,}")


def same_part(out):
    return SEALED.sub("<sealed>", GEOMETRY.sub("", out))


class RunOnBothSystems(unittest.TestCase):
    """`orderform-tool run` on the Qt window (Linux) and the hidden Win32 window (Wine). Windows
    need a desktop even when never shown: the Windows tool runs on a private X server."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from wine_desktop import WineDesktop
        cls.desktop = WineDesktop(shared_server=False)
        cls.desktop.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def run_tool(self, tool, args):
        if tool == "linux":
            return run(tool, args, self.dir)
        program = self.desktop.run([WINDOWS_TOOL] + args, cwd=self.dir)
        status = self.desktop.wait_exit(program, 60)
        out, err = program.output()
        return (status, out.replace(b"\r\n", b"\n").decode("utf-8"),
                err.replace(b"\r\n", b"\n").decode("utf-8"))

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="of-windows-run-")
        self.addCleanup(shutil.rmtree, self.dir)
        for name, text in [("ask.form", ASK), ("faults.form", FAULTS),
                           ("refusing.form", REFUSING), ("stops.form", STOPS),
                           ("shots.form", SHOTS)]:
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)
        shutil.copy(SHOP, os.path.join(self.dir, "shop.form"))

    def both(self, args):
        results = {}
        for tool in ["linux", "windows"]:
            status, out, err = self.run_tool(tool, ["run"] + args)
            results[tool] = (status, same_part(out), err)
        return results

    def assert_same(self, args):
        results = self.both(args)
        self.assertEqual(results["linux"], results["windows"])
        return results["windows"]

    def test_the_same_lines_for_every_run(self):
        cases = [
            ["ask.form", "--answer", "cancel", "--click", "Go", "--report", "--answer", "ok"],
            ["ask.form", "--click", "Go", "--fail-on-error"],
            ["faults.form", "--click", "Loop", "--fail-on-error"],
            ["faults.form", "--click", "Lost", "--click", "Fine", "--dump"],
            ["stops.form"],
            ["refusing.form", "--close", "--click", "Add"],
            ["refusing.form", "--click", "Quit", "--set", "Qty.value=2"],
            ["refusing.form", "--set", "Total.text=0.00"],
            ["refusing.form", "--set", "Qty.value=abc"],
            ["refusing.form", "--set", "Size.itemindex=first"],
            ["refusing.form", "--set", "Size.selecteditem=XL"],
            ["refusing.form", "--set", "Nobody.text=1"],
            ["refusing.form", "--page", "last"],
            ["refusing.form", "--click", "Add", "--close", "--dump"],
            ["refusing.form", "--answer", "maybe"],
            ["shop.form", "--click", "Add", "--set", "Cart.itemindex=0", "--answer", "cancel",
             "--click", "Remove", "--page", "1", "--set", "CardNumber.text=1234", "--page", "0",
             "--report"],
        ]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = self.assert_same(args)
                self.assertTrue(out or err)

    def test_an_order_saved_from_the_shop_is_the_same_file(self):
        results, saved = {}, {}
        for tool in ["linux", "windows"]:
            status, out, err = self.run_tool(tool, ["run", "shop.form"] + SHOP_ORDER)
            results[tool] = (status, same_part(out), err)
            with open(os.path.join(self.dir, "order.txt"), "rb") as f:
                saved[tool] = f.read()
            os.remove(os.path.join(self.dir, "order.txt"))
        self.assertEqual(results["linux"], results["windows"])
        status, out, err = results["windows"]
        self.assertEqual((status, err), (0, ""))
        self.assertIn("[Save dialog] ", out)
        self.assertIn("[Mail program] mailto:", out)
        # The same bytes but for the sealed section's hex.
        self.assertEqual(same_part(saved["linux"].decode("utf-8")),
                         same_part(saved["windows"].decode("utf-8")))
        self.assertIn(b"-----Start Sealed2 ", saved["windows"])
        self.assertIn("Zo\u00eb M\u00fcller".encode("utf-8"), saved["windows"])


    def test_the_shop_sends_its_order_to_a_server_on_loopback(self):
        port, messages = mail_server(self)
        order = SHOP_ORDER[:SHOP_ORDER.index("--click", SHOP_ORDER.index("2"))]
        sends = [["--smtp-server", "127.0.0.1", "--smtp-port", str(port),
                  "--email-from", "zoe@example.org|Zo\u00eb M\u00fcller", "--email", "send",
                  "--click", "SendIt", "--fail-on-error"],
                 # Cancelled, then no answer left: nothing goes out.
                 ["--email", "cancel", "--click", "SendIt", "--click", "SendIt"]]
        for send in sends:
            with self.subTest(send=send):
                status, out, err = self.assert_same(["shop.form"] + order + send)
                self.assertEqual((status, err), (0, ""))
                self.assertIn("[E-Mail Order Form] from \"Zo\u00eb M\u00fcller\"" if
                              "send" in send else "-> cancel (no --email left)", out)
        self.assertEqual(len(messages), 2)
        # The same body but for the sealed section (quoted-printable: its hex is broken up).
        sealed = re.compile(r"(-----Start Sealed2 \w+ -----).*(-----Stop Sealed-----)", re.S)
        bodies = [sealed.sub(r"\1\2", m.content.split(b"\r\n\r\n", 1)[1].decode("ascii"))
                  for m in messages]
        self.assertIn("-----Start Sealed2", bodies[1])
        self.assertEqual(bodies[0], bodies[1])


    def test_shot_pictures_each_page_of_the_hidden_window(self):
        from PIL import Image

        def pictures(tool, folder, args):
            status, out, err = self.run_tool(tool, ["run", "shots.form", "--shot", folder] + args)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(out, f"[Picture] {folder}/page-0.png\n[Picture] {folder}/page-1.png\n")
            shots = []
            for page in range(2):
                with Image.open(os.path.join(self.dir, folder, f"page-{page}.png")) as image:
                    self.assertEqual(image.format, "PNG")
                    shots.append(image.convert("RGB"))
            return shots

        def count(image, box, wanted):
            return sum(1 for pixel in image.crop(box).getdata() if wanted(pixel))

        red = lambda p: p[0] > 180 and p[1] < 80 and p[2] < 80
        dark = lambda p: max(p) < 90
        typed = pictures("windows", "typed", ["--page", "1", "--set", "Name.text=MMMMMMMM"])
        empty = pictures("windows", "empty", [])
        linux = pictures("linux", "linux", [])
        for shot in typed + empty:
            # The window's client area, as the Qt window's picture.
            self.assertEqual(shot.size, linux[0].size)
        width, height = typed[0].size
        # The label's red letters on the first page only; the page shown at the end of the run
        # is pictured the same.
        self.assertGreater(count(typed[0], (0, 0, width, height), red), 100)
        self.assertEqual(count(typed[1], (0, 0, width, height), red), 0)
        self.assertEqual(list(typed[0].getdata()), list(empty[0].getdata()))
        # The typed text inside the edit (its frame is dark too, so only its inside counts).
        inside = (30, 68, 200, 84)
        self.assertGreater(count(typed[1], inside, dark), 20)
        self.assertEqual(count(empty[1], inside, dark), 0)
        # The drop-down list on the window shows its chosen item on every page.
        chosen = (156, 134, 235, 150)
        for shot in typed:
            self.assertGreater(count(shot, chosen, dark), 20)

    def test_shot_says_when_it_cannot_write(self):
        with open(os.path.join(self.dir, "taken"), "w") as f:
            f.write("a file, not a folder")
        self.assert_same(["shots.form", "--shot", "taken"])
        os.mkdir(os.path.join(self.dir, "folder"))
        os.mkdir(os.path.join(self.dir, "folder", "page-1.png"))
        status, out, err = self.assert_same(["shots.form", "--shot", "folder"])
        self.assertEqual((status, out, err), (1, "[Picture] folder/page-0.png\n",
                                              "orderform-tool run: cannot write folder/page-1.png\n"))

    def test_check_measures_the_layout_on_the_win32_window(self):
        forms = {
            "crowded.form": "control=form\npage=One\ncontrol=label\npage=0\n"
                            "caption=Your name, please\ncontrol=edit\npage=0\nleft=40\n"
                            "control=button\npage=0\ntop=280\n",
            "small.form": "control=form\nwidth=300\nheight=200\npage=One\npage=Two\n"
                          "control=edit\npage=1\ntop=190\n",
            "total.form": "control=form\npage=One\ncontrol=label\npage=0\nname=Total\n"
                          "left=300\nwidth=53\ncaption=$0.00\nalign=right\ncontrol=label\n"
                          "page=0\ntop=40\nleft=300\nwidth=53\nalign=right\ncaption=$0.00\n",
        }
        for name, text in forms.items():
            with open(os.path.join(self.dir, name), "w", encoding="utf-8") as f:
                f.write(text)
        # The same findings on the same lines; the pixels differ by a font's or a tab's
        # pixel between the toolkits, so the numbers are not compared.
        pixels = re.compile(r"\b\d+ pixels|\bat \d+")
        for name in list(forms) + ["shop.form"]:
            with self.subTest(form=name):
                results = [self.run_tool(tool, ["check", name]) for tool in ["linux", "windows"]]
                self.assertEqual(results[0][0], results[1][0])
                self.assertEqual(pixels.sub("N", results[0][1]), pixels.sub("N", results[1][1]))
                self.assertNotIn("layout not checked", results[1][1])
                if name != "shop.form":
                    self.assertIn(" warning: ", results[1][1])


if __name__ == "__main__":
    unittest.main()
