// Messages in each layout sent to a real SMTP server (aiosmtpd) on loopback and read back with
// Python's email package: structure, header lines, body and every attachment's bytes.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <random>

#include "send_outcome.h"
#include "smtp_sink_process.h"

namespace {

const QString kPython = "/usr/bin/python3";
const QString kFixtures = QStringLiteral(OF_SOURCE_DIR) + "/tests/fixtures/mail/";

class SmtpSink : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir();
        sink_ = new SmtpSinkProcess(folder_->path() + "/inbox");
        port_ = sink_->Port();
    }
    static void TearDownTestSuite() {
        delete sink_;
        delete folder_;
    }

    void SetUp() override {
        ASSERT_NE(port_, 0) << "the SMTP sink did not start";
        smtp.Server = "127.0.0.1";
        smtp.SetDefaultPort(port_);
        smtp.TimeOut = 10;
        smtp.From = "ann@buyer.example|Ann Buyer ";
        smtp.Recipient = "orders@seller.example|The Shop ";
        smtp.Subject = "Order 42";
    }

    std::string TempFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder_->path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Sends, then reads the newest stored message back.
    QJsonObject SendAndRead() {
        const SendOutcome outcome = Send(smtp);
        EXPECT_EQ(outcome.kind, "ok") << outcome.message;
        const QString file = QString("%1/inbox/%2.eml").arg(folder_->path()).arg(++sent_);
        envelope_ = QJsonDocument::fromJson([&] {
                        QFile f(QString(file).replace(".eml", ".json"));
                        f.open(QIODevice::ReadOnly);
                        return f.readAll();
                    }())
                        .object();
        QProcess reader;
        reader.start(kPython, {kFixtures + "read_message.py", file});
        reader.waitForFinished(20000);
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

    static std::vector<std::string> Strings(const QJsonValue& v) {
        std::vector<std::string> out;
        for (const QJsonValue& s : v.toArray()) out.push_back(s.toString().toStdString());
        return out;
    }

    static std::string Sha256(const std::string& bytes) {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                        QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }

    static std::string RandomBytes(std::size_t n) {
        std::mt19937 gen(static_cast<unsigned>(n));
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(gen() & 0xFF);
        return s;
    }

    TXSMTP smtp;
    QJsonObject envelope_;
    static inline QTemporaryDir* folder_ = nullptr;
    static inline SmtpSinkProcess* sink_ = nullptr;
    static inline quint16 port_ = 0;
    static inline int sent_ = 0;
};

TEST_F(SmtpSink, PlainMimeMessage) {
    smtp.CC = {"c1@x.example|Copy One ", "c2@x.example|Copy Two "};
    smtp.BCC = {"blind@x.example|Blind "};
    smtp.Priority = ptHigh;
    smtp.Body = {"Qty  Item                 Price", ".", "..two dots", "", "Total     12.50"};
    const QJsonObject m = SendAndRead();
    EXPECT_EQ(
        Strings(m["raw_header"]),
        (std::vector<std::string>{
            "From:     Ann Buyer <ann@buyer.example>", "To:       The Shop <orders@seller.example>",
            "CC:       Copy One <c1@x.example>,", "          Copy Two <c2@x.example>",
            "X-Priority: 1", "Subject:  Order 42", "Mime-Version: 1.0",
            "Content-Type: text/plain; charset=\"us-ascii\"", "Content-Transfer-Encoding: 7bit"}));
    EXPECT_FALSE(m["multipart"].toBool());
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Qty  Item                 Price\r\n.\r\n..two dots\r\n\r\nTotal     12.50\r\n");
    EXPECT_EQ(Strings(envelope_["rcpt_tos"]),
              (std::vector<std::string>{"orders@seller.example", "c1@x.example", "c2@x.example",
                                        "blind@x.example"}));
    EXPECT_EQ(envelope_["mail_from"].toString(), "ann@buyer.example");
}

TEST_F(SmtpSink, MimeWithAttachments) {
    const std::string text = "Serial=ABC-123\nsecond line\n\nafter an empty line\n";
    const std::string binary = RandomBytes(100000);
    const std::string exact = RandomBytes(57 * 3);
    smtp.Attachments = {TempFile("Licence.TXT", text), TempFile("Setup.bin", binary),
                        TempFile("exact.dat", exact), TempFile("empty.bin", "")};
    smtp.Body = {"See the attached files."};
    std::vector<int> progress;
    smtp.OnProgress = [&](TXSMTP& s) { progress.push_back(s.Progress()); };
    const QJsonObject m = SendAndRead();
    ASSERT_TRUE(m["multipart"].toBool());
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    const std::vector<std::string> header = Strings(m["raw_header"]);
    ASSERT_GE(header.size(), 6u);
    EXPECT_EQ(header[3], "Mime-Version: 1.0");
    EXPECT_EQ(header[4], "Content-Type: multipart/mixed; boundary=\"" + smtp.Boundary() + "\"");
    EXPECT_EQ(header[5], "X-Encoding: MIME");
    EXPECT_EQ(m["body"].toString().toStdString(), "See the attached files.\r\n");

    const QJsonArray parts = m["parts"].toArray();
    ASSERT_EQ(parts.size(), 4);
    // The text part: quoted-printable, its own letter case, no Content-Disposition. The layout
    // puts blank lines after a part, which arrive as trailing line ends.
    const QJsonObject first = parts[0].toObject();
    EXPECT_EQ(first["content_type"].toString(), "text/plain");
    EXPECT_EQ(first["filename"].toString(), "Licence.TXT");
    EXPECT_EQ(Strings(first["headers"].toArray()[1]),
              (std::vector<std::string>{"Content-Transfer-Encoding", "quoted-printable"}));
    EXPECT_EQ(first["headers"].toArray().size(), 2);
    for (int i = 1; i < 4; ++i) {
        const QJsonObject part = parts[i].toObject();
        EXPECT_EQ(part["content_type"].toString(), "application/octet-stream");
        EXPECT_EQ(Strings(part["headers"].toArray()[2]),
                  (std::vector<std::string>{"Content-Disposition",
                                            "attachment; filename=\"" +
                                                part["filename"].toString().toStdString() + "\""}));
    }
    EXPECT_EQ(parts[1].toObject()["sha256"].toString().toStdString(), Sha256(binary));
    EXPECT_EQ(parts[2].toObject()["sha256"].toString().toStdString(), Sha256(exact));
    EXPECT_EQ(parts[3].toObject()["size"].toInt(), 0);
    for (int p : progress) EXPECT_EQ(p % 10, 0) << p;
    EXPECT_NE(std::find(progress.begin(), progress.end(), 100), progress.end());
}

