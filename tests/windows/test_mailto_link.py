#!/usr/bin/python3
"""The customer's mail program on Windows, for real under Wine (Xvfb and openbox): a form packed
for Windows shows its window, the customer presses its mail button, and the shell starts the
program registered for mailto links (a recorder standing in for the mail program, registered in
the desktop's own copy of the registry). The recorder gets the whole link: address, a subject and
a body beyond ASCII with blanks, "&", "?", "%", "#" and line breaks, each part percent-encoded as
UTF-8, so the mail program reads back exactly what the form wrote.

usage: test_mailto_link.py LINUX_TOOL ORDERFORM.exe LINK_RECORDER.exe [unittest arguments]
The environment carries WINEPREFIX, the machine's Wine prefix."""
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_desktop import WineDesktop, have_tools, poll, windows_path  # noqa: E402

TOOL, RUNTIME, RECORDER = (sys.argv.pop(1) for _ in range(3)) if len(sys.argv) > 3 else (None,) * 3

ADDRESS = "orders+tea@example.org"
SUBJECT = "Zo\u00eb's order & more? 100% #1"
NOTES = ["Gr\u00fc\u00dfe aus \u0141\u00f3d\u017a & Z\u00fcrich?", "  2 \u00d7 \u00bd kg tea = 20%"]
FORM = ("control=form\ncaption=Mail Test\nwidth=320\nheight=200\n"
        "control=memo\npage=-1\nname=Notes\nleft=10\ntop=10\nwidth=290\nheight=80\n"
        + "".join(f"line={line}\n" for line in NOTES) +
        "control=button\npage=-1\nname=Mail\ncaption=&Mail program\nleft=10\ntop=110\n"
        "width=120\nevent=Mail\n"
        "control=script\nname=Mail\nline=GetComponent(v01,Notes.text)\n"
        f"line=DefaultEmailProgram(\"{ADDRESS}\",\"{SUBJECT}\",v01)\n")


@unittest.skipIf(have_tools(), f"{have_tools()} is missing")
class MailtoLink(unittest.TestCase):
    def test_the_mail_program_gets_the_whole_link(self):
        with tempfile.TemporaryDirectory(prefix="mailto-link-") as work:
            form = os.path.join(work, "mail.form")
            with open(form, "w", encoding="utf-8") as f:
                f.write(FORM)
            program_file = os.path.join(work, "mail.exe")
            packed = subprocess.run([TOOL, "pack", "--windows", "--runtime", RUNTIME, form, "-o",
                                     program_file], capture_output=True, text=True, timeout=60)
            self.assertEqual(packed.returncode, 0, packed.stderr)
            record = os.path.join(work, "link.txt")
            with WineDesktop() as desktop:
                def register(handler):
                    """The desktop's own registry: `handler` opens mailto links there."""
                    command = f'"{windows_path(handler)}" "{windows_path(record)}" "%1"'
                    added = desktop.run(["reg", "add",
                                         "HKLM\\Software\\Classes\\mailto\\shell\\open\\command",
                                         "/ve", "/d", command, "/f"])
                    self.assertEqual(desktop.wait_exit(added, 30), 0, added.output())

                register(RECORDER)
                program = desktop.run([program_file], cwd=work)
                window = desktop.wait_window("^Mail Test$", program=program)
                desktop.activate(window)
                desktop.key("alt+m")
                desktop.wait_for(lambda: os.path.exists(record), 20, "the recorder's file")
                self.assertEqual(desktop.find_windows("^Error$"), [])
                with open(record, encoding="utf-8") as f:
                    link = f.read()
                os.remove(record)
                # A mail program that cannot be started: the customer is told so.
                register(os.path.join(work, "no-such-mailer.exe"))
                desktop.activate(window)
                desktop.key("alt+m")
                box = desktop.wait_window("^Error$", program=program)
                desktop.activate(box)
                desktop.key("Return")
                desktop.wait_no_window("^Error$")
                self.assertFalse(os.path.exists(record))
                desktop.activate(window)
                desktop.key("alt+F4")
                self.assertEqual(desktop.wait_exit(program), 0)
        # Each part percent-encoded as UTF-8 (letters, digits and "-._~" kept; "@" too in the
        # address); the memo's lines joined with CR LF.
        body = "\r\n".join(NOTES)
        quote = lambda text, safe="": urllib.parse.quote(text, safe=safe)
        self.assertEqual(link, f"mailto:{quote(ADDRESS, '@')}?subject={quote(SUBJECT)}"
                               f"&body={quote(body)}")
        # What the mail program reads back from it.
        parsed = urllib.parse.urlsplit(link)
        fields = urllib.parse.parse_qs(parsed.query, strict_parsing=True)
        self.assertEqual((urllib.parse.unquote(parsed.path), fields),
                         (ADDRESS, {"subject": [SUBJECT], "body": [body]}))


if __name__ == "__main__":
    unittest.main()
