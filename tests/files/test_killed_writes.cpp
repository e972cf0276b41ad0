// The program killed (SIGKILL) in the middle of ReportToFile or savetofile of a large report,
// many times at random points of the write: the target file always holds either the old or the
// whole new content, never a part.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>

#include "writes_fixture.h"

namespace {

using namespace writes;

constexpr int kLines = 64;  // 4 MiB
constexpr int kRuns = 12;

struct KillCase {
    const char* name;
    std::vector<std::string> (*args)(const std::string& form, const std::string& target);
};

class KilledWrites : public testing::TestWithParam<KillCase> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "of-killed-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        form_ = (dir_ / "writes.form").string();
        WriteFile(form_, WritesForm(kLines));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // True once a write shows: a new file beside the target (the way this program writes), or
    // the target itself changing (the way a plain writer would).
    bool WriteBegun() const {
        std::error_code error;
        return !Leftovers(dir_, {"order.txt", "writes.form"}).empty() ||
               fs::file_size(dir_ / "order.txt", error) != kOldContent.size();
    }

    fs::path dir_;
    std::string form_;
};

TEST_P(KilledWrites, LeaveTheOldOrTheWholeNewFile) {
    const std::string target = (dir_ / "order.txt").string();
    const std::string fresh = WrittenContent(kLines);
    std::mt19937 random(std::random_device{}());
    // One undisturbed run measures how long the write lasts here (from its first sign to the whole
    // new file in place), so the kills below fall anywhere inside that window.
    WriteFile(target, kOldContent);
    const pid_t timed = StartTool(GetParam().args(form_, target), dir_);
    ASSERT_GT(timed, 0);
    int timedStatus = 0;
    while (waitpid(timed, &timedStatus, WNOHANG) != timed && !WriteBegun()) usleep(50);
    const auto begun = std::chrono::steady_clock::now();
    std::error_code error;
    while (waitpid(timed, &timedStatus, WNOHANG) != timed &&
           fs::file_size(target, error) != fresh.size())
        usleep(50);
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - begun)
                            .count();
    ASSERT_EQ(ReadFile(target), fresh);
    waitpid(timed, &timedStatus, 0);
    int killedMidWrite = 0, finished = 0;
    for (int run = 0; run < kRuns; ++run) {
        WriteFile(target, kOldContent);
        const pid_t pid = StartTool(GetParam().args(form_, target), dir_);
        ASSERT_GT(pid, 0);
        // Wait for the write to begin, then let it run a random part of its window.
        int status = 0;
        bool exited = false;
        while (!(exited = waitpid(pid, &status, WNOHANG) == pid) && !WriteBegun()) usleep(50);
        if (!exited) {
            usleep(std::uniform_int_distribution<useconds_t>(
                0, static_cast<useconds_t>(window))(random));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const bool killed = WIFSIGNALED(status);
        const std::string content = ReadFile(target);
        EXPECT_TRUE(content == kOldContent || content == fresh)
            << "run " << run << ": " << content.size() << " bytes, neither old nor new";
        if (killed && content == kOldContent) ++killedMidWrite;
        if (content == fresh) ++finished;
        // The killed writer's temporary file stays behind, hidden; it is no order.
        for (const std::string& name : Leftovers(dir_, {"order.txt", "writes.form"}))
            fs::remove(dir_ / name);
    }
    // The kills must have landed inside writes for this to show anything.
    EXPECT_GT(killedMidWrite, 0) << finished << " of " << kRuns
                                 << " runs finished first; the write takes " << window << " us";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KilledWrites,
    testing::Values(KillCase{"ReportToFile",
                             [](const std::string& form, const std::string& target) {
                                 return std::vector<std::string>{"run",     form,        "--click",
                                                                 "Big",     "--save-as", target,
                                                                 "--click", "SaveReport"};
                             }},
                    KillCase{"savetofile",
                             [](const std::string& form, const std::string& target) {
                                 return std::vector<std::string>{
                                     "run",     form,  "--set",   "Target.text=" + target,
                                     "--click", "Big", "--click", "SaveItems"};
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