TEST_F(SmtpSink, TextAttachmentDecodesToItsLines) {
    const std::string text = "a=b\ttab\n\xE9t\xE9\n\nend";
    smtp.Attachments = {TempFile("notes.txt", text)};
    const QJsonObject m = SendAndRead();
    ASSERT_EQ(m["parts"].toArray().size(), 1);
    // Line ends come back as CR LF, and the part ends with the layout's blank lines.
    std::string expected;
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const int size = m["parts"].toArray()[0].toObject()["size"].toInt();
    EXPECT_GE(size, static_cast<int>(expected.size()));
    EXPECT_LE(size, static_cast<int>(expected.size()) + 4);
    const std::string withBlank = expected + "\r\n\r\n";
    EXPECT_EQ(m["parts"].toArray()[0].toObject()["sha256"].toString().toStdString(),
              Sha256(withBlank.substr(0, static_cast<std::size_t>(size))));
}

TEST_F(SmtpSink, UuencodedAttachments) {
    smtp.SetEncoding(etUU);
    const std::string one = RandomBytes(45 * 10);
    const std::string two = RandomBytes(12345);
    smtp.Attachments = {TempFile("Order.DAT", one), TempFile("Photo.JPG", two)};
    smtp.Body = {"Two files follow."};
    const QJsonObject m = SendAndRead();
    EXPECT_FALSE(m["multipart"].toBool());
    const std::vector<std::string> header = Strings(m["raw_header"]);
    EXPECT_EQ(header.back(), "X-Encoding:      UUENCODE");
    for (const std::string& line : header) EXPECT_EQ(line.find("Mime-Version"), std::string::npos);
    const QJsonArray uu = m["uu"].toArray();
    ASSERT_EQ(uu.size(), 2);
    EXPECT_EQ(uu[0].toObject()["name"].toString(), "order.dat");
    EXPECT_EQ(uu[0].toObject()["sha256"].toString().toStdString(), Sha256(one));
    EXPECT_EQ(uu[1].toObject()["name"].toString(), "photo.jpg");
    EXPECT_EQ(uu[1].toObject()["sha256"].toString().toStdString(), Sha256(two));
    EXPECT_EQ(m["body"].toString().toStdString().rfind("Two files follow.\r\n\r\nbegin 600 ", 0),
              0u);
}

TEST_F(SmtpSink, AttachmentThatCannotBeEncodedLeavesANotice) {
    smtp.Attachments = {TempFile("there.bin", "x"), "/nonexistent/missing.bin"};
    smtp.Body = {"Body"};
    const QJsonObject m = SendAndRead();
    EXPECT_FALSE(m["multipart"].toBool());
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Body\r\n\r\n**2 file(s) were attached to this\r\n"
              "**message.  They could not be sent due to error during encoding\r\n");
}

TEST_F(SmtpSink, Iso8859BodyIsQuotedPrintable) {
    smtp.SetCharSet(csISO8859);
    const std::string longLine(300, 'w');
    smtp.Body = {"Caf\xE9 cr\xE8me = 3", longLine, "tail "};
    const QJsonObject m = SendAndRead();
    const std::vector<std::string> header = Strings(m["raw_header"]);
    EXPECT_EQ(header[header.size() - 2], "Content-Type: text/plain; charset=\"iso-8859-1\"");
    EXPECT_EQ(header.back(), "Content-Transfer-Encoding: quoted-printable");
    EXPECT_EQ(m["body"].toString().toLatin1().toStdString(),
              "Caf\xE9 cr\xE8me = 3\r\n" + longLine + "\r\ntail \r\n");
}

TEST_F(SmtpSink, UsAsciiBodyThatWouldNotSurviveGoesQuotedPrintable) {
    // A line over the servers' 998-character limit and a byte above 127.
    const std::string longLine(1500, 'L');
    smtp.Body = {
        "Stra\xDF"
        "e 1",
        longLine};
    const QJsonObject m = SendAndRead();
    const std::vector<std::string> header = Strings(m["raw_header"]);
    EXPECT_EQ(header.back(), "Content-Transfer-Encoding: quoted-printable");
    EXPECT_EQ(m["body"].toString().toLatin1().toStdString(),
              "Stra\xDF"
              "e 1\r\n" +
                  longLine + "\r\n");
}

}  // namespace
