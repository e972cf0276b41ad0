// The one error that ends a whole chain of script runs, and the text rule of the error box.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// A script line: the script's name, the line's number within it (from 1) and its text.
struct ScriptLocation {
    std::string script;
    int line = 0;
    std::string text;
};

// Thrown by commands; caught only where an event started the outermost run.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // The line that raised it, filled in by the run it leaves first.
    std::optional<ScriptLocation> where;
};

inline constexpr const char kInvalidOperation[] = "Invalid floating point operation";

// The error box adds a full stop when the message's last character sorts after ".".
inline std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}
