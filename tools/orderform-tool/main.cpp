// orderform-tool: the seller's side of the order-form runtime.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_command.h"

namespace {

std::vector<ToolCommand>& Commands() {
    static std::vector<ToolCommand> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: orderform-tool COMMAND [ARGUMENTS]\n\ncommands:\n");
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const ToolCommand& a, const ToolCommand& b) {
        return std::string(a.name) < b.name;
    });
    for (const auto& c : commands) std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

bool RegisterToolCommand(const ToolCommand& command) {
    Commands().push_back(command);
    return true;
}

std::string ToolFolder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return self.parent_path().string();
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::error_code ec;
    // A folder opens as a stream but fails on reading, with an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    return !in.bad();
}

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help" ||
        std::string(argv[1]) == "-h") {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string name = argv[1];
    for (const auto& c : Commands()) {
        if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "orderform-tool: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
