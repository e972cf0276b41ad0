/*
 * Shared text helpers: ASCII-only case changes, the definition's integer syntax, line splitting
 * into owned strings and an edit distance for spelling suggestions. Each works on bytes and keeps
 * no state.
 */
#include "text_rules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Only A to Z change, so the bytes of UTF-8 sequences, all at 0x80 or above, pass through
// untouched.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<int> ParseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // Only blanks are skipped, not tabs; text of blanks alone is no integer.
    if (i == text.size()) return std::nullopt;

    if (text[i] == '$') {
        ++i;
        // The count covers everything after '$', so any stray character, a trailing blank
        // included, fails either here or in the loop below.
        std::size_t digits = text.size() - i;
        if (digits < 1 || digits > 8) return std::nullopt;
        std::uint32_t value = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // Read as a bit pattern: "$FFFFFFFF" gives -1, and "$7FFFFFFF" gives 2147483647.
        return static_cast<int>(value);
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The magnitude may reach 2147483648 so that "-2147483648" parses; checking after every
        // digit keeps the 64-bit sum bounded on a long string.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    // A positive 2147483648 survives the loop and is refused here.
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Copies each line, so the result outlives text.
    ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Only one row is kept: diagonal holds the previous row's value at j - 1, and up saves the
        // value above before it is overwritten. Example: "colr" and "color" give 1, a single
        // insert.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}
