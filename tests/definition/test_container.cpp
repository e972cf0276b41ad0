// Reading the definition from the end of a file: text, 32-bit length, "EOF".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "container.h"
#include "utf8_path.h"
#include "windows_program.h"

namespace fs = std::filesystem;
using Status = DefinitionReadResult::Status;

namespace {

std::string LengthBytes(std::uint32_t n) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return bytes;
}

class ContainerTest : public testing::Test {
  protected:
    void SetUp() override {
        // A folder of its own: tests of other programs run at the same time.
        std::random_device random;
        do dir_ = fs::temp_directory_path() / ("of-container-" + std::to_string(random()));
        while (!fs::create_directory(dir_));
    }
    void TearDown() override {
        // Windows removes no file that is marked read-only.
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string Write(const std::string& bytes, const std::string& name = "program") {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

TEST_F(ContainerTest, ReadsAProgramNamedBeyondAscii) {
    // A customer's download named "Bestellung für Zoë" (UTF-8 inside, UTF-16 at Windows' calls).
    const std::string name = Utf8Name(dir_) + "/Bestellung f\xC3\xBCr Zo\xC3\xAB";
    std::ofstream(Utf8Path(name), std::ios::binary) << "image"
                                                    << "form" << DefinitionTrailer(4);
    const auto result = ReadDefinition(name);
    EXPECT_EQ(result.status, Status::Ok) << result.message;
    EXPECT_EQ(result.text, "form");
}

TEST_F(ContainerTest, TrailerIsLengthLittleEndianThenMarker) {
    EXPECT_EQ(DefinitionTrailer(300), std::string("\x2C\x01\x00\x00"
                                                  "EOF",
                                                  7));
    EXPECT_EQ(DefinitionTrailer(0), std::string("\0\0\0\0EOF", 7));
}

TEST_F(ContainerTest, ReturnsTheTextByteForByte) {
    // CR LF, a lone LF, a NUL and bytes above 127 all pass unchanged: splitting is the
    // parser's business.
    const std::string text("control=form\r\ncaption=\xC4rger\n\0tail \r", 33);
    const auto result =
        ReadDefinition(Write("\x7F"
                             "ELF image bytes" +
                             text + DefinitionTrailer(33)));
    ASSERT_EQ(result.status, Status::Ok) << result.message;
    EXPECT_EQ(result.text, text);
}

TEST_F(ContainerTest, ZeroLengthGivesEmptyText) {
    const auto result = ReadDefinition(Write("image" + DefinitionTrailer(0)));
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.text, "");
}

TEST_F(ContainerTest, LengthOfTheWholeFileBeforeTheTrailerReadsFromOffsetZero) {
    EXPECT_EQ(ReadDefinition(Write("whole" + DefinitionTrailer(5))).text, "whole");
    // Only the trailer itself: seven bytes with length 0.
    EXPECT_EQ(ReadDefinition(Write(DefinitionTrailer(0))).status, Status::Ok);
}

TEST_F(ContainerTest, WrongLengthThatFitsIsNotDetected) {
    const auto result =
        ReadDefinition(Write("image"
                             "text" +
                             DefinitionTrailer(6)));
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.text, "getext");
}

TEST_F(ContainerTest, MissingOrWrongMarkerIsTheMarkerFailure) {
    const std::string cases[] = {
        "\x7F"
        "ELF an executable with nothing appended",
        "text" + LengthBytes(4) + "eof",  // case matters
        "text" + LengthBytes(4) + "EOF\n",
        "text" + LengthBytes(4) + "EOG",
        "text" + LengthBytes(4) + "XOF",
        "",        // empty file
        "EOF",     // shorter than the trailer
        "123EOF",  // six bytes: still shorter than the trailer
    };
    for (const auto& bytes : cases) {
        const auto result = ReadDefinition(Write(bytes));
        EXPECT_EQ(result.status, Status::MarkerFailure) << bytes;
        EXPECT_EQ(result.message, "Data section is corrupt.");
        EXPECT_EQ(result.text, "");
    }
}

TEST_F(ContainerTest, LengthBeyondTheFileIsTheReadFailure) {
    // Seven bytes before the trailer: a stored length of 8 positions before the file's start.
    for (std::uint32_t length : {8u, 1000u, 0x7FFFFFFFu}) {
        const auto result = ReadDefinition(Write("1234567" + DefinitionTrailer(length)));
        EXPECT_EQ(result.status, Status::ReadFailure) << length;
        EXPECT_EQ(result.message, "Stream read error");
    }
}

TEST_F(ContainerTest, LengthWithTheTopBitSetIsTheReadFailure) {
    for (std::uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0x80000003u}) {
        const auto result = ReadDefinition(Write("abc" + DefinitionTrailer(length)));
        EXPECT_EQ(result.status, Status::ReadFailure) << length;
        EXPECT_EQ(result.message, "Stream read error");
    }
}

TEST_F(ContainerTest, UnopenableFileIsTheOpenFailureNamingThePath) {
    const std::string missing = (dir_ / "no such program").string();
    auto result = ReadDefinition(missing);
    EXPECT_EQ(result.status, Status::OpenFailure);
    EXPECT_EQ(result.message, "Unable to open " + missing);

    result = ReadDefinition(dir_.string());
    EXPECT_EQ(result.status, Status::OpenFailure);
    EXPECT_EQ(result.message, "Unable to open " + dir_.string());
}

