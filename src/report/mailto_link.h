// The link that opens the desktop's mail program with an address, a subject and a body.
#pragma once

#include <string>

// "mailto:" + address + "?subject=" + subject + "&body=" + body, each part percent-encoded as
// UTF-8 (letters, digits and "-._~" kept, and "@" in the address), so "&", "#", "%" and line
// breaks reach the mail program intact. A byte that is not part of valid UTF-8 goes in as the
// replacement character U+FFFD.
std::string MailtoLinkText(const std::string& address, const std::string& subject,
                           const std::string& body);
