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

#include "dated_header.h"
#include "send_outcome.h"
#include "smtp_sink_process.h"

namespace {

const QString kPython = "/usr/bin/python3";
// Ends with a slash so that script names such as read_message.py can be appended directly;
// OF_SOURCE_DIR has to be defined by the build.
const QString kFixtures = QStringLiteral(OF_SOURCE_DIR) + "/tests/fixtures/mail/";

// Fixture whose sink process and temporary folder are shared by every test in a suite, while each
// test gets a fresh TXSMTP from SetUp. Messages are read back in send order through the sent_
// counter.
class SmtpSink : public testing::Test {
  protected:
    // Runs once per suite. A sink that failed to start leaves port_ at 0, and that is reported per
    // test in SetUp rather than here.
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir();
        sink_ = new SmtpSinkProcess(folder_->path() + "/inbox");
        port_ = sink_->Port();
        sent_ = 0;  // each suite has a server, and an inbox, of its own
    }
    // The sink is deleted before the folder that holds its inbox.
    static void TearDownTestSuite() {
        delete sink_;
        delete folder_;
    }

    void SetUp() override {
        // An ASSERT in SetUp stops the test body, so no test tries to send when there is no
        // server.
        ASSERT_NE(port_, 0) << "the SMTP sink did not start";
        smtp.Server = "127.0.0.1";
        // Server carries no port here, so this default port is the one used.
        smtp.SetDefaultPort(port_);
        smtp.TimeOut = 10;
        smtp.From = "ann@buyer.example|Ann Buyer ";
        smtp.Recipient = "orders@seller.example|The Shop ";
        smtp.Subject = "Order 42";
    }

    // Writes the file into the folder's root, not the inbox, in binary mode so bytes are not
    // translated. A repeated name overwrites the earlier file. Returns the path for Attachments.
    std::string TempFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder_->path().toStdString() + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Sends, then reads the newest stored message back.
    QJsonObject SendAndRead() {
        // EXPECT rather than ASSERT: a failed send is reported, and the reading below still runs.
        const SendOutcome outcome = Send(smtp);
        EXPECT_EQ(outcome.kind, "ok") << outcome.message;
        // Assumes the sink numbers stored messages 1, 2, 3 in arrival order and that every send in
        // the suite stores exactly one. The third send, for example, is read from inbox/3.eml.
        const QString file = QString("%1/inbox/%2.eml").arg(folder_->path()).arg(++sent_);
        // The envelope sits beside the message as a .json file with the same number. If it cannot
        // be opened, readAll gives empty bytes and envelope_ becomes an empty object.
        envelope_ = QJsonDocument::fromJson([&] {
                        QFile f(QString(file).replace(".eml", ".json"));
                        f.open(QIODevice::ReadOnly);
                        return f.readAll();
                    }())
                        .object();
        QProcess reader;
        // read_message.py prints its findings on standard output as one JSON object: header lines,
        // body, parts, uu, parsed and shown fields, and defects.
        reader.start(kPython, {kFixtures + "read_message.py", file});
        // Waits at most 20 seconds. Output that is not JSON yields an empty object, so later
        // lookups come back undefined.
        reader.waitForFinished(20000);
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    }

    // Turns a JSON array of strings into a vector. A value that is not an array gives an empty
    // vector.
    static std::vector<std::string> Strings(const QJsonValue& v) {
        std::vector<std::string> out;
        for (const QJsonValue& s : v.toArray()) out.push_back(s.toString().toStdString());
        return out;
    }

    // Lowercase hex digest, in the same form as the reader's "sha256" field.
    static std::string Sha256(const std::string& bytes) {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                        QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }

    // Seeded with the length, so the bytes are repeatable and equal for equal lengths. Each byte
    // is the low 8 bits of one generator output.
    static std::string RandomBytes(std::size_t n) {
        std::mt19937 gen(static_cast<unsigned>(n));
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(gen() & 0xFF);
        return s;
    }

