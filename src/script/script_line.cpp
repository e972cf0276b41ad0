/*
 * Cuts a line at its first "(" into a lower-cased command word and comma-separated arguments kept
 * raw, quotes and spaces included; inside double quotes a comma or ")" neither splits nor ends the
 * list.
 */
#include "script_line.h"

ScriptLine SplitScriptLine(std::string_view line) {
    ScriptLine cut;
    // A leading ";" makes the whole line a comment, whatever follows.
    if (!line.empty() && line[0] == ';') {
        cut.command = ";";
        return cut;
    }
    const std::size_t open = line.find('(');
    const std::string_view word = line.substr(0, open);
    cut.command.assign(word);
    for (char& c : cut.command)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (open == std::string_view::npos) return cut;

    bool quoted = false;
    int arg = 0;  // index of the argument being filled
    std::size_t start = open + 1;
    std::size_t i = start;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ')' && !quoted) break;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            if (arg < ScriptLine::kMaxArguments)
                cut.args[static_cast<std::size_t>(arg)] = line.substr(start, i - start);
            ++arg;
            start = i + 1;
        }
    }
    // Closes the last argument; "f()" gives none, while "f(,)" gives two empty ones.
    if (i > open + 1 || arg > 0) {
        if (arg < ScriptLine::kMaxArguments)
            cut.args[static_cast<std::size_t>(arg)] = line.substr(start, i - start);
        ++arg;
    }
    cut.argCount = arg < ScriptLine::kMaxArguments ? arg : ScriptLine::kMaxArguments;
    cut.openQuote = quoted;
    // The loop reaches the line's end only when no unquoted ")" was found.
    cut.missingParen = i == line.size();
    return cut;
}
