#!/usr/bin/python3
"""Fetching an mbox of orders into the order book, side by side with Python's mailbox + email
parsing the same file (each message parsed and its text parts decoded, nothing decrypted).

    bench/orders/run_orders_bench.py BUILD_DIR [--count 10000] [--runs 3]

The orders are the example shop's, made once by the real program (`orderform-tool run`), each
message with its own Message-ID, Received line and customer name, its body quoted-printable
UTF-8 as the program sends it; the tool opens every sealed section with the demonstration key.
"""
import argparse
import email
import email.policy
import mailbox
import os
import quopri
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHOP = os.path.join(ROOT, "examples", "shop.form")
DEMO_KEY = os.path.join(ROOT, "examples", "keys", "demo-seller.key")


def make_report(tool, work):
    saved = os.path.join(work, "order.txt")
    subprocess.run([tool, "run", SHOP, "--click", "Add", "--page", "1",
                    "--set", "CustName.text=Zo\u00eb M\u00fcller", "--set", "Street.text=1 High St",
                    "--set", "Town.text=Leeds", "--set", "CustEmail.text=zoe@example.org",
                    "--set", "CardNumber.text=4111 1111 1111 1111", "--set", "ExpYear.value=2031",
                    "--page", "2", "--save-as", saved, "--click", "SaveFile"],
                   check=True, capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    with open(saved, "rb") as f:
        return f.read().decode("utf-8")


def make_mbox(path, report, count):
    body = quopri.encodestring(report.replace("\r\n", "\n").encode("utf-8")).replace(b"\n", b"\n")
    with open(path, "wb") as out:
        for n in range(count):
            head = ("From orders@northwind-tea.example Sun Dec 13 09:%02d:00 2026\n"
                    "Received: from buyer (127.0.0.1) by mail.northwind-tea.example; "
                    "Sun, 13 Dec 2026 09:%02d:%02d +0000\n"
                    "Message-ID: <order-%d@bench.example>\n"
                    "From:     =?utf-8?Q?Zo=C3=AB_M=C3=BCller_%d?= <zoe@example.org>\n"
                    "To:       Northwind Tea Orders <orders@northwind-tea.example>\n"
                    "Subject:  Tea order %d\n"
                    "Mime-Version: 1.0\n"
                    "Content-Type: text/plain; charset=\"utf-8\"\n"
                    "Content-Transfer-Encoding: quoted-printable\n\n"
                    % (n % 60, n % 60, n % 60, n, n, n))
            out.write(head.encode("ascii") + body + b"\n")


def python_parse(path):
    texts = 0
    for message in mailbox.mbox(path, factory=lambda f: email.message_from_binary_file(
            f, policy=email.policy.default)):
        for part in message.walk():
            if part.get_content_type() == "text/plain":
                texts += len(part.get_content())
    return texts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    tool = os.path.join(os.path.abspath(args.build), "orderform-tool")
    work = tempfile.mkdtemp(prefix="orders-bench-")
    try:
        mbox = os.path.join(work, "orders.mbox")
        make_mbox(mbox, make_report(tool, work), args.count)
        size = os.path.getsize(mbox) / 1e6
        ours, theirs = [], []
        for run in range(args.runs):
            db = os.path.join(work, "book-%d.sqlite" % run)
            start = time.perf_counter()
            done = subprocess.run([tool, "orders", "fetch", "--db", db, "--key", DEMO_KEY, mbox],
                                  capture_output=True, text=True)
            ours.append(time.perf_counter() - start)
            if done.returncode != 0 or ("%d new orders" % args.count) not in done.stdout:
                sys.exit("fetch failed: " + done.stdout + done.stderr)
            start = time.perf_counter()
            python_parse(mbox)
            theirs.append(time.perf_counter() - start)
        print("%d orders, %.1f MB mbox; best of %d runs" % (args.count, size, args.runs))
        print("  orderform-tool orders fetch (parse, open every section, store): %.2f s"
              % min(ours))
        print("  Python mailbox + email (parse and decode the text only):        %.2f s"
              % min(theirs))
        print("  ratio (Python / ours): %.2fx" % (min(theirs) / min(ours)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
