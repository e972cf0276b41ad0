// The e-mail order dialog's work apart from its window, the same in both desktop layers: the
// check of the sender's address, the client's configuration for one order, the send, and the
// status bar's words for the client's step.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xsmtp.h"

// An address with a name, one "@" and a domain, and no blanks or control characters: what the
// sender's address box must hold.
bool IsMailAddress(std::string_view address);

// The dialog's boxes as the customer left them (UTF-8).
struct OrderMailBoxes {
    std::string toName, toAddress, server, fromName, fromAddress, subject;
};

// Points `smtp` at the server with the sender, the recipient, the subject and a copy of `lines`
// (none: an empty body), allows each wait `timeOut` seconds and sends. Returns the error's text
// when the send failed or was cancelled, nothing when the message went out.
std::optional<std::string> SendOrderMail(TXSMTP& smtp, const OrderMailBoxes& boxes,
                                         const std::vector<std::string>* lines, int timeOut);

// Status bar text for the client's step; a step over an encrypted connection says so.
std::string SmtpStatusText(TSMTPStatus status, bool secured = false);
