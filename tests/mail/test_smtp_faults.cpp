// The SMTP dialogue against a scripted peer: the lines on the wire, every rejected step, broken
// and slow servers, time-outs and Cancel in each kind of wait.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "content_type.h"
#include "dated_header.h"
#include "scripted_smtp_server.h"
#include "send_outcome.h"
#include "winsock_error_text.h"

namespace {

// Each test gets a fresh scripted peer on a loopback port and a TXSMTP client aimed at it.
// information collects every text the client reports through onInformation, so tests can check
// that success is announced only once and failures announce nothing.
class SmtpFaults : public testing::Test {
  protected:
    void SetUp() override {
        smtp.Server = "127.0.0.1";
        // Server holds a bare address, so the client's default port is where the peer's own port
        // is set.
        smtp.SetDefaultPort(server.Port());
        smtp.From = "ann@shop.example|Ann Buyer ";
        smtp.Recipient = "orders@seller.example|Seller ";
        smtp.Subject = "Order";
        smtp.Body = {"Line one", "Line two"};
        // Five seconds bounds a hanging test. Tests that probe time-outs lower it, and one sets 0.
        smtp.TimeOut = 5;
        smtp.onInformation = [this](const std::string& text) { information.push_back(text); };
    }

    // Lets the peer see what the client did last (a close, a last line).
    void Settle() {
        // The peer is served by this thread's event loop. Settle therefore pumps events for about
        // 100 ms in 20 ms slices, so the peer notices a close or a last line before the test
        // inspects it.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // server is declared before smtp, so it is constructed first and destroyed last, outliving the
    // client.
    ScriptedSmtpServer server;
    TXSMTP smtp;
    std::vector<std::string> information;
};

// The peer's default answer to EHLO makes the client fall back to HELO. Both carry the domain of
// the From address.
TEST_F(SmtpFaults, DialogueOnTheWire) {
    smtp.CC = {"c1@x.example|C One ", "c2@x.example"};
    smtp.BCC = {"hidden@x.example|Hidden "};
    std::vector<TSMTPStatus> steps;
    smtp.OnStatusChange = [&](TXSMTP& s) { steps.push_back(s.Status()); };
    const SendOutcome outcome = Send(smtp);
    ASSERT_EQ(outcome.kind, "ok") << outcome.message;
    Settle();
    // Recipients are sent in the order To, then each CC, then each BCC. BCC addresses appear only
    // in the envelope.
    EXPECT_EQ(server.commands,
              (std::vector<std::string>{"EHLO shop.example", "HELO shop.example",
                                        "MAIL FROM:<ann@shop.example>",
                                        "RCPT TO:<orders@seller.example>", "RCPT TO:<c1@x.example>",
                                        "RCPT TO:<c2@x.example>", "RCPT TO:<hidden@x.example>",
                                        "DATA", "QUIT"}));
    EXPECT_EQ(information, std::vector<std::string>{"E-mail message sent successfully."});
    // Every status change is reported once, ending at ssIdle after ssLoggingOut.
    EXPECT_EQ(steps,
              (std::vector<TSMTPStatus>{ssConnecting, ssLoggingIn, ssSendingCommands,
                                        ssSendingHeaders, ssSendingBody, ssLoggingOut, ssIdle}));
    // After a successful send the client has closed its socket, and the peer has seen that close.
    EXPECT_FALSE(smtp.SocketValid());
    EXPECT_TRUE(server.clientClosed);
    // The log holds the dialogue, never a line of the message.
    for (const std::string& entry : smtp.CommandLog) {
        EXPECT_EQ(entry.find("Line one"), std::string::npos);
        EXPECT_EQ(entry.find("Subject"), std::string::npos);
    }
    // The log starts with the greeting and ends with the reply to QUIT. The lone "." that ends the
    // data is logged, but no message line is.
    EXPECT_EQ(smtp.CommandLog.front(), "220 fault.test ready");
    EXPECT_EQ(smtp.CommandLog.back(), "221 Bye");
    EXPECT_NE(std::find(smtp.CommandLog.begin(), smtp.CommandLog.end(), "."),
              smtp.CommandLog.end());
}

// The HELO argument is what follows "@" in From. With no "@" it is empty, yet "EHLO " keeps its
// blank. An empty Recipient still produces "RCPT TO:<>".
TEST_F(SmtpFaults, HeloAndEnvelopeEdgeCases) {
    smtp.From = "nodomain|N ";
    smtp.Recipient = "";
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(server.commands[0], "EHLO ");
    EXPECT_EQ(server.commands[1], "HELO ");
    EXPECT_EQ(server.commands[2], "MAIL FROM:<nodomain>");
    EXPECT_EQ(server.commands[3], "RCPT TO:<>");

    server.commands.clear();
    smtp.From = "|Only a name";
    smtp.UseDomainAddress = false;
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(server.commands[0], "EHLO");
    EXPECT_EQ(server.commands[1], "HELO");
    // With UseDomainAddress off, the greeting has no argument at all. An empty From address skips
    // MAIL FROM entirely, so the third command is already RCPT.
    EXPECT_EQ(server.commands[2].rfind("RCPT TO:", 0), 0u) << "MAIL FROM sent without an address";
}

// CR and LF in the subject and the name each become a blank, so no extra header line can be
// injected. Each body line is cut at bare breaks, and every piece that starts with "." gets a
// second dot.
TEST_F(SmtpFaults, MessageLinesAreDotStuffedAndCutAtBareBreaks) {
    smtp.Subject = "Hi\r\nBcc: victim@x.example";
    smtp.From = "ann@shop.example|Ann\nX-Evil: 1 ";
    smtp.Body = {".", ".leading", "a\n.\r\nb", "c\rd", "", "last"};
    ASSERT_EQ(Send(smtp).kind, "ok");
    // The name "Ann X-Evil: 1" holds a colon, so it is sent as a quoted string and its trailing
    // blank is dropped.
    const std::vector<std::string> expected = {"From:     \"Ann X-Evil: 1\" <ann@shop.example>",
                                               "To:       Seller <orders@seller.example>",
                                               "Subject:  Hi  Bcc: victim@x.example",
                                               "Mime-Version: 1.0",
                                               "Content-Type: text/plain; charset=\"us-ascii\"",
                                               "Content-Transfer-Encoding: 7bit",
                                               "",
                                               "..",
                                               "..leading",
                                               "a",
                                               "..",
                                               "b",
                                               "c",
                                               "d",
                                               "",
                                               "last"};
    EXPECT_EQ(WithoutDateAndMessageId(server.dataLines, "shop.example"), expected);
}

// Continued CC lines are indented to the value column, with a comma ending each line but the last.
// Return-Receipt-To takes the From address, empty here. ptLow gives X-Priority 5. An empty Subject
// leaves out its line, and an empty Body leaves only the blank separator line.
TEST_F(SmtpFaults, HeaderLinesAsTabled) {
    smtp.CC = {"a@x|A ", "b@x|B ", "c@x"};
    smtp.ReturnReceipt = true;
    smtp.Priority = ptLow;
    smtp.From = "|Nobody ";
    smtp.Subject = "";
    smtp.Body = {};
    ASSERT_EQ(Send(smtp).kind, "ok");
    const std::vector<std::string> expected = {"From:     Nobody <>",
                                               "To:       Seller <orders@seller.example>",
                                               "CC:       A <a@x>,",
                                               "          B <b@x>,",
                                               "          <c@x>",
                                               "Return-Receipt-To: <>",
                                               "X-Priority: 5",
                                               "Mime-Version: 1.0",
                                               "Content-Type: text/plain; charset=\"us-ascii\"",
                                               "Content-Transfer-Encoding: 7bit",
                                               ""};
    // With no From address, the Message-ID domain falls back to localhost.
    EXPECT_EQ(WithoutDateAndMessageId(server.dataLines, "localhost"), expected);
}

// step keys server.replies: the command word, "GREETING" for the first reply, or "." for the end
// of the data.
struct RejectCase {
    const char* step;
    const char* reply;
    const char* message;
};

class SmtpRejects : public SmtpFaults, public testing::WithParamInterface<RejectCase> {};

// A rejected step ends the send at once with EMailError. Its message is the reply text after the
// code, blank included. The socket is closed without QUIT, and nothing is reported as sent.
TEST_P(SmtpRejects, EndWithTheServersTextAndNoQuit) {
    server.replies[GetParam().step] = GetParam().reply;
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "EMailError");
    EXPECT_EQ(outcome.message, GetParam().message);
    EXPECT_FALSE(smtp.SocketValid());
    Settle();
    EXPECT_TRUE(server.clientClosed);
    EXPECT_FALSE(server.Received("QUIT"));
    EXPECT_TRUE(information.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SmtpRejects,
    testing::Values(RejectCase{"GREETING", "554 No service here", " No service here"},
                    RejectCase{"HELO", "501 Syntax error", " Syntax error"},
                    RejectCase{"MAIL", "451 Try again later", " Try again later"},
                    RejectCase{"RCPT", "550 No such user here", " No such user here"},
                    RejectCase{"DATA", "503 Bad sequence", " Bad sequence"},
                    RejectCase{".", "552 Too much mail data", " Too much mail data"},
                    RejectCase{"RCPT", "250-first\r\n550 judged by the last line",
                               " judged by the last line"},
                    RejectCase{"HELO", "421-closing\r\n421-closing\r\n421 closing", " closing"}),
    [](const auto& info) {
        // Test names cannot hold ".", so the end-of-data step is named END. The index suffix keeps
        // the two RCPT cases and the two HELO cases distinct.
        return std::string(info.param.step == std::string(".") ? "END" : info.param.step) +
               std::to_string(info.index);
    });

// A 3xx code is accepted even at HELO, and the last line's 251 outweighs the earlier 550. Each
// line of the multi-line greeting becomes its own log entry, so "220 third" is entry 2.
TEST_F(SmtpFaults, AcceptedRepliesAndMultiLineReplies) {
    server.replies["GREETING"] = "220-fault.test first\r\n220-second\r\n220 third";
    server.replies["HELO"] = "354 odd but accepted";
    server.replies["RCPT"] = "550-not this line\r\n251 forwarded";
    server.replies["DATA"] = "354 go";
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(smtp.CommandLog[0], "220-fault.test first");
    EXPECT_EQ(smtp.CommandLog[2], "220 third");
}

// "250" with nothing after the code is never taken as a complete reply. The client keeps reading
// until the one-second time-out.
TEST_F(SmtpFaults, ShortReplyNeverCompletesAndTimesOut) {
    server.replies["HELO"] = "250";
    smtp.TimeOut = 1;
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ETimedOutError");
    EXPECT_EQ(outcome.message, "Operation timed out");
    EXPECT_FALSE(smtp.SocketValid());
}

// A 70,000-byte reply line ends the send with its own message instead of buffering on until the
// time-out.
TEST_F(SmtpFaults, OverLongReplyFailsClearly) {
    server.replies["GREETING"] = "220 " + std::string(70000, 'x');
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "EMailError");
    EXPECT_EQ(outcome.message, "Reply from server is too long");
    EXPECT_FALSE(smtp.SocketValid());
}

// With a silent peer and TimeOut 1, the send must give up well under 3 s, and the socket must be
// closed.
TEST_F(SmtpFaults, SilentServerTimesOut) {
    server.replies["GREETING"] = "";
    smtp.TimeOut = 1;
    QElapsedTimer t;
    t.start();
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ETimedOutError");
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(smtp.SocketValid());
}

// TimeOut 0 means no limit. Only the Cancel at 2.2 s ends the wait, past the 1 s and 2 s limits
// other tests use, and the status stays ssCanceled afterwards.
TEST_F(SmtpFaults, TimeOutZeroWaitsUntilCancel) {
    server.replies["GREETING"] = "";
    smtp.TimeOut = 0;
    QTimer::singleShot(2200, &server, [this] { smtp.Cancel(); });
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ECanceledError");
    EXPECT_EQ(outcome.message, "Operation has been canceled");
    EXPECT_EQ(smtp.Status(), ssCanceled);
}

// A close right after the greeting is reported as a connection reset almost at once, not after the
// 30 s time-out.
TEST_F(SmtpFaults, ServerClosingIsNoticedAtOnce) {
    server.closeAfterGreeting = true;
    smtp.TimeOut = 30;
    QElapsedTimer t;
    t.start();
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ESocketError");
    EXPECT_EQ(outcome.message, WinsockErrorText(kWsaEConnectionReset));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(smtp.SocketValid());
}

// About nine replies at 400 ms each take roughly 3.6 s, more than TimeOut 2. The send still
// succeeds, so the limit applies to each wait, not to the whole send.
TEST_F(SmtpFaults, SlowServerStillSucceeds) {
    server.replyDelayMs = 400;
    smtp.TimeOut = 2;
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(information.size(), 1u);
}

// DATA is never answered, so the Cancel at 300 ms lands in a reply wait. It must reset progress to
// 0 and close the socket the peer sees.
TEST_F(SmtpFaults, CancelDuringReplyWait) {
    server.replies["DATA"] = "";
    QTimer::singleShot(300, &server, [this] { smtp.Cancel(); });
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ECanceledError");
    EXPECT_EQ(smtp.Status(), ssCanceled);
    EXPECT_EQ(smtp.Progress(), 0);
    EXPECT_FALSE(smtp.SocketValid());
    Settle();
    EXPECT_TRUE(server.clientClosed);
}

// A name rather than an address forces a lookup. A Cancel queued when the status turns
// ssConnecting therefore fires during that lookup, and the peer must see no connection at all.
TEST_F(SmtpFaults, CancelDuringHostLookup) {
    smtp.Server = "localhost";
    // The first turn of the event loop in a send is the host lookup's wait.
    smtp.OnStatusChange = [this](TXSMTP& s) {
        if (s.Status() == ssConnecting) QTimer::singleShot(0, &server, [this] { smtp.Cancel(); });
    };
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ECanceledError");
    Settle();
    EXPECT_EQ(server.connections, 0);
}

// ServerAddress reports the address the name resolved to, not the name itself.
TEST_F(SmtpFaults, HostNameIsResolved) {
    smtp.Server = "localhost";
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(smtp.ServerAddress(), "127.0.0.1");
}

// With a backlog of 0, the three non-blocking connects fill the listener's queue. The client's own
// connect then waits unanswered until Cancel.
TEST_F(SmtpFaults, CancelDuringConnect) {
    // A listener whose backlog is full drops further connection requests, so the connect hangs.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(f);
    }
    smtp.SetDefaultPort(ntohs(addr.sin_port));
    std::vector<TSMTPStatus> steps;
    // The status is recorded just before Cancel, proving the client was still connecting after 500
    // ms.
    QTimer::singleShot(500, &server, [&] {
        steps.push_back(smtp.Status());
        smtp.Cancel();
    });
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ECanceledError");
    EXPECT_EQ(steps, std::vector<TSMTPStatus>{ssConnecting});
    EXPECT_FALSE(smtp.SocketValid());
    for (int f : fillers) close(f);
    close(listener);
}

