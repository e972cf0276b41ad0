// The mail reader on small messages as servers store them, and the order book's export rules
// where a fault would leak card lines or break a spreadsheet.
#include <gtest/gtest.h>

#include "imap_mailbox.h"
#include "mail_reader.h"
#include "order_export.h"

namespace {

const std::string kHead =
    "Received: from buyer by mail.shop.example; Sun, 13 Dec 2026 09:30:00 +0000\n"
    "From:     =?utf-8?Q?Zo=C3=AB_M=C3=BCller?= <zoe@buyer.example>\n"
    "To:       Shop <orders@shop.example>\n"
    "Subject:  =?utf-8?Q?Caf=C3=A9?=\n"
    "Mime-Version: 1.0\n";

TEST(MailReader, EveryTransferEncodingAndCharsetGivesTheSameText) {
    const std::string want = "Name: Zo\u00eb\nCard: 4111 1111 1111 1111\n";
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"quoted-printable, soft break in a line",
         "Content-Type: text/plain; charset=\"utf-8\"\n"
         "Content-Transfer-Encoding: quoted-printable\n\nName: Zo=C3=AB\nCard: 4111 11=\n"
         "11 1111 1111\n"},
        {"base64, CR LF",
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n"
         "TmFtZTogWm/DqwpDYXJkOiA0MTExIDExMTEgMTExMSAxMTExCg==\r\n"},
        {"ISO-8859-1, 8bit",
         "Content-Type: text/plain; charset=iso-8859-1\n"
         "Content-Transfer-Encoding: 8bit\n\nName: Zo\xEB\n"
         "Card: 4111 1111 1111 1111\n"},
        {"multipart: the text part, not the picture",
         "Content-Type: multipart/mixed; boundary=\"b\"\n\nintro\n--b\n"
         "Content-Type: text/plain; charset=utf-8\n\nName: Zo\xC3\xAB\n"
         "Card: 4111 1111 1111 1111\n--b\nContent-Type: image/png\n"
         "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--b--\n"},
        {"uuencoded file in a plain body",
         "\nbegin 600 order.txt\n"
         "E3F%M93H@6F_#JPI#87)D.B`T,3$Q(#$Q,3$@,3$Q,2`Q,3$Q\"@``\n"
         "`\nend\n"},
    };
    for (const auto& c : cases) {
        const MailMessage m = ReadMailMessage(kHead + c.message);
        EXPECT_EQ(m.text.substr(m.text.find("Name:")), want) << c.name;
        EXPECT_TRUE(m.problems.empty()) << c.name << ": " << m.problems[0];
        EXPECT_EQ(m.fromName, "Zo\u00eb M\u00fcller") << c.name;
        EXPECT_EQ(m.fromAddress, "zoe@buyer.example");
        EXPECT_EQ(m.subject, "Caf\u00e9");
        EXPECT_EQ(m.received, 1797154200) << "from the Received line";
    }
}

TEST(MailReader, BrokenMailSaysWhy) {
    const struct {
        std::string message, problem;
    } cases[] = {
        {kHead + "Content-Transfer-Encoding: base64\n\nTmFtZTogWm/Dqw",
         "part 1: its base64 text is cut short"},
        {kHead + "Content-Type: text/plain; charset=x-klingon\n\nName\n",
         "part 1 names the unknown character set \"x-klingon\"; read as UTF-8 or Windows-1252"},
        {kHead, "the message has no body"},
    };
    for (const auto& c : cases) {
        const MailMessage m = ReadMailMessage(c.message);
        EXPECT_NE(std::find(m.problems.begin(), m.problems.end(), c.problem), m.problems.end())
            << c.problem << "\n"
            << (m.problems.empty() ? "(none)" : m.problems[0]);
    }
}

