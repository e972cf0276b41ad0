// The SMTP dialogue over the Winsock socket (WSAAsyncSelect, asynchronous lookup, SetTimer),
// against a scripted peer on its own thread: the client runs its real message loop on the
// main thread, as in the customer's program.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "send_outcome.h"
#include "winsock_error_text.h"
#include "xsmtp.h"

namespace {

struct PeerScript {
    std::string greeting = "220 peer.test ready";
    // Lines of a reply are joined by CR LF; a 5xx reply makes the client fall back to HELO.
    std::string ehloReply = "250-peer.test\r\n250 8BITMIME";
    // The reply to the first command that starts with `rejectPrefix` (the end of data is ".").
    std::string rejectPrefix;
    std::string rejectReply;
    bool silent = false;             // accepts, then says nothing
    bool closeAfterGreeting = false; // greets, then hangs up
};

// One connection, served with blocking Winsock calls on a thread of its own, on 127.0.0.1 or
// (family AF_INET6) on ::1.
class ThreadedSmtpPeer {
  public:
    explicit ThreadedSmtpPeer(PeerScript script, int family = AF_INET)
        : script_(std::move(script)) {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_storage local{};
        int length = 0;
        if (family == AF_INET6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&local);
            six->sin6_family = AF_INET6;
            six->sin6_addr.s6_addr[15] = 1;  // ::1
            length = sizeof(sockaddr_in6);
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&local);
            four->sin_family = AF_INET;
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        }
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), length) == 0 &&
            ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            port_ = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ThreadedSmtpPeer() {
        Join();
        ::WSACleanup();
    }
    std::uint16_t Port() const { return port_; }
    // Waits until the client has gone; then the commands and the message are complete.
    void Join() {
        if (listener_ != INVALID_SOCKET) {
            ::closesocket(listener_);
            listener_ = INVALID_SOCKET;
        }
        if (thread_.joinable()) thread_.join();
    }

    std::vector<std::string> commands;
    std::string message;

  private:
    void Serve() {
        const SOCKET client = ::accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        const auto say = [client](const std::string& line) {
            const std::string bytes = line + "\r\n";
            ::send(client, bytes.data(), static_cast<int>(bytes.size()), 0);
        };
        std::string pending;
        bool inData = false;
        if (!script_.silent) say(script_.greeting);
        if (script_.closeAfterGreeting) {
            ::closesocket(client);
            return;
        }
        char buffer[4096];
        for (int got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;) {
            if (script_.silent) continue;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (inData && line != ".") {
                    message += line + "\n";
                    continue;
                }
                inData = false;
                if (line != ".") commands.push_back(line);
                if (!script_.rejectPrefix.empty() && line.rfind(script_.rejectPrefix, 0) == 0) {
                    say(script_.rejectReply);
                } else if (line.rfind("EHLO", 0) == 0) {
                    say(script_.ehloReply);
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go ahead");
                } else if (line == "QUIT") {
                    say("221 Bye");
                } else {
                    say("250 OK");
                }
            }
        }
        ::closesocket(client);
    }

    PeerScript script_;
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Names each case of a table after its `name`.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

void Address(TXSMTP& smtp, std::uint16_t port) {
    smtp.Server = "127.0.0.1";
    smtp.SetDefaultPort(port);
    smtp.From = "ann@shop.example|Ann Buyer ";
    smtp.Recipient = "orders@seller.example|Seller ";
    smtp.Subject = "Order";
    smtp.Body = {"Line one", ".leading dot", "Grüße"};
    smtp.TimeOut = 5;
}