    // Rebuilt for every test, because gtest creates a new fixture object per test.
    TXSMTP smtp;
    // Set by SendAndRead from the sink's envelope file: mail_from, rcpt_tos and, in the TLS tests,
    // tls.
    QJsonObject envelope_;
    // These statics are shared by all tests of one suite and replaced when the next suite starts.
    static inline QTemporaryDir* folder_ = nullptr;
    static inline SmtpSinkProcess* sink_ = nullptr;
    static inline quint16 port_ = 0;
    static inline int sent_ = 0;
};

TEST_F(SmtpSink, PlainMimeMessage) {
    smtp.CC = {"c1@x.example|Copy One ", "c2@x.example|Copy Two "};
    // BCC must reach the envelope's recipients but never the header; the expected header list
    // below has no BCC line.
    smtp.BCC = {"blind@x.example|Blind "};
    // ptHigh shows up as "X-Priority: 1".
    smtp.Priority = ptHigh;
    // The "." and "..two dots" lines test dot-stuffing: the server must undo it, so the body reads
    // back unchanged.
    smtp.Body = {"Qty  Item                 Price", ".", "..two dots", "", "Total     12.50"};
    const QJsonObject m = SendAndRead();
    // Header lines are compared after WithoutDateAndMessageId, given the sender's domain. Names
    // are padded to a ten-column value, and the second CC mailbox folds onto an indented
    // continuation line.
    EXPECT_EQ(
        WithoutDateAndMessageId(Strings(m["raw_header"]), "buyer.example"),
        (std::vector<std::string>{
            "From:     Ann Buyer <ann@buyer.example>", "To:       The Shop <orders@seller.example>",
            "CC:       Copy One <c1@x.example>,", "          Copy Two <c2@x.example>",
            "X-Priority: 1", "Subject:  Order 42", "Mime-Version: 1.0",
            "Content-Type: text/plain; charset=\"us-ascii\"", "Content-Transfer-Encoding: 7bit"}));
    EXPECT_FALSE(m["multipart"].toBool());
    // Every body line, the empty one included, ends in CR LF.
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Qty  Item                 Price\r\n.\r\n..two dots\r\n\r\nTotal     12.50\r\n");
    // Envelope recipients come in the order To, CC, BCC.
    EXPECT_EQ(Strings(envelope_["rcpt_tos"]),
              (std::vector<std::string>{"orders@seller.example", "c1@x.example", "c2@x.example",
                                        "blind@x.example"}));
    EXPECT_EQ(envelope_["mail_from"].toString(), "ann@buyer.example");
}

