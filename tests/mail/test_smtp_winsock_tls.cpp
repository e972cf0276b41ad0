// STARTTLS over the Winsock socket: a real server (aiosmtpd with a certificate made at its start,
// passed in by with_smtp_sink.py) watched on the wire through a recording relay, and scripted
// peers whose TLS fails, one table with the Qt socket's tests (tls_failure_cases.h).
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "send_outcome.h"
#include "threaded_smtp_peer.h"
#include "starttls_checks.h"
#include "xsmtp.h"

namespace {

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// A TCP relay on 127.0.0.1 to a server's port that records every byte in each direction: what an
// eavesdropper on the wire sees. One connection, pumped by two threads with blocking calls.
class RecordingRelay {
  public:
    explicit RecordingRelay(std::uint16_t serverPort) : service_(AF_INET) {
        service_.Start([this, serverPort](SOCKET client) { Relay(client, serverPort); });
    }

    std::uint16_t Port() const { return service_.Port(); }
    // Waits until both sides have closed; then the records are complete.
    void Join() { service_.Join(); }

    std::string fromClient;
    std::string fromServer;

  private:
    // Copies `from` to `to` until `from` ends, then passes the end on.
    static void Pump(SOCKET from, SOCKET to, std::string& record) {
        char buffer[16384];
        for (int got; (got = ::recv(from, buffer, sizeof buffer, 0)) > 0;) {
            record.append(buffer, static_cast<std::size_t>(got));
            for (int at = 0; at < got;) {
                const int put = ::send(to, buffer + at, got - at, 0);
                if (put <= 0) break;
                at += put;
            }
        }
        ::shutdown(to, SD_SEND);
    }

    void Relay(SOCKET client, std::uint16_t serverPort) {
        const SOCKET server = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        peer.sin_port = htons(serverPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
            std::thread back([&] { Pump(server, client, fromServer); });
            Pump(client, server, fromClient);
            back.join();
        }
        ::closesocket(server);
    }