TEST(WinsockSmtp, SendsTheDialogueAndTheMessage) {
    ThreadedSmtpPeer peer({});
    TXSMTP smtp;
    Address(smtp, peer.Port());
    smtp.CC = {"c1@x.example|C One "};
    smtp.BCC = {"hidden@x.example"};
    std::vector<std::string> information;
    smtp.onInformation = [&](const std::string& text) { information.push_back(text); };
    std::vector<TSMTPStatus> steps;
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.push_back(s.Status()); };

    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;
    peer.Join();
    EXPECT_EQ(peer.commands,
              (std::vector<std::string>{"EHLO shop.example", "MAIL FROM:<ann@shop.example>",
                                        "RCPT TO:<orders@seller.example>", "RCPT TO:<c1@x.example>",
                                        "RCPT TO:<hidden@x.example>", "DATA", "QUIT"}));
    EXPECT_NE(peer.message.find("Subject:  Order\n"), std::string::npos) << peer.message;
    EXPECT_NE(peer.message.find("\n..leading dot\n"), std::string::npos) << peer.message;
    EXPECT_EQ(information, std::vector<std::string>{"E-mail message sent successfully."});
    EXPECT_EQ(steps,
              (std::vector<TSMTPStatus>{ssConnecting, ssLoggingIn, ssSendingCommands,
                                        ssSendingHeaders, ssSendingBody, ssLoggingOut, ssIdle}));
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
    const char* message;
    bool oldServer = false;  // refuses EHLO, so HELO is sent
};

class WinsockSmtpRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(WinsockSmtpRejects, EndTheSendWithTheServersWords) {
    PeerScript script;
    if (*GetParam().prefix == '\0')
        script.greeting = GetParam().reply;
    else
        script.rejectPrefix = GetParam().prefix, script.rejectReply = GetParam().reply;
    if (GetParam().oldServer) script.ehloReply = "502 Command not implemented";
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "EMailError");
    EXPECT_EQ(outcome.message, GetParam().message);
    EXPECT_FALSE(smtp.SocketValid());
}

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
    ASSERT_GE(peer.commands.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(peer.commands.begin(), peer.commands.begin() + 3),
              (std::vector<std::string>{"EHLO shop.example", "HELO shop.example",
                                        "MAIL FROM:<ann@shop.example>"}));
}

// This build has no TLS yet: an offer of STARTTLS is declined in the log, and the message goes
// in clear as to a server without it.
TEST(WinsockSmtp, OfferedStartTlsIsNotTakenAndTheLogSaysWhy) {
    PeerScript script;
    script.ehloReply = "250-peer.test\r\n250-STARTTLS\r\n250 8BITMIME";
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    std::vector<TSMTPStatus> steps;
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.push_back(s.Status()); };
    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;
    peer.Join();
    EXPECT_EQ(peer.commands.at(1), "MAIL FROM:<ann@shop.example>");
    EXPECT_EQ(std::count(peer.commands.begin(), peer.commands.end(), "STARTTLS"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), ssSecuring), 0);
    const auto& log = smtp.CommandLog;
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "(the server offers STARTTLS, but the Windows build has no TLS yet: the "
                        "message goes unencrypted)"),
              log.end());
    EXPECT_FALSE(smtp.Secured());
}

// The server as written: its own port wins over the default one; IPv6 with and without brackets.
TEST(WinsockSmtp, ServerWithItsPortAndOverIPv6) {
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
        ASSERT_NE(peer.Port(), 0) << c.name << ": no loopback listener";
        TXSMTP smtp;
        Address(smtp, c.portWritten ? 1 : peer.Port());
        smtp.Server = c.server;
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
    PeerScript script;
    script.silent = true;
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    Address(smtp, peer.Port());
    smtp.TimeOut = GetParam().cancel ? 0 : 1;
    if (GetParam().cancel) smtp.CancelRequested = [] { return true; };
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, GetParam().kind) << outcome.message;
    EXPECT_FALSE(smtp.SocketValid());
}

INSTANTIATE_TEST_SUITE_P(Waits, WinsockSmtpSilentServer,
                         testing::Values(WaitCase{"TimeOut", false, "ETimedOutError"},
                                         WaitCase{"Cancel", true, "ECanceledError"}),
                         CaseName<WaitCase>);

}  // namespace