TEST_F(SmtpSink, MimeWithAttachments) {
    const std::string text = "Serial=ABC-123\nsecond line\n\nafter an empty line\n";
    const std::string binary = RandomBytes(100000);
    // 57 * 3 = 171 bytes, a whole multiple of 57, which is an edge case for line-based encodings.
    // The empty file covers the zero-length case.
    const std::string exact = RandomBytes(57 * 3);
    smtp.Attachments = {TempFile("Licence.TXT", text), TempFile("Setup.bin", binary),
                        TempFile("exact.dat", exact), TempFile("empty.bin", "")};
    smtp.Body = {"See the attached files."};
    std::vector<int> progress;
    // Records every percentage reported during the send, for the checks at the end.
    smtp.OnProgress = [&](TXSMTP& s) { progress.push_back(s.Progress()); };
    const QJsonObject m = SendAndRead();
    ASSERT_TRUE(m["multipart"].toBool());
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    const std::vector<std::string> header =
        WithoutDateAndMessageId(Strings(m["raw_header"]), "buyer.example");
    // At least six lines must exist so that indexes 3 to 5 are valid. They follow the three
    // address and subject lines left after the date and message id are stripped.
    ASSERT_GE(header.size(), 6u);
    EXPECT_EQ(header[3], "Mime-Version: 1.0");
    // The boundary is read back from the object after the send.
    EXPECT_EQ(header[4], "Content-Type: multipart/mixed; boundary=\"" + smtp.Boundary() + "\"");
    EXPECT_EQ(header[5], "X-Encoding: MIME");
    EXPECT_EQ(m["body"].toString().toStdString(), "See the attached files.\r\n");

    const QJsonArray parts = m["parts"].toArray();
    // One part per attachment; the body text is not counted among the parts.
    ASSERT_EQ(parts.size(), 4);
    // The text part: quoted-printable, its own letter case, no Content-Disposition. The layout
    // puts blank lines after a part, which arrive as trailing line ends.
    const QJsonObject first = parts[0].toObject();
    EXPECT_EQ(first["content_type"].toString(), "text/plain");
    EXPECT_EQ(first["filename"].toString(), "Licence.TXT");
    // Headers arrive as [name, value] pairs. Index 1 must be the transfer encoding, and a count of
    // exactly 2 rules out a Content-Disposition for the text part.
    EXPECT_EQ(Strings(first["headers"].toArray()[1]),
              (std::vector<std::string>{"Content-Transfer-Encoding", "quoted-printable"}));
    EXPECT_EQ(first["headers"].toArray().size(), 2);
    // The three binary parts each carry Content-Disposition as their third header. Its filename
    // must match the name the reader decoded for that part.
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
    // The empty attachment must still arrive as a part, with size 0.
    EXPECT_EQ(parts[3].toObject()["size"].toInt(), 0);
    // Every reported value is a multiple of 10, and 100 must appear at least once.
    for (int p : progress) EXPECT_EQ(p % 10, 0) << p;
    EXPECT_NE(std::find(progress.begin(), progress.end(), 100), progress.end());
}

TEST_F(SmtpSink, TextAttachmentDecodesToItsLines) {
    // The text holds a tab, Latin-1 bytes, an empty line and no final line end.
    const std::string text = "a=b\ttab\n\xE9t\xE9\n\nend";
    smtp.Attachments = {TempFile("notes.txt", text)};
    const QJsonObject m = SendAndRead();
    ASSERT_EQ(m["parts"].toArray().size(), 1);
    // Line ends come back as CR LF, and the part ends with the layout's blank lines.
    std::string expected;
    // Each LF becomes CR LF. The text gives a 19-byte expected string, so the part may be 19 to 23
    // bytes long.
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const int size = m["parts"].toArray()[0].toObject()["size"].toInt();
    EXPECT_GE(size, static_cast<int>(expected.size()));
    // Up to 4 extra bytes are allowed, which is room for two CR LF pairs of blank lines after the
    // part.
    EXPECT_LE(size, static_cast<int>(expected.size()) + 4);
    const std::string withBlank = expected + "\r\n\r\n";
    EXPECT_EQ(m["parts"].toArray()[0].toObject()["sha256"].toString().toStdString(),
              Sha256(withBlank.substr(0, static_cast<std::size_t>(size))));
}

TEST_F(SmtpSink, UuencodedAttachments) {
    smtp.SetEncoding(etUU);
    // 450 bytes fill exactly ten 45-byte uuencode lines. The 12345-byte file leaves a 15-byte last
    // line (12345 = 274 * 45 + 15).
    const std::string one = RandomBytes(45 * 10);
    const std::string two = RandomBytes(12345);
    smtp.Attachments = {TempFile("Order.DAT", one), TempFile("Photo.JPG", two)};
    smtp.Body = {"Two files follow."};
    const QJsonObject m = SendAndRead();
    EXPECT_FALSE(m["multipart"].toBool());
    const std::vector<std::string> header = Strings(m["raw_header"]);
    // In this layout the last header line is X-Encoding, padded to column 17, and no MIME header
    // appears.
    EXPECT_EQ(header.back(), "X-Encoding:      UUENCODE");
    for (const std::string& line : header) EXPECT_EQ(line.find("Mime-Version"), std::string::npos);
    const QJsonArray uu = m["uu"].toArray();
    ASSERT_EQ(uu.size(), 2);
    // The begin line gives the file names in lowercase, whatever case the files had.
    EXPECT_EQ(uu[0].toObject()["name"].toString(), "order.dat");
    EXPECT_EQ(uu[0].toObject()["sha256"].toString().toStdString(), Sha256(one));
    EXPECT_EQ(uu[1].toObject()["name"].toString(), "photo.jpg");
    EXPECT_EQ(uu[1].toObject()["sha256"].toString().toStdString(), Sha256(two));
    // rfind with position 0 tests only for a prefix: the body text, a blank line, then the first
    // begin line with mode 600.
    EXPECT_EQ(m["body"].toString().toStdString().rfind("Two files follow.\r\n\r\nbegin 600 ", 0),
              0u);
}

