// Header values beyond ASCII: encoded words, RFC 2231 parameters, the date and the message id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "header_encoding.h"

namespace {

struct HeaderCase {
    std::string given;
    std::string phrase;  // HeaderPhrase
    std::string text;    // HeaderText
};

class HeaderValue : public ::testing::TestWithParam<HeaderCase> {};
TEST_P(HeaderValue, IsEncodedOnlyBeyondAscii) {
    EXPECT_EQ(HeaderPhrase(GetParam().given), GetParam().phrase);
    EXPECT_EQ(HeaderText(GetParam().given), GetParam().text);
}

// RFC 2047 5(3): in a "Q" word only letters, digits and ! * + - / stand for themselves, a
// blank is "_", everything else (also "_", "=", "?", "," and quotes) is "=XX".
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, HeaderValue, ::testing::Values(
    HeaderCase{"Ann Buyer ", "Ann Buyer ", "Ann Buyer "},  // ASCII as held
    HeaderCase{"", "", ""},
    HeaderCase{"Zo\u00eb M\u00fcller ", "=?utf-8?Q?Zo=C3=AB_M=C3=BCller?= ",
               "=?utf-8?Q?Zo=C3=AB_M=C3=BCller_?="},
    HeaderCase{"  \u00c9", "  =?utf-8?Q?=C3=89?= ", "=?utf-8?Q?__=C3=89?="},
    HeaderCase{"M\u00fcller, \"Z\" a_b=c?", "=?utf-8?Q?M=C3=BCller=2C_=22Z=22_a=5Fb=3Dc=3F?= ",
               "=?utf-8?Q?M=C3=BCller=2C_=22Z=22_a=5Fb=3Dc=3F?="},
    HeaderCase{"Caf\xE9", "=?utf-8?Q?Caf=C3=A9?= ", "=?utf-8?Q?Caf=C3=A9?="}));  // Windows-1252
// clang-format on

TEST(EncodedWords, StayWithinSeventyFiveCharactersAndKeepCharactersWhole) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "\u20ac\U0001F600x";
    const std::string words = EncodedWords(text);
    std::size_t start = 0;
    int count = 0;
    std::string decoded;
    while (start < words.size()) {
        std::size_t end = words.find("\r\n ", start);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(start, end - start);
        EXPECT_LE(word.size(), 75u) << word;
        ASSERT_EQ(word.rfind("=?utf-8?Q?", 0), 0u) << word;
        ASSERT_EQ(word.substr(word.size() - 2), "?=");
        // Each word decodes to whole UTF-8 characters on its own.
        std::string bytes;
        const std::string payload = word.substr(10, word.size() - 12);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            if (payload[i] == '=') {
                bytes.push_back(
                    static_cast<char>(std::stoi(payload.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                bytes.push_back(payload[i] == '_' ? ' ' : payload[i]);
            }
        }
        EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0xC0, 0x80) << word;
        decoded += bytes;
        ++count;
        start = end + 3;
    }
    EXPECT_GT(count, 1);
    EXPECT_EQ(decoded, text);
}

// Display names: plain words as held, specials in a quoted string (quotes and backslashes
// escaped), control characters and words too long to fold as encoded words.
TEST(HeaderPhrase, QuotesSpecialsAndEncodesWhatCannotBeQuoted) {
    const struct {
        std::string given, phrase;
    } cases[] = {
        {"Smith, John ", "\"Smith, John\" "},
        {"  Ann <ceo@shop.example>", "  \"Ann <ceo@shop.example>\" "},
        {"J. \"Jo\" O\\Neil ", "\"J. \\\"Jo\\\" O\\\\Neil\" "},
        {"Ann Buyer", "Ann Buyer"},
        {"   ", "   "},
        {std::string("A\0B ", 4), "=?utf-8?Q?A=00B?= "},
        {"Tab\there ", "Tab\there "},
        // A mail program would decode what looks like an encoded word (found by fuzzing).
        {"=?utf-8?Q?Bob?= ", "=?utf-8?Q?=3D=3Futf-8=3FQ=3FBob=3F=3D?= "},
        {std::string(61, 'n') + " ", "=?utf-8?Q?" + std::string(61, 'n') + "?= "},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderPhrase(c.given), c.phrase) << c.given;
}

