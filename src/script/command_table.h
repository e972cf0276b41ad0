// Maps command words to their handlers. The interpreter knows only the control-flow words.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script_line.h"

class Interpreter;

using CommandHandler = std::function<void(Interpreter&, const ScriptLine&)>;

class CommandTable {
  public:
    // `word` is lower case; a later registration of the same word replaces the earlier one.
    void Register(std::string word, CommandHandler handler);
    // The handler for a lower-cased command word, or nullptr.
    const CommandHandler* Find(std::string_view word) const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, CommandHandler, Hash, std::equal_to<>> handlers_;
};