TEST_F(SmtpSink, AttachmentThatCannotBeEncodedLeavesANotice) {
    // One file exists and one does not. All attachments are dropped, not only the missing one.
    smtp.Attachments = {TempFile("there.bin", "x"), "/nonexistent/missing.bin"};
    smtp.Body = {"Body"};
    const QJsonObject m = SendAndRead();
    EXPECT_FALSE(m["multipart"].toBool());
    // In place of the attachments, the body ends with a notice that counts both files.
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Body\r\n\r\n**2 file(s) were attached to this\r\n"
              "**message.  They could not be sent due to error during encoding\r\n");
}

TEST_F(SmtpSink, Iso8859BodyIsQuotedPrintable) {
    smtp.SetCharSet(csISO8859);
    // 300 characters exceed a quoted-printable line, so the encoded line must be split and joined
    // again on decoding.
    const std::string longLine(300, 'w');
    // The Latin-1 bytes and the literal "=" must survive quoted-printable. The trailing blank of
    // "tail " must not be stripped.
    smtp.Body = {"Caf\xE9 cr\xE8me = 3", longLine, "tail "};
    const QJsonObject m = SendAndRead();
    const std::vector<std::string> header = Strings(m["raw_header"]);
    EXPECT_EQ(header[header.size() - 2], "Content-Type: text/plain; charset=\"iso-8859-1\"");
    EXPECT_EQ(header.back(), "Content-Transfer-Encoding: quoted-printable");
    // The reader's text is converted back to Latin-1 bytes so it can be compared with the byte
    // literals.
    EXPECT_EQ(m["body"].toString().toLatin1().toStdString(),
              "Caf\xE9 cr\xE8me = 3\r\n" + longLine + "\r\ntail \r\n");
}

TEST_F(SmtpSink, UsAsciiBodyThatWouldNotSurviveGoesQuotedPrintable) {
    // A line over the servers' 998-character limit, and a Windows-1252 byte that an older
    // caller may hand in: it arrives as the character it stands for, declared as UTF-8.
    const std::string longLine(1500, 'L');
    // The literal is split after \xDF because a following "e" would otherwise extend the hex
    // escape.
    smtp.Body = {
        "Stra\xDF"
        "e 1",
        longLine};
    const QJsonObject m = SendAndRead();
    const std::vector<std::string> header = Strings(m["raw_header"]);
    EXPECT_EQ(header[header.size() - 2], "Content-Type: text/plain; charset=\"utf-8\"");
    EXPECT_EQ(header.back(), "Content-Transfer-Encoding: quoted-printable");
    // The byte arrives as U+00DF (ß), and the long line arrives in one piece.
    EXPECT_EQ(m["body"].toString().toStdString(), "Stra\u00dfe 1\r\n" + longLine + "\r\n");
}

TEST_F(SmtpSink, LineOfThirtyThousandCharactersArrivesWhole) {
    std::string line;
    // One digit is appended per step, so the loop stops at exactly 30000 characters.
    for (int i = 0; line.size() < 30000; ++i) line += std::to_string(i % 10);
    smtp.Body = {"before", line, "after"};
    const QJsonObject m = SendAndRead();
    // The line is too long for the wire as it stands, so the body goes quoted-printable.
    EXPECT_EQ(Strings(m["raw_header"]).back(), "Content-Transfer-Encoding: quoted-printable");
    EXPECT_EQ(m["body"].toString().toStdString(), "before\r\n" + line + "\r\nafter\r\n");
}

