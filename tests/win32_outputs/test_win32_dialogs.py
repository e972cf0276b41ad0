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
import fcntl
import json
import os
import subprocess
import sys
import tempfile
import time

WINE_RUN, PREFIX, PROGRAM, SINK = sys.argv[1:5]
EXTRA = sys.argv[5:]


def start_display():
    """Xvfb on a free display with openbox managing its windows (without a window manager
    Wine waits on every window it shows)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    display = ":" + number
    env = dict(os.environ, DISPLAY=display)
    wm_log = tempfile.TemporaryFile()
    wm = subprocess.Popen(["openbox"], env=env, stdout=wm_log, stderr=subprocess.STDOUT)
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


def own_prefix():
    """A Wine prefix of these tests' own beside the shared one, made once per machine, used by
    one run at a time. Wine's desktop process belongs to the prefix and keeps the display of
    the program that started it: in the shared prefix a test without a display (all the
    others) may have started it, and then no window can be made."""
    prefix = PREFIX + "-display"
    lock = open(prefix + ".lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        subprocess.run(["wine", "wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(["wineserver", "--wait"], env=env, timeout=300)
    return prefix, lock, env


def main():
    prefix, lock, prefix_env = own_prefix()
    servers, display = start_display()
    try:
        with tempfile.TemporaryDirectory() as folder:
            sink = subprocess.Popen(["/usr/bin/python3", SINK, folder], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
            try:
                port = sink.stdout.readline().strip()
                assert port.isdigit(), port
                run = subprocess.run([WINE_RUN, prefix, PROGRAM] + EXTRA,
                                     env=dict(os.environ, DISPLAY=display,
                                              OF_TEST_SMTP_PORT=port),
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
    finally:
        # The prefix's Wine server and desktop go with the display they were started on.
        subprocess.run(["wineserver", "-k"], env=prefix_env, timeout=60)
        for server in servers:
            server.terminate()
            server.wait(timeout=10)
        lock.close()
    print("the order arrived whole")


if __name__ == "__main__":
    main()
