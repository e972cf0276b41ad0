// The seller's side: the key file, and orderform-tool keygen and decrypt run as the seller
// runs them, on reports that the program's own scripts wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "key_agreement.h"
#include "number_text.h"
#include "oracle.h"
#include "report_decryptor.h"
#include "section_fixture.h"

namespace {

constexpr int kGroups[] = {512, 768, 1024, 1536};
const std::string kTool = std::string(OF_BINARY_DIR) + "/orderform-tool";

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun RunTool(const std::string& arguments) {
    TempFile err(".err");
    ToolRun run;
    run.out = RunCommand(kTool + " " + arguments + " 2>" + err.Path(), &run.status);
    run.err = err.Read();
    return run;
}

// The report as it leaves the program, and the same report as the seller should read it.
struct Order {
    std::string sent, plain;
};

// Card lines with an empty line, odd and even lengths and a byte above 127.
const std::vector<std::string> kCard = {"Card: 4111 1111 1111 1111", "", "Expiry: 12/29",
                                        "Name: J\xFCrgen", "x"};

Order MakeOrder(SectionFixture& f, const SellerKey& key, bool stop = true) {
    std::vector<std::string> script = {"ReportAddLine(\"Order 7, two items\")",
                                       "ReportEncryptStart(" + PublicValueText(key) + ")"};
    for (const auto& line : kCard) script.push_back("ReportAddLine(\"" + line + "\")");
    if (stop) script.push_back("ReportEncryptStop");
    script.push_back("ReportAddLine(\"Total 20.00\")");
    EXPECT_EQ(f.RunLines(script), "");
    Order order{f.report.Text(), "Order 7, two items\r\n"};
    for (const auto& line : kCard) order.plain += line + "\r\n";
    order.plain += "Total 20.00\r\n";
    return order;
}

class SellerTools : public ::testing::Test {
  protected:
    TempFile keyFile{".key"}, reportFile{".txt"};
};

class DecryptEveryGroup : public ::testing::TestWithParam<int> {};

TEST_P(DecryptEveryGroup, ToolGivesBackThePlainLinesExactly) {
    const SellerKey& key = TestSellerKey(GetParam());
    SectionFixture f;
    const Order order = MakeOrder(f, key);
    TempFile keyFile(".key"), reportFile(".txt");
    keyFile.Write(FormatSellerKey(key));
    reportFile.Write(order.sent);

    const ToolRun fromFile = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, order.plain);
    EXPECT_EQ(fromFile.err, "");

    const ToolRun fromInput =
        RunTool("decrypt --key " + keyFile.Path() + " < " + reportFile.Path());
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, order.plain);
}

INSTANTIATE_TEST_SUITE_P(Groups, DecryptEveryGroup, ::testing::ValuesIn(kGroups));

