// The one error that ends a whole chain of script runs, and the text rule of the error box.
#pragma once

#include <stdexcept>
#include <string>

// Thrown by commands; caught only where an event started the outermost run.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char kInvalidOperation[] = "Invalid floating point operation";

// The error box adds a full stop when the message's last character sorts after ".".
inline std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}
