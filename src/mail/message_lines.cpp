// Text rules of the message on the wire.
#include "message_lines.h"

MailAddress SplitAddress(const std::string& text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return {text, {}};
    // Only the first bar splits: "a@b|Ann|X" gives the name "Ann|X".
    return {text.substr(0, bar), text.substr(bar + 1)};
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::vector<std::string> SplitLineBreaks(const std::string& line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\r' && line[i] != '\n') continue;
        pieces.push_back(line.substr(start, i - start));
        // CR LF is one break, but LF CR is two: "a\r\nb" gives "a", "b", while "a\n\rb" gives "a",
        // "", "b".
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // The piece after the last break is added even when empty, so "a\n" gives "a" and "".
    pieces.push_back(line.substr(start));
    return pieces;
}

int LineProgress(std::size_t i, std::size_t n) {
    if (n < 2) return 0;
    const std::size_t scaled = i * 100, d = n - 1;
    std::size_t q = scaled / d;
    const std::size_t twiceRem = (scaled % d) * 2;
    // Halves round to even: i = 1, n = 9 gives 100 / 8 = 12 remainder 4, twice 4 equals 8 and 12
    // is even, so 12; i = 3 gives 37 remainder 4, 37 is odd, so 38.
    if (twiceRem > d || (twiceRem == d && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
}