TEST_F(ContainerTest, ReadsAFileThatIsOnlyReadable) {
    const std::string path = Write("form" + DefinitionTrailer(4));
    fs::permissions(path, fs::perms::owner_read);
    const auto result = ReadDefinition(path);
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(result.text, "form");
}

// A signed Windows program: the certificate table ends the file, the trailer ends before it and
// the zero bytes that padded the file to a multiple of eight.
class SignedProgramTest : public ContainerTest {
  protected:
    static std::string Unsigned(const std::string& text) {
        return windows_program::MinimalProgram("image") + text +
               DefinitionTrailer(static_cast<std::uint32_t>(text.size()));
    }
    static std::string Signed(const std::string& text) {
        return windows_program::SignedLayout(Unsigned(text), kTable);
    }
    static inline const std::string kTable =
        std::string("\x10\x00\x00\x00\x00\x02\x02\x00", 8) + std::string(8, 'C');
};

TEST_F(SignedProgramTest, FindsTheFormBeforeTheCertificateTable) {
    // Every length of padding the signing tool can write, none to seven bytes.
    for (const std::string text :
         {"form", "form.", "form..", "form...", "form....", "f", "fo", "for", ""}) {
        const std::string bytes = Signed(text);
        SCOPED_TRACE(text);
        const auto result = ReadDefinition(Write(bytes));
        ASSERT_EQ(result.status, Status::Ok) << result.message;
        EXPECT_EQ(result.text, text);
    }
    // An unsigned program reads as ever; so does a 32-bit one (PE32: the directory sits 16 bytes
    // earlier).
    EXPECT_EQ(ReadDefinition(Write(Unsigned("plain"))).text, "plain");
    std::string pe32 = Unsigned("form32");
    using windows_program::Put;
    Put(pe32, windows_program::kOptionalHeader, 0x10B, 2);
    Put(pe32, windows_program::kOptionalHeader + 92, 16, 4);
    pe32.append((8 - pe32.size() % 8) % 8, '\0');
    Put(pe32, windows_program::kOptionalHeader + 96 + 32, pe32.size(), 4);
    Put(pe32, windows_program::kOptionalHeader + 96 + 36, kTable.size(), 4);
    EXPECT_EQ(ReadDefinition(Write(pe32 + kTable)).text, "form32");
}

TEST_F(SignedProgramTest, DamagedSignedProgramsCarryNoForm) {
    using windows_program::Get;
    using windows_program::Put;
    const std::size_t entry = windows_program::kCertificateEntry;
    const std::string good = Signed("form");  // three bytes of padding
    const std::uint32_t table = Get(good, entry);
    const auto with = [&](std::size_t at, std::uint64_t value, int width) {
        std::string bytes = good;
        Put(bytes, at, value, width);
        return bytes;
    };
    const std::string notPadding = windows_program::SignedLayout(Unsigned("form12") + "x", kTable);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"the table entry points past the end", with(entry, good.size() + 8, 4)},
        {"the table's size points past the end", with(entry + 4, kTable.size() + 8, 4)},
        {"the table's size stops short of the end", with(entry + 4, kTable.size() - 8, 4)},
        {"a table size beyond 32-bit offsets", with(entry, 0xFFFFFFF8u, 4)},
        {"no table", with(entry, 0, 8)},
        {"a table not aligned to eight bytes", with(entry, table - 1, 4)},
        {"a table inside the headers", with(entry, 8, 4)},
        {"the file cut inside the table", good.substr(0, good.size() - 3)},
        {"garbage after the table", good + "garbage"},
        // Fewer than eight zero bytes are the padding; more would move the trailer on a guess.
        {"the trailer moved eight bytes before the table",
         windows_program::SignedLayout(Unsigned("form12") + std::string(8, '\0'), kTable)},
        {"a byte between the trailer and the padding", notPadding},
        {"too few directory entries", with(windows_program::kOptionalHeader + 108, 4, 4)},
        {"an optional header too small for the entry",
         with(windows_program::kPeHeader + 20, 144, 2)},
        {"no PE signature", with(windows_program::kPeHeader, 0, 1)},
        {"a PE header past the end", with(0x3C, 0xFFFFFFFFu, 4)},
        {"a PE header in the last bytes", with(0x3C, good.size() - 2, 4)},
        {"an unknown optional header", with(windows_program::kOptionalHeader, 0x107, 2)},
        {"no MZ", with(0, 'X', 1)},
        {"only the DOS header's first bytes", good.substr(0, 0x3D)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = ReadDefinition(Write(c.bytes));
        EXPECT_EQ(result.status, Status::MarkerFailure);
        EXPECT_EQ(result.message, "Data section is corrupt.");
        EXPECT_EQ(result.text, "");
    }
    // A trailer found before the table whose length points before the file is the read failure.
    std::string tooLong = Unsigned("form");
    Put(tooLong, tooLong.size() - 7, 0x10000, 4);
    const auto result = ReadDefinition(Write(windows_program::SignedLayout(tooLong, kTable)));
    EXPECT_EQ(result.status, Status::ReadFailure);
    EXPECT_EQ(result.message, "Stream read error");
}

}  // namespace
