#!/usr/bin/python3
"""Printing on Windows for real, under Wine: a desktop of the test's own gets a printer (Wine's
PostScript driver with the test's A4 PPD, on the port "FILE:", the default printer), and the
Windows tool's `run` prints a form's report on it into a file, through the same GDI printing as
the customer's Print button. Ghostscript turns the PostScript into a PDF and poppler reads the
words back with their places: every report line is there, in order, on the right page, laid out
as on Linux (five blanks of margin, two empty lines first, a new page at the bottom, long lines
broken at the printable width).

usage: test_print_wine.py WINDOWS_TOOL PRINTER_SETUP.exe PPD [unittest arguments]
The environment carries WINEPREFIX, the machine's Wine prefix."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_desktop import WineDesktop, have_tools  # noqa: E402

TOOL, SETUP, PPD = (sys.argv.pop(1) for _ in range(3)) if len(sys.argv) > 3 else (None,) * 3
PRINTER = "Order Form Test Printer"
# The PPD's printable area, in points: left, top (from the top of the page), right, bottom.
AREA = (18, 842 - 824, 577, 842 - 18)

FIRST = "first line Zo\u00eb M\u00fcller 13.00 \u20ac \u00bd kg"
ROWS = [f"row {i}" for i in range(120)]
HEX = "".join("0123456789abcdef"[(i * 7) % 16] for i in range(200))
FORM = ("control=form\ncaption=Northwind Tea - Order Form\ncontrol=button\npage=-1\nname=Go\n"
        "event=Go\ncontrol=script\nname=Go\nline=ReportClear\n"
        + "".join(f'line=ReportAddLine("{text}")\n' for text in [FIRST] + ROWS + [HEX]) +
        "line=ReportToPrinter\n")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def printed_lines(pdf):
    """Each page's printed lines as (top, left, right, text), words joined, from pdftotext."""
    html = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True,
                          check=True).stdout
    pages = []
    for page in html.split("<page ")[1:]:
        lines = []
        for x, y, right, text in re.findall(
                r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)<', page):
            x, y, right = float(x), float(y), float(right)
            if lines and abs(lines[-1][0] - y) < 1:
                top, left, _, words = lines[-1]
                lines[-1] = (top, left, right, words + " " + text)
            else:
                lines.append((y, x, right, text))
        pages.append(lines)
    return pages


@unittest.skipIf(have_tools() or not shutil.which("ps2pdf") or not shutil.which("pdftotext"),
                 "Wine, Xvfb, Ghostscript or poppler is missing")
class PrintUnderWine(unittest.TestCase):
    def test_the_report_prints_on_a_postscript_printer(self):
        with tempfile.TemporaryDirectory(prefix="print-wine-") as work:
            with open(os.path.join(work, "print.form"), "w", encoding="utf-8") as f:
                f.write(FORM)
            with WineDesktop(own_spool=True) as desktop:
                setup = desktop.run([SETUP, PRINTER, windows_path(PPD)])
                self.assertEqual(desktop.wait_exit(setup, 60), 0, setup.output())
                run = desktop.run([TOOL, "run", "print.form", "--print-to", "order.ps",
                                   "--click", "Go", "--fail-on-error"], cwd=work)
                status = desktop.wait_exit(run, 60)
                out, err = (text.replace(b"\r\n", b"\n").decode() for text in run.output())
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(out, "[Print dialog] -> order.ps\n"
                                  "[Printer] 122 report lines printed to order.ps\n")
            with open(os.path.join(work, "order.ps"), "rb") as f:
                self.assertTrue(f.read(64).startswith(b"%!PS-Adobe-3.0"))
            pdf = os.path.join(work, "order.pdf")
            subprocess.run(["ps2pdf", os.path.join(work, "order.ps"), pdf], check=True,
                           timeout=60)
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
            pages = printed_lines(pdf)
        # The job is named after the form; A4 as the printer's PPD says.
        self.assertRegex(info, r"(?m)^Title:\s+Northwind Tea - Order Form$")
        self.assertRegex(info, r"(?m)^Page size:\s+595 x 842 pts")

        # Every line once, in order; the long one broken into parts of the printable width.
        texts = [text for page in pages for _, _, _, text in page]
        self.assertEqual(texts[:len(ROWS) + 1], [FIRST] + ROWS)
        self.assertEqual("".join(texts[len(ROWS) + 1:]), HEX)
        self.assertGreater(len(texts) - len(ROWS) - 1, 1)
        self.assertGreaterEqual(len(pages), 3, "121 lines of 14.4 points fill two A4 pages")

        left, top, right, bottom = AREA
        first = pages[0][0]
        char_width = (first[2] - first[1]) / len(FIRST)  # fixed pitch
        pitch = pages[0][1][0] - pages[0][0][0]
        # Five blanks of margin; two empty lines before the first line, at the top of page 1.
        self.assertAlmostEqual(first[1] - 5 * char_width, left, delta=1)
        self.assertAlmostEqual(first[0] - 2 * pitch, top, delta=2)
        for number, page in enumerate(pages):
            with self.subTest(page=number):
                for y, x, end, text in page:
                    self.assertAlmostEqual(x, first[1], delta=0.1, msg=text)
                    self.assertLessEqual(end, right + 0.5, text)
                    self.assertLessEqual(y + pitch, bottom + 0.5, text)
                for above, below in zip(page, page[1:]):
                    self.assertAlmostEqual(below[0] - above[0], pitch, delta=0.5, msg=below[3])
                if number > 0:
                    # A later page starts at its top, without the empty lines.
                    self.assertAlmostEqual(page[0][0], top, delta=2)
                if number < len(pages) - 1:
                    # Full up to the last two lines' room.
                    self.assertGreater(page[-1][0] + 4 * pitch, bottom)


if __name__ == "__main__":
    unittest.main()
