// The sealed report section as scripts write it, read back by libsodium's own opening and by
// an independent reader (Python's nacl): a box sealing the order above, one box a line, and an
// end box counting the lines, all with the section's id.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "number_text.h"
#include "oracle.h"
#include "sealed_box.h"
#include "section_fixture.h"

namespace {

// Opens one hex box with the key's sealed pair and parses its message. A box that does not open
// and a message ReadSectionBox rejects both give nullopt, so a test can assert on the result
// before it reads number, id, kind and payload.
std::optional<SectionBox> Open(const SellerKey& key, const std::string& hex) {
    const auto message = OpenSealedMessage(key.sealedPublic, key.sealedPrivate, hex);
    return message ? ReadSectionBox(*message) : std::nullopt;
}

std::string ToHex(std::string_view bytes) {
    return UpperHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct SealedCase {
    const char* name;
    std::vector<std::string> lines;
};

void PrintTo(const SealedCase& c, std::ostream* out) {
    *out << c.name;
}

// 300 lines, so the box numbers run to 300 and the end box counts past what one byte holds.
std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("item " + std::to_string(i));
    return lines;
}

// One line of every byte from 1 to 255 except CR, LF and the double quote: 252 bytes, with zero
// left out as well.
std::string EveryByte() {
    std::string line;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n' && b != '"') line += static_cast<char>(b);
    return line;
}

class SealedFormat : public ::testing::TestWithParam<SealedCase>, public SectionFixture {};

TEST_P(SealedFormat, EveryLineIsOneBoxThatBothReadersOpen) {
    SKIP_WITHOUT_ORACLE();
    const SellerKey& key = TestSealedKey();
    // The start gets the value in lower case, while the marker checked below is built from
    // PublicValueText as it stands, so the marker does not copy the argument's case.
    std::string lower = PublicValueText(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto& plain = GetParam().lines;
    // Lines come from a variable, so that any byte reaches the section as it is.
    ASSERT_EQ(RunLines({"ReportAddLine(\"Order 1\")", "ReportEncryptStart(" + lower + ")"}), "");
    // Each line is its own run of the fixture; the open section, its numbering and its id carry
    // over from run to run.
    for (const auto& line : plain)
        ASSERT_EQ(
            RunLines({"ReportAddLine(v01)"}, [&](Interpreter& in) { in.SetVariable(1, line); }),
            "");
    ASSERT_EQ(RunLines({"ReportEncryptStop", "ReportAddLine(\"Thank you\")"}), "");

    const auto& lines = report.Lines();
    // Order line, start marker, order box, one box per line, end box, stop marker and closing
    // line: the Card case gives 3 + 2 + 3 = 8.
    ASSERT_EQ(lines.size(), 1 + 1 + 1 + plain.size() + 1 + 1 + 1);
    EXPECT_EQ(lines[1], "-----Start Sealed2 " + PublicValueText(key).substr(0, 8) + " -----");
    EXPECT_EQ(lines[lines.size() - 2], "-----Stop Sealed-----");
    // The order box comes first, number 0 and kind 1, holding the plain lines above the start,
    // each ending in CR LF.
    const auto order = Open(key, lines[2]);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->number, 0u);
    EXPECT_EQ(order->kind, 1);
    EXPECT_EQ(order->payload, "Order 1\r\n") << "the order text above, with its line breaks";
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string& box = lines[3 + i];
        // Hex doubles the byte count: the sealing overhead, 4 + 16 + 1 more bytes, and the line
        // itself; a 14-byte line gives 2 × (overhead + 35) digits.
        EXPECT_EQ(box.size(), 2 * (SealedOverhead() + 4 + 16 + 1 + plain[i].size())) << i;
        EXPECT_EQ(box.find_first_not_of("0123456789ABCDEF"), std::string::npos) << i;
        const auto opened = Open(key, box);
        ASSERT_TRUE(opened) << i;
        EXPECT_EQ(opened->number, i + 1);
        EXPECT_EQ(opened->id, order->id);
        EXPECT_EQ(opened->kind, 0);
        EXPECT_EQ(opened->payload, plain[i]);
    }
    // The end box is third from last: its number follows the last line's, its kind is 2, and it
    // holds the line count in decimal, e.g. 301 and "300" for the Many case.
    const auto end = Open(key, lines[lines.size() - 3]);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->number, plain.size() + 1);
    EXPECT_EQ(end->id, order->id);
    EXPECT_EQ(end->kind, 2);
    EXPECT_EQ(end->payload, std::to_string(plain.size()));

    // The external reader gets the private key in hex and the report file; it must exit with 0 and
    // print one line per box: number, kind and the payload in lower-case hex.
    TempFile file(".txt");
    file.Write(report.Text());
    int status = 0;
    const std::string read =
        RunCommand(kPython + " " + kTestFolder + "/sealed_reader.py " +
                       ToHex(std::string(key.sealedPrivate.begin(), key.sealedPrivate.end())) +
                       " " + file.Path(),
                   &status);
    ASSERT_EQ(status, 0);
    const auto lowerHex = [](std::string_view bytes) {
        std::string hex = ToHex(bytes);
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return hex;
    };
    std::string want = "0 1 " + lowerHex("Order 1\r\n") + "\n";
    for (std::size_t i = 0; i < plain.size(); ++i)
        want += std::to_string(i + 1) + " 0 " + lowerHex(plain[i]) + "\n";
    want +=
        std::to_string(plain.size() + 1) + " 2 " + lowerHex(std::to_string(plain.size())) + "\n";
    EXPECT_EQ(read, want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SealedFormat,
    ::testing::Values(SealedCase{"Card", {"Card: 4111 1111 1111 1111", "Expires: 12/29"}},
                      SealedCase{"Empty", {"", "between", ""}},
                      SealedCase{"EightBit", {"Name: J\xFCrgen M\xFCller", EveryByte()}},
                      SealedCase{"Long", {std::string(20000, 'x')}},
                      SealedCase{"Many", ManyLines()}),
    [](const ::testing::TestParamInfo<SealedCase>& info) { return std::string(info.param.name); });

