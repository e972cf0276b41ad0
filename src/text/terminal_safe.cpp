#include "terminal_safe.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto second = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHexDigits[second >> 4];
            out += kHexDigits[second & 0xF];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}
