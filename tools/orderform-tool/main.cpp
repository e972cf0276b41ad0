// orderform-tool: the seller's side of the order-form runtime.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_help.h"
#include "program_arguments.h"
#include "program_file.h"
#include "tool_command.h"
#include "utf8_path.h"

namespace {

// A function-local static is constructed on first call, so other files' static registrations (like
// kHelpRegistered) can push here before main runs.
std::vector<ToolCommand>& Commands() {
    static std::vector<ToolCommand> commands;
    return commands;
}

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: orderform-tool COMMAND [ARGUMENTS]\n\ncommands:\n");
    // Sorts a copy so that the registry's order, which FindCommand walks, is left unchanged.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const ToolCommand& a, const ToolCommand& b) {
        return std::string(a.name) < b.name;
    });
    for (const auto& c : commands)
        std::fprintf(out, "  %-8s %s\n", c.name, CommandSummary(c.name).c_str());
    std::fprintf(out,
                 "\n`orderform-tool help COMMAND` or `orderform-tool COMMAND --help` shows a "
                 "command's options.\n");
}

const ToolCommand* FindCommand(const std::string& name) {
    for (const auto& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

int PrintHelp(const ToolCommand& command) {
    std::fputs(CommandHelp(command.name).c_str(), stdout);
    return 0;
}

// Listed and explained like the others; main answers it before any command runs.
int Help(const std::vector<std::string>&) {
    PrintUsage(stdout);
    return 0;
}

// The value is unused. It exists so that the registration runs during static initialization.
const bool kHelpRegistered = RegisterToolCommand({"help", Help});

}  // namespace

bool RegisterToolCommand(const ToolCommand& command) {
    Commands().push_back(command);
    return true;
}

// The folder holding the running program, or "." when its own path cannot be found.
std::string ToolFolder() {
    const std::string self = ProgramFilePath();
    if (self.empty()) return ".";
    return Utf8Name(Utf8Path(self).parent_path());
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::error_code ec;
    // A folder opens as a stream but fails on reading, with an exception.
    if (!std::filesystem::is_regular_file(Utf8Path(path), ec)) return false;
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return false;
    try {
        // Reads to end of file. Stopping at end sets eof and fail, which is normal, so only `bad`
        // below counts as a read error.
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    return !in.bad();
}

int main(int argc, char** argv) {
    UseUtf8Console();
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    if (args.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    std::string name = args[0];
    // "help", "--help" and "-h" are treated alike. On their own they print the command list with
    // exit 0.
    const bool help = name == "help" || name == "--help" || name == "-h";
    if (help && args.size() == 1) {
        PrintUsage(stdout);
        return 0;
    }
    // "help orders" shows the orders help. "help -x" falls back to the help command's own entry.
    // An empty args[1] reads '\0' and is taken as a name.
    if (help) name = args[1][0] == '-' ? "help" : args[1];
    if (const ToolCommand* command = FindCommand(name)) {
        // A --help or -h anywhere after the name wins over running, so "orders list -h" prints
        // help.
        const bool asked = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) {
            return a == "--help" || a == "-h";
        });
        if (help || asked) return PrintHelp(*command);
        // The command receives its arguments without its own name.
        return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    std::fprintf(stderr, "orderform-tool: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