// Binding to port 0 borrows a free port. Once that socket is closed, a connect there is refused at
// once, and the refusal's text is given as the message.
TEST_F(SmtpFaults, RefusedConnectionFailsAtOnce) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    close(probe);  // nothing listens there now
    smtp.SetDefaultPort(ntohs(addr.sin_port));
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ESocketError");
    EXPECT_EQ(outcome.message, "Connection refused");
}

// A Cancel while idle sets ssCanceled, but the next Send starts afresh and ends ssIdle.
TEST_F(SmtpFaults, CancelWhileIdleDoesNotCarryOver) {
    smtp.Cancel();
    EXPECT_EQ(smtp.Status(), ssCanceled);
    ASSERT_EQ(Send(smtp).kind, "ok");
    EXPECT_EQ(smtp.Status(), ssIdle);
}

// A 24 MiB attachment keeps encoding busy long enough for a Cancel queued at ssEncoding to land
// inside it. No MAIL FROM reaching the peer shows that encoding comes before the envelope.
TEST_F(SmtpFaults, CancelWhileEncodingAnAttachment) {
    const std::string path = testing::TempDir() + "/mail_faults_big.bin";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block(1 << 20, '\x5A');
        for (int i = 0; i < 24; ++i) out << block;
    }
    smtp.Attachments = {path};
    smtp.OnStatusChange = [this](TXSMTP& s) {
        if (s.Status() == ssEncoding) QTimer::singleShot(0, &server, [this] { smtp.Cancel(); });
    };
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ECanceledError");
    Settle();
    EXPECT_FALSE(server.Received("MAIL FROM:<ann@shop.example>"));
    std::filesystem::remove(path);
}

