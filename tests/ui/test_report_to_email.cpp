// ReportToEmail end to end: a form's report, with an encrypted section, goes through the dialog
// to a real SMTP server on loopback, is read back by Python's email package and decrypted by the
// seller's tool.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "form_fixture.h"
#include "scripted_smtp_server.h"
#include "smtp_sink_process.h"

namespace {

const QString kPython = "/usr/bin/python3";
const QString kFixtures = QStringLiteral(OF_SOURCE_DIR) + "/tests/fixtures/mail/";
const QString kTool = QStringLiteral(OF_BINARY_DIR) + "/orderform-tool";

// Waits at most 60 s and returns only standard output, read as UTF-8. Standard error is dropped,
// and the exit code goes to `status` when one is given.
QString RunProgram(const QString& program, const QStringList& args, int* status = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (status) *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A new seller key of 768 bits in `keyFile`; returns its public value, or empty text.
QString MakeSellerKey(const QString& keyFile) {
    // Asks the tool for a 768-bit key, then scans the key file for the line that starts with
    // "public=". mid(7) drops that prefix, so "public=AB12\n" yields "AB12". Empty text means the
    // tool failed, the file was unreadable, or no such line was found.
    int status = 0;
    RunProgram(kTool, {"keygen", "--bits", "768", "--out", keyFile}, &status);
    QFile key(keyFile);
    if (status != 0 || !key.open(QIODevice::ReadOnly)) return {};
    for (const QString& line : QString::fromLatin1(key.readAll()).split('\n'))
        if (line.startsWith("public=")) return line.mid(7).trimmed();
    return {};
}

// All tests of this fixture, including those of ServerResets, share one SMTP sink and one
// temporary folder. They are created once per suite, and every stored message is read back through
// Received().
class ReportToEmail : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir();
        sink_ = new SmtpSinkProcess(folder_->path() + "/inbox");
        // A port of 0 means the sink did not start, and each test asserts against that.
        port_ = sink_->Port();
    }
    static void TearDownTestSuite() {
        delete sink_;
        delete folder_;
    }

    // The newest stored message, read back with Python's email package.
    QJsonObject Received() {
        // The counter is static and pre-incremented, so reads go 1.eml, 2.eml and so on across the
        // whole suite. Each message the sink stores must be read exactly once, in the order it was
        // sent.
        const QString file = QString("%1/inbox/%2.eml").arg(folder_->path()).arg(++received_);
        const QString json = RunProgram(kPython, {kFixtures + "read_message.py", file});
        // Parse failures give an empty object, so later field checks fail instead of crashing.
        return QJsonDocument::fromJson(json.toLatin1()).object();
    }

    // A value that is not an array gives an empty list.
    static QStringList Strings(const QJsonValue& v) {
        QStringList out;
        for (const auto& s : v.toArray()) out << s.toString();
        return out;
    }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline SmtpSinkProcess* sink_ = nullptr;
    static inline quint16 port_ = 0;
    static inline int received_ = 0;
};

}  // namespace

