// WriteFileAtomically on real files: content, permission bits, links, and failures that leave
// the folder as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "atomic_file.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

using tool_process::ReadFile;

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class AtomicFile : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "of-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFile, WritesThePiecesInOrderWithTheUsualModeForANewFile) {
    const mode_t old = umask(027);
    std::string error;
    const std::string nul("\0x", 2);
    EXPECT_TRUE(WriteFileAtomically(dir_ / "order.txt", {"first ", nul, "", " last\r\n"}, error))
        << error;
    umask(old);
    EXPECT_EQ(ReadFile(dir_ / "order.txt"), "first " + nul + " last\r\n");
    EXPECT_EQ(ModeOf(dir_ / "order.txt"), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"order.txt"});
}

TEST_F(AtomicFile, AReplacedFileKeepsItsModeUnlessOneIsGiven) {
    std::ofstream(dir_ / "private.txt") << "old";
    fs::permissions(dir_ / "private.txt", fs::perms(0600));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir_ / "private.txt", std::string_view("new"), error));
    EXPECT_EQ(ReadFile(dir_ / "private.txt"), "new");
    EXPECT_EQ(ModeOf(dir_ / "private.txt"), 0600u);

    AtomicWriteOptions program;
    program.mode = 0755;
    ASSERT_TRUE(WriteFileAtomically(dir_ / "private.txt", std::string_view("#!"), error, program));
    EXPECT_EQ(ModeOf(dir_ / "private.txt"), 0755u);
}

TEST_F(AtomicFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    std::ofstream(dir_ / "real.txt") << "old";
    fs::create_symlink("real.txt", dir_ / "link.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir_ / "link.txt", std::string_view("new"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ(ReadFile(dir_ / "real.txt"), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST_F(AtomicFile, FailuresSayWhyAndLeaveTheFolderAsItWas) {
    fs::create_directory(dir_ / "folder");
    std::ofstream(dir_ / "keep.txt") << "old";
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir_ / "folder", "Is a directory"},
        {dir_ / "missing" / "order.txt", "No such file or directory"},
        {dir_ / "keep.txt" / "order.txt", "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(c.path, std::string_view("new"), error)) << c.path;
        EXPECT_EQ(error, c.reason) << c.path;
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "keep.txt"})) << c.path;
        EXPECT_EQ(ReadFile(dir_ / "keep.txt"), "old");
    }
}

}  // namespace
