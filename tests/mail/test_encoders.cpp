// The content encoders against their line rules and edge cases, and round trips of their output
// through Python's own decoders (base64, binascii, quopri).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base64_encoder.h"
#include "mime_boundary.h"
#include "mime_error.h"
#include "quoted_printable_encoder.h"
#include "uu_encoder.h"

namespace {

using Lines = std::vector<std::string>;

template <class Encoder>
Lines EncodeText(const std::string& input) {
    std::istringstream in(input);
    Lines out;
    Encoder encoder(in, out);
    encoder.Encode();
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct LinesCase {
    const char* name;
    std::string input;
    Lines expected;
};

// Base64 vectors from RFC 4648 section 10; the 57-byte boundary from the line rule.
class Base64Lines : public testing::TestWithParam<LinesCase> {};
TEST_P(Base64Lines, MatchesTable) {
    EXPECT_EQ(EncodeText<TBase64>(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Encoders, Base64Lines,
    testing::Values(LinesCase{"empty", "", {}}, LinesCase{"one", "f", {"Zg=="}},
                    LinesCase{"two", "fo", {"Zm8="}}, LinesCase{"three", "foo", {"Zm9v"}},
                    LinesCase{"six", "foobar", {"Zm9vYmFy"}},
                    LinesCase{"full_chunk", std::string(57, 'A'), {Repeat("QUFB", 19), ""}},
                    LinesCase{"chunk_and_one", std::string(58, 'A'), {Repeat("QUFB", 19), "QQ=="}}),
    [](const auto& info) { return std::string(info.param.name); });

class UULines : public testing::TestWithParam<LinesCase> {};
TEST_P(UULines, MatchesTable) {
    EXPECT_EQ(EncodeText<TUUCode>(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Encoders, UULines,
    testing::Values(
        LinesCase{"empty", "", {}},
        // n a multiple of 3 carries one fill character more than the data needs.
        LinesCase{"cat", "Cat", {"#0V%T`"}}, LinesCase{"one", "A", {"!00"}},
        LinesCase{"two", "AB", {"\"04("}},
        LinesCase{"zeros_45", std::string(45, '\0'), {"M" + std::string(60, '`'), "``"}},
        LinesCase{"zeros_46", std::string(46, '\0'), {"M" + std::string(60, '`'), "!``"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quoted-printable: escapes, the 65-character cut with the blank search, and line ends.
class QuotedPrintableLines : public testing::TestWithParam<LinesCase> {};
TEST_P(QuotedPrintableLines, MatchesTable) {
    EXPECT_EQ(EncodeText<TQuotedPrintable>(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Encoders, QuotedPrintableLines,
    testing::Values(LinesCase{"equals", "a=b", {"a=3Db"}}, LinesCase{"tab", "\t", {"=09"}},
                    LinesCase{"high_byte", "\xE9", {"=E9"}},
                    // DEL is no printable character either (found by fuzzing).
                    LinesCase{"delete",
                              "a\x7F"
                              "b",
                              {"a=7Fb"}},
                    LinesCase{"two_equals", "==", {"=3D=3D"}},
                    LinesCase{"blanks_kept", " a  ", {" a  "}},
                    LinesCase{"blank_at_60",
                              std::string(59, 'x') + " " + std::string(10, 'y'),
                              {std::string(59, 'x') + "=", " " + std::string(10, 'y')}},
                    LinesCase{"exactly_65", std::string(65, 'z'), {std::string(65, 'z') + "=", ""}},
                    LinesCase{"no_blank_130",
                              std::string(130, 'z'),
                              {std::string(65, 'z') + "=", std::string(65, 'z') + "=", ""}},
                    LinesCase{"crlf_lines", "ab\r\ncd\r\n", {"ab", "cd"}},
                    LinesCase{"crlf_blank_line", "ab\r\n\r\ncd\r\n", {"ab", "", "cd"}},
                    // Bare line ends each end a line, so no empty line is lost.
                    LinesCase{"lf_lf", "ab\n\ncd", {"ab", "", "cd"}},
                    LinesCase{"lf_cr", "ab\n\rcd", {"ab", "", "cd"}},
                    LinesCase{"cr_cr", "ab\r\rcd", {"ab", "", "cd"}},
                    // The input's last byte is always content.
                    LinesCase{"last_byte_lf", "ab\n", {"ab=0A"}}, LinesCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuotedPrintable, AppendsToOutputAndStopsAtTooLargeParagraph) {
    std::istringstream in("first\r\n" + std::string(TQuotedPrintable::kParagraphBuffer + 1, 'q'));
    Lines out{"kept"};
    TQuotedPrintable encoder(in, out);
    try {
        encoder.Encode();
        FAIL() << "no error for an over-long paragraph";
    } catch (const EMIMEError& e) {
        EXPECT_STREQ(e.what(), "Paragraph is too large");
    }
    EXPECT_EQ(out, (Lines{"kept", "first"}));

    // A paragraph that just fills the buffer is still encoded.
    std::istringstream fits(std::string(TQuotedPrintable::kParagraphBuffer, 'q') + "\r\n");
    Lines fitted;
    TQuotedPrintable(fits, fitted).Encode();
    EXPECT_EQ(fitted.size(), TQuotedPrintable::kParagraphBuffer / 65 + 1);
}

TEST(ChunkEncoder, PercentEventsAndCancel) {
    std::string input(57 * 20 + 5, 'p');
    std::istringstream in(input);
    Lines out;
    TBase64 encoder(in, out);
    std::vector<int> seen;
    int starts = 0, ends = 0, pumps = 0;
    encoder.OnEncodeStart = [&](TChunkEncoder&) { ++starts; };
    encoder.OnEncodeProgress = [&](TChunkEncoder& e) { seen.push_back(e.Percent); };
    encoder.OnEncodeEnd = [&](TChunkEncoder&) { ++ends; };
    encoder.ProcessEvents = [&] { ++pumps; };
    encoder.Encode();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(out.size(), 21u);
    ASSERT_FALSE(seen.empty());
    for (int p : seen) EXPECT_EQ(p % 10, 0) << p;
    EXPECT_EQ(seen.back(), 100);

    // Cancelling from the progress event stops after the chunk and empties the output.
    std::istringstream again(input);
    Lines partial;
    TUUCode uu(again, partial);
    uu.OnEncodeProgress = [&](TChunkEncoder& e) {
        if (e.Percent > 0) e.Canceled = true;
    };
    uu.Encode();
    EXPECT_TRUE(uu.Canceled);
    EXPECT_TRUE(partial.empty());
    EXPECT_EQ(uu.Percent, 100);
}

TEST(MimeBoundary, EightDigitsWithoutNine) {
    for (unsigned seed = 0; seed < 200; ++seed) {
        const std::string b = MakeBoundary(seed);
        ASSERT_EQ(b.size(), 8u);
        for (char c : b) ASSERT_TRUE(c >= '0' && c <= '8') << b;
    }
    EXPECT_EQ(MakeBoundary(7), MakeBoundary(7));
}

// Round trips: random bytes of awkward sizes, encoded here and decoded by Python.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string TempPath(const std::string& name) {
    return testing::TempDir() + "/mail_encoders_" + name;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs a Python decoder over the encoded lines (one per text line) and returns its bytes.
std::string PythonDecode(const Lines& lines, const std::string& program, const std::string& tag) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string in = TempPath(tag + "_lines.txt"), out = TempPath(tag + "_decoded.bin");
    WriteFile(in, text);
    std::remove(out.c_str());
    const std::string command = "/usr/bin/python3 -c '" + program + "' " + in + " " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(out);
}

constexpr const char* kBase64Decode =
    "import base64,sys; d=open(sys.argv[1],\"rb\").read(); "
    "open(sys.argv[2],\"wb\").write(base64.b64decode(d.replace(b\"\\n\",b\"\"), validate=True))";
constexpr const char* kUUDecode =
    "import binascii,sys; ls=open(sys.argv[1],\"rb\").read().split(b\"\\n\")[:-1]; "
    "open(sys.argv[2],\"wb\").write(b\"\".join(binascii.a2b_uu(l) for l in ls))";
constexpr const char* kQuopriDecode =
    "import quopri,sys; d=open(sys.argv[1],\"rb\").read(); "
    "open(sys.argv[2],\"wb\").write(quopri.decodestring(d))";

TEST(EncoderRoundTrip, Base64AndUUThroughPython) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python decoders run on Linux only";
#endif
    for (std::size_t n : {1u, 2u, 3u, 44u, 45u, 46u, 56u, 57u, 58u, 114u, 4096u, 100003u}) {
        const std::string data = RandomBytes(n, static_cast<unsigned>(n));
        EXPECT_EQ(PythonDecode(EncodeText<TBase64>(data), kBase64Decode, "b64"), data) << n;
        EXPECT_EQ(PythonDecode(EncodeText<TUUCode>(data), kUUDecode, "uu"), data) << n;
    }
}

TEST(EncoderRoundTrip, QuotedPrintableThroughPython) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python decoders run on Linux only";
#endif
    // Text paragraphs (no line end inside), with every byte value but CR and LF, blanks placed to
    // exercise the cut; the decoder's line ends come back as LF.
    std::mt19937 gen(5);
    std::string input, expected;
    for (int p = 0; p < 60; ++p) {
        std::string paragraph;
        const std::size_t len = gen() % 300;
        for (std::size_t i = 0; i < len; ++i) {
            unsigned char c = static_cast<unsigned char>(gen() & 0xFF);
            if (c == '\r' || c == '\n') c = ' ';
            if (gen() % 5 == 0) c = ' ';
            paragraph.push_back(static_cast<char>(c));
        }
        // Trailing blanks of a line do not survive quoted-printable decoding.
        while (!paragraph.empty() && (paragraph.back() == ' ' || paragraph.back() == '\t'))
            paragraph.back() = 'x';
        input += paragraph + "\r\n";
        expected += paragraph + "\n";
    }
    EXPECT_EQ(PythonDecode(EncodeText<TQuotedPrintable>(input), kQuopriDecode, "qp"), expected);
}

}  // namespace
