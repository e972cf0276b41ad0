// The seller's "orderform-tool mail" against a scripted peer: the dialogue it prints, the exit
// status, and Ctrl+C cancelling a send in progress.
#include <gtest/gtest.h>
#include <signal.h>

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "scripted_smtp_server.h"

namespace {

const QString kTool = QStringLiteral(OF_BINARY_DIR) + "/orderform-tool";

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the tool while this process's event loop keeps the scripted peer answering.
ToolRun RunTool(const QStringList& args, const QByteArray& input,
                ScriptedSmtpServer* interruptOnConnect = nullptr) {
    QProcess tool;
    tool.start(kTool, args);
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

TEST(MailTool, UsageErrors) {
    EXPECT_EQ(RunTool({"mail", "--server", "127.0.0.1"}, "").exitCode, 2);
    EXPECT_EQ(RunTool({"mail", "--server", "x", "--from", "a", "--to", "b", "--port", "99999"}, "")
                  .exitCode,
              2);
}

}  // namespace