// Long header lines fold at blanks into lines of at most 78, and unfold to what they were.
TEST(FoldHeader, FoldsAtBlanksWithinTheWidthAndUnfoldsToTheSame) {
    std::string subject = "Subject:  ";
    for (int i = 0; i < 300; ++i) subject += "word" + std::to_string(i) + (i % 7 ? " " : "   ");
    subject += "end";
    const std::string folded = FoldHeader(subject);
    std::string unfolded;
    std::size_t from = 0;
    for (std::size_t at; (at = folded.find("\r\n", from)) != std::string::npos; from = at + 2) {
        const std::string line = folded.substr(from, at - from);
        EXPECT_LE(line.size(), 78u) << line;
        EXPECT_NE(line.find_first_not_of(" "), std::string::npos) << "no line of blanks alone";
        unfolded += line;
        EXPECT_EQ(folded[at + 2], ' ') << "a folded line goes on with its blank";
    }
    unfolded += folded.substr(from);
    EXPECT_EQ(unfolded, subject);

    // A word with no blank in it stays whole; short lines and lines folded by encoded words stay
    // as they are.
    const std::string word = "Subject:  " + std::string(200, 'x');
    std::string wordFolded = FoldHeader(word);
    EXPECT_NE(wordFolded.find(std::string(200, 'x')), std::string::npos);
    wordFolded.erase(std::remove(wordFolded.begin(), wordFolded.end(), '\r'), wordFolded.end());
    wordFolded.erase(std::remove(wordFolded.begin(), wordFolded.end(), '\n'), wordFolded.end());
    EXPECT_EQ(wordFolded, word);
    EXPECT_EQ(FoldHeader("To:       Ann <a@b>"), "To:       Ann <a@b>");
    const std::string encoded = "Subject:  " + EncodedWords(std::string(300, 'e'), 10);
    EXPECT_EQ(FoldHeader(encoded), encoded);
    for (std::size_t from = 0, at; from < encoded.size(); from = at + 2) {
        at = encoded.find("\r\n", from);
        if (at == std::string::npos) at = encoded.size();
        EXPECT_LE(at - from, 76u) << "encoded words fit their lines, the first one too";
    }
}

TEST(HeaderParameter, QuotedWhenAsciiElseRfc2231) {
    EXPECT_EQ(HeaderParameter("name", "Licence.TXT"), "name=\"Licence.TXT\"");
    EXPECT_EQ(HeaderParameter("filename", "\u0141\u00f3d\u017a 1.bin"),
              "filename*=utf-8''%C5%81%C3%B3d%C5%BA%201.bin");
    // A quote would end the quoted form early.
    EXPECT_EQ(HeaderParameter("name", "a\"b.txt"), "name*=utf-8''a%22b.txt");
}

// Sets the C library's time zone (none: the system's own).
void SetZone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    zone ? setenv("TZ", zone, 1) : unsetenv("TZ");
    tzset();
#endif
}

TEST(MailDate, LocalTimeWithItsOffsetInEnglish) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const std::time_t when = 1797131106;  // 2026-12-13 03:05:06 UTC
    SetZone("UTC0");
    EXPECT_EQ(MailDate(when), "Sun, 13 Dec 2026 03:05:06 +0000");
    SetZone("XST+5:30");  // 5 h 30 min west of UTC
    EXPECT_EQ(MailDate(when), "Sat, 12 Dec 2026 21:35:06 -0530");
    SetZone("YST-1");
    EXPECT_EQ(MailDate(when), "Sun, 13 Dec 2026 04:05:06 +0100");
    SetZone(old ? saved.c_str() : nullptr);
}

TEST(MessageId, TheSendersDomainWhenItIsOne) {
    EXPECT_EQ(MessageId("abc", "ann@buyer.example"), "<abc@buyer.example>");
    EXPECT_EQ(MessageId("abc", "odd@name@mail.example"), "<abc@mail.example>");
    EXPECT_EQ(MessageId("abc", "nodomain"), "<abc@localhost>");
    EXPECT_EQ(MessageId("abc", "ann@"), "<abc@localhost>");
    EXPECT_EQ(MessageId("abc", "ann@bad domain>"), "<abc@localhost>");
    EXPECT_EQ(MessageId("abc", "ann@a..b"), "<abc@localhost>");
    EXPECT_EQ(MessageId("abc", "ann@m\u00fcller.example"), "<abc@localhost>");
}

}  // namespace
