// Text from outside (a customer's order, a mail header) made safe to print on a terminal:
// control characters cannot move the cursor, clear the screen or set the window title.
#pragma once

#include <string>
#include <string_view>

// Bytes 0x00-0x1F except tab, and 0x7F, become \xNN (two lower-case hex digits); the C1
// controls U+0080-U+009F, written as UTF-8, become \u0080 ... \u009f. Everything else,
// backslash included, stays as it is.
std::string TerminalSafe(std::string_view text);
