// The built seller's tool run as a separate process, as a seller's or customer's machine runs
// it, with its output caught in files; and the whole-file reads and writes its tests need.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tool_process {

namespace fs = std::filesystem;

inline const std::string kTool = OF_BINARY_DIR "/orderform-tool";

struct ToolRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes,
                      fs::perms perms = fs::perms::unknown) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (perms != fs::perms::unknown) fs::permissions(path, perms);
}

// Starts `tool` in `cwd` (this process's folder when empty), its output in ".stdout" and
// ".stderr" in `logs`; returns its process id.
inline pid_t StartTool(const std::vector<std::string>& args, const fs::path& logs,
                       const fs::path& cwd = {}, const std::string& tool = kTool) {
    const fs::path outPath = logs / ".stdout", errPath = logs / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(122);
    }
    return pid;
}

// Waits for a tool StartTool started and reads what it wrote.
inline ToolRun FinishTool(pid_t pid, const fs::path& logs) {
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(logs / ".stdout");
    run.err = ReadFile(logs / ".stderr");
    return run;
}

inline ToolRun RunTool(const std::vector<std::string>& args, const fs::path& logs,
                       const fs::path& cwd = {}, const std::string& tool = kTool) {
    return FinishTool(StartTool(args, logs, cwd, tool), logs);
}

}  // namespace tool_process
