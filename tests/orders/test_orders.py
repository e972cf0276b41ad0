#!/usr/bin/python3
"""The seller's side after the order is sent: orders made by the real program, sent by its own
SMTP client to a real server on loopback (aiosmtpd delivering into a Maildir), then opened by
`orderform-tool decrypt` and kept by `orderform-tool orders`, from the Maildir, an mbox, saved
messages and a real Dovecot IMAP server over TLS.

    test_orders.py BUILD_DIR [unittest arguments]
"""
import csv
import imaplib
import io
import json
import mailbox
import os
import shutil
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
TOOL = os.path.join(BUILD, "orderform-tool")
SINK = os.path.join(ROOT, "tests", "fixtures", "mail", "smtp_sink.py")
SHOP = os.path.join(ROOT, "examples", "shop.form")
DEMO_KEY = os.path.join(ROOT, "examples", "keys", "demo-seller.key")
CARD = "Card: 4111 1111 1111 1111"


def tool(*args, env=None, stdin=None, cwd=None):
    run_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ="UTC")
    run_env.pop("ORDERFORM_IMAP_PASSWORD", None)
    run_env.update(env or {})
    done = subprocess.run([TOOL] + list(args), capture_output=True, env=run_env, cwd=cwd,
                          input=stdin, timeout=300, stdin=None if stdin else subprocess.DEVNULL)
    done.out = done.stdout.decode("utf-8", "replace")
    done.err = done.stderr.decode("utf-8", "replace")
    return done


