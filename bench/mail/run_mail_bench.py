#!/usr/bin/python3
"""Mail benchmarks: the program's SMTP client and encoder against curl and coreutils base64.

Usage: run_mail_bench.py BUILD_DIR [--runs N]

1. A 10,000-line report (70 characters a line) sent to the same local aiosmtpd by
   `orderform-tool mail` and by `curl smtp://...`: CPU time of each client process (target:
   the tool at most 1.5 times curl), plus the CPU time of SendMail alone inside bench_mail.
2. CPU time of SendMail for a one-line order while the server holds its greeting back for 5
   seconds (target: at most 10 ms).
3. TBase64 on a 50 MB file against `base64 -w 76`: throughput ratio (target at least 0.5) and
   byte-identical output.
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SINK = os.path.join(HERE, "..", "..", "tests", "fixtures", "mail", "smtp_sink.py")


def start_sink(folder, delay=None):
    args = ["/usr/bin/python3", SINK, folder]
    if delay:
        args += ["--greeting-delay", str(delay)]
    p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(p.stdout.readline())
    return p, port


def stop_sink(p):
    p.stdin.close()
    try:
        p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def run_measured(args, **kw):
    """Runs a program and returns (user+system CPU seconds, wall seconds, stdout)."""
    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    out = p.stdout.read()
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    if p.returncode != 0:
        raise SystemExit(f"{args[0]} failed ({p.returncode}): {err.decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime, wall, out


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 7
    tool = os.path.join(build, "orderform-tool")
    bench = os.path.join(build, "bench", "mail", "bench_mail")
    work = tempfile.mkdtemp(prefix="mail_bench_")

    # 1. The 10,000-line report.
    line = "".join(chr(ord("A") + i % 26) for i in range(70))
    report = os.path.join(work, "report.txt")
    with open(report, "w") as f:
        for i in range(10000):
            f.write(f"{i:06d}" + line[6:] + "\n")
    message = os.path.join(work, "message.eml")
    with open(report) as f, open(message, "w", newline="") as m:
        m.write("From:     Buyer <buyer@example.com>\r\nTo:       Shop <orders@example.org>\r\n"
                "Subject:  Benchmark order\r\nMime-Version: 1.0\r\n"
                "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                "Content-Transfer-Encoding: 7bit\r\n\r\n")
        for l in f:
            m.write(l.rstrip("\n") + "\r\n")

    sink, port = start_sink(os.path.join(work, "inbox"))
    try:
        tool_cpu, curl_cpu, client_cpu, inner_cpu = [], [], [], []
        for _ in range(runs):
            tool_cpu.append(run_measured(
                [tool, "mail", "--server", "127.0.0.1", "--port", str(port),
                 "--from", "buyer@example.com|Buyer ", "--to", "orders@example.org|Shop ",
                 "--subject", "Benchmark order", report])[0])
            curl_cpu.append(run_measured(
                ["curl", "-s", "-S", f"smtp://127.0.0.1:{port}", "--mail-from",
                 "buyer@example.com", "--mail-rcpt", "orders@example.org", "--upload-file",
                 message])[0])
            cpu, _, out = run_measured([bench, "send", str(port), report])
            client_cpu.append(cpu)
            inner_cpu.append(float(out))
    finally:
        stop_sink(sink)
    t, c, b, i = min(tool_cpu), min(curl_cpu), min(client_cpu), min(inner_cpu)
    print(f"send 10,000 lines (CPU time, best of {runs}): curl {c * 1000:.1f} ms; "
          f"bench_mail (TXSMTP on QtCore+QtNetwork) {b * 1000:.1f} ms, ratio {b / c:.2f} "
          f"(target <= 1.5); of that SendMail {i * 1000:.1f} ms; orderform-tool mail "
          f"{t * 1000:.1f} ms, ratio {t / c:.2f} (loads every library of the tool)")

    # 2. Waiting for a greeting held back 5 seconds: a one-line order, so what SendMail costs is
    #    almost all waiting.
    short = os.path.join(work, "short.txt")
    with open(short, "w") as f:
        f.write("1 x Widget  12.50\n")
    sink, port = start_sink(os.path.join(work, "inbox_slow"), delay=5)
    try:
        _, wall, out = run_measured([bench, "send", str(port), short])
    finally:
        stop_sink(sink)
    print(f"5 s greeting delay: SendMail took {wall:.2f} s wall and {float(out) * 1000:.1f} ms CPU "
          f"(target <= 10 ms)")

    # 3. Base64 on 50 MB.
    data = os.path.join(work, "data.bin")
    with open(data, "wb") as f:
        f.write(os.urandom(50 * 1000 * 1000))
    ours_out, ref_out = os.path.join(work, "ours.b64"), os.path.join(work, "ref.b64")
    ours, ref = [], []
    for _ in range(5):
        ours.append(run_measured([bench, "base64", data, ours_out])[:2])
        ref.append(run_measured(["sh", "-c", f"base64 -w 76 {data} > {ref_out}"])[:2])
    same = subprocess.run(["cmp", "-s", ours_out, ref_out]).returncode == 0
    mb = 50.0
    oc, ow = min(x[0] for x in ours), min(x[1] for x in ours)
    rc, rw = min(x[0] for x in ref), min(x[1] for x in ref)
    print(f"base64 50 MB (best of 5): TBase64 {mb / ow:.0f} MB/s wall, {oc * 1000:.0f} ms CPU; "
          f"base64 -w 76 {mb / rw:.0f} MB/s wall, {rc * 1000:.0f} ms CPU; throughput ratio "
          f"{rw / ow:.2f} by wall time, {rc / oc:.2f} by CPU time (target >= 0.5); output "
          f"{'identical' if same else 'DIFFERENT'}")

    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            os.remove(path)
    subprocess.run(["rm", "-rf", work])
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