// Names, subject and body beyond ASCII read back exactly as typed, whatever the option asks.
struct CharsetCase {
    // Test name, also used by PrintTo and the instantiation's name generator.
    const char* name;
    TCharSet option;
    // Extra body line with characters outside US-ASCII.
    std::string body;
    // Charset the Content-Type must declare for this case.
    std::string charset;
};

// Lets gtest print a case by its name rather than by its raw bytes.
void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits SmtpSink's suite set-up, so this suite gets its own sink and its own count of messages.
class SmtpSinkCharset : public SmtpSink, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(SmtpSinkCharset, EveryCharacterReadsBackAsTyped) {
    const CharsetCase& c = GetParam();
    smtp.SetCharSet(c.option);
    smtp.From = "zoe@buyer.example|Zo\u00eb M\u00fcller ";
    smtp.Recipient = "orders@seller.example|\u0141ukasz W\u0105s ";
    smtp.Subject = "Caf\u00e9 13.00 \u20ac";
    // A bare "=" and a final empty line test quoted-printable escaping and the last line end.
    smtp.Body = {"Caf\u00e9 13.00 \u20ac", c.body, "=", ""};
    const QJsonObject m = SendAndRead();
    const QJsonObject shown = m["shown"].toObject();
    EXPECT_EQ(shown["From"].toString().toStdString(), "Zo\u00eb M\u00fcller <zoe@buyer.example>");
    EXPECT_EQ(shown["To"].toString().toStdString(), "\u0141ukasz W\u0105s <orders@seller.example>");
    EXPECT_EQ(shown["Subject"].toString().toStdString(), "Caf\u00e9 13.00 \u20ac");
    const std::vector<std::string> header = Strings(m["raw_header"]);
    // Each raw header line must be 7-bit and no longer than 998 characters.
    for (const std::string& line : header) {
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 128;
        })) << line;
        EXPECT_LE(line.size(), 998u);
    }
    // The display name goes as one UTF-8 Q-encoded word, with the blank written as "_".
    EXPECT_EQ(header[0], "From:     =?utf-8?Q?Zo=C3=AB_M=C3=BCller?= <zoe@buyer.example>");
    // The Content-Type is the next-to-last header line, just before the transfer encoding.
    EXPECT_EQ(header[header.size() - 2], "Content-Type: text/plain; charset=\"" + c.charset + "\"");
    EXPECT_EQ(m["body"].toString().toStdString(),
              "Caf\u00e9 13.00 \u20ac\r\n" + c.body + "\r\n=\r\n\r\n");
    // The reader must report no defects in the message.
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Options, SmtpSinkCharset, ::testing::Values(
    CharsetCase{"UsAscii", csUSASCII, "Gda\u0144sk", "utf-8"},
    CharsetCase{"Iso8859ButTheEuroHasNoByte", csISO8859, "Stra\u00dfe", "utf-8"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SmtpSink, Iso8859WhenEveryCharacterHasItsByte) {
    smtp.SetCharSet(csISO8859);
    // é, è and ÿ all have Latin-1 bytes, so the requested charset is kept.
    smtp.Body = {"Caf\u00e9 cr\u00e8me \u00ff"};
    const QJsonObject m = SendAndRead();
    // end()[-2] is the next-to-last header line.
    EXPECT_EQ(Strings(m["raw_header"]).end()[-2],
              "Content-Type: text/plain; charset=\"iso-8859-1\"");
    EXPECT_EQ(m["body"].toString().toStdString(), "Caf\u00e9 cr\u00e8me \u00ff\r\n");
}

TEST_F(SmtpSink, LongNamesFoldIntoWholeCharacterWords) {
    std::string name;
    // Thirty copies of "Ł€ " give 90 characters and 150 UTF-8 bytes. The name must fold across
    // encoded words without cutting a character in two.
    for (int i = 0; i < 30; ++i) name += "\u0141\u20ac ";
    smtp.From = "zoe@buyer.example|" + name;
    smtp.Subject = name + "end";
    const QJsonObject m = SendAndRead();
    const QJsonObject shown = m["shown"].toObject();
    // The trailing blank is dropped from the expected name. name + " end" then still equals the
    // subject that was sent.
    name.pop_back();
    EXPECT_EQ(shown["From"].toString().toStdString(), name + " <zoe@buyer.example>");
    EXPECT_EQ(shown["Subject"].toString().toStdString(), name + " end");
    // Readback alone would miss a header line that is merely too long, so line length is checked
    // as well.
    for (const std::string& line : Strings(m["raw_header"])) EXPECT_LE(line.size(), 998u);
}

// What a customer types into the name and subject comes back from a mail program's parser as
// typed: one mailbox with that display name and address, the whole subject. Only CR and LF
// become blanks (a header line can hold neither); no line goes beyond what servers take.
struct TypedHeader {
    // Test name, printed by PrintTo and used as the instantiation's suffix.
    const char* name;
    std::string displayName;  // the customer's name as typed (the dialog adds a blank)
    // Subject exactly as typed.
    std::string subject;
    std::string readName, readSubject;  // as the parser gives them back
    // A name of one word too long for any line goes as several encoded words. RFC 2047 drops
    // the blank between them; Python 3.11's address parser keeps one, so the name is read with
    // the package's RFC 2047 decoder instead.
    bool encodedWordsName = false;
};

void PrintTo(const TypedHeader& c, std::ostream* os) {
    *os << c.name;
}

class SmtpSinkTyped : public SmtpSink, public ::testing::WithParamInterface<TypedHeader> {};

TEST_P(SmtpSinkTyped, ParsesAsTyped) {
    const TypedHeader& c = GetParam();
    // Each address gets the same display name, with the trailing blank the layout expects.
    smtp.From = "cust@example.org|" + c.displayName + " ";
    smtp.Recipient = "orders@seller.example|" + c.displayName + " ";
    // A plain second mailbox checks that the first name's specials do not merge the two entries of
    // the list.
    smtp.CC = {"copy@example.org|" + c.displayName + " ", "second@example.org|Second"};
    smtp.Subject = c.subject;
    const QJsonObject m = SendAndRead();
    // "parsed" holds, for each address header, an array of [display name, address] pairs, plus the
    // decoded Subject.
    const QJsonObject parsed = m["parsed"].toObject();
    // Turns one header's pairs into a vector, so whole mailbox lists can be compared at once.
    const auto mailboxes = [&](const char* header) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const QJsonValue& v : parsed[header].toArray())
            out.emplace_back(v.toArray()[0].toString().toStdString(),
                             v.toArray()[1].toString().toStdString());
        return out;
    };
    using Boxes = std::vector<std::pair<std::string, std::string>>;
    // A name sent as several encoded words is checked through the "shown" strings instead. For
    // From, only the number of mailboxes is checked.
    if (c.encodedWordsName) {
        const QJsonObject shown = m["shown"].toObject();
        EXPECT_EQ(shown["From"].toString().toStdString(), c.readName + " <cust@example.org>");
        EXPECT_EQ(shown["To"].toString().toStdString(), c.readName + " <orders@seller.example>");
        EXPECT_EQ(mailboxes("From").size(), 1u);
    } else {
        EXPECT_EQ(mailboxes("From"), (Boxes{{c.readName, "cust@example.org"}}));
        EXPECT_EQ(mailboxes("To"), (Boxes{{c.readName, "orders@seller.example"}}));
        EXPECT_EQ(mailboxes("CC"),
                  (Boxes{{c.readName, "copy@example.org"}, {"Second", "second@example.org"}}));
    }
    EXPECT_EQ(parsed["Subject"].toString().toStdString(), c.readSubject);
    // Every raw header line must fit in 78 characters and hold no control character except tab.
    // This is stricter than the 998 limit of the other tests.
    for (const std::string& line : Strings(m["raw_header"])) {
        EXPECT_LE(line.size(), 78u) << line;
        for (char ch : line)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\t') << line;
    }
}