TEST_F(SellerTools, KeygenWritesAPrivateKeyFileAndPrintsItsPublicValue) {
    const std::string path = keyFile.Path();
    std::remove(path.c_str());
    const ToolRun run = RunTool("keygen --bits 768 --out " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";

    const std::string text = keyFile.Read();
    EXPECT_EQ(text.rfind("bits=768\nprivate=", 0), 0u) << text;
    std::string error;
    const auto key = ParseSellerKey(text, error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(run.out, PublicValueText(*key) + "\n");

    // The seller pastes the printed value into the form; the orders then open with the file.
    SectionFixture f;
    const Order order = MakeOrder(f, *key);
    reportFile.Write(order.sent);
    const ToolRun decrypted = RunTool("decrypt --key " + path + " " + reportFile.Path());
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, order.plain);

    // A second keygen never replaces the key: it would make those orders unreadable.
    const ToolRun again = RunTool("keygen --bits 768 --out " + path);
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_EQ(keyFile.Read(), text);
    EXPECT_EQ(RunTool("keygen --bits 768 --force --out " + path).status, 0);
    EXPECT_NE(keyFile.Read(), text);
}

TEST_F(SellerTools, KeygenRefusesOtherSizes) {
    for (const char* bits : {"2048", "500", "x", "-1"}) {
        const ToolRun run =
            RunTool(std::string("keygen --bits ") + bits + " --out " + keyFile.Path() + ".never");
        EXPECT_EQ(run.status, 2) << bits;
        EXPECT_NE(run.err.find("512, 768, 1024"), std::string::npos) << run.err;
    }
}

// Each problem is reported for its section; the other sections are still read, and the lines
// that could not be read are kept as they came.
TEST_F(SellerTools, DecryptReportsEachDamagedSectionAndReadsTheRest) {
    const SellerKey& key = TestSellerKey(512);
    keyFile.Write(FormatSellerKey(key));
    SectionFixture good, other, damaged, odd;
    const Order fine = MakeOrder(good, key);
    const Order foreign = MakeOrder(other, TestSellerKey(512, 1));
    Order badPublic = MakeOrder(damaged, key);
    const std::size_t publicAt = badPublic.sent.find("-----\r\n") + 7;
    badPublic.sent[publicAt + 10] = 'X';
    Order oddHex = MakeOrder(odd, key);
    const std::size_t firstPair =
        oddHex.sent.find("\r\n", oddHex.sent.find("\r\n", publicAt) + 2) + 2;
    const std::size_t pairBreak = oddHex.sent.find("\r\n", firstPair);
    oddHex.sent.erase(pairBreak - 1, 1);  // the first line of the first pair loses a digit

    reportFile.Write(fine.sent + foreign.sent + badPublic.sent + oddHex.sent);
    const ToolRun run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind(fine.plain, 0), 0u) << "the good section comes first, read";
    EXPECT_NE(run.out.find(foreign.sent), std::string::npos)
        << "a foreign section stays as it came";
    EXPECT_NE(run.out.find(badPublic.sent), std::string::npos);
    EXPECT_NE(run.err.find("is for the key " + PublicValueText(TestSellerKey(512, 1)).substr(0, 8)),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("damaged public value"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("odd number of hexadecimal digits"), std::string::npos) << run.err;
}

TEST_F(SellerTools, SectionWithoutStopLineIsReadToTheEnd) {
    const SellerKey& key = TestSellerKey(1024);
    keyFile.Write(FormatSellerKey(key));
    SectionFixture f;
    const Order order = MakeOrder(f, key, false);  // sent before the script closed the section
    reportFile.Write(order.sent);
    const ToolRun run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, order.plain) << "the total line went into the section too";
    EXPECT_NE(run.err.find("no stop line; read to the end of the report"), std::string::npos)
        << run.err;

    // Two such reports pasted one after the other: the first ends where the second starts.
    reportFile.Write(order.sent + order.sent);
    const ToolRun twice = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out, order.plain + order.plain);
    EXPECT_NE(
        twice.err.find("the section at line 2 has no stop line; read to line 18, the lines after"),
        std::string::npos)
        << twice.err;

    // A mail signature after a section that was never stopped stays as it came.
    reportFile.Write(order.sent + "-- \r\nNorthwind Tea\r\n");
    const ToolRun signature = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(signature.status, 0) << signature.err;
    EXPECT_EQ(signature.out, order.plain + "-- \r\nNorthwind Tea\r\n");
}

// Mail programs and clipboards turn CR LF into LF and add or drop spaces at line ends.
TEST_F(SellerTools, DecryptAcceptsLfLinesAndTrailingSpaces) {
    const SellerKey& key = TestSellerKey(768);
    SectionFixture f;
    MakeOrder(f, key);
    std::string mailed;
    for (const auto& line : f.report.Lines()) mailed += line + "  \n";
    const DecryptedReport result = DecryptReport(mailed, key);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(result.decrypted, 1);
    // Lines outside the section are copied exactly, trailing spaces included.
    std::string expected = "Order 7, two items  \n";
    for (const auto& line : kCard) expected += line + "\n";
    expected += "Total 20.00  \n";
    EXPECT_EQ(result.text, expected);
}

// Reports come from mail and clipboards: whatever happened to them on the way, reading
// one must end with the text copied or read, never a crash or a hang.
TEST_F(SellerTools, DecryptSurvivesRandomDamage) {
    const SellerKey& key = TestSellerKey(512);
    SectionFixture f;
    const Order order = MakeOrder(f, key);
    std::mt19937 random(99);
    const std::string noise = "0123456789ABCDEFabcdefXx -\r\n\t\xFF";
    for (int round = 0; round < 400; ++round) {
        std::string damaged = order.sent;
        for (int edit = 0, edits = 1 + static_cast<int>(random() % 4); edit < edits; ++edit) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 3) {
                case 0:
                    damaged.erase(at, 1 + random() % 70);
                    break;
                case 1:
                    damaged.insert(at, 1, noise[random() % noise.size()]);
                    break;
                default:
                    damaged[at] = noise[random() % noise.size()];
                    break;
            }
            if (damaged.empty()) damaged = "x";
        }
        const DecryptedReport result = DecryptReport(damaged, key);
        EXPECT_EQ(result.decrypted + result.failed, result.sections)
            << damaged;
        if (result.sections == 0) {
            EXPECT_EQ(result.text, damaged) << "no section: copied unchanged";
        }
    }
}

