// Text shown on a terminal: control characters in outside text (a customer's line, an order
// line pasted by a mail program) must not move the cursor, set the clipboard or retitle the
// window, so they are shown as escapes instead.
#pragma once

#include <string>
#include <string_view>

// Bytes 0x00 to 0x1F except tab, and 0x7F, become "\xNN" (two lower-case hexadecimal digits);
// the C1 controls U+0080 to U+009F, written as UTF-8, become "\u0080" to "\u009f". Everything
// else, a backslash included, stays as it is.
std::string TerminalSafe(std::string_view text);
