#!/usr/bin/python3
"""The customer's side of the example shop on Windows, in a real window under Wine (Xvfb and
openbox): the Linux seller's tool packs examples/shop.form for Windows, the packed shop.exe shows
its window, a customer fills in an order with the keyboard (a name beyond ASCII entered by
pasting) and sends it with the e-mail dialog to a real SMTP server on 127.0.0.1 that offers
STARTTLS; the message arrives over TLS with its sealed card section, which the Linux tool's `decrypt` opens with the example's
key. Alt+F4 then closes the window and the process ends.

usage: test_shop_window.py LINUX_TOOL ORDERFORM.exe SMTP_SINK [unittest arguments]
The environment carries WINEPREFIX, the machine's Wine prefix. With OF_SHOP_SHOT=PATH the e-mail
dialog's picture is kept there (for the documentation)."""
import email
import email.policy
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from wine_desktop import WineDesktop, have_tools, poll  # noqa: E402

TOOL, RUNTIME, SINK = (sys.argv.pop(1) for _ in range(3)) if len(sys.argv) > 3 else (None,) * 3
KEY = os.path.join(ROOT, "examples", "keys", "demo-seller.key")
NAME = "Zo\u00eb \u0141ukasz"


@unittest.skipIf(have_tools(), f"{have_tools()} is missing")
class ShopWindow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="shop-window-")
        self.addCleanup(self.work.cleanup)
        self.mail = os.path.join(self.work.name, "mail")
        os.mkdir(self.mail)
        self.sink = subprocess.Popen(["/usr/bin/python3", SINK, self.mail, "--starttls"],
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.sink.stdout.close)
        self.addCleanup(self.sink.wait, 10)
        self.addCleanup(self.sink.stdin.close)
        self.port = self.sink.stdout.readline().strip()
        self.assertTrue(self.port.isdigit(), self.port)

    def test_an_order_sent_from_the_window_reaches_the_seller_sealed(self):
        shop = os.path.join(self.work.name, "shop.exe")
        packed = subprocess.run([TOOL, "pack", "--windows", "--runtime", RUNTIME,
                                 os.path.join(ROOT, "examples", "shop.form"), "-o", shop],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        with WineDesktop() as desktop:
            program = desktop.run([shop], cwd=self.work.name)
            try:
                self.drive(desktop, program)
            except AssertionError:
                shot = desktop.screenshot(os.path.abspath("ShopWindow-failure.png"))
                print(f"the screen at the failure: {shot}", file=sys.stderr)
                raise
        self.check_the_order()

    def drive(self, desktop, program):
        window = desktop.wait_window("^Northwind Tea - Order Form$", program=program)
        desktop.activate(window)
        # The focus starts on the page tabs. The first tea, two packets, Add (Enter on it).
        desktop.key("Tab", "Down", "Tab", "Up", "Tab", "Return")
        # Your details: Alt and the page's letter puts the focus on the tabs again.
        desktop.key("alt+y", "Tab")
        desktop.paste(NAME)
        desktop.key("Tab")
        desktop.type_ascii("1 Harbour Lane")
        desktop.key("Tab")
        desktop.type_ascii("Leeds LS1 4AB")
        desktop.key("Tab")
        desktop.type_ascii("zoe@example.org")
        # The delivery choices are one stop; then the card, its month and year (a later year).
        desktop.key("Tab", "Tab")
        desktop.type_ascii("4111111111111111")
        desktop.key("Tab", "Tab", "Up", "Up", "Up", "Up")
        # The summary page builds the report; Alt+E presses "Send by e-mail".
        desktop.key("alt+s", "alt+e")
        dialog = desktop.wait_window("^E-Mail Order Form$", program=program)
        desktop.activate(dialog)
        if os.environ.get("OF_SHOP_SHOT"):
            desktop.screenshot(os.environ["OF_SHOP_SHOT"], window=dialog)
        # The focus is on "Send it"; Shift+Tab goes back round to the server box, its text
        # selected, which the customer replaces.
        desktop.key("shift+Tab")
        desktop.type_ascii(f"127.0.0.1:{self.port}")
        desktop.key("Return")
        sent = desktop.wait_window("^Information$", program=program)
        desktop.activate(sent)
        desktop.key("Return")
        desktop.wait_no_window("^E-Mail Order Form$")
        poll(lambda: os.path.exists(os.path.join(self.mail, "1.eml")), 10, "the order's message")
        desktop.activate(window)
        desktop.key("alt+F4")
        self.assertEqual(0, desktop.wait_exit(program))

    def check_the_order(self):
        with open(os.path.join(self.mail, "1.json")) as f:
            self.assertTrue(json.load(f)["tls"], "the order travels encrypted")
        path = os.path.join(self.mail, "1.eml")
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        sender = message["From"].addresses[0]
        self.assertEqual((NAME, "zoe@example.org"), (sender.display_name, sender.addr_spec))
        self.assertEqual("orders@northwind-tea.example", message["To"].addresses[0].addr_spec)
        self.assertEqual("Tea order", message["Subject"])
        body = message.get_body().get_content()
        self.assertIn("-----Start Sealed2 9C07175A -----", body)
        self.assertNotIn("4111111111111111", body, "the card number travels sealed")
        opened = subprocess.run([TOOL, "decrypt", "--key", KEY, path], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        lines = opened.stdout.splitlines()
        self.assertIn("ORDER FOR NORTHWIND TEA", lines)
        self.assertIn(NAME, lines)
        at = lines.index("-----Start Sealed2 9C07175A -----")
        self.assertEqual(["Card: 4111111111111111", "Expires: 1/2031", "-----Stop Sealed-----"],
                         lines[at + 1:at + 4])


if __name__ == "__main__":
    unittest.main()
