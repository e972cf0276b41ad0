// Small text rules shared by the definition reader, the interpreter and component access.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lower-cases the letters A to Z only; every other byte stays.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// The edits (insert, delete, replace one character) that turn one word into the other: how
// near a misspelt word is to a known one, for "did you mean".
std::size_t EditDistance(std::string_view a, std::string_view b);

// An integer as definitions write it: optional leading blanks, then either an optional sign
// and decimal digits within the signed 32-bit range, or "$" and 1 to 8 hexadecimal digits read
// as a 32-bit pattern. Nothing may follow. Empty text is no integer.
std::optional<int> ParseInteger(std::string_view text);

// Cuts text into lines at CR LF, a lone CR or a lone LF. After a line, one CR and then one LF
// are skipped, so LF CR is two breaks. A final break adds no empty line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A plain scan: find_first_of looks each character up in the set with memchr, a
        // call per byte of the form at every start.
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        visit(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

// The same lines, as a list.
std::vector<std::string> SplitLines(std::string_view text);
