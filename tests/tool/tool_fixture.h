// Runs the built seller's tool as a separate process in a folder of its own, on real files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes, fs::perms perms) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, perms);
}

class ToolTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "of-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A stand-in for the customer's program: a shell script, so the packed copy can be run.
        runtime_ = dir_ / "orderform";
        WriteFile(runtime_, kRuntime, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a tool (the built one unless `tool` is given) in `cwd` (the test folder by default).
    ToolRun Run(const std::vector<std::string>& args, const fs::path& cwd = {},
                const std::string& tool = OF_BINARY_DIR "/orderform-tool") {
        const fs::path outPath = dir_ / ".stdout", errPath = dir_ / ".stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir((cwd.empty() ? dir_ : cwd).c_str()) != 0) _exit(120);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
            std::vector<char*> argv{const_cast<char*>(tool.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(122);
        }
        ToolRun run;
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return run;
    }

    fs::path Fixture(const std::string& name) const {
        return fs::path(OF_SOURCE_DIR) / "tests/fixtures/definitions" / name;
    }

    // Every file in the test folder, to prove a failed pack leaves nothing behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const char* kRuntime = "#!/bin/sh\necho runtime started\nexit 0\n";
    fs::path dir_;
    fs::path runtime_;
};

}  // namespace
