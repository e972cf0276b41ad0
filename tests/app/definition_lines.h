// Definition text written line by line in a test.
#pragma once

#include <initializer_list>
#include <string>

// Definition text from lines, each ended by CR LF as a seller's editor writes them.
inline std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}
