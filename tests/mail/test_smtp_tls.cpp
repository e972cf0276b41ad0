// STARTTLS and the server's address: a real server (aiosmtpd) with a self-signed certificate
// made at start, watched on the wire through a recording relay; scripted servers whose TLS
// fails or that refuse EHLO; servers reached by "host:port", "[::1]:port" and bare "::1".
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <random>

#include "dated_header.h"
#include "recording_relay.h"
#include "scripted_smtp_server.h"
#include "send_outcome.h"
#include "smtp_sink_process.h"
#include "starttls_checks.h"

namespace {

// Interpreter for the fixture reader.
const QString kPython = "/usr/bin/python3";
// Ends with a slash so script names can be appended.
const QString kFixtures = QStringLiteral(OF_SOURCE_DIR) + "/tests/fixtures/mail/";

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// A real server per test, with or without STARTTLS, listening on 127.0.0.1 or ::1.
class RealServer {
  public:
    // folder is declared before sink, so it is constructed first. This matters because sink's
    // inbox path comes from folder.path(). Options go to the sink, for example "--starttls" or
    // "--host ::1".
    explicit RealServer(const QStringList& options) : sink(folder.path() + "/inbox", options) {}

    // A port of 0 means the sink did not start.
    quint16 Port() const { return sink.Port(); }

