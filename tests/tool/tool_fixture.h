// Runs the built seller's tool as a separate process in a folder of its own, on real files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime_mark.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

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
                const std::string& tool = kTool) {
        const ToolRun run = RunTool(args, dir_, cwd.empty() ? dir_ : cwd, tool);
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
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

    static constexpr const char* kRuntime =
        "#!/bin/sh\n# " OF_RUNTIME_MARK_HEAD OF_RUNTIME_MARK_TAIL
        "\necho runtime started\nexit 0\n";
    fs::path dir_;
    fs::path runtime_;
};

}  // namespace