TEST_F(ReportToEmail, TheOrderArrivesWithItsSectionReadableBySellerOnly) {
    ASSERT_NE(port_, 0) << "the SMTP sink did not start";
    const QString keyFile = folder_->path() + "/seller.key";
    // The public value is pasted straight into the script's ReportEncryptStart call below.
    const QString publicValue = MakeSellerKey(keyFile);
    ASSERT_FALSE(publicValue.isEmpty());
    int status = 0;

    // The seller's value is taken raw: no quotes.
    const std::string start = "line=ReportEncryptStart(" + publicValue.toStdString() + ")";
    // The Send button's script fills v10 to v01 with the seller, server and sender, builds a
    // report whose card lines sit between ReportEncryptStart and ReportEncryptStop, then mails it.
    // The ".after" line starts with a dot, so it must survive the SMTP dot-stuffing round trip.
    // Message("back") shows that the script carries on after the dialog.
    FormUnderTest t(Lines({"control=form",
                           "caption=Tea",
                           "control=button",
                           "page=-1",
                           "name=Send",
                           "event=Send",
                           "control=script",
                           "name=Send",
                           "line=Assign(v10,\"Tea Orders\")",
                           "line=Assign(v11,\"orders@tea.example\")",
                           "line=Assign(v12,\"127.0.0.1\")",
                           "line=Assign(v00,\"Ann Buyer\")",
                           "line=Assign(v01,\"ann@buyer.example\")",
                           "line=ReportClear",
                           "line=ReportAddLine(\"ORDER\")",
                           "line=ReportAddLine(\"\")",
                           start.c_str(),
                           "line=ReportAddLine(\"Card: 4111 1111 1111 1111\")",
                           "line=ReportAddLine(\"\")",
                           "line=ReportAddLine(\"Expires: 12/2030\")",
                           "line=ReportEncryptStop",
                           "line=ReportAddLine(\".after\")",
                           "line=ReportToEmail(v10,v11,v12,v00,v01,\"Order\")",
                           "line=Message(\"back\")"}));
    // The form owns the dialog. The presenter replaces showing it: it records the six box texts as
    // ReportToEmail filled them, then clicks "Send it".
    TEMailForm& dialog = t.form->EMailForm();
    dialog.SMTP1->SetDefaultPort(port_);
    QStringList shown;
    dialog.presenter = [&](TEMailForm& d) {
        shown = {d.EMToName->text(),   d.EMToEMail->text(),   d.EMServer->text(),
                 d.EMFromName->text(), d.EMFromEMail->text(), d.EMSubject->text()};
        d.Button1->click();
    };
    // Drops earlier log lines so the later comparison sees only this send's boxes.
    t.TakeLog();
    bool dialogShownAtSuccess = false;
    t.dialogs.onLog = [&](const QString& line) {
        if (line.contains("sent successfully")) dialogShownAtSuccess = dialog.isVisible();
    };
    t.Widget<QPushButton>("Send")->click();
    EXPECT_TRUE(dialogShownAtSuccess);  // the success box comes before the dialog closes
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(shown, (QStringList{"Tea Orders", "orders@tea.example", "127.0.0.1", "Ann Buyer",
                                  "ann@buyer.example", "Order"}));
    EXPECT_EQ(t.TakeLog(), (QStringList{"[Information] E-mail message sent successfully.",
                                        "[Information] back"}));

    const QJsonObject message = Received();
    const QStringList header = Strings(message["raw_header"]);
    EXPECT_TRUE(header.contains("From:     Ann Buyer <ann@buyer.example>"))
        << header.join("|").toStdString();
    EXPECT_TRUE(header.contains("To:       Tea Orders <orders@tea.example>"))
        << header.join("|").toStdString();
    EXPECT_TRUE(header.contains("Subject:  Order"));
    QStringList report;
    // The report as stored, with the encrypted section already in cipher form, must equal the body
    // line for line. The body ends with one CRLF, which is chopped off before splitting so no
    // empty last element appears.
    for (const auto& line : t.form->Report().Lines()) report << QString::fromStdString(line);
    QString body = message["body"].toString();
    ASSERT_TRUE(body.endsWith("\r\n"));
    body.chop(2);
    EXPECT_EQ(body.split("\r\n"), report);

    // The seller reads the card lines back.
    QFile saved(folder_->path() + "/received.txt");
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    // The received body is saved to a file because the tool decrypts from a file path.
    saved.write(message["body"].toString().toUtf8());
    saved.close();
    const QString plain =
        RunProgram(kTool, {"decrypt", "--key", keyFile, saved.fileName()}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(plain.contains("Card: 4111 1111 1111 1111")) << plain.toStdString();
    EXPECT_TRUE(plain.contains("Expires: 12/2030"));
    // The cipher text is random upper-case hexadecimal, so it may hold "4111" by chance;
    // the card line as typed never appears.
    EXPECT_FALSE(body.contains("Card:"));
    EXPECT_FALSE(body.contains("4111 1111"));
}

// Sends non-ASCII characters in the box texts, the subject, plain report lines and encrypted
// lines, then checks that Python's email package decodes every header back to the typed text and
// that the decrypted section matches.
TEST_F(ReportToEmail, EveryCharacterArrivesAsTypedAndDecryptsAsTyped) {
    ASSERT_NE(port_, 0) << "the SMTP sink did not start";
    const QString keyFile = folder_->path() + "/seller-utf8.key";
    const QString publicValue = MakeSellerKey(keyFile);
    ASSERT_FALSE(publicValue.isEmpty());
    const std::string start = "line=ReportEncryptStart(" + publicValue.toStdString() + ")";
    FormUnderTest t(Lines(
        {"control=form", "control=button", "page=-1", "name=Send", "event=Send", "control=script",
         "name=Send", "line=ReportClear", "line=ReportAddLine(\"Caf\u00e9 13.00 \u20ac\")",
         "line=ReportAddLine(\"\u0141ukasz W\u0105s\")", start.c_str(),
         "line=ReportAddLine(\"Name: Zo\u00eb M\u00fcller\")",
         "line=ReportAddLine(\"Caf\u00e9 13.00 \u20ac\")", "line=ReportEncryptStop",
         "line=ReportToEmail(\"Zo\u00eb M\u00fcller\",\"zoe@tea.example\","
         "\"127.0.0.1\",\"\u0141ukasz W\u0105s\",\"lukasz@buyer.example\","
         "\"Caf\u00e9 13.00 \u20ac\")"}));
    TEMailForm& dialog = t.form->EMailForm();
    dialog.SMTP1->SetDefaultPort(port_);
    dialog.presenter = [&](TEMailForm& d) {
        EXPECT_EQ(d.EMFromName->text(), QString::fromUtf8("\u0141ukasz W\u0105s"));
        d.Button1->click();
    };
    t.Widget<QPushButton>("Send")->click();
    ASSERT_EQ(t.TakeLog(), QStringList{"[Information] E-mail message sent successfully."});

    const QJsonObject message = Received();
    // "shown" holds the headers as Python decodes them, while the earlier test used the raw header
    // lines.
    const QJsonObject shown = message["shown"].toObject();
    EXPECT_EQ(shown["From"].toString(),
              QString::fromUtf8("\u0141ukasz W\u0105s <lukasz@buyer.example>"));
    EXPECT_EQ(shown["To"].toString(), QString::fromUtf8("Zo\u00eb M\u00fcller <zoe@tea.example>"));
    EXPECT_EQ(shown["Subject"].toString(), QString::fromUtf8("Caf\u00e9 13.00 \u20ac"));
    EXPECT_TRUE(shown.contains("Date"));
    // The Message-ID is expected to end with the sender's domain.
    EXPECT_TRUE(shown["Message-ID"].toString().endsWith("@buyer.example>"));
    QStringList report;
    for (const auto& line : t.form->Report().Lines()) report << QString::fromStdString(line);
    EXPECT_EQ(message["body"].toString(), report.join("\r\n") + "\r\n");
    EXPECT_TRUE(report.contains(QString::fromUtf8("\u0141ukasz W\u0105s")));

    QFile saved(folder_->path() + "/received-utf8.txt");
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write(message["body"].toString().toUtf8());
    saved.close();
    int status = 0;
    const QString plain =
        RunProgram(kTool, {"decrypt", "--key", keyFile, saved.fileName()}, &status);
    EXPECT_EQ(status, 0);
    // The section's start and stop lines stay around its opened lines.
    EXPECT_EQ(plain,
              QString::fromUtf8("Caf\u00e9 13.00 \u20ac\r\n\u0141ukasz W\u0105s\r\n") + report[2] +
                  "\r\n" +
                  QString::fromUtf8("Name: Zo\u00eb M\u00fcller\r\nCaf\u00e9 13.00 \u20ac\r\n") +
                  report.last() + "\r\n");
}

// ReportToEmail gets five arguments, so the subject is missing, and v00 and v01 are never
// assigned. The first showing types into the boxes and cancels. The second showing must find those
// boxes overwritten again before it fills a valid sender and sends.
TEST_F(ReportToEmail, EmptyReportStillSendsAndBoxesAreRefilledEveryTime) {
    ASSERT_NE(port_, 0);
    FormUnderTest t(
        Lines({"control=form", "control=button", "page=-1", "name=Send", "event=Send",
               "control=script", "name=Send", "line=ReportClear",
               "line=ReportToEmail(\"Shop\",\"shop@x.example\",\"127.0.0.1\",v00,v01)"}));
    TEMailForm& dialog = t.form->EMailForm();
    dialog.SMTP1->SetDefaultPort(port_);
    QStringList subjects;
    int showing = 0;
    dialog.presenter = [&](TEMailForm& d) {
        subjects << d.EMSubject->text() + "|" + d.EMFromName->text();
        if (++showing == 1) {
            d.EMFromName->setText("typed by the customer");
            d.EMSubject->setText("changed");
            d.Button2->click();
            return;
        }
        d.EMFromName->setText("Ann");
        d.EMFromEMail->setText("ann@buyer.example");
        d.Button1->click();
    };
    t.Widget<QPushButton>("Send")->click();
    t.Widget<QPushButton>("Send")->click();
    // Missing arguments are empty text, and every box is overwritten on each showing.
    EXPECT_EQ(subjects, (QStringList{"|", "|"}));
    const QJsonObject message = Received();
    // An empty report still goes out, with an empty body.
    EXPECT_EQ(message["body"].toString(), "");
    // An empty subject leaves the header out.
    for (const QString& line : Strings(message["raw_header"]))
        EXPECT_FALSE(line.startsWith("Subject:"));
}

namespace {

// Where the server resets the connection: instead of answering a step, or after some lines of
// the message (mid-DATA).
struct ResetPoint {
    // Used only as the parameterised test's name suffix.
    const char* name;
    // The dialogue step at which the scripted server resets. It is empty for the mid-DATA cases.
    const char* step;
    // The number of message lines received before a mid-DATA reset, or -1 when the reset is tied
    // to `step`.
    int afterDataLines;
};

// Inherits the shared sink, so the second, successful try is stored where Received() reads it.
class ServerResets : public ReportToEmail, public testing::WithParamInterface<ResetPoint> {};

}  // namespace

// A server that resets the connection at any point of the dialogue: the send fails with the
// reset's text, the report is unchanged, and the customer's next try sends the whole order.
TEST_P(ServerResets, TheSendFailsClearlyAndTheOrderCanBeSentWholeAgain) {
    ASSERT_NE(port_, 0);
    // Enough lines that the message is still going out when a reset mid-DATA comes.
    FormUnderTest t(Lines({"control=form",
                           "caption=Tea",
                           "control=button",
                           "page=-1",
                           "name=Send",
                           "event=Send",
                           "control=button",
                           "page=-1",
                           "name=Fill",
                           "event=Fill",
                           "control=script",
                           "name=Fill",
                           "line=ReportClear",
                           "line=ReportAddLine(\"ORDER 77\")",
                           "line=Assign(v05,\"0\")",
                           "line=Label(more)",
                           "line=Increment(v05,\"1\")",
                           "line=Assign(v06,\"2 x Darjeeling first flush, 250 g tin, line \")",
                           "line=Append(v06,v05)",
                           "line=ReportAddLine(v06)",
                           "line=GoToIf(v05,<,number,\"900\",more)",
                           "line=ReportAddLine(\".a line that must be dot-stuffed\")",
                           "control=script",
                           "name=Send",
                           "line=ReportToEmail(\"Tea\",\"orders@tea.example\",\"127.0.0.1\","
                           "\"Ann\",\"ann@buyer.example\",\"Order\")"}));
    t.Widget<QPushButton>("Fill")->click();
    // Snapshot of the report before the failed send, compared after it to prove the failure left
    // the report untouched.
    const std::vector<std::string> report = t.form->Report().Lines();
    ASSERT_EQ(report.size(), 902u);

    ScriptedSmtpServer resetting;
    resetting.resetAt = GetParam().step;
    resetting.resetAfterDataLines = GetParam().afterDataLines;
    TEMailForm& dialog = t.form->EMailForm();
    dialog.SMTP1->SetDefaultPort(resetting.Port());
    // The presenter stays set, so the second Send click later goes straight to "Send it" as well.
    dialog.presenter = [](TEMailForm& d) { d.Button1->click(); };
    t.TakeLog();
    t.Widget<QPushButton>("Send")->click();
    EXPECT_EQ(resetting.resets, 1);
    const QStringList failed = t.TakeLog();
    ASSERT_EQ(failed.size(), 1) << failed.join("|").toStdString();
    // Exactly one box, titled with the form's caption "Tea", carries the reset text.
    EXPECT_EQ(failed[0], "[Tea] Connection reset by peer.");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(t.form->Report().Lines(), report);

    // The customer opens the dialog again; this time the server takes the order, all of it.
    dialog.SMTP1->SetDefaultPort(port_);
    t.Widget<QPushButton>("Send")->click();
    EXPECT_EQ(t.TakeLog(), QStringList{"[Information] E-mail message sent successfully."});
    QString body = Received()["body"].toString();
    ASSERT_TRUE(body.endsWith("\r\n"));
    body.chop(2);
    QStringList expected;
    for (const auto& line : report) expected << QString::fromStdString(line);
    EXPECT_EQ(body.split("\r\n"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, ServerResets,
    testing::Values(ResetPoint{"AtGreeting", "GREETING", -1}, ResetPoint{"AfterHelo", "HELO", -1},
                    ResetPoint{"AfterMailFrom", "MAIL", -1}, ResetPoint{"AfterRcptTo", "RCPT", -1},
                    ResetPoint{"AfterData", "DATA", -1}, ResetPoint{"MidDataAtFirstLine", "", 1},
                    ResetPoint{"MidDataInTheBody", "", 400},
                    ResetPoint{"AfterTheEndOfData", ".", -1}, ResetPoint{"AfterQuit", "QUIT", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The server argument with a port, for an IPv4 and an IPv6 server; the IPv6 one offers STARTTLS
// and the dialog's status bar says the connection is secure while the order goes out.
TEST(ReportToEmailServer, HostPortAndBracketedIPv6PortReachTheirServers) {
    QTemporaryDir folder;
    SmtpSinkProcess four(folder.path() + "/four");
    // The second sink offers STARTTLS and listens on the IPv6 loopback, so reaching it needs the
    // bracketed form.
    SmtpSinkProcess six(folder.path() + "/six", {"--starttls", "--host", "::1"});
    ASSERT_NE(four.Port(), 0) << "the SMTP sink did not start";
    ASSERT_NE(six.Port(), 0) << "the SMTP sink did not start on ::1";
    const struct {
        std::string server;
        QString inbox;
        bool secured;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(four.Port()), folder.path() + "/four", false},
        {"[::1]:" + std::to_string(six.Port()), folder.path() + "/six", true},
    };
    for (const auto& c : cases) {
        const std::string send = "line=ReportToEmail(\"Tea\",\"orders@tea.example\",\"" + c.server +
                                 "\",\"Ann\",\"ann@buyer.example\",\"Order\")";
        FormUnderTest t(Lines({"control=form", "caption=Tea", "control=button", "page=-1",
                               "name=Send", "event=Send", "control=script", "name=Send",
                               "line=ReportClear", "line=ReportAddLine(\"ORDER 7\")",
                               send.c_str()}));
        TEMailForm& dialog = t.form->EMailForm();
        // Port 1 would fail, so reaching the sink proves the port written in the server argument
        // was used.
        dialog.SMTP1->SetDefaultPort(1);  // the port in the server argument wins
        QStringList statusBar;
        // The dialog's own handler sets the status bar; its text is taken after each step.
        dialog.SMTP1->OnStatusChange = [&, show = dialog.SMTP1->OnStatusChange](TXSMTP& s) {
            show(s);
            statusBar << dialog.Panel1->text();
        };
        QString shownServer;
        dialog.presenter = [&](TEMailForm& d) {
            shownServer = d.EMServer->text();
            d.Button1->click();
        };
        t.Widget<QPushButton>("Send")->click();
        EXPECT_EQ(shownServer.toStdString(), c.server);
        EXPECT_EQ(t.TakeLog(), QStringList{"[Information] E-mail message sent successfully."})
            << c.server;
        // Each sink has its own inbox and gets exactly one message in this test, so the file is
        // always 1.eml.
        QFile stored(c.inbox + "/1.eml");
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << c.server;
        // The raw stored message must end with the blank line that separates headers from body,
        // followed by the single report line.
        EXPECT_TRUE(stored.readAll().endsWith("\r\n\r\nORDER 7\r\n")) << c.server;
        EXPECT_EQ(statusBar.contains("Sending message body... (secure connection)"), c.secured)
            << statusBar.join("|").toStdString();
        EXPECT_EQ(statusBar.contains("Securing the connection..."), c.secured);
        EXPECT_EQ(statusBar.contains("Sending message body..."), !c.secured);
    }
}
