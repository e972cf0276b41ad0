// A full disk: ReportToFile, savetofile and pack fail with a clear error, the file they were to
// replace is unchanged and nothing half-written is left beside it; once there is room again the
// same command writes the whole file. Runs on the small tmpfs that on_small_disk.sh mounts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime_mark.h"
#include "writes_fixture.h"

namespace {

using namespace writes;

constexpr int kLines = 8;  // 512 KiB: fits the empty 1 MiB disk, not the nearly full one

struct FullDiskCase {
    const char* name;
    const char* file;  // on the small disk
    // The tool's arguments, given the form, the target file and a runtime for pack.
    std::vector<std::string> (*args)(const std::string& form, const std::string& target,
                                     const std::string& runtime);
    // What the seller or customer is told.
    std::string (*message)(const std::string& target);
    int failStatus;
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {
  protected:
    void SetUp() override {
        const char* disk = std::getenv("OF_SMALL_DISK");
        if (!disk)
            GTEST_SKIP() << "no small disk to fill: run through on_small_disk.sh as root "
                            "(it mounts a private tmpfs with unshare -m)";
        disk_ = disk;
        std::string pattern = (fs::temp_directory_path() / "of-full-disk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        form_ = (work_ / "writes.form").string();
        WriteFile(form_, WritesForm(kLines));
        // pack's stand-in for the customer's program: larger than the room left.
        runtime_ = (work_ / "orderform").string();
        // A stand-in for the customer's program: it carries the mark pack looks for.
        WriteFile(runtime_, "#!/bin/sh\n# " OF_RUNTIME_MARK_HEAD OF_RUNTIME_MARK_TAIL "\n" +
                                std::string(256 * 1024, '#') + "\n");
        fs::permissions(runtime_, fs::perms(0755));
    }
    void TearDown() override {
        if (!disk_.empty())
            for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
        if (!work_.empty()) fs::remove_all(work_);
    }

    // Fills the disk up to `room` bytes; the filler stays until Free().
    void Fill(off_t room) {
        const fs::path filler = disk_ / "filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(64 * 1024, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t n = write(fd, block.data(), block.size());
            if (n <= 0) break;
            size += n;
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(ftruncate(fd, size > room ? size - room : 0), 0);
        close(fd);
    }
    void Free() { fs::remove(disk_ / "filler"); }

    fs::path disk_, work_;
    std::string form_, runtime_;
};

TEST_P(FullDisk, FailsClearlyAndKeepsTheOldFile) {
    const FullDiskCase& c = GetParam();
    const std::string target = (disk_ / c.file).string();
    WriteFile(target, kOldContent);
    Fill(16 * 1024);

    const ToolRun full = RunTool(c.args(form_, target, runtime_), work_);
    EXPECT_EQ(full.status, c.failStatus) << full.out << full.err;
    EXPECT_NE((full.out + full.err).find(c.message(target)), std::string::npos)
        << full.out << full.err;
    EXPECT_EQ(ReadFile(target), kOldContent);
    EXPECT_EQ(Leftovers(disk_, {c.file, "filler"}), std::vector<std::string>{});

    // With room again, the same command replaces the file whole.
    Free();
    const ToolRun roomy = RunTool(c.args(form_, target, runtime_), work_);
    EXPECT_EQ(roomy.status, 0) << roomy.out << roomy.err;
    const std::string written = ReadFile(target);
    if (std::string(c.file) == "packed")
        EXPECT_EQ(written.substr(0, ReadFile(runtime_).size()), ReadFile(runtime_));
    else
        EXPECT_EQ(written, WrittenContent(kLines));
    EXPECT_EQ(Leftovers(disk_, {c.file}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FullDisk,
    testing::Values(
        FullDiskCase{
            "ReportToFile", "order.txt",
            [](const std::string& form, const std::string& target, const std::string&) {
                return std::vector<std::string>{"run",       form,   "--click", "Big",
                                                "--save-as", target, "--click", "SaveReport"};
            },
            [](const std::string& target) { return "Cannot create file " + target + "."; }, 0},
        FullDiskCase{"savetofile", "items.txt",
                     [](const std::string& form, const std::string& target, const std::string&) {
                         return std::vector<std::string>{
                             "run",     form,  "--set",   "Target.text=" + target,
                             "--click", "Big", "--click", "SaveItems"};
                     },
                     [](const std::string& target) { return "Cannot create file " + target + "."; },
                     0},
        FullDiskCase{
            "pack", "packed",
            [](const std::string& form, const std::string& target, const std::string& runtime) {
                return std::vector<std::string>{"pack", form, "-o", target, "--runtime", runtime};
            },
            [](const std::string& target) {
                return "cannot write " + target + ": No space left on device";
            },
            1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
