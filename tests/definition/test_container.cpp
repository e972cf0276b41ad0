// Reading the definition from the end of a file: text, 32-bit length, "EOF".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "container.h"
#include "utf8_path.h"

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
    std::ofstream(Utf8Path(name), std::ios::binary) << "image" << "form" << DefinitionTrailer(4);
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

}  // namespace
