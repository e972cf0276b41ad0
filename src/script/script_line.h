// Cuts one script line into its command word and up to six raw arguments.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct ScriptLine {
    static constexpr int kMaxArguments = 6;
    std::string command;  // lower-cased (A to Z only); ";" for a comment line
    // Views into the line itself: they live as long as the script's text does.
    std::array<std::string_view, kMaxArguments> args{};
    int argCount = 0;
    // How the argument list ended: at the end of the line inside quotes, or at the end of the
    // line without its ")". Both are legal; a seller's check names them.
    bool openQuote = false;
    bool missingParen = false;

    std::string_view Arg(int n) const { return args[static_cast<std::size_t>(n - 1)]; }
};

// Arguments past the sixth are dropped.
ScriptLine SplitScriptLine(std::string_view line);
