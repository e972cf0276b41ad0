// Order mail as a server stores it: a single message, an mbox of them, or the message a
// Maildir or an IMAP server holds, read as MIME (GMime) down to the text a customer's program
// sent. Standard library types only in this header, so callers need not know GMime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MailMessage {
    std::string raw;            // the message's bytes as stored (an mbox's "From " line left out)
    std::string messageId;      // without its angle brackets; empty when the message has none
    std::int64_t received = 0;  // seconds since 1970 (UTC): the newest Received line, else
                                // Date; 0 when neither can be read
    std::string fromName, fromAddress, subject;  // UTF-8, header encodings undone
    // Every text part (quoted-printable, base64 or uuencoded, in any charset) as UTF-8 with LF
    // line ends, one after another, and every uuencoded text file the body carries.
    std::string text;
    std::vector<std::string> problems;  // what could not be read, and why
};

// One message. A message that cannot be read as mail at all still comes back, with its bytes
// as text and a problem saying so.
MailMessage ReadMailMessage(std::string_view bytes);

// Every message of an mbox, in order. Bytes that hold no message give an empty list.
std::vector<MailMessage> ReadMbox(std::string_view bytes);

// True when the bytes start as an mbox does: a "From " line, then a mail header.
bool LooksLikeMbox(std::string_view bytes);

// True when the bytes start with a mail header: header fields up to the first empty line,
// among them From: and at least one other field every stored message carries. A plain report
// whose first line looks like a field ("Name: Ann") is no message.
bool LooksLikeMessage(std::string_view bytes);

// The SHA-256 of the bytes in lower-case hexadecimal: a message's name when it has no
// Message-ID.
std::string MessageDigest(std::string_view bytes);