// A literal's bytes, NUL included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N - 1 drops only the terminating NUL. Building from a const char* would stop at the first
    // embedded NUL.
    return std::string(literal, N - 1);
}

// Builds "word0 word1 ..." to exactly `length` characters. For 7 this gives "word0 w". For 6,
// "word0 " ends in a blank, which becomes 'x' so the text never ends in a blank.
std::string LongWords(std::size_t length) {
    std::string text;
    for (int i = 0; text.size() < length; ++i) text += "word" + std::to_string(i) + " ";
    text.resize(length);
    if (text.back() == ' ') text.back() = 'x';
    return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SmtpSinkTyped, ::testing::Values(
    TypedHeader{"CommaInName", "Smith, John", "Order 42", "Smith, John", "Order 42"},
    TypedHeader{"AddressInName", "Ann <ceo@shop.example>", "Order", "Ann <ceo@shop.example>",
                "Order"},
    TypedHeader{"EverySpecial", "a(b)c[d]e:f;g@h\\i.j\"k\"", "x", "a(b)c[d]e:f;g@h\\i.j\"k\"", "x"},
    TypedHeader{"SpecialsBeyondAscii", "M\u00fcller, J\u00fcrgen <x@y>", "\u00dcber", 
                "M\u00fcller, J\u00fcrgen <x@y>", "\u00dcber"},
    TypedHeader{"LongAsciiSubjectWithBlanks", "Ann", LongWords(5000), "Ann", LongWords(5000)},
    TypedHeader{"LongAsciiWord", std::string(1100, 'n'), std::string(1200, 's'),
                std::string(1100, 'n'), std::string(1200, 's'), true},
    TypedHeader{"LongNameWithBlanks", LongWords(1100) + ", Jr.", "x", LongWords(1100) + ", Jr.",
                "x"},
    TypedHeader{"ControlCharacters", Bytes("Ann\0\x1b[2J"),
                Bytes("Order\0 42\x07\r\nBcc: evil@example.org"), Bytes("Ann\0\x1b[2J"),
                Bytes("Order\0 42\x07  Bcc: evil@example.org")}));
