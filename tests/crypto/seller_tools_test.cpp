// The seller's side: the key file, and orderform-tool keygen and decrypt run as the seller
// runs them, on reports that the program's own scripts wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "atomic_file.h"
#include "key_agreement.h"
#include "number_text.h"
#include "oracle.h"
#include "other_user.h"
#include "report_decryptor.h"
#include "section_fixture.h"
#include "terminal_safe.h"
#include "unicode_text.h"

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

// Card lines with an empty line, odd and even lengths, a UTF-8 name, and a name in
// Windows-1252 as an older program wrote it (the seller reads it as UTF-8 all the same).
const std::vector<std::string> kCard = {
    "Card: 4111 1111 1111 1111", "", "Expiry: 12/29", "Name: \u0141ukasz W\u0105s",
    "Name: J\xFCrgen",           "x"};

Order MakeOrder(SectionFixture& f, const SellerKey& key, bool stop = true) {
    std::vector<std::string> script = {"ReportAddLine(\"Order 7, two items\")",
                                       "ReportEncryptStart(" + PublicValueText(key) + ")"};
    for (const auto& line : kCard) script.push_back("ReportAddLine(\"" + line + "\")");
    if (stop) script.push_back("ReportEncryptStop");
    script.push_back("ReportAddLine(\"Total 20.00\")");
    EXPECT_EQ(f.RunLines(script), "");
    Order order{f.report.Text(), "Order 7, two items\r\n"};
    // The start and stop lines stay around the plain lines.
    auto lineStarting = [&](const std::string& head) {
        const std::size_t at = order.sent.find("\r\n" + head) + 2;
        return order.sent.substr(at, order.sent.find("\r\n", at) + 2 - at);
    };
    order.plain += lineStarting("-----Start");
    for (const auto& line : kCard) order.plain += TextAsUtf8(line) + "\r\n";
    if (stop) order.plain += lineStarting("-----Stop");
    order.plain += "Total 20.00\r\n";
    return order;
}

// The text as decrypt copies lines outside sections: each line terminal-safe, breaks kept.
std::string TerminalSafeLines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        std::string_view end;
        if (lf != std::string_view::npos) {
            const std::size_t cut = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
            line = text.substr(0, cut);
            end = text.substr(cut, lf + 1 - cut);
        }
        out += TerminalSafe(line);
        out += end;
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    }
    return out;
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

