// The ways STARTTLS fails against a broken or refusing server, and how each send must end: one
// table for the Qt socket and the Winsock socket alike.
#pragma once

#include <iterator>

inline constexpr const char* kTlsFailed =
    "The mail server offers encryption, but the secure connection failed, so nothing was sent: ";

struct TlsFailure {
    const char* name;
    const char* startTlsReply;
    // What the peer does after a 2xx reply: "garbage", "close" or "silent".
    const char* afterStartTls;
    bool cancelInHandshake;  // the customer cancels while the handshake waits
    const char* kind;
    const char* messageStart;
};

inline constexpr TlsFailure kTlsFailures[] = {
    {"ServerTalksGarbage", "220 Go ahead", "garbage", false, "EMailError", kTlsFailed},
    {"ServerClosesInTheHandshake", "220 Go ahead", "close", false, "EMailError", kTlsFailed},
    {"ServerSilentInTheHandshake", "220 Go ahead", "silent", false, "ETimedOutError",
     "Operation timed out"},
    {"CancelDuringTheHandshake", "220 Go ahead", "silent", true, "ECanceledError",
     "Operation has been canceled"},
    {"StartTlsRefused", "454 TLS not available due to temporary reason", "", false, "EMailError",
     " TLS not available due to temporary reason"},
};