class SealedSection : public ::testing::Test, public SectionFixture {
  protected:
    std::string Start() const { return "ReportEncryptStart(" + PublicValueText(key) + ")"; }
    const SellerKey& key = TestSealedKey();
};

// No text stands above the start. Lines: start marker, order box, boxes for one and two, end box,
// stop marker; the second start keeps the section, so two gets number 2 and the end box counts 2.
TEST_F(SealedSection, SecondStartChangesNothingAndNumbersRunOn) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(one)", Start(), "ReportAddLine(two)",
                        "ReportEncryptStop"}),
              "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Open(key, lines[3])->number, 2u);
    EXPECT_EQ(Open(key, lines[4])->payload, "2");
    EXPECT_EQ(lines[5], "-----Stop Sealed-----");
}

TEST_F(SealedSection, ClearDropsTheSectionAndANewOneHasItsOwnIdAndOrder) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(secret)"}), "");
    // Index 1 holds the order box of the section that ReportClear then drops; after the clear, x
    // stays plain and the stop has no section to end.
    const auto dropped = Open(key, report.Lines()[1]);
    ASSERT_EQ(RunLines({"ReportClear", "ReportAddLine(x)", "ReportEncryptStop", Start(),
                        "ReportAddLine(y)"}),
              "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "x") << "dropped section, later lines plain, no stop";
    // The new section seals x, the only line above it, gets a fresh id and numbers its lines from
    // 1 again; no stop follows, so it stays open.
    const auto order = Open(key, lines[2]);
    ASSERT_TRUE(order && dropped);
    EXPECT_EQ(order->payload, "x\r\n");
    EXPECT_NE(order->id, dropped->id);
    const auto opened = Open(key, lines[3]);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->number, 1u);
    EXPECT_EQ(opened->payload, "y");
    EXPECT_TRUE(report.Encrypting());
}

TEST_F(SealedSection, SameLineTwiceGivesTwoDifferentBoxes) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(4111)", "ReportAddLine(4111)"}), "");
    EXPECT_NE(report.Lines()[2], report.Lines()[3]);
    // A second test key fails to open the first box.
    EXPECT_FALSE(Open(TestSealedKey(1), report.Lines()[2])) << "another key opens nothing";
}

}  // namespace