TEST_F(SellerTools, DecryptWritesUtf8WhateverTheReportWasSavedAs) {
    // A report saved by an older program in Windows-1252, and the same text saved as UTF-8
    // with a byte-order mark: the seller reads the same UTF-8 from both.
    const SellerKey& key = TestSellerKey(512);
    keyFile.Write(FormatSellerKey(key));
    SectionFixture f;
    const Order order = MakeOrder(f, key);
    const std::string expected = "F\u00fcr Zo\u00eb\r\n" + order.plain;
    for (const std::string& head : {std::string("F\xFCr Zo\xEB\r\n"),
                                    std::string("\xEF\xBB\xBF") + "F\u00fcr Zo\u00eb\r\n"}) {
        reportFile.Write(head + order.sent);
        const ToolRun run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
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
        twice.err.find("the section at line 2 has no stop line; read to line 20, the lines after"),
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
    std::string expected = "Order 7, two items  \n" + f.report.Lines()[1] + "  \n";
    for (const auto& line : kCard) expected += TextAsUtf8(line) + "\n";
    expected += f.report.Lines()[f.report.Lines().size() - 2] + "  \n";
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
        EXPECT_EQ(result.decrypted + result.failed, result.sections) << damaged;
        if (result.sections == 0) {
            EXPECT_EQ(result.text, TerminalSafeLines(damaged)) << "no section: copied unchanged";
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

// An order a customer's program wrote before the key agreement moved to libcrypto, with two
// legacy sections that still share their public value.
TEST_F(SellerTools, LegacyOrderMadeBeforeStillDecrypts) {
    const std::string data = kTestFolder + "/data/";
    const ToolRun run =
        RunTool("decrypt --key " + data + "demo-legacy-1024.key " + data + "legacy-order-1024.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "Order 1041, Northwind Tea\r\n2 x Assam 250 g       14.00\r\n"
              "-----Start Encrypt AB22FBFB -----\r\n"
              "Card: 4111 1111 1111 1111\r\n\r\nExpires: 12/29\r\n"
              "Name: J\xC3\xBCrgen M\xC3\xBCller\r\n-----Stop Encrypt-----\r\n"
              "Total 14.00\r\n-----Start Encrypt AB22FBFB -----\r\nCVC: 123\r\n"
              "-----Stop Encrypt-----\r\n");
}

TEST_F(SellerTools, KeygenMakesASealedKeyByDefaultThatReadsItsOrders) {
    const std::string path = keyFile.Path();
    std::remove(path.c_str());
    const ToolRun run = RunTool("keygen --out " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";
    const std::string text = keyFile.Read();
    EXPECT_EQ(text.rfind("kind=sealed\nprivate=", 0), 0u) << text;
    std::string error;
    const auto key = ParseSellerKey(text, error);
    ASSERT_TRUE(key) << error;
    ASSERT_EQ(run.out.size(), 65u);
    EXPECT_EQ(run.out, PublicValueText(*key) + "\n");
    EXPECT_NE(run.err.find("sealed seller key " + KeyIdentifier(*key)), std::string::npos)
        << run.err;

    SectionFixture f;
    const Order order = MakeOrder(f, *key);
    EXPECT_NE(order.sent.find("-----Start Sealed2 " + KeyIdentifier(*key) + " -----\r\n"),
              std::string::npos);
    reportFile.Write(order.sent);
    const ToolRun decrypted = RunTool("decrypt --key " + path + " " + reportFile.Path());
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, order.plain);
    // The total follows the section; the seller is told that no seal covers it.
    EXPECT_EQ(decrypted.err,
              "orderform-tool: decrypt: note: the lines from line 12 on stand below the last"
              " sealed section: no seal covers them\n");

    // A sealed key does not read a legacy section, nor a legacy key a sealed one.
    SectionFixture legacy;
    reportFile.Write(MakeOrder(legacy, TestSellerKey(512)).sent);
    EXPECT_EQ(RunTool("decrypt --key " + path + " " + reportFile.Path()).status, 1);
}

// A seller who moved from a legacy key to a sealed one reads old and new orders in one go.
TEST_F(SellerTools, DecryptTakesSeveralKeysAndPicksEachSectionsOwn) {
    SectionFixture before, after;
    const Order old = MakeOrder(before, TestSellerKey(768));
    const Order now = MakeOrder(after, TestSealedKey());
    reportFile.Write(old.sent + now.sent);
    keyFile.Write(FormatSellerKey(TestSealedKey()));
    TempFile legacyKey(".key");
    legacyKey.Write(FormatSellerKey(TestSellerKey(768)));

    const ToolRun both = RunTool("decrypt --key " + keyFile.Path() + " --key " + legacyKey.Path() +
                                 " " + reportFile.Path());
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, old.plain + now.plain);

    const ToolRun one = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out.rfind(old.sent, 0), 0u) << "the legacy section stays as it came";
    EXPECT_NE(one.out.find(now.plain), std::string::npos);
    EXPECT_NE(one.err.find("is for the key " + KeyIdentifier(TestSellerKey(768)) +
                           ", not for this key (" + KeyIdentifier(TestSealedKey()) + ")"),
              std::string::npos)
        << one.err;
}

TEST_F(SellerTools, KeygenWithBitsSaysSealedKeysAreStronger) {
    const std::string path = keyFile.Path();
    std::remove(path.c_str());
    const ToolRun run = RunTool("keygen --bits 512 --out " + path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("a sealed key (keygen without --bits) is stronger"), std::string::npos)
        << run.err;
    EXPECT_EQ(keyFile.Read().rfind("bits=512\n", 0), 0u);
}

// An interrupted keygen may leave its temporary file; the next run must not trip over it, and
// removes it: it holds a whole key.
TEST_F(SellerTools, KeygenIsNotBlockedByAStaleTemporaryFile) {
    const std::string path = keyFile.Path();
    std::remove(path.c_str());
    const std::string staleName = path + ".tmp-keygen";
    std::ofstream(staleName) << "half a key";
    const std::string killedRun = TemporaryPrefix(path) + "k1ll3d";
    std::ofstream(killedRun) << "a whole key";
    const ToolRun run = RunTool("keygen --out " + path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string error;
    EXPECT_TRUE(ParseSellerKey(keyFile.Read(), error)) << error;
    EXPECT_NE(::access(staleName.c_str(), F_OK), 0) << "the stale file is removed";
    EXPECT_NE(::access(killedRun.c_str(), F_OK), 0) << "the killed run's file is removed";
    const ToolRun again = RunTool("keygen --out " + path);  // exists: refused, nothing left
    EXPECT_NE(again.status, 0);
    int status = 0;
    EXPECT_EQ(RunCommand("ls " + path + ".tmp-keygen* 2>/dev/null", &status), "");
}

// Another local user watching the folder while keygen runs opens nothing: the key is its
// owner's alone from its first byte, in the temporary file too.
TEST(KeySecrecy, AnotherUserWatchingTheFolderOpensNoKey) {
    if (!other_user::Available()) GTEST_SKIP() << other_user::kSkipReason;
    std::string folder = "/tmp/of-keys-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ::chmod(folder.c_str(), 0755);
    {
        other_user::FolderSpy spy(folder);
        ASSERT_TRUE(spy.Started());
        for (int i = 0; i < 20; ++i) {
            const std::string bits = i % 2 ? " --bits 512" : "";
            const ToolRun run =
                RunTool("keygen" + bits + " --out " + folder + "/k" + std::to_string(i) + ".key");
            ASSERT_EQ(run.status, 0) << run.err;
            spy.Drain();
        }
        EXPECT_EQ(spy.Stop(), "") << "files the other user opened";
    }
    RunCommand("rm -rf " + folder);
}

struct Tampering {
    const char* name;
    // Changes the report's lines: the order line, the start line, the order box, the card
    // lines' boxes from index 3, the end box, the stop line, the total.
    std::function<void(std::vector<std::string>&)> change;
    std::string problem;        // what decrypt must say
    std::vector<int> readable;  // the card lines (index into kCard) that must still be printed
};

void PrintTo(const Tampering& t, std::ostream* out) {
    *out << t.name;
}

constexpr std::size_t kFirstBox = 3;

// One box of another order for the same seller, with another section id.
std::string BoxOfAnotherOrder(std::size_t at) {
    SectionFixture other;
    MakeOrder(other, TestSealedKey());
    return other.report.Lines()[at];
}

// A box that anyone with the public value can seal: a made-up id, the number and kind of a line.
std::string ForgedBox(std::uint32_t number, const std::string& line) {
    std::string hex;
    SealMessage(TestSealedKey().sealedPublic, SectionBoxMessage({number, NewSectionId(), 0, line}),
                hex);
    return hex;
}

class SealedTampering : public ::testing::TestWithParam<Tampering> {};

TEST_P(SealedTampering, IsReportedWithWhatDidOpen) {
    const SellerKey& key = TestSealedKey();
    SectionFixture f;
    MakeOrder(f, key);
    std::vector<std::string> lines = f.report.Lines();
    ASSERT_EQ(lines[1].rfind("-----Start Sealed2 ", 0), 0u);
    GetParam().change(lines);
    std::string sent;
    for (const auto& line : lines) sent += line + "\r\n";
    TempFile keyFile(".key"), reportFile(".txt");
    keyFile.Write(FormatSellerKey(key));
    reportFile.Write(sent);
    const ToolRun run = RunTool("decrypt --key " + keyFile.Path() + " " + reportFile.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().problem), std::string::npos) << run.err;
    for (int i : GetParam().readable)
        EXPECT_NE(run.out.find(TextAsUtf8(kCard[static_cast<std::size_t>(i)]) + "\r\n"),
                  std::string::npos)
            << i << "\n"
            << run.out;
    EXPECT_EQ(run.out.rfind(lines[0] + "\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SealedTampering,
    ::testing::Values(
        Tampering{"FlippedDigit",
                  [](std::vector<std::string>& l) {
                      l[kFirstBox][40] = l[kFirstBox][40] == 'A' ? 'B' : 'A';
                  },
                  "the section at line 2 has a box at line 4 that does not open",
                  {1, 2, 3, 4}},
        Tampering{"DroppedLine",
                  [](std::vector<std::string>& l) { l.erase(l.begin() + kFirstBox + 1); },
                  "the section at line 2 lacks its line 2 before line 5",
                  {0, 2, 3, 4}},
        Tampering{
            "SwappedPair",
            [](std::vector<std::string>& l) { std::swap(l[kFirstBox + 1], l[kFirstBox + 2]); },
            "the section at line 2 has its line 2 out of order, at line 6",
            {0, 1, 2, 3, 4}},
        Tampering{
            "RepeatedLine",
            [](std::vector<std::string>& l) { l.insert(l.begin() + kFirstBox + 2, l[kFirstBox]); },
            "the section at line 2 has its line 1 twice, at line 6",
            {0, 1, 2, 3, 4}},
        Tampering{"NoStopMarker",
                  [](std::vector<std::string>& l) {
                      l.erase(l.begin() + kFirstBox + static_cast<long>(kCard.size()) + 1);
                  },
                  "the section at line 2 has no stop marker; read to line 10",
                  {0, 1, 2, 3, 4}},
        // The last card lines and the end box dropped, the stop line kept.
        Tampering{"CutAtTheEnd",
                  [](std::vector<std::string>& l) {
                      l.erase(l.begin() + kFirstBox + 4,
                              l.begin() + kFirstBox + static_cast<long>(kCard.size()) + 1);
                  },
                  "the section at line 2 lacks its end box: lines after its line 4 may have been"
                  " cut off",
                  {0, 1, 2, 3}},
        Tampering{"LinesCutBeforeTheEndBox",
                  [](std::vector<std::string>& l) {
                      l.erase(l.begin() + kFirstBox + 4,
                              l.begin() + kFirstBox + static_cast<long>(kCard.size()));
                  },
                  "the section at line 2 lacks its lines 5 to 6 before line 8",
                  {0, 1, 2, 3}},
        // The whole section moved under another customer's order.
        Tampering{"SectionUnderAnotherOrder",
                  [](std::vector<std::string>& l) { l[0] = "Order 9, Name: Mallory"; },
                  "the section at line 2 was sealed for other order lines than the ones above "
                  "it; the order text it was sealed with:\n    | Order 7, two items",
                  {0, 1, 2, 3, 4}},
        // One box of another order (same seller) pasted over a line of this one.
        Tampering{"BoxFromAnotherOrder",
                  [](std::vector<std::string>& l) { l[kFirstBox] = BoxOfAnotherOrder(kFirstBox); },
                  "the section at line 2 has a box at line 4 that belongs to another section",
                  {1, 2, 3, 4}},
        // Boxes sealed anew with the public value, which every packed form carries.
        Tampering{
            "ForgedLineAdded",
            [](std::vector<std::string>&
                   l) { l.insert(l.begin() + kFirstBox + 1, ForgedBox(2, "Card: 5555 4444")); },
            "the section at line 2 has a box at line 5 that belongs to another section",
            {0, 1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

// Lines a box holds are printed terminal-safe: a customer's line cannot set the seller's
// clipboard (OSC 52), move the cursor or hide text behind a carriage return.
TEST(SealedOutput, ControlCharactersInABoxAreShownEscaped) {
    const SellerKey& key = TestSealedKey();
    SectionFixture f;
    const std::string hostile = "Card: 4111\x1b]52;c;ZXZpbA==\x07\x1b[2A\rName: Alice\xC2\x9B";
    ASSERT_EQ(
        f.RunLines({"ReportAddLine(Order)", "ReportEncryptStart(" + PublicValueText(key) + ")",
                    "ReportAddLine(v01)", "ReportEncryptStop"},
                   [&](Interpreter& in) { in.SetVariable(1, hostile); }),
        "");
    const DecryptedReport result = DecryptReport(f.report.Text(), key);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(result.text, "Order\r\n-----Start Sealed2 " + KeyIdentifier(key) +
                               " -----\r\nCard: 4111\\x1b]52;c;ZXZpbA==\\x07\\x1b[2A\\x0dName: "
                               "Alice\\u009b\r\n-----Stop Sealed-----\r\n");
    EXPECT_EQ(result.text.find('\x1b'), std::string::npos);
    EXPECT_NE(result.text.find("\\x1b]52;c;"), std::string::npos);
}

// Sections sent before boxes were bound to their order still decrypt, with a note.
TEST(SealedOutput, OlderSectionsStillDecryptAndAreMarkedSo) {
    const SellerKey& key = TestSealedKey();
    std::string sent = "Order 6\r\n-----Start Sealed " + KeyIdentifier(key) + " -----\r\n";
    const std::vector<std::string> plain = {"Card: 4111 1111 1111 1111", "", "Expiry: 12/29"};
    for (std::uint32_t i = 0; i < plain.size(); ++i) {
        std::string box;
        ASSERT_TRUE(SealLine(key.sealedPublic, i, plain[i], box));
        sent += box + "\r\n";
    }
    sent += "-----Stop Sealed-----\r\n";
    const DecryptedReport result = DecryptReport(sent, key);
    EXPECT_TRUE(result.problems.empty()) << result.problems[0];
    EXPECT_EQ(result.decrypted, 1);
    EXPECT_EQ(result.text, "Order 6\r\n-----Start Sealed " + KeyIdentifier(key) +
                               " -----\r\nCard: 4111 1111 1111 1111\r\n\r\nExpiry: "
                               "12/29\r\n-----Stop Sealed-----\r\n");
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("the section at line 2 is in the older sealed format"),
              std::string::npos)
        << result.notes[0];
}

// What the seal covers: the lines above (blanks, quoting and re-wrapping aside) and the
// section; two sections each cover the other's lines above them.
TEST(SealedOutput, OrderTextMatchesThroughQuotingAndRewrapping) {
    const SellerKey& key = TestSealedKey();
    SectionFixture f;
    ASSERT_EQ(f.RunLines({"ReportAddLine(\"Order 7:  2 x Assam tea, 1 x Darjeeling\")",
                          "ReportAddLine(\"Ship to: Ann Smith, 1 Long Road\")",
                          "ReportEncryptStart(" + PublicValueText(key) + ")",
                          "ReportAddLine(\"Card: 4111\")", "ReportEncryptStop",
                          "ReportEncryptStart(" + PublicValueText(key) + ")",
                          "ReportAddLine(\"CVC: 123\")", "ReportEncryptStop"}),
              "");
    std::string mailed = "From: someone\n\nOn Monday Ann wrote:\n";
    for (std::string line : f.report.Lines()) {
        // A mail program re-wraps the long order line at a blank and quotes everything.
        if (line.rfind("Order 7:", 0) == 0) line.replace(line.find("  2 x"), 2, "\n> ");
        mailed += "> " + line + "\n";
    }
    const DecryptedReport result = DecryptReport(mailed, key);
    EXPECT_TRUE(result.problems.empty()) << result.problems[0];
    EXPECT_EQ(result.decrypted, 2);
    EXPECT_TRUE(result.notes.empty()) << result.notes[0];

    // A changed word in the order is found, and the sealed text shown in full.
    std::string changed = mailed;
    changed.replace(changed.find("Ann Smith"), 9, "Mal Lory");
    const DecryptedReport found = DecryptReport(changed, key);
    ASSERT_EQ(found.problems.size(), 2u) << "both sections cover the order lines";
    EXPECT_NE(found.problems[0].find("    | Ship to: Ann Smith, 1 Long Road"), std::string::npos)
        << found.problems[0];
}

// Mail programs quote a reply ("> ", at any depth, sometimes without the blank or with its
// trailing blank dropped) or indent it; the seller pastes that text into decrypt.
struct Quoting {
    const char* name;
    std::string prefix;
};

void PrintTo(const Quoting& q, std::ostream* out) {
    *out << q.name;
}

class QuotedReply : public ::testing::TestWithParam<std::tuple<Quoting, bool>> {};

TEST_P(QuotedReply, SectionsAreFoundAndKeepTheQuoteMarks) {
    const auto& [quoting, sealed] = GetParam();
    const SellerKey& key = sealed ? TestSealedKey() : TestSellerKey(768);
    SectionFixture f;
    MakeOrder(f, key);
    std::string quoted = "On Monday the customer wrote:\n";
    for (const auto& line : f.report.Lines()) {
        std::string q = quoting.prefix + line;
        while (!q.empty() && q.back() == ' ') q.pop_back();  // as mail programs trim
        quoted += q + "\n";
    }
    const DecryptedReport result = DecryptReport(quoted, key);
    EXPECT_EQ(result.sections, 1);
    EXPECT_EQ(result.decrypted, 1);
    EXPECT_TRUE(result.problems.empty()) << result.problems[0];
    // Plain lines take the start marker's quote marks; the lines around come as they were.
    // The start and stop lines stay as they came.
    const std::vector<std::string> lines = f.report.Lines();
    std::string expected = "On Monday the customer wrote:\n" + quoting.prefix +
                           "Order 7, two items\n" + quoting.prefix + lines[1] + "\n";
    for (const auto& line : kCard) expected += quoting.prefix + TextAsUtf8(line) + "\n";
    expected += quoting.prefix + lines[lines.size() - 2] + "\n";
    expected += quoting.prefix + "Total 20.00\n";
    EXPECT_EQ(result.text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, QuotedReply,
    ::testing::Combine(::testing::Values(Quoting{"Quoted", "> "}, Quoting{"Deep", "> > > "},
                                         Quoting{"Tight", ">>"}, Quoting{"Indented", "    "},
                                         Quoting{"Tab", "\t"}, Quoting{"QuotedIndent", ">   "}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Quoting, bool>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Sealed" : "Legacy");
    });

// The private line of one test key and the public line of another.
std::string SealedLines(int privateOf, int publicOf) {
    const std::string priv = FormatSellerKey(TestSealedKey(privateOf));
    const std::string pub = FormatSellerKey(TestSealedKey(publicOf));
    return priv.substr(priv.find("private="), priv.find("public=") - priv.find("private=")) +
           pub.substr(pub.find("public="));
}

// A box is a long line; a mail program may wrap it (flowed text keeps a blank at the end of
// each piece), quoted or not.
TEST(SealedWrapping, WrappedBoxesAreJoinedAgain) {
    const SellerKey& key = TestSealedKey();
    SectionFixture f;
    const Order order = MakeOrder(f, key);
    for (const std::string prefix : {"", "> "}) {
        std::string wrapped;
        for (const auto& line : f.report.Lines()) {
            for (std::size_t at = 0; at == 0 || at < line.size(); at += 76)
                wrapped +=
                    prefix + line.substr(at, 76) + (at + 76 < line.size() ? " " : "") + "\r\n";
        }
        const DecryptedReport result = DecryptReport(wrapped, key);
        EXPECT_EQ(result.decrypted, 1) << prefix;
        ASSERT_TRUE(result.problems.empty()) << result.problems[0];
        std::string expected;
        for (std::size_t from = 0, end; from < order.plain.size(); from = end + 2) {
            end = order.plain.find("\r\n", from);
            expected += prefix + order.plain.substr(from, end - from) + "\r\n";
        }
        EXPECT_EQ(result.text, expected);
    }
}

// A long order makes a long order box: wrapped into far more pieces than a line box, and
// joined all the same; a box whose length is a multiple of the width is found too.
TEST(SealedWrapping, LongOrderBoxAndBoxesOfWholeWidthsAreJoined) {
    const SellerKey& key = TestSealedKey();
    SectionFixture f;
    std::vector<std::string> script;
    constexpr std::size_t kItems = 150;
    for (std::size_t i = 0; i < kItems; ++i)
        script.push_back("ReportAddLine(\"Item " + std::to_string(i) + ": Assam tea 250 g\")");
    script.push_back("ReportEncryptStart(" + PublicValueText(key) + ")");
    script.push_back("ReportAddLine(\"Card: 4111\")");
    script.push_back("ReportEncryptStop");
    ASSERT_EQ(f.RunLines(script), "");
    const auto& lines = f.report.Lines();
    // A width that divides the line box's digits, (69 + 10) * 2 = 158.
    const std::size_t width = 79;
    ASSERT_EQ(lines[kItems + 2].size(), 2 * width);
    ASSERT_GT(lines[kItems + 1].size() / width, 64u) << "the order box's pieces";
    std::string wrapped;
    for (const auto& line : lines)
        for (std::size_t at = 0; at == 0 || at < line.size(); at += width)
            wrapped += line.substr(at, width) + "\n";
    const DecryptedReport result = DecryptReport(wrapped, key);
    EXPECT_TRUE(result.problems.empty()) << result.problems[0];
    EXPECT_EQ(result.decrypted, 1);
    EXPECT_NE(result.text.find("\nCard: 4111\n"), std::string::npos);
}

// Lines that look like boxes but never open each cost a key agreement: past a bound set by
// the report's size they are not tried, and the seller is told so once.
TEST(SealedWrapping, ManyLinesThatNeverOpenAreBounded) {
    std::mt19937 random(5);
    std::string boxes;
    for (int i = 0; i < 1500; ++i) {
        std::string hex(140, '0');
        for (char& c : hex) c = "0123456789ABCDEF"[random() % 16];
        boxes += hex + "\n";
    }
    const std::string report = "Order\n-----Start Sealed2 " + KeyIdentifier(TestSealedKey()) +
                               " -----\n" + boxes + "-----Stop Sealed-----\n";
    const DecryptedReport result = DecryptReport(report, TestSealedKey());
    EXPECT_EQ(result.failed, 1);
    EXPECT_NE(std::find_if(result.problems.begin(), result.problems.end(),
                           [](const std::string& p) {
                               return p.find("has too many lines that do not open as boxes") !=
                                      std::string::npos;
                           }),
              result.problems.end());
    EXPECT_EQ(result.text, report) << "nothing is lost: every line copied as it came";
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
        {"kind=sealed\n" + SealedLines(0, 0), ""},
        {"kind=sealed\nbits=512\n" + SealedLines(0, 0), "a sealed key has no bits"},
        {"kind=sealed\nprivate=" + std::string(64, '1') + "\n", "the key needs public"},
        {"kind=sealed\n" + SealedLines(0, 1), "public does not belong to private"},
        {"kind=sealed\nprivate=12\n" + SealedLines(0, 0).substr(SealedLines(0, 0).find("public")),
         "private is not a hexadecimal number of 64 digits"},
        {"kind=sealed\n" + SealedLines(0, 0) + "X\n", "line 4 is not a key=value line"},
        {"kind=rsa\n" + priv + pub, "kind must be sealed or legacy, not rsa"},
        {"kind=legacy\n" + priv + pub, "the key needs bits"},
    };
    for (const auto& b : broken) {
        error.clear();
        EXPECT_EQ(ParseSellerKey(b.text, error).has_value(), b.message.empty()) << b.message;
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