// With ISO-8859 the body is sent quoted-printable. Each wire line stays within 66 bytes, and
// removing the "=" soft breaks restores the 30,000-byte line exactly.
TEST_F(SmtpFaults, BodyLineOfAnyLengthIsSentInSoftBrokenPieces) {
    // Far beyond the quoted-printable paragraph buffer of 24,576 bytes.
    smtp.SetCharSet(csISO8859);
    smtp.Body = {"short", std::string(30000, 'x')};
    ASSERT_EQ(Send(smtp).kind, "ok");
    const auto lines = WithoutDateAndMessageId(server.dataLines, "shop.example");
    // The body begins after the first empty line, the one that ends the header.
    const auto body = std::find(lines.begin(), lines.end(), "") + 1;
    ASSERT_LT(body, lines.end());
    EXPECT_EQ(*body, "short");
    std::string joined;
    for (auto it = body + 1; it != lines.end(); ++it) {
        EXPECT_LE(it->size(), 66u);
        joined += it->back() == '=' ? it->substr(0, it->size() - 1) : *it;
    }
    EXPECT_EQ(joined, std::string(30000, 'x'));
}

TEST_F(SmtpFaults, LogFileHoldsTheDialogue) {
    const std::string path = testing::TempDir() + "/mail_faults_log.txt";
    {
        // A separate client with LogFileName set is used. It is destroyed at the end of this
        // block, before the file is read.
        TXSMTP logged;
        logged.Server = "127.0.0.1";
        logged.SetDefaultPort(server.Port());
        logged.From = smtp.From;
        logged.Recipient = smtp.Recipient;
        logged.Body = {"secret body line"};
        logged.LogFileName = path;
        ASSERT_EQ(Send(logged).kind, "ok");
    }
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("HELO shop.example\n"), std::string::npos);
    EXPECT_NE(all.find("221 Bye\n"), std::string::npos);
    EXPECT_EQ(all.find("secret"), std::string::npos);
    std::filesystem::remove(path);
}