    // Message `n` as stored (its bytes) and its envelope.
    QByteArray Stored(int n) const {
        QFile f(QString("%1/inbox/%2.eml").arg(folder.path()).arg(n));
        // If message n was not stored, the result is empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject Envelope(int n) const {
        QFile f(QString("%1/inbox/%2.json").arg(folder.path()).arg(n));
        // An envelope that cannot be opened yields an empty object.
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Message `n` read back with Python's email package.
    QJsonObject Read(int n) const {
        // Unlike SmtpSink::SendAndRead, the reader's exit code is not checked here. A failed read
        // simply gives an empty object.
        QProcess reader;
        reader.start(kPython, {kFixtures + "read_message.py",
                               QString("%1/inbox/%2.eml").arg(folder.path()).arg(n)});
        reader.waitForFinished(20000);
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

    QTemporaryDir folder;
    SmtpSinkProcess sink;
};

std::string RandomBytes(std::size_t n) {
    // Fixed seed, so the same length always gives the same bytes.
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

class SmtpTls : public testing::Test {
  protected:
    void SetUp() override {
        // The tests that use a relay or IPv6 replace this with "host:port".
        smtp.Server = "127.0.0.1";
        smtp.TimeOut = 10;
        smtp.From = "ann@buyer.example|Ann Buyer ";
        smtp.Recipient = "orders@seller.example|The Shop ";
        smtp.Subject = "Order 42";
        // The "." line makes the client dot-stuff the message.
        smtp.Body = {"Card holder: Ann Buyer", "Street 1, 12345 Town", ".", "Total 12.50"};
    }

    TXSMTP smtp;
};

TEST_F(SmtpTls, OfferedStartTlsEncryptsEverythingAfterItAndTheMessageArrivesWhole) {
    RealServer server({"--starttls"});
    ASSERT_NE(server.Port(), 0) << "the SMTP sink did not start";
    // The relay sits between client and server and records each direction's raw bytes in
    // fromClient and fromServer.
    RecordingRelay wire(server.Port());
    smtp.Server = "127.0.0.1:" + std::to_string(wire.Port());
    smtp.SetDefaultPort(1);  // the port written with the server wins
    // More than the client's write backlog, so the waits for the TLS socket's writes run too.
    const std::string attachment = RandomBytes(700000);
    // Stored in the server's folder, outside its inbox.
    const std::string path = server.folder.path().toStdString() + "/parcel.bin";
    std::ofstream(path, std::ios::binary) << attachment;
    smtp.Attachments = {path};
    std::vector<std::pair<TSMTPStatus, bool>> steps;
    // Records each status change together with whether the connection was secured at that moment.
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.emplace_back(s.Status(), s.Secured()); };

    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;

    // Passes the clear-text commands expected before the handshake, and strings from the message
    // and envelope that must not be readable anywhere in the recording.
    ExpectOnlyTlsAfterStartTls(
        wire.fromClient, wire.fromServer, "EHLO buyer.example\r\nSTARTTLS\r\n",
        {"Card holder", "Ann Buyer", "Order 42", "MAIL FROM", "orders@seller.example"});

    // The server took it over TLS, whole.
    EXPECT_TRUE(server.Envelope(1)["tls"].toBool());
    const QJsonObject m = server.Read(1);
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Card holder: Ann Buyer\r\nStreet 1, 12345 Town\r\n.\r\nTotal 12.50\r\n");
    ASSERT_EQ(m["parts"].toArray().size(), 1);
    EXPECT_EQ(
        m["parts"][0]["sha256"].toString().toStdString(),
        QCryptographicHash::hash(QByteArray::fromStdString(attachment), QCryptographicHash::Sha256)
            .toHex()
            .toStdString());

    // Checks the recorded status and security steps, and the EHLO sent, against a secured send.
    ExpectSecuredSend(steps, smtp, "EHLO buyer.example");
}

TEST_F(SmtpTls, WithoutStartTlsOnOfferTheDialogueStaysInClearAsBefore) {
    RealServer server({});
    ASSERT_NE(server.Port(), 0) << "the SMTP sink did not start";
    RecordingRelay wire(server.Port());
    smtp.Server = "127.0.0.1:" + std::to_string(wire.Port());
    // Without a "." line, no dot-stuffing happens, so the wire bytes must equal the stored message
    // exactly.
    smtp.Body = {"Card holder: Ann Buyer", "Total 12.50"};  // nothing to dot-stuff
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(server.Envelope(1)["tls"].toBool(), false);
    // The commands are the old ones after EHLO, and the message goes as it is stored.
    const std::string commands =
        "EHLO buyer.example\r\nMAIL FROM:<ann@buyer.example>\r\n"
        "RCPT TO:<orders@seller.example>\r\nDATA\r\n";
    // The prefix must be exactly EHLO, MAIL FROM, RCPT TO and DATA, with nothing in between.
    ASSERT_EQ(wire.fromClient.compare(0, commands.size(), commands), 0) << wire.fromClient;
    const std::string stored = server.Stored(1).toStdString();
    // After DATA come the stored message, the end-of-data line and QUIT.
    EXPECT_EQ(wire.fromClient.substr(commands.size()), stored + ".\r\nQUIT\r\n");
    EXPECT_FALSE(Contains(wire.fromClient, "STARTTLS"));
}

TEST_F(SmtpTls, IPv6AddressWithAndWithoutPort) {
    RealServer server({"--starttls", "--host", "::1"});
    ASSERT_NE(server.Port(), 0) << "the SMTP sink did not start on ::1";
    // Brackets set the IPv6 address apart from the port. ServerAddress must return the address
    // without them.
    smtp.Server = "[::1]:" + std::to_string(server.Port());
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(smtp.ServerAddress(), "::1");
    EXPECT_EQ(smtp.ServerPort(), server.Port());
    EXPECT_TRUE(server.Envelope(1)["tls"].toBool());

    // A bare "::1" must not have its colons read as a port separator, so the default port applies.
    smtp.Server = "::1";
    smtp.SetDefaultPort(server.Port());
    ASSERT_EQ(Send(smtp).kind, "ok");
    // The second send to this server is stored as message 2.
    EXPECT_EQ(server.Read(2)["body"].toString().toStdString(),
              "Card holder: Ann Buyer\r\nStreet 1, 12345 Town\r\n.\r\nTotal 12.50\r\n");
}

// Failures of STARTTLS against a scripted peer: never a command in clear after it.
class SmtpTlsFailures : public testing::TestWithParam<TlsFailure> {};

TEST_P(SmtpTlsFailures, EndTheSendWithoutAnotherWordInClear) {
    const TlsFailure& c = GetParam();
    ScriptedSmtpServer server;
    // The scripted EHLO reply offers STARTTLS. The STARTTLS reply and the server's behaviour after
    // it come from the case.
    server.replies["EHLO"] = kOffersStartTls;
    server.replies["STARTTLS"] = c.startTlsReply;
    server.afterStartTls = c.afterStartTls;
    TXSMTP smtp;
    bool informed = false;
    // Points the client at the scripted server and gives it a way to set `informed`, which is
    // checked at the end.
    AddressFailingPeer(smtp, server.Port(), informed);
    if (c.cancelInHandshake)
        smtp.OnStatusChange = [&server](TXSMTP& s) {
            // Cancels 300 ms after the client enters ssSecuring, from the event loop with the
            // server as context object, so the cancel lands during the handshake.
            if (s.Status() == ssSecuring) QTimer::singleShot(300, &server, [&s] { s.Cancel(); });
        };

    const SendOutcome outcome = Send(smtp);
    // Checks the outcome, `informed`, the commands the server saw, and the raw bytes received
    // after STARTTLS.
    ExpectTlsFailureEnd(c, outcome, smtp, informed, server.commands, server.rawAfterStartTls);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmtpTlsFailures, testing::ValuesIn(kTlsFailures),
                         TlsFailureName);

// How the greeting goes: EHLO answered, refused (HELO then), or failing outright.
TEST(SmtpGreeting, EhloAndTheFallBackToHelo) {
    const struct {
        const char* ehloReply;
        std::vector<std::string> greeting;  // the commands before MAIL FROM
        const char* outcome;
    } cases[] = {
        {"250-fault.test\r\n250 8BITMIME", {"EHLO shop.example"}, "ok"},
        {"500 Command unrecognized", {"EHLO shop.example", "HELO shop.example"}, "ok"},
        {"502 Command not implemented", {"EHLO shop.example", "HELO shop.example"}, "ok"},
        {"550 Not here", {"EHLO shop.example", "HELO shop.example"}, "ok"},
        // A server that is busy is no old server: its text ends the send.
        {"421 Busy, try later", {"EHLO shop.example"}, " Busy, try later"},
    };
    for (const auto& c : cases) {
        ScriptedSmtpServer server;
        server.replies["EHLO"] = c.ehloReply;
        TXSMTP smtp;
        smtp.Server = "127.0.0.1:" + std::to_string(server.Port());
        smtp.From = "ann@shop.example|Ann ";
        smtp.Recipient = "orders@seller.example|Seller ";
        smtp.TimeOut = 5;
        const SendOutcome outcome = Send(smtp);
        // On failure, the message must be exactly the reply text after the code, including its
        // leading blank.
        EXPECT_EQ(outcome.kind == "ok" ? "ok" : outcome.message, c.outcome) << c.ehloReply;
        std::vector<std::string> greeting = server.commands;
        const auto mail =
            std::find(greeting.begin(), greeting.end(), "MAIL FROM:<ann@shop.example>");
        // MAIL FROM must appear if and only if the send succeeded.
        EXPECT_EQ(mail != greeting.end(), outcome.kind == "ok") << c.ehloReply;
        // Leaves only the greeting commands. When MAIL FROM is missing, the erase does nothing.
        greeting.erase(mail, greeting.end());
        EXPECT_EQ(greeting, c.greeting) << c.ehloReply;
    }
}

// Each server string is malformed: a port with trailing text, a host name in brackets, or a "["
// without "]".
TEST(SmtpServerName, MistakesFailBeforeAnyConnection) {
    ScriptedSmtpServer server;
    const std::string port = std::to_string(server.Port());
    const struct {
        std::string server;
        std::string message;
    } cases[] = {
        {"127.0.0.1:" + port + "x", "The server \"127.0.0.1:" + port +
                                        "x\" has no valid port after \":\" (a number from 1 "
                                        "to 65535)"},
        {"[localhost]:" + port,
         "The server \"[localhost]\" holds no IP address between \"[\" and \"]\""},
        {"[::1", "The server \"[::1\" has \"[\" without \"]\""},
    };
    for (const auto& c : cases) {
        TXSMTP smtp;
        smtp.Server = c.server;
        smtp.From = "ann@shop.example";
        // Each case uses a fresh TXSMTP that has only From set.
        const SendOutcome outcome = Send(smtp);
        EXPECT_EQ(outcome.kind, "EMailError") << c.server;
        EXPECT_EQ(outcome.message, c.message);
    }
    // Across all cases, the scripted server must never have seen a connection.
    EXPECT_EQ(server.connections, 0);
}

}  // namespace