TEST_F(SellerTools, DecryptRefusesBadKeyFilesAndMissingReports) {
    keyFile.Write("bits=512\nprivate=05\npublic=" + std::string(128, '0') + "\n");
    ToolRun run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("public does not belong to private"), std::string::npos) << run.err;

    keyFile.Write(FormatSellerKey(TestSellerKey(512)));
    run = RunTool("decrypt --key " + keyFile.Path() + " /nonexistent/report.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read /nonexistent/report.txt"), std::string::npos) << run.err;

    EXPECT_EQ(RunTool("decrypt " + reportFile.Path()).status, 2) << "no key";

    reportFile.Write("Order 8\r\nno card lines\r\n");
    run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Order 8\r\nno card lines\r\n");
    EXPECT_NE(run.err.find("holds no encrypted section"), std::string::npos) << run.err;
}

TEST(SellerKeyFile, ParsesWhatItWritesAndRefusesBrokenFiles) {
    const SellerKey& key = TestSellerKey(512);
    std::string error;
    const auto back = ParseSellerKey("# a comment\r\n\r\n" + FormatSellerKey(key), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->bits, key.bits);
    EXPECT_EQ(back->privateExponent, key.privateExponent);
    EXPECT_EQ(back->publicValue, key.publicValue);

    const std::string priv = "private=" + WriteHexNumber(key.privateExponent, 128) + "\n";
    const std::string pub = "public=" + PublicValueText(key) + "\n";
    const struct {
        std::string text, message;
    } broken[] = {
        {priv + pub, "the key needs bits"},
        {"bits=512\n" + pub, "the key needs private"},
        {"bits=512\nbits=512\n" + priv + pub, "bits is given twice"},
        {"bits=2048\n" + priv + pub, "bits must be 512, 768, 1024 or 1536, not 2048"},
        {"bits=768\n" + priv + pub, "public is not a hexadecimal number of 192 digits"},
        {"bits=512\nprivate=12G4\n" + pub,
         "private is not a hexadecimal number of at most 128 digits"},
        {"bits=512\nprivate=1234\n" + pub,
         "public does not belong to private in the 512-bit group"},
        {"bits 512\n", "line 1 is not a key=value line"},
    };
    for (const auto& b : broken) {
        EXPECT_FALSE(ParseSellerKey(b.text, error)) << b.message;
        EXPECT_EQ(error, b.message);
    }
}

// The example form ships a demonstration key; its README gives the value for the script.
TEST(SellerKeyFile, DemonstrationKeyIsValidAndMarkedAsSuch) {
    std::ifstream in(std::string(OF_SOURCE_DIR) + "/examples/keys/demo-seller.key");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("# DEMONSTRATION KEY", 0), 0u);
    std::string error;
    const auto key = ParseSellerKey(text, error);
    ASSERT_TRUE(key) << error;
    std::ifstream readme(std::string(OF_SOURCE_DIR) + "/examples/keys/README.md");
    const std::string guide((std::istreambuf_iterator<char>(readme)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(guide.find("ReportEncryptStart(" + PublicValueText(*key) + ")"), std::string::npos);
}

TEST(SellerKeyFile, PrivateExponentStaysInsideTheSubgroupOrder) {
    // A source that gives all ones first (above the order, refused) and then small values.
    int calls = 0;
    const SellerKey key = MakeSellerKey(512, [&](std::uint8_t* data, std::size_t size) {
        ++calls;
        for (std::size_t i = 0; i < size; ++i) data[i] = calls == 1 ? 0xFF : (i == 0 ? 0x05 : 0x00);
    });
    EXPECT_EQ(calls, 2);
    NumberBuffer five{};
    five[0] = 5;
    EXPECT_EQ(key.privateExponent, five);
    NumberBuffer expected;
    ASSERT_TRUE(ComputePublicValue(five, expected, 512));
    EXPECT_EQ(key.publicValue, expected);
}

}  // namespace