TEST(MailReader, MboxKeepsEachMessagesOwnBytes) {
    const std::string first = kHead + "\nfirst order\n";
    const std::string second = "From: Ann <ann@x.example>\nSubject: two\n\nsecond order\n";
    const std::string mbox = "From ann@x.example Sun Dec 13 09:30:00 2026\n" + first +
                             "\nFrom ann@x.example Sun Dec 13 09:31:00 2026\n" + second;
    ASSERT_TRUE(LooksLikeMbox(mbox));
    const std::vector<MailMessage> messages = ReadMbox(mbox);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].raw.find("first order"), std::string::npos);
    EXPECT_EQ(messages[0].raw.find("From ann"), std::string::npos) << "no mbox line";
    EXPECT_NE(MessageDigest(messages[0].raw), MessageDigest(messages[1].raw));
    EXPECT_EQ(messages[1].subject, "two");
    EXPECT_EQ(messages[1].text, "second order\n");
}

TEST(MailReader, OnlyAMailHeaderMakesAMessage) {
    EXPECT_TRUE(LooksLikeMessage(kHead + "\nbody\n"));
    EXPECT_TRUE(LooksLikeMessage("From: a@b\r\nTo: c@d\r\n\r\nbody\r\n"));
    // Reports whose first lines look like fields stay plain text.
    EXPECT_FALSE(LooksLikeMessage("Name: Ann\nFrom: the web shop\n\nCard: 4111\n"));
    EXPECT_FALSE(LooksLikeMessage("From: Ann\nnot a field\nTo: x\n"));
    EXPECT_FALSE(LooksLikeMessage("ORDER FOR NORTHWIND TEA\n"));
    EXPECT_FALSE(LooksLikeMessage(""));
    EXPECT_FALSE(LooksLikeMbox("From the Northwind shop\nOrder 7\n"));
}

Order OrderWith(const std::string& lines) {
    Order order;
    order.number = 3;
    order.lines = lines;
    return order;
}

TEST(OrderExport, CardLinesStayOutUnlessAsked) {
    const std::string sealed =
        "Order\n-----Start Sealed 9C07175A -----\nCard: 4111\n-----Stop Sealed-----\nTotal 5\n";
    EXPECT_EQ(ExportedLines(OrderWith(sealed), false), "Order\nTotal 5\n");
    EXPECT_EQ(ExportedLines(OrderWith(sealed), true), sealed);
    // Quoted in a reply, and a legacy section whose stop line never came: all to the end.
    EXPECT_EQ(ExportedLines(OrderWith("> Order\n> -----Start Encrypt AB22FBFB -----\n> Card: 4111\n"
                                      "> Total 5\n"),
                            false),
              "> Order\n");
}

TEST(OrderExport, CsvIsRfc4180AndSafeForSpreadsheets) {
    Order order = OrderWith("Total: 12.50\nNote: \"fast\", please\n");
    order.fromName = "=HYPERLINK(\"http://x\")";
    order.subject = "-12.5";
    order.fromAddress = "+notanumber@x";
    const std::string csv = OrdersAsCsv({order}, {{{"Total", "Total: (.*)"}}, false});
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row,
              "3,,new,\"'=HYPERLINK(\"\"http://x\"\")\",'+notanumber@x,-12.5,12.50,,"
              "\"Total: 12.50\nNote: \"\"fast\"\", please\n\"\r\n");
}

TEST(ImapAddress, ReadAndWrittenAgainWithoutAPassword) {
    const struct {
        const char *text, *name, *error;
    } cases[] = {
        {"imaps://shop@mail.example.org/INBOX", "imaps://shop@mail.example.org/INBOX", ""},
        {"imaps://shop%40example.org@mail.example.org:1993",
         "imaps://shop@example.org@mail.example.org:1993/INBOX", ""},
        {"imap://shop@[::1]:143/Orders/2026", "imap://shop@[::1]:143/Orders/2026", ""},
        {"imaps://shop:secret@mail.example.org/INBOX", "", "ORDERFORM_IMAP_PASSWORD"},
        {"imaps://mail.example.org/INBOX", "", "names no user"},
        {"imaps://shop@mail.example.org:99999/", "", "no number from 1 to 65535"},
        {"https://shop@mail.example.org/", "", "no imaps://"},
    };
    for (const auto& c : cases) {
        ImapAddress address;
        std::string error;
        const bool ok = ParseImapAddress(c.text, address, error);
        EXPECT_EQ(ok, *c.error == 0) << c.text << ": " << error;
        if (ok) {
            EXPECT_EQ(address.Name(), c.name);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.find("secret"), std::string::npos) << "never repeated";
        }
    }
}

}  // namespace
