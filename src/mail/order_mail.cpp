/*
 * Checks a sender's address, loads a TXSMTP client with one order's boxes and sends it, and turns
 * the client's step into status-bar words. IsMailAddress reads the address one UTF-8 code point at
 * a time, so blanks and controls written with several bytes are caught as well as ASCII ones.
 * SendOrderMail writes every field it sets before SendMail runs, and hands back the text of a
 * std::exception instead of letting it escape.
 */
#include "order_mail.h"

namespace {

// The code point at `i` of UTF-8 text (U+FFFD for a broken byte), and the position after it.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    // The lead byte gives the count of continuation bytes: for "é" (C3 A9) more is 1, the mask
    // 0x3F >> 1 keeps 0x03, and (3 << 6) | 0x29 gives U+00E9; a lone continuation byte (80 to BF)
    // gets -1.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t c = lead & (0x3F >> more);
    for (; more > 0 && i < text.size(); --more, ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (next & 0x3F);
    }
    // A sequence cut short by the end of the text still has bytes owed, so it reads as U+FFFD;
    // after a bad continuation byte, i stays on that byte and the next call reads it as a lead.
    return more == 0 ? c : 0xFFFD;
}

// Unicode's white space and the control characters.
bool IsSpaceOrControl(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool IsMailAddress(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at == address.size() - 1 ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < address.size();)
        if (IsSpaceOrControl(NextCodePoint(address, i))) return false;
    return true;
}

std::optional<std::string> SendOrderMail(TXSMTP& smtp, const OrderMailBoxes& boxes,
                                         const std::vector<std::string>* lines, int timeOut) {
    smtp.TimeOut = timeOut;
    smtp.Server = boxes.server;
    // The address and name go in as "address|name " because SplitAddress cuts at the first bar;
    // the name keeps its trailing blank.
    smtp.From = boxes.fromAddress + "|" + boxes.fromName + " ";
    smtp.Recipient = boxes.toAddress + "|" + boxes.toName + " ";
    smtp.Subject = boxes.subject;
    smtp.Body = lines ? *lines : std::vector<std::string>{};
    try {
        smtp.SendMail();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::string SmtpStatusText(TSMTPStatus status, bool secured) {
    std::string step;
    switch (status) {
        case ssIdle:
            break;
        case ssConnecting:
            step = "Connecting to Server...";
            break;
        case ssLoggingIn:
            step = "Logging In...";
            break;
        case ssLoggingOut:
            step = "Logging Out";
            break;
        case ssSendingHeaders:
            step = "Sending headers...";
            break;
        case ssSendingCommands:
            step = "Sending commands...";
            break;
        case ssSendingBody:
            step = "Sending message body...";
            break;
        case ssSendingAttachments:
            step = "Sending attachment(s)...";
            break;
        case ssCanceled:
            // Returns at once, so "Canceled" never gets the secure-connection suffix; ssIdle
            // leaves the step empty and so gets none either.
            return "Canceled";
        case ssEncoding:
            step = "Encoding the attachment(s)...";
            break;
        case ssSecuring:
            step = "Securing the connection...";
            break;
    }
    // The customer sees that the order travels encrypted.
    if (secured && !step.empty()) step += " (secure connection)";
    return step;
}
