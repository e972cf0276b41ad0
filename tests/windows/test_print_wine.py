#!/usr/bin/python3
"""Printing on Windows for real, under Wine: a desktop of the test's own gets a printer (Wine's
PostScript driver with the test's A4 PPD, on the port "FILE:", the default printer), and the
Windows tool's `run` prints a form's report on it into a file, through the same GDI printing as
the customer's Print button. Ghostscript turns the PostScript into a PDF and poppler reads the
words back with their places: every report line is there, in order, on the right page, laid out
as on Linux (five blanks of margin, two empty lines first, a new page at the bottom, long lines
broken at the printable width).

The customer's Print button in a real window goes the same way through the print dialog, to the
printer on a port that Wine's spooler settings send to a file.

usage: test_print_wine.py WINDOWS_TOOL PRINTER_SETUP.exe PPD ORDERFORM.exe [unittest arguments]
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
from wine_desktop import WineDesktop, have_tools, poll, windows_path  # noqa: E402

TOOL, SETUP, PPD, RUNTIME = ((sys.argv.pop(1) for _ in range(4)) if len(sys.argv) > 4
                             else (None,) * 4)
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


def printer_desktop(test, port=None):
    """A desktop of the test's own with the test printer as its default printer."""
    desktop = WineDesktop(own_spool=True)
    desktop.__enter__()
    test.addCleanup(desktop.close)
    setup = desktop.run([SETUP, PRINTER, windows_path(PPD)] + ([port] if port else []))
    test.assertEqual(desktop.wait_exit(setup, 60), 0, setup.output())
    return desktop


def pdf_of(postscript):
    pdf = postscript[:-len(".ps")] + ".pdf"
    subprocess.run(["ps2pdf", postscript, pdf], check=True, timeout=60)
    return pdf


@unittest.skipIf(have_tools() or not shutil.which("ps2pdf") or not shutil.which("pdftotext"),
                 "Wine, Xvfb, Ghostscript or poppler is missing")
class PrintUnderWine(unittest.TestCase):
    def test_the_report_prints_on_a_postscript_printer(self):
        with tempfile.TemporaryDirectory(prefix="print-wine-") as work:
            with open(os.path.join(work, "print.form"), "w", encoding="utf-8") as f:
                f.write(FORM)
            desktop = printer_desktop(self)
            run = desktop.run([TOOL, "run", "print.form", "--print-to", "order.ps", "--click",
                               "Go", "--fail-on-error"], cwd=work)
            status = desktop.wait_exit(run, 60)
            out, err = (text.replace(b"\r\n", b"\n").decode() for text in run.output())
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(out, "[Print dialog] -> order.ps\n"
                                  "[Printer] 122 report lines printed to order.ps\n")
            with open(os.path.join(work, "order.ps"), "rb") as f:
                self.assertTrue(f.read(64).startswith(b"%!PS-Adobe-3.0"))
            pdf = pdf_of(os.path.join(work, "order.ps"))
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
            pages = printed_lines(pdf)
        # The job is named after the form; A4 as the printer's PPD says.
        self.assertRegex(info, r"(?m)^Title:\s+Northwind Tea - Order Form$")
        self.assertRegex(info, r"(?m)^Page size:\s+595 x 842 pts")

        self.check_layout(pages)

    def check_layout(self, pages):
        """The report's lines on `pages` (from printed_lines), as the page layout puts them."""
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

    def test_the_print_button_prints_through_the_print_dialog(self):
        with tempfile.TemporaryDirectory(prefix="print-window-") as work:
            output = os.path.join(work, "window.ps")
            desktop = printer_desktop(self, "LPT1:")
            # Wine's spooler sends the jobs of the port into a file.
            spooler = desktop.run(["reg", "add", "HKCU\\Software\\Wine\\Printing\\Spooler",
                                   "/v", "LPT1:", "/d", output, "/f"])
            self.assertEqual(desktop.wait_exit(spooler, 30), 0, spooler.output())
            with open(os.path.join(work, "print.form"), "w", encoding="utf-8") as f:
                f.write(FORM)
            pack = desktop.run([TOOL, "pack", "--windows", "--runtime", RUNTIME, "print.form",
                                "-o", "print.exe"], cwd=work)
            self.assertEqual(desktop.wait_exit(pack, 60), 0, pack.output())
            program = desktop.run([os.path.join(work, "print.exe")], cwd=work)
            window = desktop.wait_window("^Northwind Tea - Order Form$", program=program)
            desktop.activate(window)
            desktop.key("Return")  # the Go button has the focus
            dialog = desktop.wait_window("^Print$", program=program)
            desktop.activate(dialog)
            desktop.key("Return")  # OK, on the default printer

            def printed():
                if not os.path.exists(output):
                    return False
                with open(output, "rb") as f:
                    return f.read().rstrip().endswith(b"%%EOF")

            poll(printed, 30, "the job in " + output)
            desktop.activate(window)
            desktop.key("alt+F4")
            self.assertEqual(desktop.wait_exit(program), 0)
            pages = printed_lines(pdf_of(output))
        self.check_layout(pages)


if __name__ == "__main__":
    unittest.main()
