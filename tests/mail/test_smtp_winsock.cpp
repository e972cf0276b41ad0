// The SMTP dialogue over the Winsock socket (WSAAsyncSelect, asynchronous lookup, SetTimer),
// against a scripted peer on its own thread (threaded_smtp_peer.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "send_outcome.h"
#include "threaded_smtp_peer.h"
#include "winsock_error_text.h"
#include "xsmtp.h"

namespace {

// Names each case of a table after its `name`.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // Both tables use single-word names, so each one is already a valid gtest test name.
    return info.param.name;
}

void Address(TXSMTP& smtp, std::uint16_t port) {
    smtp.Server = "127.0.0.1";
    smtp.SetDefaultPort(port);
    // The part before the bar is the envelope address, as MAIL FROM shows below. The part after it
    // is the display name.
    smtp.From = "ann@shop.example|Ann Buyer ";
    smtp.Recipient = "orders@seller.example|Seller ";
    smtp.Subject = "Order";
    // The second line starts with a dot, which the client must double on the wire. The third line
    // is not ASCII.
    smtp.Body = {"Line one", ".leading dot", "Grüße"};
    smtp.TimeOut = 5;
}

TEST(WinsockSmtp, SendsTheDialogueAndTheMessage) {
    ThreadedSmtpPeer peer({});
    TXSMTP smtp;
    Address(smtp, peer.Port());
    // Each CC and BCC address gets its own RCPT TO. They follow the main recipient in the order
    // checked below, and the BCC address appears nowhere else.
    smtp.CC = {"c1@x.example|C One "};
    smtp.BCC = {"hidden@x.example"};
    std::vector<std::string> information;
    smtp.onInformation = [&](const std::string& text) { information.push_back(text); };
    std::vector<TSMTPStatus> steps;
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.push_back(s.Status()); };

    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;
    // The peer thread keeps writing commands and message until the client has gone, so they are
    // read only after Join.
    peer.Join();
    EXPECT_EQ(peer.commands,
              (std::vector<std::string>{"EHLO shop.example", "MAIL FROM:<ann@shop.example>",
                                        "RCPT TO:<orders@seller.example>", "RCPT TO:<c1@x.example>",
                                        "RCPT TO:<hidden@x.example>", "DATA", "QUIT"}));
    // The peer stores each data line unchanged, plus a newline. Finding "..leading dot" therefore
    // shows that the client doubled the dot.
    EXPECT_NE(peer.message.find("Subject:  Order\n"), std::string::npos) << peer.message;
    EXPECT_NE(peer.message.find("\n..leading dot\n"), std::string::npos) << peer.message;
    EXPECT_EQ(information, std::vector<std::string>{"E-mail message sent successfully."});
    // Each status is reported once, in dialogue order, and the send ends back at ssIdle.
    EXPECT_EQ(steps,
              (std::vector<TSMTPStatus>{ssConnecting, ssLoggingIn, ssSendingCommands,
                                        ssSendingHeaders, ssSendingBody, ssLoggingOut, ssIdle}));
    // The server's greeting is the first entry of the client's command log.
    EXPECT_EQ(smtp.CommandLog.front(), "220 peer.test ready");
    EXPECT_EQ(smtp.ServerAddress(), "127.0.0.1");
    EXPECT_FALSE(smtp.SocketValid());
}

TEST(WinsockSmtp, LooksUpAHostNameWithoutBlocking) {
    ThreadedSmtpPeer peer({});
    TXSMTP smtp;
    Address(smtp, peer.Port());
    smtp.Server = "localhost";
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ok") << outcome.message;
    EXPECT_EQ(smtp.ServerAddress(), "127.0.0.1");
}

struct RejectCase {
    const char* name;
    const char* prefix;  // "" rejects the greeting
    const char* reply;
    // The server's reply without its three-digit code, leading space kept: "554 no service here"
    // gives " no service here".
    const char* message;
    bool oldServer = false;  // refuses EHLO, so HELO is sent
};

class WinsockSmtpRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(WinsockSmtpRejects, EndTheSendWithTheServersWords) {
    PeerScript script;
    // An empty prefix puts the rejection in place of the greeting, before the client has sent
    // anything.
    if (*GetParam().prefix == '\0')
        script.greeting = GetParam().reply;
    else
        script.rejectPrefix = GetParam().prefix, script.rejectReply = GetParam().reply;
    // The 502 sends the client on to HELO, which the "HELO" prefix then rejects.
    if (GetParam().oldServer) script.ehloReply = "502 Command not implemented";
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "EMailError");
    EXPECT_EQ(outcome.message, GetParam().message);
    EXPECT_FALSE(smtp.SocketValid());
}

// Each case lets every step before its own succeed and rejects only its own. "." is the end of
// data.
INSTANTIATE_TEST_SUITE_P(
    Steps, WinsockSmtpRejects,
    testing::Values(RejectCase{"Greeting", "", "554 no service here", " no service here"},
                    RejectCase{"Ehlo", "EHLO", "421 busy, try later", " busy, try later"},
                    RejectCase{"Helo", "HELO", "501 bad name", " bad name", true},
                    RejectCase{"Sender", "MAIL", "553 sender refused", " sender refused"},
                    RejectCase{"Recipient", "RCPT", "550 no such user", " no such user"},
                    RejectCase{"Data", "DATA", "554 no data today", " no data today"},
                    RejectCase{"EndOfData", ".", "552 too big", " too big"}),
    CaseName<RejectCase>);

