#!/usr/bin/python3
"""The Windows dialogs' tests under Wine (the e-mail order dialog, message boxes, the save
dialog), on a display of their own.

Starts Xvfb on a free display with openbox, and the loopback SMTP server (smtp_sink.py,
aiosmtpd); runs the dialogs' test program under Wine with that display and the server's port;
then checks that the order the modal e-mail dialog sent arrived whole: sender and recipient,
the names beyond ASCII, the subject and every report line.
Usage: test_win32_dialogs.py WINE_RUN PREFIX TEST_PROGRAM SMTP_SINK [GTEST_ARGS...]
"""
import email
import email.policy
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from wine_desktop import WineDesktop  # noqa: E402

WINE_RUN, PREFIX, PROGRAM, SINK = sys.argv[1:5]
EXTRA = sys.argv[5:]


def check_the_order(folder):
    with open(os.path.join(folder, "1.json")) as f:
        envelope = json.load(f)
    assert envelope["mail_from"] == "zoe@example.org", envelope
    assert envelope["rcpt_tos"] == ["orders@shop.example"], envelope
    assert not os.path.exists(os.path.join(folder, "2.eml")), "sent once"
    with open(os.path.join(folder, "1.eml"), "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    sender = message["From"].addresses[0]
    assert (sender.display_name, sender.addr_spec) == ("Zo\u00eb \u0141ukasz",
                                                       "zoe@example.org"), message["From"]
    recipient = message["To"].addresses[0]
    assert (recipient.display_name, recipient.addr_spec) == ("Shop", "orders@shop.example")
    assert message["Subject"] == "Order", message["Subject"]
    body = message.get_body().get_content().replace("\r\n", "\n")
    expected = ["Order from Zo\u00eb \u0141ukasz", "", "1 x Tea 3.50 \u20ac", ".leading dot",
                "x" * 200]
    assert body.rstrip("\n").split("\n") == expected, repr(body)


def main():
    with WineDesktop(PREFIX) as desktop, tempfile.TemporaryDirectory() as folder:
        sink = subprocess.Popen(["/usr/bin/python3", SINK, folder], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        try:
            port = sink.stdout.readline().strip()
            assert port.isdigit(), port
            run = subprocess.run([WINE_RUN, desktop.prefix, PROGRAM] + EXTRA,
                                 env=dict(desktop.x_env(), OF_TEST_SMTP_PORT=port),
                                 capture_output=True, text=True, timeout=100)
            print(run.stdout)
            print(run.stderr, file=sys.stderr)
        finally:
            sink.stdin.close()
            sink.wait(timeout=10)
        assert run.returncode == 0, "a dialog test failed"
        assert "[       OK ] EmailDialogWin32Send.ModalDialogSendsTheReport" in run.stdout, \
            "the send through the modal dialog did not run"
        check_the_order(folder)
    print("the order arrived whole")


if __name__ == "__main__":
    main()
