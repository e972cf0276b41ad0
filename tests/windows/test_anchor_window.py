#!/usr/bin/python3
"""The hand-written Win32 benchmark window in a real window under Wine (Xvfb and openbox): it shows
with its caption, a click on a tab shows that page, Tab moves the keyboard focus from one edit to
the next (text beyond ASCII entered by pasting), and Alt+F4 closes it and ends the process.

usage: test_anchor_window.py ANCHOR.exe
The environment carries WINEPREFIX, the machine's Wine prefix."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_desktop import WineDesktop, have_tools  # noqa: E402

ANCHOR = sys.argv.pop(1) if len(sys.argv) > 1 else None


@unittest.skipIf(have_tools(), f"{have_tools()} is missing")
class AnchorWindow(unittest.TestCase):
    def test_window_takes_keys_and_pasted_text_and_closes_with_alt_f4(self):
        with WineDesktop() as desktop:
            program = desktop.run([ANCHOR])
            window = desktop.wait_window("^Big form$", program=program)
            self.assertEqual("Big form", desktop.window_title(window))
            # The client area is the definition's 800x600 less the frame (96 DPI).
            self.assertEqual((792, 573), desktop.window_geometry(window)[2:])
            desktop.activate(window)
            # Page 1 holds the edits; the first Tab goes from the tab control to the first.
            desktop.click(window, 75, 12)
            first, second = "Zo\u00eb pays 7 \u20ac", "Gr\u00fc\u00dfe"
            desktop.key("Tab")
            desktop.paste(first)
            desktop.key("Tab")
            desktop.paste(second)
            # Back in the first edit its whole text is selected: copy it out through X.
            desktop.key("shift+Tab", "ctrl+c")
            copied = []
            try:
                desktop.wait_for(lambda: copied.append(desktop.clipboard()) or copied[-1] == first,
                                 10, f"the first edit's text {first!r} on the clipboard")
            except AssertionError:
                shot = desktop.screenshot(os.path.abspath("AnchorWindow-failure.png"))
                self.fail(f"the clipboard holds {copied[-1]!r}, not the first edit's {first!r} "
                          f"(the screen: {shot})")
            desktop.key("alt+F4")
            self.assertEqual(0, desktop.wait_exit(program))


if __name__ == "__main__":
    unittest.main()
