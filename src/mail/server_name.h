// The mail server as the customer or the seller writes it: "host", "host:port", "[IPv6]" or
// "[IPv6]:port". Kept apart from any socket library so every platform reads it alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ServerName {
    // The host name or address, without brackets; empty for an empty text.
    std::string host;
    // The port written after the host; 0 when none was written (the default port applies).
    std::uint16_t port = 0;
    // The host was written in brackets, so it must be an address, not a name.
    bool bracketed = false;
    // Empty when the text was read; otherwise what is wrong with it, in the writer's words.
    std::string error;
};

// Blanks around the text are dropped. A text with two or more colons and no brackets is a bare
// IPv6 address without a port ("::1", "2001:db8::25"), since a port cannot be told apart there.
ServerName ParseServerName(std::string_view text);
