// What a send through STARTTLS must show whichever socket carries it (Qt's or Winsock's): the
// table of ways a server fails STARTTLS, and the checks of the wire, the steps and the log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "send_outcome.h"
#include "tls_records.h"
#include "xsmtp.h"

inline constexpr const char* kTlsFailed =
    "The mail server offers encryption, but the secure connection failed, so nothing was sent: ";

struct TlsFailure {
    const char* name;
    const char* startTlsReply;
    // What the peer does after a 2xx reply: "garbage", "close", "reset" or "silent".
    const char* afterStartTls;
    bool cancelInHandshake;  // the customer cancels while the handshake waits
    const char* kind;
    const char* messageStart;
};

// A case shows as its name in the test's output.
inline void PrintTo(const TlsFailure& c, std::ostream* out) {
    *out << c.name;
}

inline constexpr TlsFailure kTlsFailures[] = {
    {"ServerTalksGarbage", "220 Go ahead", "garbage", false, "EMailError", kTlsFailed},
    {"ServerClosesInTheHandshake", "220 Go ahead", "close", false, "EMailError", kTlsFailed},
    {"ServerResetsInTheHandshake", "220 Go ahead", "reset", false, "EMailError", kTlsFailed},
    {"ServerSilentInTheHandshake", "220 Go ahead", "silent", false, "ETimedOutError",
     "Operation timed out"},
    {"CancelDuringTheHandshake", "220 Go ahead", "silent", true, "ECanceledError",
     "Operation has been canceled"},
    {"StartTlsRefused", "454 TLS not available due to temporary reason", "", false, "EMailError",
     " TLS not available due to temporary reason"},
};

// The EHLO reply of a peer that offers STARTTLS and then fails it.
inline constexpr const char* kOffersStartTls = "250-fault.test\r\n250-8BITMIME\r\n250 STARTTLS";

// A send of a secret order line to such a peer on 127.0.0.1 at `port`, with a short time-out;
// `informed` is set when the client reports success.
inline void AddressFailingPeer(TXSMTP& smtp, unsigned port, bool& informed) {
    smtp.Server = "127.0.0.1:" + std::to_string(port);
    smtp.From = "ann@shop.example|Ann ";
    smtp.Recipient = "orders@seller.example|Seller ";
    smtp.Body = {"secret order line"};
    smtp.TimeOut = 2;
    informed = false;
    smtp.onInformation = [&informed](const std::string&) { informed = true; };
}

// Names each case of the table after its `name`.
inline std::string TlsFailureName(const testing::TestParamInfo<TlsFailure>& info) {
    return info.param.name;
}

// How a send ended against a peer that failed STARTTLS as `c` says: with the error, the
// connection closed, no success reported, and not another command in clear after STARTTLS.
inline void ExpectTlsFailureEnd(const TlsFailure& c, const SendOutcome& outcome, const TXSMTP& smtp,
                                bool informed, const std::vector<std::string>& commands,
                                const std::string& rawAfterStartTls) {
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message.rfind(c.messageStart, 0), 0u) << outcome.message;
    // A failed handshake says why.
    if (c.messageStart == kTlsFailed) {
        EXPECT_GT(outcome.message.size(), std::string(kTlsFailed).size()) << outcome.message;
    }
    EXPECT_FALSE(smtp.SocketValid());
    EXPECT_FALSE(smtp.Secured());
    EXPECT_FALSE(informed);
    EXPECT_EQ(commands, (std::vector<std::string>{"EHLO shop.example", "STARTTLS"}));
    // When the server said go, the client's next bytes were the start of a TLS handshake.
    if (c.startTlsReply[0] == '2') {
        ASSERT_GE(rawAfterStartTls.size(), 5u);
        EXPECT_EQ(rawAfterStartTls[0], '\x16');
        EXPECT_EQ(rawAfterStartTls.find("MAIL"), std::string::npos);
        EXPECT_EQ(rawAfterStartTls.find("QUIT"), std::string::npos);
    }
}

// The wire of a send through STARTTLS: in clear only the client's commands up to STARTTLS
// (`clear`) and the server's replies up to its go-ahead, then nothing but TLS records either way;
// none of `secrets` readable.
inline void ExpectOnlyTlsAfterStartTls(const std::string& fromClient, const std::string& fromServer,
                                       const std::string& clear,
                                       std::initializer_list<const char*> secrets) {
    ASSERT_EQ(fromClient.compare(0, clear.size(), clear), 0) << fromClient.substr(0, 80);
    EXPECT_TRUE(IsTlsRecords(std::string_view(fromClient).substr(clear.size())));
    const std::string go = "220 Ready to start TLS\r\n";
    const std::size_t at = fromServer.find(go);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(IsTlsRecords(std::string_view(fromServer).substr(at + go.size())));
    for (const char* secret : secrets)
        EXPECT_EQ(fromClient.find(secret), std::string::npos) << secret;
    EXPECT_EQ(fromServer.find("250 Message accepted"), std::string::npos);
}

// The steps (status, secured) and the log of a send secured by STARTTLS: securing comes between
// the two greetings (`hello` each), every step after it is secured, the log says how.
inline void ExpectSecuredSend(const std::vector<std::pair<TSMTPStatus, bool>>& steps,
                              const TXSMTP& smtp, const std::string& hello) {
    const auto securing = std::find(steps.begin(), steps.end(), std::pair{ssSecuring, false});
    ASSERT_NE(securing, steps.end());
    EXPECT_EQ(*(securing + 1), (std::pair{ssLoggingIn, true}));
    EXPECT_TRUE(std::all_of(securing + 1, steps.end() - 1, [](auto s) { return s.second; }));
    EXPECT_FALSE(smtp.Secured());  // the connection is closed at the end
    const auto& log = smtp.CommandLog;
    const std::string tail = "; certificate not checked)";
    const auto note = std::find_if(log.begin(), log.end(), [&](const std::string& e) {
        return e.rfind("(connection secured: TLSv1.", 0) == 0 && e.size() > tail.size() &&
               e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
    });
    ASSERT_NE(note, log.end());
    EXPECT_EQ(*(note + 1), hello);
    EXPECT_EQ(std::count(log.begin(), log.end(), "STARTTLS"), 1);
}
