// The whole-file writer on Windows (temporary file, FlushFileBuffers, MoveFileExW): old content
// or the whole new content, never half, no temporary left behind, names beyond ASCII.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder under the temp directory, named from the process id and the test
// name, so Files() counts only what that test made.
class AtomicFileWindows : public testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("of-atomic-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first empties a folder that an earlier run with the same process id and test
        // name left behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Name(const std::string& leaf) const { return Utf8Name(folder) + "/" + leaf; }
    static std::string Read(const std::string& name) {
        std::ifstream in(Utf8Path(name), std::ios::binary);
        // Binary mode keeps CR LF as written, and a missing file reads as an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every file in the folder but the named ones: a temporary left behind shows up here.
    std::size_t Files() const {
        // Counts every entry at the top level, subfolders included, without descending into them.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
};

TEST_F(AtomicFileWindows, WritesAndReplacesWhole) {
    const std::string name = Name("order.txt");
    std::string error;
    // Two pieces must land as one concatenated file; the 3 MiB write after it (3 << 20 = 3,145,728
    // bytes) then replaces it whole.
    ASSERT_TRUE(WriteFileAtomically(name, std::vector<std::string_view>{"first ", "version"}, error)) << error;
    EXPECT_EQ(Read(name), "first version");
    const std::string big(3 << 20, 'x');
    ASSERT_TRUE(WriteFileAtomically(name, big, error)) << error;
    EXPECT_EQ(Read(name), big);
    EXPECT_EQ(Files(), 1u);
}

TEST_F(AtomicFileWindows, NamesBeyondAsciiAreTheSameFileForEveryCaller) {
    // "Bestellung für Zoë €.txt": written through the writer, found by the wide-character API.
    const std::string leaf = "Bestellung f\xC3\xBCr Zo\xC3\xAB \xE2\x82\xAC.txt";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(Name(leaf), "ok", error)) << error;
    EXPECT_NE(::GetFileAttributesW((folder / fs::path(L"Bestellung f\u00FCr Zo\u00EB \u20AC.txt")).c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read(Name(leaf)), "ok");
}

TEST_F(AtomicFileWindows, KeepExistingLeavesTheOldFile) {
    const std::string name = Name("seller.key");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(name, "old key", error)) << error;
    AtomicWriteOptions keep;
    keep.keepExisting = true;
    // With keepExisting set, an existing target makes the write fail and keeps the old bytes.
    EXPECT_FALSE(WriteFileAtomically(name, "new key", error, keep));
    EXPECT_EQ(error, "File exists");
    EXPECT_EQ(Read(name), "old key");
    EXPECT_EQ(Files(), 1u);
}

struct FailureCase {
    const char* name;
    const char* leaf;  // below the test's folder
    const char* reason;
};

class AtomicFileWindowsFailures : public AtomicFileWindows,
                                  public testing::WithParamInterface<FailureCase> {};

TEST_P(AtomicFileWindowsFailures, GiveTheReasonAndLeaveNothing) {
    // Made in every case: it is the target of "Folder" and the one entry Files() expects for both
    // cases.
    fs::create_directories(folder / "a folder");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(Name(GetParam().leaf), "bytes", error));
    EXPECT_EQ(error, GetParam().reason);
    EXPECT_EQ(Files(), 1u);  // the folder made above, and no temporary
}

// The lambda turns each case's name into the test name suffix, such as
// GiveTheReasonAndLeaveNothing/Folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileWindowsFailures,
    testing::Values(FailureCase{"Folder", "a folder", "Is a directory"},
                    FailureCase{"MissingFolder", "nowhere/order.txt", "No such file or directory"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
