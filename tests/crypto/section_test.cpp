// The encrypted report section as scripts write it, read back by an independent reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_agreement.h"
#include "number_text.h"
#include "oracle.h"
#include "report_decryptor.h"
#include "section_fixture.h"
#include "sha1.h"

namespace {

// Group sizes in bits; a public value is written as bits / 256 lines of 64 hex digits, e.g. 1536
// bits give 384 digits on 6 lines.
constexpr int kGroups[] = {512, 768, 1024, 1536};

std::string Start(const SellerKey& key) {
    return "ReportEncryptStart(" + PublicValueText(key) + ")";
}

// Lower-case hex, the case the reader prints and the oracle is fed.
std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

// True for an empty string as well; sizes are checked apart.
bool IsUpperHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

class SectionFormat : public ::testing::TestWithParam<int>, public SectionFixture {};

// The card lines of an order, an empty line, odd and even lengths and bytes above 127, read
// back by tests/crypto/section_reader.py (Python's integers and hashlib, OpenSSL's RC4).
TEST_P(SectionFormat, IndependentReaderGetsThePlainLinesBack) {
    SKIP_WITHOUT_ORACLE();
    const int bits = GetParam();
    const SellerKey& key = TestSellerKey(bits);
    std::string lower = PublicValueText(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These lines go inside double quotes in the script, so none may hold a quote; the empty and
    // the odd-length ones test the pairing of lines.
    const std::vector<std::string> plain = {
        "4111 1111 1111 1111", "", "abc", "Expiry 12/29 ok", "Name: J\xFCrgen M\xFCller", "x"};
    std::vector<std::string> script = {"ReportAddLine(\"Order 1\")",
                                       "ReportEncryptStart(" + lower + ")"};
    for (const auto& line : plain) script.push_back("ReportAddLine(\"" + line + "\")");
    script.push_back("ReportEncryptStop");
    script.push_back("ReportAddLine(\"Thank you\")");
    ASSERT_EQ(RunLines(script), "");
    EXPECT_FALSE(report.Encrypting());

    const auto& lines = report.Lines();
    const std::size_t publicLines = static_cast<std::size_t>(bits / 256);
    // Order line, start marker, public lines, a pair per plain line, stop marker, closing line:
    // 512 bits give 1 + 1 + 2 + 12 + 1 + 1 = 18.
    ASSERT_EQ(lines.size(), 1 + 1 + publicLines + 2 * plain.size() + 1 + 1);
    EXPECT_EQ(lines[0], "Order 1");
    EXPECT_EQ(lines[1], "-----Start Encrypt " + PublicValueText(key).substr(0, 8) + " -----");
    std::string publicValue;
    for (std::size_t i = 0; i < publicLines; ++i) {
        EXPECT_EQ(lines[2 + i].size(), 64u);
        EXPECT_TRUE(IsUpperHex(lines[2 + i])) << lines[2 + i];
        publicValue += lines[2 + i];
    }
    // Each half of a pair has the plain line's length, so together a pair holds 2n hex digits, one
    // cipher byte per plain byte; the empty line gives two empty lines.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string& first = lines[2 + publicLines + 2 * i];
        const std::string& second = lines[3 + publicLines + 2 * i];
        EXPECT_EQ(first.size(), plain[i].size()) << "line " << i;
        EXPECT_EQ(second.size(), plain[i].size()) << "line " << i;
        EXPECT_TRUE(IsUpperHex(first + second));
    }
    EXPECT_EQ(lines[lines.size() - 2], "-----Stop Encrypt-----");
    EXPECT_EQ(lines.back(), "Thank you");
    EXPECT_NE(pool.Bytes(), kTestPool) << "the start stirred fresh bytes into the pool";

    // The customer's value is 2^x mod p, x being SHA-1 of the pool read as a big-endian number.
    NumberBuffer p;
    ASSERT_TRUE(SelectModulus(bits, p));
    // The exponent is hashed from kTestPool, the bytes as they were before the start stirred the
    // pool, even though the pool now holds other bytes.
    const std::string poolHex = ToHex(std::string(kTestPool.begin(), kTestPool.end()));
    const auto digest = AskOracle({"sha1 " + poolHex})[0];
    const auto expected = AskOracle({"pow 2 " + digest + " " + Hex(p.data(), bits / 32)})[0];
    // The oracle prints no leading zeros, so the zeros that pad the public lines are cut before
    // comparing.
    EXPECT_EQ(publicValue.substr(publicValue.find_first_not_of('0')), expected);

    TempFile file(".txt");
    file.Write(report.Text());
    int status = 0;
    // The reader gets the group size, the private exponent as bits / 4 digits (128 for 512 bits),
    // the modulus and the report file.
    const std::string read =
        RunCommand(kPython + " " + kTestFolder + "/section_reader.py " + std::to_string(bits) +
                       " " + WriteHexNumber(key.privateExponent, bits / 4) + " " +
                       Hex(p.data(), bits / 32) + " " + file.Path(),
                   &status);
    ASSERT_EQ(status, 0);
    std::string want;
    // One lower-case hex line per plain line; the empty line gives an empty one.
    for (const auto& line : plain) want += ToHex(line) + "\n";
    EXPECT_EQ(read, want);
}

INSTANTIATE_TEST_SUITE_P(Groups, SectionFormat, ::testing::ValuesIn(kGroups));

class Section : public ::testing::Test, public SectionFixture {
  protected:
    const SellerKey& key = TestSellerKey(512);
};

// With 512 bits the lines are the start marker, two public lines, then a pair per line. Three
// bytes make six digits split three and three, so the digits of the middle byte fall one on each
// line.
TEST_F(Section, OddLineSplitsTheMiddleByteBetweenThePair) {
    ASSERT_EQ(RunLines({Start(key), "ReportAddLine(abc)", "ReportAddLine(abcdefghijklmn)"}), "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 1 + 2 + 4u);
    EXPECT_EQ(lines[3].size(), 3u);
    EXPECT_EQ(lines[4].size(), 3u);
    EXPECT_EQ(lines[5].size(), 14u);
    EXPECT_EQ(lines[6].size(), 14u);
    EXPECT_TRUE(report.Encrypting()) << "no stop yet";
}

// With the empty line the pairs sit at 3–4, 5–6 and 7–8; without it, at 3–4 and 5–6. Since cd
// encrypts the same either way, the empty line took no keystream.
TEST_F(Section, EmptyLineGivesTwoEmptyLinesAndUsesNoKeystream) {
    ASSERT_EQ(RunLines({Start(key), "ReportAddLine(ab)", "ReportAddLine(\"\")", "ReportAddLine(cd)",
                        "ReportEncryptStop"}),
              "");
    const std::vector<std::string> with = report.Lines();
    SectionFixture again;  // the same pool as this one had before its start
    ASSERT_EQ(
        again.RunLines({Start(key), "ReportAddLine(ab)", "ReportAddLine(cd)", "ReportEncryptStop"}),
        "");
    const std::vector<std::string>& without = again.report.Lines();
    ASSERT_EQ(with.size(), without.size() + 2);
    EXPECT_EQ(with[5], "");
    EXPECT_EQ(with[6], "");
    EXPECT_EQ(with[7], without[5]) << "the line after the empty one has the same cipher text";
    EXPECT_EQ(with[8], without[6]);
}

// The card number in one section and the security code in the next, from one script with no
// key press between them: with a shared keystream the XOR of the two cipher texts would give
// one away from the other.
TEST_P(SectionFormat, TwoSectionsOfOneRunHaveTheirOwnKeystream) {
    // Needs no oracle: the two halves are compared with each other and opened with DecryptReport.
    const SellerKey& key = TestSellerKey(GetParam());
    const std::vector<std::string> body = {Start(key), "ReportAddLine(4111111111111111)",
                                           "ReportAddLine(0000000000000000)", "ReportEncryptStop"};
    std::vector<std::string> twice = body;
    twice.insert(twice.end(), body.begin(), body.end());
    ASSERT_EQ(RunLines(twice), "");
    const std::vector<std::string> lines = report.Lines();
    // Both sections have the same shape, so the report splits into two equal halves.
    ASSERT_EQ(lines.size() % 2, 0u);
    const std::size_t half = lines.size() / 2,
                      publicLines = static_cast<std::size_t>(key.bits / 256);
    const std::vector<std::string> first(lines.begin(), lines.begin() + static_cast<long>(half));
    const std::vector<std::string> second(lines.begin() + static_cast<long>(half), lines.end());
    EXPECT_EQ(first[0], second[0]) << "the same start marker";
    // Each start gives a new public value, so its lines differ. The cipher lines differ too, up to
    // the stop marker, which is the same and which the loop bound leaves out.
    for (std::size_t i = 1; i <= publicLines; ++i)
        EXPECT_NE(first[i], second[i]) << "public value line " << i;
    for (std::size_t i = 1 + publicLines; i + 1 < half; ++i)
        EXPECT_NE(first[i], second[i]) << "cipher line " << i;

    // Both still open with the seller's key.
    const DecryptedReport read = DecryptReport(report.Text(), key);
    EXPECT_EQ(read.decrypted, 2);
    // The expected section: start marker, the two plain lines and the stop marker, each ending in
    // CR LF.
    const std::string section =
        first[0] + "\r\n4111111111111111\r\n0000000000000000\r\n" + first[half - 1] + "\r\n";
    EXPECT_EQ(read.text, section + section) << "each between its start and stop lines";
}

// A start inside an open section is a no-op: the report equals that of a run with one start from
// the same starting pool, public lines and keystream included.
TEST_F(Section, SecondStartChangesNothingAndKeystreamRunsOn) {
    ASSERT_EQ(RunLines({Start(key), "ReportAddLine(one)", Start(key), "ReportAddLine(two)",
                        "ReportEncryptStop"}),
              "");
    const std::vector<std::string> twice = report.Lines();
    SectionFixture once;  // the same pool as this one had before its start
    ASSERT_EQ(once.RunLines(
                  {Start(key), "ReportAddLine(one)", "ReportAddLine(two)", "ReportEncryptStop"}),
              "");
    EXPECT_EQ(twice, once.report.Lines());
}

TEST_F(Section, StopWithoutSectionAndClearInsideOne) {
    // A stop outside a section adds nothing.
    ASSERT_EQ(RunLines({"ReportAddLine(a)", "ReportEncryptStop"}), "");
    EXPECT_EQ(report.Lines(), std::vector<std::string>{"a"});

    // This run adds to the same report. ReportClear drops everything, the earlier a included, and
    // ends the section, so x is plain and the stop finds no section.
    ASSERT_EQ(RunLines({Start(key), "ReportAddLine(secret)", "ReportClear", "ReportAddLine(x)",
                        "ReportEncryptStop"}),
              "");
    EXPECT_EQ(report.Lines(), std::vector<std::string>{"x"})
        << "dropped section, later lines plain, no stop";
    EXPECT_FALSE(report.Encrypting());
}

TEST_F(Section, LineBreaksOtherThanCrLfAreEncryptedInsideTheirLine) {
    // The variable holds LF, CR LF and CR, and only CR LF splits it: a LF b and c CR d, three
    // bytes each, give two pairs after the start marker and the two public lines.
    ASSERT_EQ(RunLines({Start(key), "ReportAddLine(v01)"},
                       [](Interpreter& in) { in.SetVariable(1, std::string("a\nb\r\nc\rd")); }),
              "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 3 + 4u);
    EXPECT_EQ(lines[3].size(), 3u) << "a LF b";
    EXPECT_EQ(lines[5].size(), 3u) << "c CR d";
}

// Without fresh random bytes no section may start: it could repeat the last one's keystream.
TEST(SectionStart, RandomSourceThatFailsEndsTheRunWithNothingAppended) {
    ReportBuffer report;
    // A pool whose random source always throws; Start must pass the message through as a
    // ScriptError.
    EntropyPool pool(kTestPool, [](std::uint8_t*, std::size_t) {
        throw std::runtime_error("No random numbers from the system: test");
    });
    EncryptedSection section(report, pool);
    try {
        section.Start(PublicValueText(TestSellerKey(512)));
        FAIL() << "no error";
    } catch (const ScriptError& error) {
        EXPECT_STREQ(error.what(), "No random numbers from the system: test");
    }
    // The failed start left no marker, no open section and the pool's bytes unchanged.
    EXPECT_TRUE(report.Lines().empty());
    EXPECT_FALSE(report.Encrypting());
    EXPECT_EQ(pool.Bytes(), kTestPool);
}

// The value is a function, so keys are made when the test runs, not when the suite is built.
struct BadValue {
    const char* name;
    std::function<std::string()> value;
    std::string message;
};

void PrintTo(const BadValue& value, std::ostream* out) {
    *out << value.name;
}

class SectionRefuses : public ::testing::TestWithParam<BadValue>, public SectionFixture {};

// A bad seller value ends the whole chain of runs: nothing is appended, the lines meant for
// the section are not added at all, and the report stays plain.
TEST_P(SectionRefuses, WithAnErrorAndNothingAppended) {
    const std::string value = GetParam().value();
    const std::string error =
        RunLines({"ReportAddLine(before)", "ReportEncryptStart(" + value + ")",
                  "ReportAddLine(4111111111111111)", "ReportEncryptStop"});
    EXPECT_EQ(error, GetParam().message);
    // The error ends the run at the start, so the card line and the stop never run.
    EXPECT_EQ(report.Lines(), std::vector<std::string>{"before"});
    EXPECT_FALSE(report.Encrypting());
}

std::string ValidValue() {
    return PublicValueText(TestSellerKey(512));
}

// Left-pads with zeros to the given number of digits.
std::string PadTo(int digits, const std::string& value) {
    return std::string(static_cast<std::size_t>(digits) - value.size(), '0') + value;
}

// The 768-bit modulus with one taken from its element 0, written as 192 digits, 768 / 4.
std::string PrimeMinusOne() {
    NumberBuffer p;
    SelectModulus(768, p);
    p[0] -= 1;
    return WriteHexNumber(p, 192);
}

// The accepted lengths are 64, 128, 192, 256 and 384 digits. The group named in a refusal follows
// the length, e.g. 128 zeros for 512 bits and 384 Fs for 1536. A digit error quotes an
// eight-character piece after '$'.
INSTANTIATE_TEST_SUITE_P(
    BadValues, SectionRefuses,
    ::testing::Values(
        BadValue{"NoHexDigit", [] { return ValidValue().substr(0, 120) + "0123G567"; },
                 "'$0123G567' is not a valid integer value"},
        BadValue{"VariableReference", [] { return "v01" + std::string(125, '0'); },
                 "'$v0100000' is not a valid integer value"},
        BadValue{"Empty", [] { return std::string(); },
                 "The seller's public value has 0 hexadecimal digits; it needs 64, 128, 192, 256 "
                 "or 384"},
        BadValue{"OneGroup", [] { return std::string("0123ABCD"); },
                 "The seller's public value has 8 hexadecimal digits; it needs 64, 128, 192, 256 "
                 "or 384"},
        BadValue{"OneDigitShort", [] { return ValidValue().substr(1); },
                 "The seller's public value has 127 hexadecimal digits; it needs 64, 128, 192, 256 "
                 "or 384"},
        BadValue{"TooLong",
                 [] { return ValidValue() + ValidValue() + ValidValue() + ValidValue(); },
                 "The seller's public value has 512 hexadecimal digits; it needs 64, 128, 192, 256 "
                 "or 384"},
        BadValue{"Zero", [] { return PadTo(128, "0"); },
                 "The seller's public value is no valid key for the 512-bit group"},
        BadValue{"One", [] { return PadTo(256, "1"); },
                 "The seller's public value is no valid key for the 1024-bit group"},
        BadValue{"PrimeMinusOne", [] { return PrimeMinusOne(); },
                 "The seller's public value is no valid key for the 768-bit group"},
        BadValue{"AboveThePrime", [] { return std::string(384, 'F'); },
                 "The seller's public value is no valid key for the 1536-bit group"},
        BadValue{"SealedNoHexDigit", [] { return std::string(56, 'A') + "0123G567"; },
                 "'$0123G567' is not a valid integer value"},
        BadValue{"SealedZero", [] { return std::string(64, '0'); },
                 "The seller's public value is no valid sealed key"},
        BadValue{"SealedSmallOrder", [] { return "01" + std::string(62, '0'); },
                 "The seller's public value is no valid sealed key"}),
    [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.name); });

}  // namespace