// clang-format on

TEST_F(SmtpSink, AttachmentNamesBeyondAsciiAreRfc2231Parameters) {
    // Both names hold non-ASCII characters: one file is text, the other 10 random bytes.
    smtp.Attachments = {TempFile("Bestellbest\u00e4tigung.txt", "text"),
                        TempFile("\u0141\u00f3d\u017a.bin", RandomBytes(10))};
    const QJsonObject m = SendAndRead();
    const QJsonArray parts = m["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["filename"].toString().toStdString(),
              "Bestellbest\u00e4tigung.txt");
    EXPECT_EQ(parts[1].toObject()["filename"].toString().toStdString(), "\u0141\u00f3d\u017a.bin");
    // The binary part's name must be a UTF-8, percent-encoded filename* parameter.
    EXPECT_EQ(Strings(parts[1].toObject()["headers"].toArray()[2]),
              (std::vector<std::string>{"Content-Disposition",
                                        "attachment; filename*=utf-8''%C5%81%C3%B3d%C5%BA.bin"}));
}

TEST_F(SmtpSink, UuencodeLayoutSaysWhatItsEightBitBodyIs) {
    smtp.SetEncoding(etUU);
    // In the uuencode layout, a UTF-8 body must still read back as typed.
    smtp.Body = {"Zo\u00eb"};
    const QJsonObject m = SendAndRead();
    EXPECT_EQ(m["body"].toString().toStdString(), "Zo\u00eb\r\n");
}

}  // namespace