class SmtpToMaildir:
    """aiosmtpd on 127.0.0.1 delivering into a Maildir with its own Mailbox handler."""

    def __init__(self, maildir):
        self.process = subprocess.Popen(["/usr/bin/python3", SINK, maildir, "--maildir"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


# Everything the mail server received, made once for all the tests.
MAIL = {}


def order_args(port, name, save_as=None):
    args = ["run", SHOP, "--click", "Add", "--page", "1",
            "--set", "CustName.text=" + name, "--set", "Street.text=1 High St",
            "--set", "Town.text=Leeds LS1", "--set", "CustEmail.text=ann@example.org",
            "--set", "CardNumber.text=4111 1111 1111 1111", "--set", "ExpYear.value=2031",
            "--page", "2"]
    if save_as:
        args += ["--save-as", save_as, "--click", "SaveFile"]
    return args + ["--smtp-server", "127.0.0.1", "--smtp-port", str(port), "--email", "send",
                   "--email-from", "ann@example.org|" + name, "--click", "SendIt",
                   "--fail-on-error"]


def setUpModule():
    MAIL["work"] = tempfile.mkdtemp(prefix="orders-test-")
    try:
        make_mail(MAIL["work"])
    except BaseException:
        tearDownModule()
        raise


def make_mail(work):
    keys = {"sealed": os.path.join(work, "sealed.key"), "legacy": os.path.join(work, "legacy.key")}
    sealed = tool("keygen", "--out", keys["sealed"]).out.strip()
    legacy = tool("keygen", "--bits", "512", "--out", keys["legacy"]).out.strip()
    with open(os.path.join(HERE, "two_keys.form.in"), encoding="utf-8") as f:
        form = f.read().replace("@SEALED@", sealed).replace("@LEGACY@", legacy)
    two_keys = os.path.join(work, "two_keys.form")
    with open(two_keys, "w", encoding="utf-8") as f:
        f.write(form)
    MAIL["keys"] = [DEMO_KEY, keys["sealed"], keys["legacy"]]

    maildir = os.path.join(work, "Maildir")
    sink = SmtpToMaildir(maildir)
    saved = os.path.join(work, "order.txt")
    try:
        sends = [
            order_args(sink.port, "Ann Smith", save_as=saved),
            order_args(sink.port, "Zo\u00eb M\u00fcller"),  # the whole body quoted-printable
            ["run", two_keys, "--smtp-server", "127.0.0.1", "--smtp-port", str(sink.port),
             "--email", "send", "--click", "Send", "--fail-on-error"],
        ]
        for args in sends:
            done = tool(*args)
            assert done.returncode == 0 and "sent successfully" in done.out, done.out + done.err
        mail = ["mail", "--server", "127.0.0.1", "--port", str(sink.port), "--from",
                "ann@example.org|Ann Smith", "--to", "orders@northwind-tea.example|Orders"]
        for extra, body in [
                (["--subject", "Order attached", "--uuencode", "--attach", saved], "See file.\n"),
                (["--subject", "Order as a file", "--attach", saved], "See the attachment.\n"),
                (["--subject", "A question"], "Do you sell green tea?\n")]:
            done = tool(*(mail + extra), stdin=body.encode())
            assert done.returncode == 0, done.err
    finally:
        sink.close()
    MAIL["maildir"] = maildir
    MAIL["saved"] = saved
    MAIL["files"] = sorted(os.path.join(maildir, "new", n) for n in os.listdir(
        os.path.join(maildir, "new")))
    assert len(MAIL["files"]) == 6, MAIL["files"]
    # The same messages in an mbox, as a mail program exports them.
    mbox_path = os.path.join(work, "orders.mbox")
    box = mailbox.mbox(mbox_path)
    for path in MAIL["files"]:
        with open(path, "rb") as f:
            box.add(f.read())
    box.close()
    MAIL["mbox"] = mbox_path


def tearDownModule():
    shutil.rmtree(MAIL.get("work", "/nonexistent"), ignore_errors=True)


def key_args():
    args = []
    for key in MAIL["keys"]:
        args += ["--key", key]
    return args


def message_with(*texts):
    for path in MAIL["files"]:
        with open(path, "rb") as f:
            data = f.read()
        if all(text.encode() in data for text in texts):
            return path
    raise AssertionError("no message holds " + " and ".join(texts))


class Decrypt(unittest.TestCase):
    def test_every_order_mail_opens_as_the_server_stored_it(self):
        zoe = message_with("Zo=C3=AB")
        with open(zoe, "rb") as f:
            self.assertIn(b"quoted-printable", f.read(), "the case that used to fail")
        cases = [(message_with("Tea order", "Ann Smith"), [CARD, "Ann Smith"]),
                 (zoe, [CARD, "Zo\u00eb M\u00fcller"]),
                 (message_with("Zam"), ["Card: 5500 0000 0000 0004",
                                        "Name on card: \u0141ukasz W\u0105s", "Total: 31.50"]),
                 (message_with("Order attached"), [CARD, "See file."]),
                 (message_with("Order as a file"), [CARD])]
        for path, expected in cases:
            with self.subTest(path=os.path.basename(path)):
                done = tool("decrypt", *key_args(), path)
                self.assertEqual(done.returncode, 0, done.err)
                # Notes only (lines below the last sealed section), never a problem.
                for said in done.err.splitlines():
                    self.assertIn(": note: ", said)
                for line in expected:
                    self.assertIn(line + "\n", done.out)
                # The section keeps its start and stop lines around the opened lines.
                start = done.out.index("-----Start ")
                self.assertLess(start, done.out.index("Card: "))
                self.assertGreater(done.out.index("-----Stop "), done.out.index("Card: "))

    def test_an_mbox_and_standard_input(self):
        done = tool("decrypt", *key_args(), MAIL["mbox"])
        self.assertEqual(done.returncode, 0, done.err)
        self.assertEqual(done.out.count("===== message "), 6)
        self.assertEqual(done.out.count(CARD + "\n"), 4)
        with open(message_with("Zo=C3=AB"), "rb") as f:
            piped = tool("decrypt", *key_args(), "-", stdin=f.read())
        self.assertEqual(piped.returncode, 0, piped.err)
        self.assertIn("Zo\u00eb M\u00fcller\n", piped.out)

    def test_what_the_mail_says_of_itself_reaches_the_terminal_escaped(self):
        hostile = os.path.join(MAIL["work"], "hostile-charset.eml")
        with open(hostile, "wb") as f:
            f.write(b"From: a@example.org\nSubject: Order\nMIME-Version: 1.0\n"
                    b"Content-Type: text/plain; charset*=''%1B%5D0%3Bx%07%1B%5B2J\n\nOrder 7\n")
        done = tool("decrypt", *key_args(), hostile)
        self.assertNotIn("\x1b", done.err)
        self.assertIn("\\x1b]0;x\\x07", done.err)

    def test_a_plain_report_reads_as_before(self):
        done = tool("decrypt", "--key", DEMO_KEY, MAIL["saved"])
        self.assertEqual(done.returncode, 0, done.err)
        lines = done.out.splitlines()
        self.assertEqual(lines[0], "ORDER FOR NORTHWIND TEA")
        at = lines.index("-----Start Sealed2 9C07175A -----")
        self.assertEqual(lines[at + 1:at + 4],
                         [CARD, "Expires: 1/2031", "-----Stop Sealed-----"])


class Book(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="book-", dir=MAIL["work"])
        self.db = os.path.join(self.dir, "book.sqlite")

    def orders(self, *args, **kw):
        return tool("orders", args[0], "--db", self.db, *args[1:], **kw)

    def fetch(self, *sources):
        return self.orders("fetch", *key_args(), *sources)

    def listed(self, *args):
        done = self.orders("list", *args)
        self.assertEqual(done.returncode, 0, done.err)
        rows = {}
        for line in done.out.splitlines()[1:]:
            rows[int(line.split()[0])] = line
        return rows

    def test_maildir_once_then_nothing_new(self):
        first = self.fetch(MAIL["maildir"])
        self.assertEqual(first.returncode, 0, first.err)
        self.assertIn(": 5 new orders, 0 already in the book, 1 not order", first.out)
        again = self.fetch(MAIL["maildir"])
        self.assertIn(": 0 new orders, 5 already in the book, 1 not order", again.out)
        self.assertEqual(len(self.listed()), 5)
        # The Maildir is read, never changed.
        self.assertEqual(sorted(os.listdir(os.path.join(MAIL["maildir"], "new"))),
                         sorted(os.path.basename(p) for p in MAIL["files"]))
        self.assertEqual(os.listdir(os.path.join(MAIL["maildir"], "cur")), [])

    def test_an_order_kept_with_problems_is_read_again_with_its_key(self):
        polish = message_with("Zam")
        first = self.orders("fetch", "--key", DEMO_KEY, polish)
        self.assertIn(": 1 new order (1 with problems)", first.out)
        self.assertIn("problem", self.listed()[1])
        again = self.fetch(polish)
        self.assertIn(": 0 new orders, 1 already in the book (1 now read whole)", again.out)
        self.assertIn("new", self.listed()[1])
        shown = self.orders("show", "1")
        self.assertIn("Card: 5500 0000 0000 0004\n", shown.out)
        self.assertIn(": 0 new orders, 1 already in the book, 0", self.fetch(polish).out)

    def test_mbox_and_a_saved_message(self):
        done = self.fetch(MAIL["mbox"])
        self.assertEqual(done.returncode, 0, done.err)
        self.assertIn(": 5 new orders", done.out)
        saved = os.path.join(self.dir, "saved.eml")
        shutil.copy(message_with("Zo=C3=AB"), saved)
        other = os.path.join(self.dir, "other.sqlite")
        one = tool("orders", "fetch", "--db", other, *key_args(), saved)
        self.assertIn(": 1 new order, 0 already", one.out)
        shown = tool("orders", "show", "--db", other, "1")
        self.assertIn(CARD + "\n", shown.out)
        self.assertIn("From:     Zo\u00eb M\u00fcller <ann@example.org>", shown.out)

    def test_list_show_mark_and_filter(self):
        self.fetch(MAIL["maildir"])
        rows = self.listed()
        self.assertEqual(sorted(rows), [1, 2, 3, 4, 5])
        self.assertTrue(all(line.endswith("  new") for line in rows.values()), rows)
        two_keys = next(n for n, line in rows.items() if "\u0141ukasz" in line)
        shown = self.orders("show", str(two_keys))
        self.assertEqual(shown.returncode, 0, shown.err)
        for line in ["Card: 5500 0000 0000 0004", "Expires: 07/2030", "Total: 31.50",
                     "Subject:  Zam\u00f3wienie", "Status:   new"]:
            self.assertIn(line + "\n", shown.out)
        # The Maildir's order of files decides the numbers: the other one is any but two_keys.
        other = 1 if two_keys != 1 else 2
        self.assertEqual(self.orders("done", str(two_keys), str(other)).returncode, 0)
        self.assertEqual(sorted(self.listed("--status", "done")), sorted({two_keys, other}))
        self.assertEqual(len(self.listed("--status", "new")), 3)
        self.assertEqual(self.orders("undo", str(other)).returncode, 0)
        self.assertEqual(sorted(self.listed("--status", "done")), [two_keys])
        # A number that is not there changes nothing, not even the good ones given with it.
        still_new = min(self.listed("--status", "new"))
        wrong = self.orders("done", str(still_new), "99")
        self.assertEqual(wrong.returncode, 1)
        self.assertIn("no order 99", wrong.err)
        self.assertIn(still_new, self.listed("--status", "new"))
        self.assertEqual(self.orders("show", "99").returncode, 1)

    def test_export_csv_and_json_with_and_without_cards(self):
        self.fetch(MAIL["maildir"])
        csv_path = os.path.join(self.dir, "week.csv")
        done = self.orders("export", "--csv", csv_path, "--field", "Total=Total:? +(.*)")
        self.assertEqual(done.returncode, 0, done.err)
        with open(csv_path, "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"), "a byte-order mark for spreadsheets")
        self.assertNotIn(b"4111 1111", raw)
        self.assertNotIn(b"5500 0000", raw)
        rows = list(csv.DictReader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
        self.assertEqual(len(rows), 5)
        names = {row["from_name"] for row in rows}
        self.assertIn("Zo\u00eb M\u00fcller", names)
        self.assertIn("\u0141ukasz W\u0105s", names)
        totals = {row["from_name"]: row["Total"] for row in rows}
        self.assertEqual(totals["\u0141ukasz W\u0105s"], "31.50")
        self.assertEqual(totals["Zo\u00eb M\u00fcller"], "$6.50")
        self.assertTrue(all("ORDER FOR NORTHWIND TEA" in row["lines"] or
                            "Order for \u0141ukasz" in row["lines"] for row in rows))
        self.assertFalse(any("-----Start" in row["lines"] for row in rows))

        json_path = os.path.join(self.dir, "week.json")
        done = self.orders("export", "--json", json_path, "--with-cards", "--status", "new")
        self.assertEqual(done.returncode, 0, done.err)
        self.assertEqual(stat.S_IMODE(os.stat(json_path).st_mode), 0o600)
        with open(json_path, encoding="utf-8") as f:
            orders = json.load(f)
        self.assertEqual(len(orders), 5)
        self.assertTrue(any(CARD in o["lines"] for o in orders))

    def test_the_book_is_for_its_owner_only(self):
        self.fetch(MAIL["mbox"])
        self.assertEqual(stat.S_IMODE(os.stat(self.db).st_mode), 0o600)

    def test_broken_mails_are_kept_as_problems(self):
        with open(message_with("Tea order", "Ann Smith"), "rb") as f:
            good = f.read()
        head, body = good.split(b"\n\n", 1)
        import base64
        # Cut inside a group of four letters, whatever the body's length.
        flat = base64.b64encode(body)
        flat = flat[:len(flat) // 8 * 4 + 2]
        encoded = b"".join(flat[i:i + 76] + b"\n" for i in range(0, len(flat), 76))
        cut = (head.replace(b"Content-Transfer-Encoding: 7bit",
                            b"Content-Transfer-Encoding: base64")
               + b"\nMessage-ID: <cut@test>\n\n" + encoded)
        charset = (head.replace(b'charset="us-ascii"', b'charset="x-no-such-set"')
                   + b"\nMessage-ID: <charset@test>\n\n" + body.replace(b"Ann", b"Ann\xe9"))
        no_body = head + b"\nMessage-ID: <nobody@test>\n"
        self.assertIn(b"base64", cut)
        self.assertIn(b"x-no-such-set", charset)
        folder = os.path.join(self.dir, "broken")
        os.makedirs(folder)
        for name, data in [("cut.eml", cut), ("charset.eml", charset), ("nobody.eml", no_body)]:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        for name, reason in [("cut.eml", "base64 text is cut short"),
                             ("charset.eml", 'unknown character set "x-no-such-set"'),
                             ("nobody.eml", "the message has no body")]:
            with self.subTest(name):
                done = self.fetch(os.path.join(folder, name))
                self.assertEqual(done.returncode, 0, done.err)
                self.assertIn("1 new order (1 with problems)", done.out)
                number = max(self.listed("--status", "problem"))
                shown = self.orders("show", str(number))
                self.assertIn("Status:   problem", shown.out)
                self.assertIn(reason, shown.out)
        self.assertIn(CARD, self.orders("show", "2").out, "a bad charset still opens")

    def test_terminal_controls_in_an_order_are_shown_not_obeyed(self):
        with open(message_with("Tea order", "Ann Smith"), "rb") as f:
            good = f.read()
        evil = good.replace(b"Tea order", b"Tea \x1b]0;owned\x07order", 1)
        self.assertNotEqual(evil, good)
        path = os.path.join(self.dir, "evil.eml")
        with open(path, "wb") as f:
            f.write(evil)
        self.fetch(path)
        shown = self.orders("show", "1")
        self.assertNotIn("\x1b", shown.out)
        self.assertIn("Tea \\x1b]0;owned\\x07order", shown.out)

    def test_usage_and_sources_that_are_not_there(self):
        self.assertEqual(self.orders("fetch", MAIL["maildir"]).returncode, 2, "no key")
        self.assertEqual(self.orders("export").returncode, 2)
        self.assertEqual(self.orders("list", "--status", "old").returncode, 2)
        nothing = self.orders("list")
        self.assertEqual(nothing.returncode, 1)
        self.assertIn("orders fetch makes it", nothing.err)
        self.assertFalse(os.path.exists(self.db), "reading never makes a book")
        missing = self.fetch(os.path.join(self.dir, "nothing-here.mbox"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("no such file or folder", missing.err)
        not_maildir = self.fetch(self.dir)
        self.assertEqual(not_maildir.returncode, 1)
        self.assertIn("no Maildir", not_maildir.err)
        with_password = self.fetch("imaps://shop:secret@127.0.0.1/INBOX")
        self.assertEqual(with_password.returncode, 1)
        self.assertIn("ORDERFORM_IMAP_PASSWORD", with_password.err)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Dovecot:
    """A real Dovecot on 127.0.0.1 with a self-signed certificate, serving `maildir` to one
    user; its own configuration, run folder and log, as this user."""

    def __init__(self, work, maildir):
        self.dir = os.path.join(work, "dovecot")
        os.makedirs(self.dir)
        self.ca = os.path.join(self.dir, "cert.pem")
        key = os.path.join(self.dir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.ca], check=True, capture_output=True)
        self.password = "t0p-secret"
        with open(os.path.join(self.dir, "passwd"), "w") as f:
            f.write("shop:{PLAIN}%s\n" % self.password)
        os.chmod(os.path.join(self.dir, "passwd"), 0o644)  # read by Dovecot's auth process
        self.port = free_port()
        user = login_user = __import__("pwd").getpwuid(os.getuid()).pw_name
        group = __import__("grp").getgrgid(os.getgid()).gr_name
        self.uid, self.gid = os.getuid(), os.getgid()
        if os.getuid() == 0:
            # Dovecot runs neither its login processes nor a mailbox as root: its package's own
            # users then, owning the mail.
            user, group, login_user = "dovecot", "dovecot", "dovenull"
            entry = __import__("pwd").getpwnam("dovecot")
            self.uid, self.gid = entry.pw_uid, entry.pw_gid
            self.give(maildir)
            for folder in (work, self.dir):  # the way to the mail and the password file
                os.chmod(folder, 0o711)
        config = os.path.join(self.dir, "dovecot.conf")
        with open(config, "w") as f:
            f.write(f"""
base_dir = {self.dir}/run
state_dir = {self.dir}/state
log_path = {self.dir}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <{self.ca}
ssl_key = <{key}
ssl_min_protocol = TLSv1.2
disable_plaintext_auth = yes
auth_mechanisms = plain login
default_internal_user = {user}
default_internal_group = {group}
default_login_user = {login_user}
first_valid_uid = 0
mail_location = maildir:{maildir}
passdb {{
  driver = passwd-file
  args = {self.dir}/passwd
}}
userdb {{
  driver = static
  args = uid={self.uid} gid={self.gid} home={self.dir}/home
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = {self.port}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
}}
service stats {{
  unix_listener stats-writer {{
    mode = 0600
  }}
}}
""")
        self.process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
        self.close()
        raise RuntimeError("dovecot did not start: " + self.log())

    def give(self, path):
        """Makes `path` (and what it holds) the mail user's."""
        for folder, _, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, self.uid, self.gid)

    def log(self):
        try:
            with open(os.path.join(self.dir, "dovecot.log")) as f:
                return f.read()
        except OSError:
            return ""

    def flags(self):
        context = ssl.create_default_context(cafile=self.ca)
        with imaplib.IMAP4_SSL("127.0.0.1", self.port, ssl_context=context) as imap:
            imap.login("shop", self.password)
            imap.select("INBOX", readonly=True)
            _, data = imap.fetch("1:*", "(FLAGS)")
            return [item.decode() for item in data]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class Imap(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The server gets its own copy of the Maildir, so its index files stay out of the
        # folder the other tests read.
        cls.maildir = os.path.join(MAIL["work"], "imap-Maildir")
        shutil.copytree(MAIL["maildir"], cls.maildir)
        cls.server = Dovecot(MAIL["work"], cls.maildir)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.db = tempfile.mktemp(suffix=".sqlite", dir=MAIL["work"])
        self.url = "imaps://shop@127.0.0.1:%d/INBOX" % self.server.port

    def fetch(self, *extra, password=None):
        env = {"ORDERFORM_IMAP_PASSWORD": password or self.server.password}
        return tool("orders", "fetch", "--db", self.db, *key_args(), *extra, self.url, env=env)

    def test_each_order_once_with_its_cards_opened_and_the_mail_left_alone(self):
        before = self.server.flags()
        first = self.fetch("--cacert", self.server.ca)
        self.assertEqual(first.returncode, 0, first.err + self.server.log())
        self.assertIn(": 5 new orders, 0 already in the book, 1 not order", first.out)
        # The second fetch asks only for what came after the last UID it read.
        again = self.fetch("--cacert", self.server.ca)
        self.assertEqual(again.returncode, 0, again.err)
        self.assertIn(": 0 new orders, 0 already in the book, 0 not orders", again.out)
        self.assertEqual(self.server.flags(), before)
        self.assertFalse(any("Seen" in f for f in self.server.flags()))
        listed = tool("orders", "list", "--db", self.db).out
        self.assertIn("Zo\u00eb M\u00fcller", listed)
        shown = tool("orders", "show", "--db", self.db, "1").out
        self.assertIn("Source:   " + self.url + ";UID=", shown)

        # A new order arrives: only it is read.
        with open(message_with("Zam"), "rb") as f:
            data = f.read().replace(b"Message-ID: <", b"Message-ID: <resent-", 1)
        arrived = os.path.join(self.maildir, "new", "1900000000.new.test")
        with open(arrived, "wb") as f:
            f.write(data)
        self.server.give(arrived)
        third = self.fetch("--cacert", self.server.ca)
        self.assertIn(": 1 new order, 0 already in the book, 0 not orders", third.out)

    def test_the_servers_certificate_and_password_are_checked(self):
        unknown = self.fetch()
        self.assertEqual(unknown.returncode, 1)
        self.assertIn("certificate", unknown.err.lower())
        wrong = self.fetch("--cacert", self.server.ca, password="wrong")
        self.assertEqual(wrong.returncode, 1)
        self.assertIn("127.0.0.1", wrong.err)
        none = tool("orders", "fetch", "--db", self.db, *key_args(), "--cacert", self.server.ca,
                    self.url)
        self.assertEqual(none.returncode, 1)
        self.assertIn("ORDERFORM_IMAP_PASSWORD", none.err)


if __name__ == "__main__":
    unittest.main()