// The extension is matched ignoring case, and a backslash in the path does not hide it. No
// extension, an unknown one, or a trailing dot gives application/octet-stream.
TEST(GetContentType, ByExtensionFromTheMimeDatabase) {
    EXPECT_EQ(GetContentType("/some/dir/readme.txt"), "text/plain");
    EXPECT_EQ(GetContentType("C:\\x/Photo.PNG"), "image/png");
    EXPECT_EQ(GetContentType("/some/dir/README"), "application/octet-stream");
    EXPECT_EQ(GetContentType("archive.unregistered-ext"), "application/octet-stream");
    EXPECT_EQ(GetContentType("trailing."), "application/octet-stream");
}

// Code 0 gives an empty text. A code missing from the table gives "Winsock Error No." followed by
// the number.
TEST(WinsockErrorText, TableAndFallback) {
    EXPECT_EQ(WinsockErrorText(0), "");
    EXPECT_EQ(WinsockErrorText(10061), "Connection refused");
    EXPECT_EQ(WinsockErrorText(11001), "Host not found");
    EXPECT_EQ(WinsockErrorText(10054), "Connection reset by peer");
    EXPECT_EQ(WinsockErrorText(12345), "Winsock Error No. 12345");
}

// Choosing etUU forces us-ascii, a later SetCharSet is then ignored, and switching back to etMIME
// does not restore ISO-8859. Boundary returns the same 8-character object on each call, with no
// '9' in it.
TEST(TXSMTPProperties, EncodingAndCharSetInterplay) {
    TXSMTP smtp;
    EXPECT_EQ(smtp.DefaultPort(), 25);
    EXPECT_EQ(smtp.TimeOut, 60);
    smtp.SetCharSet(csISO8859);
    EXPECT_EQ(smtp.CharSet(), csISO8859);
    smtp.SetEncoding(etUU);
    EXPECT_EQ(smtp.CharSet(), csUSASCII);
    smtp.SetCharSet(csISO8859);
    EXPECT_EQ(smtp.CharSet(), csUSASCII);  // a uuencoded message is always us-ascii
    smtp.SetEncoding(etMIME);
    EXPECT_EQ(smtp.CharSet(), csUSASCII);
    const std::string& b = smtp.Boundary();
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b.find('9'), std::string::npos);
    EXPECT_EQ(&smtp.Boundary(), &b);
}

}  // namespace

// The peer resets each connection at its greeting. Exactly one connection must reach it, ending in
// the reset's text and a closed socket.
TEST_F(SmtpFaults, ResetAsTheServerAcceptsIsOneConnectionAndItsText) {
    // Found by the reset tests: the toolkit's own connect started a new connection after each
    // reset, thousands a second, until the time-out.
    server.resetAt = "GREETING";
    smtp.TimeOut = 3;
    const SendOutcome outcome = Send(smtp);
    EXPECT_EQ(outcome.kind, "ESocketError");
    EXPECT_EQ(outcome.message, WinsockErrorText(kWsaEConnectionReset));
    EXPECT_EQ(server.connections, 1);
    EXPECT_FALSE(smtp.SocketValid());
}
