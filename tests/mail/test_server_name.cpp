// The server box's text read as host and port, and the EHLO reply read for its extensions.
#include <gtest/gtest.h>

#include "server_name.h"
#include "smtp_reply.h"

namespace {

// One row of the expected parse. bracketed records whether the host was written inside "[ ]",
// because the brackets themselves never reach host.
struct NameCase {
    const char* text;
    const char* host;
    int port;  // 0: none written
    bool bracketed;
};

// Blanks and tabs around the text are ignored. A single colon separates a port, while two or more
// colons without brackets keep the whole text as the host. Bytes beyond ASCII pass through
// unchanged. Empty text parses without error to an empty host and port 0.
TEST(ParseServerName, HostsAndPorts) {
    const NameCase cases[] = {
        {"mail.example.org", "mail.example.org", 0, false},
        {"127.0.0.1", "127.0.0.1", 0, false},
        {"127.0.0.1:2525", "127.0.0.1", 2525, false},
        {"mail.example.org:587", "mail.example.org", 587, false},
        {"  mail.example.org:25 \t", "mail.example.org", 25, false},
        {"[::1]", "::1", 0, true},
        {"[::1]:2525", "::1", 2525, true},
        {"[2001:db8::25]:65535", "2001:db8::25", 65535, true},
        {"[fe80::1%eth0]:25", "fe80::1%eth0", 25, true},
        {"[192.0.2.7]:1", "192.0.2.7", 1, true},
        // Two colons or more without brackets: an IPv6 address whose last group is no port.
        {"::1", "::1", 0, false},
        {"2001:db8::1:25", "2001:db8::1:25", 0, false},
        {"b\xc3\xbc"
         "cher.example:2525",
         "b\xc3\xbc"
         "cher.example",
         2525, false},
        {"", "", 0, false},
    };
    // Every row must parse with an empty error, and all four fields are checked, so a wrong port
    // or lost bracket flag shows the text that caused it.
    for (const NameCase& c : cases) {
        const ServerName name = ParseServerName(c.text);
        EXPECT_EQ(name.error, "") << c.text;
        EXPECT_EQ(name.host, c.host) << c.text;
        EXPECT_EQ(name.port, c.port) << c.text;
        EXPECT_EQ(name.bracketed, c.bracketed) << c.text;
    }
}

// A port must be digits alone, from 1 to 65535. Leading zeros, a sign, a blank after the colon or
// a trailing letter are each rejected. Bracket mismatches get their own messages, each quoting the
// text as given.
TEST(ParseServerName, MistakesAreNamed) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"127.0.0.1:",
         "The server \"127.0.0.1:\" has no valid port after \":\" (a number from 1 "
         "to 65535)"},
        {"host:0",
         "The server \"host:0\" has no valid port after \":\" (a number from 1 to "
         "65535)"},
        {"host:65536",
         "The server \"host:65536\" has no valid port after \":\" (a number from 1 "
         "to 65535)"},
        {"host:25a",
         "The server \"host:25a\" has no valid port after \":\" (a number from 1 to "
         "65535)"},
        {"host:-25",
         "The server \"host:-25\" has no valid port after \":\" (a number from 1 to "
         "65535)"},
        {"host: 25",
         "The server \"host: 25\" has no valid port after \":\" (a number from 1 to "
         "65535)"},
        {"host:0000025",
         "The server \"host:0000025\" has no valid port after \":\" (a number "
         "from 1 to 65535)"},
        {"[::1]:",
         "The server \"[::1]:\" has no valid port after \":\" (a number from 1 to "
         "65535)"},
        {"[::1", "The server \"[::1\" has \"[\" without \"]\""},
        {"[]:25", "The server \"[]:25\" has no address in \"[]\""},
        {"[::1]25", "The server \"[::1]25\" must end after \"]\" or go on with \":\" and a port"},
        {"::1]:25", "The server \"::1]:25\" has \"]\" without \"[\""},
    };
    // Whenever an error is reported, port must stay 0, so a caller cannot pick up a half-parsed
    // value.
    for (const auto& c : cases) {
        const ServerName name = ParseServerName(c.text);
        EXPECT_EQ(name.error, c.error) << c.text;
        EXPECT_EQ(name.port, 0) << c.text;
    }
}

// The reply code and its separator are skipped on each line after the first. Only the first word
// left is compared with the keyword, ignoring case. "SIZE 35882577" therefore offers "size", while
// "STARTTLS" inside the greeting's text does not count.
TEST(OffersExtension, OnlyTheKeywordOfALineAfterTheFirst) {
    const std::vector<std::string> reply = {"250-mail.example STARTTLS greets you",
                                            "250-SIZE 35882577", "250-starttls", "250 HELP"};
    EXPECT_TRUE(OffersExtension(reply, "STARTTLS"));
    EXPECT_TRUE(OffersExtension(reply, "size"));
    EXPECT_FALSE(OffersExtension(reply, "8BITMIME"));
    // The first line is the server's greeting, whatever words it holds.
    EXPECT_FALSE(OffersExtension({"250 mail.example STARTTLS"}, "STARTTLS"));
    // The keyword must match the whole word: "STARTTLSX" does not offer "STARTTLS". A line holding
    // only its code offers nothing.
    EXPECT_FALSE(OffersExtension({"250-mail.example", "250 STARTTLSX"}, "STARTTLS"));
    EXPECT_FALSE(OffersExtension({"250-mail.example", "250"}, "STARTTLS"));
}

}  // namespace
