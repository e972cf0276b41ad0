// The sealed report section as scripts write it, read back by libsodium's own opening and by
// an independent reader (Python's nacl).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "number_text.h"
#include "oracle.h"
#include "sealed_box.h"
#include "section_fixture.h"

namespace {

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

std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("item " + std::to_string(i));
    return lines;
}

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
    std::string lower = PublicValueText(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto& plain = GetParam().lines;
    // Lines come from a variable, so that any byte reaches the section as it is.
    ASSERT_EQ(RunLines({"ReportAddLine(\"Order 1\")", "ReportEncryptStart(" + lower + ")"}), "");
    for (const auto& line : plain)
        ASSERT_EQ(
            RunLines({"ReportAddLine(v01)"}, [&](Interpreter& in) { in.SetVariable(1, line); }),
            "");
    ASSERT_EQ(RunLines({"ReportEncryptStop", "ReportAddLine(\"Thank you\")"}), "");

    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 1 + 1 + plain.size() + 1 + 1);
    EXPECT_EQ(lines[1], "-----Start Sealed " + PublicValueText(key).substr(0, 8) + " -----");
    EXPECT_EQ(lines[lines.size() - 2], "-----Stop Sealed-----");
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string& box = lines[2 + i];
        EXPECT_EQ(box.size(), 2 * (SealedOverhead() + 4 + plain[i].size())) << i;
        EXPECT_EQ(box.find_first_not_of("0123456789ABCDEF"), std::string::npos) << i;
        const auto opened = OpenSealedLine(key.sealedPublic, key.sealedPrivate, box);
        ASSERT_TRUE(opened) << i;
        EXPECT_EQ(opened->index, i);
        EXPECT_EQ(opened->text, plain[i]);
    }

    TempFile file(".txt");
    file.Write(report.Text());
    int status = 0;
    const std::string read =
        RunCommand(kPython + " " + kTestFolder + "/sealed_reader.py " +
                       ToHex(std::string(key.sealedPrivate.begin(), key.sealedPrivate.end())) +
                       " " + file.Path(),
                   &status);
    ASSERT_EQ(status, 0);
    std::string want;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        std::string hex = ToHex(plain[i]);
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        want += std::to_string(i) + " " + hex + "\n";
    }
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

TEST_F(SealedSection, SecondStartChangesNothingAndIndexesRunOn) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(one)", Start(), "ReportAddLine(two)",
                        "ReportEncryptStop"}),
              "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(OpenSealedLine(key.sealedPublic, key.sealedPrivate, lines[2])->index, 1u);
    EXPECT_EQ(lines[3], "-----Stop Sealed-----");
}

TEST_F(SealedSection, ClearDropsTheSectionAndANewOneCountsFromZero) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(secret)", "ReportClear", "ReportAddLine(x)",
                        "ReportEncryptStop", Start(), "ReportAddLine(y)"}),
              "");
    const auto& lines = report.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "x") << "dropped section, later lines plain, no stop";
    const auto opened = OpenSealedLine(key.sealedPublic, key.sealedPrivate, lines[2]);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->index, 0u);
    EXPECT_EQ(opened->text, "y");
    EXPECT_TRUE(report.Encrypting());
}

TEST_F(SealedSection, SameLineTwiceGivesTwoDifferentBoxes) {
    ASSERT_EQ(RunLines({Start(), "ReportAddLine(4111)", "ReportAddLine(4111)"}), "");
    EXPECT_NE(report.Lines()[1], report.Lines()[2]);
    EXPECT_FALSE(OpenSealedLine(TestSealedKey(1).sealedPublic, TestSealedKey(1).sealedPrivate,
                                report.Lines()[1]))
        << "another key opens nothing";
}

}  // namespace