    LoopbackService service_;  // the last member: its thread uses the others
};

// The real server with_smtp_sink.py started for this test program: its port and the messages it
// stored (N.eml, and N.json with the envelope and whether it came over TLS).
class SinkServer {
  public:
    SinkServer() {
        const char* port = std::getenv("OF_SMTP_SINK_PORT");
        const char* inbox = std::getenv("OF_SMTP_SINK_INBOX");
        if (!port || !inbox) return;
        port_ = static_cast<std::uint16_t>(std::atoi(port));
        // The Unix folder as Wine shows it on drive Z:.
        inbox_ = std::string("Z:") + inbox;
        std::replace(inbox_.begin(), inbox_.end(), '/', '\\');
    }
    std::uint16_t Port() const { return port_; }
    // How many messages the server has stored so far.
    int Count() const {
        int n = 0;
        while (std::ifstream(File(n + 1, ".eml"))) ++n;
        return n;
    }
    std::string Read(int n, const char* extension) const {
        std::ifstream in(File(n, extension), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string File(int n, const char* extension) const {
        return inbox_ + "\\" + std::to_string(n) + extension;
    }
    std::uint16_t port_ = 0;
    std::string inbox_;
};

TEST(WinsockSmtpTls, OfferedStartTlsEncryptsEverythingAfterItAndTheMessageArrivesWhole) {
    const SinkServer server;
    ASSERT_NE(server.Port(), 0) << "no SMTP server: run through with_smtp_sink.py --starttls";
    const int before = server.Count();
    RecordingRelay wire(server.Port());
    TXSMTP smtp;
    smtp.Server = "127.0.0.1:" + std::to_string(wire.Port());
    smtp.SetDefaultPort(1);  // the port written with the server wins
    smtp.TimeOut = 10;
    smtp.From = "ann@buyer.example|Ann Buyer ";
    smtp.Recipient = "orders@seller.example|The Shop ";
    smtp.Subject = "Order 42";
    smtp.Body = {"Card holder: Ann Buyer", "Street 1, 12345 Town", ".", "Total 12.50"};
    // More than the client's write backlog, so the waits for the encrypted writes run too.
    for (int i = 0; i < 12000; ++i)
        smtp.Body.push_back("Item " + std::to_string(i) + ": one more line of the order list");
    std::string body;
    for (const std::string& line : smtp.Body) body += line + "\r\n";
    std::vector<std::pair<TSMTPStatus, bool>> steps;
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.emplace_back(s.Status(), s.Secured()); };

    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;
    wire.Join();

    ExpectOnlyTlsAfterStartTls(wire.fromClient, wire.fromServer,
                               "EHLO buyer.example\r\nSTARTTLS\r\n",
                               {"Card holder", "Ann Buyer", "Order 42", "MAIL FROM",
                                "orders@seller.example", "Item 7"});

    // The server took it over TLS, whole.
    ASSERT_EQ(server.Count(), before + 1);
    EXPECT_TRUE(Contains(server.Read(before + 1, ".json"), "\"tls\": true"));
    const std::string stored = server.Read(before + 1, ".eml");
    const std::size_t headersEnd = stored.find("\r\n\r\n");
    ASSERT_NE(headersEnd, std::string::npos);
    EXPECT_TRUE(Contains(stored.substr(0, headersEnd), "Subject:  Order 42"));
    EXPECT_EQ(stored.substr(headersEnd + 4), body);

    ExpectSecuredSend(steps, smtp, "EHLO buyer.example");
}

// A server that offers STARTTLS and then fails it: never a command in clear after it.
class WinsockSmtpTlsFailures : public testing::TestWithParam<TlsFailure> {};

TEST_P(WinsockSmtpTlsFailures, EndTheSendWithoutAnotherWordInClear) {
    const TlsFailure& c = GetParam();
    PeerScript script;
    script.ehloReply = kOffersStartTls;
    script.startTlsReply = c.startTlsReply;
    script.afterStartTls = c.afterStartTls;
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    bool informed = false;
    AddressFailingPeer(smtp, peer.Port(), informed);
    // The customer's Cancel at the first tick of the handshake's wait.
    if (c.cancelInHandshake) smtp.CancelRequested = [&] { return smtp.Status() == ssSecuring; };

    const SendOutcome outcome = Send(smtp);
    peer.Join();
    ExpectTlsFailureEnd(c, outcome, smtp, informed, peer.commands, peer.rawAfterStartTls);
}

INSTANTIATE_TEST_SUITE_P(Cases, WinsockSmtpTlsFailures, testing::ValuesIn(kTlsFailures),
                         TlsFailureName);

// The client names the server it wants in its hello when the server is written as a name, and
// never sends an address there.
TEST(WinsockSmtpTls, HelloNamesTheServerOnlyWhenWrittenAsAName) {
    const struct {
        const char* server;
        const char* named;  // what the hello carries, or nothing
    } cases[] = {{"localhost", "localhost"}, {"127.0.0.1", nullptr}};
    for (const auto& c : cases) {
        PeerScript script;
        script.ehloReply = "250-fault.test\r\n250 STARTTLS";
        script.afterStartTls = "garbage";
        ThreadedSmtpPeer peer(script);
        TXSMTP smtp;
        smtp.Server = std::string(c.server) + ":" + std::to_string(peer.Port());
        smtp.From = "ann@shop.example";
        smtp.Recipient = "orders@seller.example";
        smtp.TimeOut = 5;
        const SendOutcome outcome = Send(smtp);
        EXPECT_EQ(outcome.message.rfind(kTlsFailed, 0), 0u) << c.server << ": " << outcome.message;
        peer.Join();
        ASSERT_FALSE(peer.rawAfterStartTls.empty()) << c.server;
        EXPECT_EQ(Contains(peer.rawAfterStartTls, c.named ? c.named : c.server), c.named != nullptr)
            << c.server;
    }
}

// libssl loads its error texts when its first context is made, which the program leaves until a
// server offers STARTTLS: a send in clear costs nothing of it.
bool TlsLibraryStarted() {
    return ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER)) != nullptr;
}

TEST(WinsockSmtpTls, TheTlsLibraryStartsOnlyWhenAServerOffersStartTls) {
    if (TlsLibraryStarted()) GTEST_SKIP() << "an earlier test of this process started libssl";
    {
        ThreadedSmtpPeer peer({});
        TXSMTP smtp;
        bool informed = false;
        AddressFailingPeer(smtp, peer.Port(), informed);
        ASSERT_EQ(Send(smtp).kind, "ok");
    }
    EXPECT_FALSE(TlsLibraryStarted());
    PeerScript script;
    script.ehloReply = kOffersStartTls;
    script.afterStartTls = "garbage";
    ThreadedSmtpPeer peer(script);
    TXSMTP smtp;
    bool informed = false;
    AddressFailingPeer(smtp, peer.Port(), informed);
    EXPECT_EQ(Send(smtp).message.rfind(kTlsFailed, 0), 0u);
    EXPECT_TRUE(TlsLibraryStarted());
}

}  // namespace
