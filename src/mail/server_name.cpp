// Reading "host[:port]" and "[address][:port]".
#include "server_name.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Digits only, 1 to 65535; 0 when the text is no such port.
std::uint16_t PortOf(std::string_view digits) {
    // More than five digits is refused before the loop, so value stays far below overflow; "080"
    // gives 80 and "65536" gives 0.
    if (digits.empty() || digits.size() > 5) return 0;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

ServerName Failed(std::string message) {
    ServerName name;
    name.error = std::move(message);
    return name;
}

ServerName WithPort(std::string host, std::string_view port, bool bracketed,
                    std::string_view whole) {
    ServerName name;
    name.host = std::move(host);
    name.bracketed = bracketed;
    // A port of 0 stands for failure here, so "mailhost:", "mailhost:0" and "mailhost:x" all come
    // back with an error.
    name.port = PortOf(port);
    if (name.port == 0)
        return Failed("The server \"" + std::string(whole) + "\" has no valid port after \":\"" +
                      " (a number from 1 to 65535)");
    return name;
}

}  // namespace

ServerName ParseServerName(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

    if (!text.empty() && text.front() == '[') {
        // The first "]" ends the address, so "[::1]x]" fails at the "x".
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return Failed("The server \"" + std::string(text) + "\" has \"[\" without \"]\"");
        std::string host(text.substr(1, close - 1));
        // "[]" reaches here with close at 1, so substr(1, 0) leaves the host empty.
        if (host.empty())
            return Failed("The server \"" + std::string(text) + "\" has no address in \"[]\"");
        const std::string_view rest = text.substr(close + 1);
        if (rest.empty()) {
            ServerName name;
            name.host = std::move(host);
            name.bracketed = true;
            return name;
        }
        if (rest.front() != ':')
            return Failed("The server \"" + std::string(text) +
                          "\" must end after \"]\" or go on with \":\" and a port");
        // "[::1]:25" gives host "::1", port 25 and bracketed set.
        return WithPort(std::move(host), rest.substr(1), true, text);
    }

    if (text.find(']') != std::string_view::npos)
        return Failed("The server \"" + std::string(text) + "\" has \"]\" without \"[\"");
    const std::size_t colon = text.find(':');
    // No colon, or two or more, makes the whole text the host with port 0; an empty text ends here
    // too, with an empty host and no error.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        ServerName name;
        name.host = std::string(text);
        return name;
    }
    // Exactly one colon: "mailhost:587" gives host "mailhost" and port 587.
    return WithPort(std::string(text.substr(0, colon)), text.substr(colon + 1), false, text);
}
