// The seller's "orderform-tool mail" against a scripted peer: the dialogue it prints, the exit
// status, and Ctrl+C cancelling a send in progress.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "scripted_smtp_server.h"
#include "smtp_sink_process.h"

namespace {

const QString kTool = QStringLiteral(OF_BINARY_DIR) + "/orderform-tool";

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the tool while this process's event loop keeps the scripted peer answering; `wrapper`
// is a command line the tool runs under.
ToolRun RunTool(const QStringList& args, const QByteArray& input,
                ScriptedSmtpServer* interruptOnConnect = nullptr, QStringList wrapper = {}) {
    QProcess tool;
    if (wrapper.isEmpty()) {
        tool.start(kTool, args);
    } else {
        const QString program = wrapper.takeFirst();
        tool.start(program, wrapper + QStringList{kTool} + args);
    }
    EXPECT_TRUE(tool.waitForStarted(5000));
    tool.write(input);
    tool.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&tool, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // Ctrl+C once the tool is connected, so its handler is surely in place.
    if (interruptOnConnect)
        interruptOnConnect->onConnection = [&] {
            QTimer::singleShot(100, &tool,
                               [&] { kill(static_cast<pid_t>(tool.processId()), SIGINT); });
        };
    if (tool.state() != QProcess::NotRunning) loop.exec();
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(2000);
        ADD_FAILURE() << "the tool did not finish";
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

QStringList Args(const ScriptedSmtpServer& server) {
    return {"mail",
            "--server",
            "127.0.0.1",
            "--port",
            QString::number(server.Port()),
            "--from",
            "ann@buyer.example|Ann",
            "--to",
            "shop@seller.example|Shop ",
            "--subject",
            "Check",
            "--timeout",
            "10"};
}

TEST(MailTool, SendsAndPrintsTheDialogueButNotTheMessage) {
    ScriptedSmtpServer server;
    const ToolRun run = RunTool(Args(server), "first body line\nsecond\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("HELO buyer.example\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("250 Queued\n"), std::string::npos);
    EXPECT_NE(run.out.find("E-mail message sent successfully."), std::string::npos);
    EXPECT_EQ(run.out.find("first body line"), std::string::npos);
    EXPECT_EQ(server.dataLines.back(), "second");
}

TEST(MailTool, WritesTheHeaderAsTheOrderDialogDoes) {
    // The name gets the dialog's trailing blank unless it has one; a UTF-8 name and a
    // Windows-1252 body are both sent as the characters they stand for.
    ScriptedSmtpServer server;
    QStringList args = Args(server);
    args << "--cc"
         << "copy@x.example|Zo\u00eb";
    const ToolRun run = RunTool(args,
                                "Stra\xDF"
                                "e 1\r\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_GE(server.dataLines.size(), 3u);
    EXPECT_EQ(server.dataLines[0], "From:     Ann <ann@buyer.example>");
    EXPECT_EQ(server.dataLines[1], "To:       Shop <shop@seller.example>");
    EXPECT_EQ(server.dataLines[2], "CC:       =?utf-8?Q?Zo=C3=AB?= <copy@x.example>");
    EXPECT_EQ(server.dataLines.back(), "Stra=C3=9Fe 1");
}

TEST(MailTool, RejectionGivesTheServersTextAndNonZeroStatus) {
    ScriptedSmtpServer server;
    server.replies["RCPT"] = "550 Mailbox unavailable";
    const ToolRun run = RunTool(Args(server), "body\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(" Mailbox unavailable"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("sent successfully"), std::string::npos);
}

TEST(MailTool, CtrlCCancelsTheSend) {
    ScriptedSmtpServer server;
    server.replies["GREETING"] = "";
    const ToolRun run = RunTool(Args(server), "body\n", &server);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Operation has been canceled"), std::string::npos) << run.err;
}

TEST(MailTool, ServerWithItsPortAndANameThatHasOnlyAnIPv6Address) {
    ScriptedSmtpServer server;
    QStringList args = Args(server);
    args.removeAt(args.indexOf("--port") + 1);
    args.removeAt(args.indexOf("--port"));
    args[args.indexOf("--server") + 1] = "127.0.0.1:" + QString::number(server.Port());
    const ToolRun four = RunTool(args, "body\n");
    EXPECT_EQ(four.exitCode, 0) << four.err;
    const std::string greeting =
        "EHLO buyer.example\n502 Command not implemented\nHELO buyer.example\n";
    EXPECT_NE(four.out.find(greeting), std::string::npos) << four.out;

    // A name the resolver knows by its IPv6 address alone (a hosts file of the test's own in
    // a mount namespace), served by a real server on ::1 that offers STARTTLS.
    QTemporaryDir folder;
    QFile hosts(folder.path() + "/hosts");
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("::1 v6only.test\n");
    hosts.close();
    const QStringList bwrap = {"/usr/bin/bwrap", "--dev-bind", "/", "/", "--ro-bind",
                               hosts.fileName(), "/etc/hosts"};
    if (QProcess::execute(bwrap[0], bwrap.mid(1) + QStringList{"/bin/true"}) != 0)
        GTEST_SKIP() << "bwrap cannot make a mount namespace here";
    SmtpSinkProcess sink(folder.path() + "/inbox", {"--starttls", "--host", "::1"});
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start on ::1";
    args[args.indexOf("--server") + 1] = "v6only.test:" + QString::number(sink.Port());
    const ToolRun six = RunTool(args, "first body line\n", nullptr, bwrap);
    EXPECT_EQ(six.exitCode, 0) << six.err;
    EXPECT_NE(six.out.find("STARTTLS\n220 Ready to start TLS\n(connection secured: TLSv1."),
              std::string::npos)
        << six.out;
    QFile stored(folder.path() + "/inbox/1.eml");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().endsWith("\r\n\r\nfirst body line\r\n"));
}

// A send in clear never loads Qt's TLS backend, which is what brings libssl into the customer's
// program; a send to a server that offers STARTTLS does. The dynamic loader names every file it
// opens (LD_DEBUG=files). (The seller's tool itself links libssl through libcurl, for the order
// book, so only the backend tells here.)
TEST(MailTool, TheTlsBackendIsLoadedOnlyForAServerThatOffersStartTls) {
    QTemporaryDir folder;
    const struct {
        const char* name;
        QStringList sinkOptions;
        bool tls;
    } cases[] = {{"clear", {}, false}, {"starttls", {"--starttls"}, true}};
    for (const auto& c : cases) {
        SmtpSinkProcess sink(folder.path() + "/" + c.name, c.sinkOptions);
        ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
        const QStringList args = {"mail", "--server", "127.0.0.1:" + QString::number(sink.Port()),
                                  "--from", "ann@buyer.example|Ann", "--to",
                                  "shop@seller.example|Shop ", "--timeout", "10"};
        const ToolRun run = RunTool(args, "body\n", nullptr, {"/usr/bin/env", "LD_DEBUG=files"});
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err.substr(run.err.size() - 400);
        EXPECT_EQ(run.out.find("(connection secured: ") != std::string::npos, c.tls) << run.out;
        EXPECT_EQ(run.err.find("/tls/libq") != std::string::npos, c.tls) << c.name;
    }
}

TEST(MailTool, UsageErrors) {
    EXPECT_EQ(RunTool({"mail", "--server", "127.0.0.1"}, "").exitCode, 2);
    EXPECT_EQ(RunTool({"mail", "--server", "x", "--from", "a", "--to", "b", "--port", "99999"}, "")
                  .exitCode,
              2);
}

}  // namespace