TEST(WinsockSmtp, OldServerGetsHeloAfterItRefusesEhlo) {
    PeerScript script;
    script.ehloReply = "500 Command unrecognized";
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    ASSERT_EQ(Send(smtp).kind, "ok");
    peer.Join();
    // Checked first, so that begin() + 3 stays inside the vector.
    ASSERT_GE(peer.commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(peer.commands.begin(), peer.commands.begin() + 3),
              (std::vector<std::string>{"EHLO shop.example", "HELO shop.example",
                                        "MAIL FROM:<ann@shop.example>"}));
}

// The server as written: its own port wins over the default one; IPv6 with and without brackets.
TEST(WinsockSmtp, ServerWithItsPortAndOverIPv6) {
    // One peer per case, listening on the family the server text needs.
    const struct {
        const char* name;
        int family;
        std::string server;  // "PORT" stands for the peer's port
        bool portWritten;
        const char* address;
    } cases[] = {
        {"IPv4 with port", AF_INET, "127.0.0.1:PORT", true, "127.0.0.1"},
        {"name with port", AF_INET, "localhost:PORT", true, "127.0.0.1"},
        {"IPv6 in brackets with port", AF_INET6, "[::1]:PORT", true, "::1"},
        {"IPv6 in brackets", AF_INET6, "[::1]", false, "::1"},
        {"bare IPv6", AF_INET6, "::1", false, "::1"},
    };
    for (const auto& c : cases) {
        ThreadedSmtpPeer peer({}, c.family);
        // Fails the case plainly when the machine has no listener for the family, such as no IPv6
        // loopback.
        ASSERT_NE(peer.Port(), 0) << c.name << ": no loopback listener";
        TXSMTP smtp;
        // Where the text carries its own port, the default is set to 1. A send that reaches the
        // peer then proves the written port won, and ServerPort confirms it.
        Address(smtp, c.portWritten ? 1 : peer.Port());
        smtp.Server = c.server;
        // "[::1]:PORT" becomes, say, "[::1]:50123". Bare "::1" keeps its colons as part of the
        // address.
        if (const std::size_t at = smtp.Server.find("PORT"); at != std::string::npos)
            smtp.Server.replace(at, 4, std::to_string(peer.Port()));
        const SendOutcome outcome = Send(smtp);
        EXPECT_EQ(outcome.kind, "ok") << c.name << ": " << outcome.message;
        EXPECT_EQ(smtp.ServerAddress(), c.address) << c.name;
        EXPECT_EQ(smtp.ServerPort(), peer.Port()) << c.name;
        peer.Join();
        EXPECT_TRUE(!peer.commands.empty() && peer.commands.back() == "QUIT") << c.name;
    }
}

// Once the probe's scope ends, its listener is closed, so the port it got has nobody listening on
// it.
TEST(WinsockSmtp, RefusedConnectionGivesWinsocksWords) {
    // A port that was free a moment ago: nobody listens there.
    std::uint16_t port = 0;
    {
        ThreadedSmtpPeer probe({});
        port = probe.Port();
    }
    TXSMTP smtp;
    Address(smtp, port);
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ESocketError");
    EXPECT_EQ(outcome.message, WinsockErrorText(kWsaEConnectionRefused));
}

// The peer returns after greeting, and its connection is closed. The client's next read or write
// meets the closed connection.
TEST(WinsockSmtp, ServerHangingUpMidDialogue) {
    PeerScript script;
    script.closeAfterGreeting = true;
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ESocketError") << outcome.message;
    EXPECT_FALSE(smtp.SocketValid());
}

struct WaitCase {
    const char* name;
    bool cancel;  // cancelled at the first tick instead of waiting out the time-out
    const char* kind;
};

class WinsockSmtpSilentServer : public testing::TestWithParam<WaitCase> {};

// The waits run on the one-second tick: a time-out of one second ends the wait after one or two
// ticks, and Cancel at a tick ends it at once.
TEST_P(WinsockSmtpSilentServer, EndsTheWait) {
    // The peer sends no greeting and throws away whatever arrives, so the client waits on the
    // greeting until the time-out or the cancel ends it.
    PeerScript script;
    script.silent = true;
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    smtp.TimeOut = GetParam().cancel ? 0 : 1;
    // Cancel answers true every time it is asked, so an ECanceledError outcome shows the cancel
    // check ended the wait.
    if (GetParam().cancel) smtp.CancelRequested = [] { return true; };
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, GetParam().kind) << outcome.message;
    // The socket is closed whichever way the wait ended.
    EXPECT_FALSE(smtp.SocketValid());
}

INSTANTIATE_TEST_SUITE_P(Waits, WinsockSmtpSilentServer,
                         testing::Values(WaitCase{"TimeOut", false, "ETimedOutError"},
                                         WaitCase{"Cancel", true, "ECanceledError"}),
                         CaseName<WaitCase>);

}  // namespace
