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
#include "other_user.h"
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

// Another local user who watches the folder must never open the new bytes: the temporary file
// is its owner's alone until it is complete, then gets the final mode (here the 0600 of the file
// it replaces).
TEST_F(AtomicFile, AnotherUserCannotOpenTheBytesWhileTheyAreWritten) {
    if (!other_user::Available()) GTEST_SKIP() << other_user::kSkipReason;
    fs::permissions(dir_, fs::perms(0755));
    std::ofstream(dir_ / "card.txt") << "old secret";
    fs::permissions(dir_ / "card.txt", fs::perms(0600));
    other_user::FolderSpy spy(dir_);
    ASSERT_TRUE(spy.Started());
    const std::string secret(256 * 1024, 's');
    for (int i = 0; i < 30; ++i) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(dir_ / "card.txt", secret, error)) << error;
        AtomicWriteOptions key;
        key.mode = 0600;
        key.keepExisting = true;
        fs::remove(dir_ / "new.key");
        ASSERT_TRUE(WriteFileAtomically(dir_ / "new.key", secret, error, key)) << error;
        spy.Drain();
    }
    EXPECT_EQ(spy.Stop(), "") << "files the other user opened";
    EXPECT_EQ(ModeOf(dir_ / "card.txt"), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "new.key"), 0600u);
}

// In a sticky folder that everyone may write to (/tmp), a link another user planted at the name
// is a trap: following it would replace whatever file it points at with the customer's rights.
// The kernel's protected_symlinks rule decides: our own links and the folder owner's are
// followed, anyone else's there are not. Elsewhere links are followed as always.
TEST_F(AtomicFile, AnotherUsersLinkInAStickySharedFolderIsNotFollowed) {
    if (!other_user::Available()) GTEST_SKIP() << other_user::kSkipReason;
    fs::create_directory(dir_ / "shared");
    fs::create_directory(dir_ / "plain");
    fs::permissions(dir_ / "shared", fs::perms(01777));
    fs::permissions(dir_ / "plain", fs::perms(0777));
    const struct {
        const char* name;
        const char* folder;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"ForeignLinkInStickyFolder", "shared", other_user::kUid, false},
        {"OwnLinkInStickyFolder", "shared", 0, true},
        {"ForeignLinkInPlainFolder", "plain", other_user::kUid, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path victim = dir_ / (std::string(c.name) + ".victim");
        std::ofstream(victim) << "root's own";
        fs::permissions(victim, fs::perms(0600));
        const fs::path link = dir_ / c.folder / (std::string(c.name) + ".txt");
        fs::create_symlink(victim, link);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string error;
        const bool written = WriteFileAtomically(link, std::string_view("the order"), error);
        EXPECT_EQ(written, c.followed) << error;
        EXPECT_EQ(ReadFile(victim), c.followed ? "the order" : "root's own");
        EXPECT_TRUE(fs::is_symlink(link));
        if (!c.followed) {
            EXPECT_EQ(error, link.string() +
                                 " is a symbolic link another user put in a shared folder;"
                                 " it is not followed");
        }
    }
    // A dangling link of another user creates no file where it points.
    const fs::path dangling = dir_ / "shared" / "dangling.txt";
    fs::create_symlink(dir_ / "planted.txt", dangling);
    ASSERT_EQ(lchown(dangling.c_str(), other_user::kUid, other_user::kGid), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dangling, std::string_view("the order"), error));
    EXPECT_FALSE(fs::exists(dir_ / "planted.txt"));
    // Nothing was left in the shared folder but the links themselves.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "shared"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ForeignLinkInStickyFolder.txt",
                                               "OwnLinkInStickyFolder.txt", "dangling.txt"}));
}

// Every name the file system takes can be written, though the temporary file beside it carries
// a prefix and a suffix.
TEST_F(AtomicFile, NamesUpToTheFileSystemsLimitCanBeWritten) {
    for (std::size_t length : {200u, 244u, 255u}) {
        const std::string name(length, 'n');
        std::string error;
        EXPECT_TRUE(WriteFileAtomically(dir_ / name, std::string_view("x"), error))
            << length << ": " << error;
        EXPECT_EQ(ReadFile(dir_ / name), "x");
        EXPECT_LE(fs::path(TemporaryPrefix(dir_ / name)).filename().string().size() + 6, 255u);
        fs::remove(dir_ / name);
    }
    EXPECT_TRUE(Names().empty());
}

// A killed writer's temporary files go with the next clean-up; nothing else in the folder does.
TEST_F(AtomicFile, LeftTemporariesAreRemovedAndNothingElse) {
    const std::string target = dir_ / "seller.key";
    const std::string prefix = TemporaryPrefix(target);
    std::ofstream(prefix + "a1b2c3") << "half a key";
    std::ofstream(prefix + "zz9zz9") << "a whole key";
    std::ofstream(prefix + "longer-name") << "not ours";
    std::ofstream(target) << "the key";
    fs::create_symlink(target, prefix + "linked");
    EXPECT_EQ(RemoveLeftTemporaries(target), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{".seller.key.tmp-linked",
                                                 ".seller.key.tmp-longer-name", "seller.key"}));
}

}  // namespace
