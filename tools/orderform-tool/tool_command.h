// The seller's command line is a table of subcommands; each cmd_*.cpp file registers its own.
#pragma once

#include <string>
#include <vector>

struct ToolCommand {
    const char* name;  // its help and summary are in command_help.cpp
    int (*run)(const std::vector<std::string>& args);
};

// Called from a static initialiser in each command's file.
bool RegisterToolCommand(const ToolCommand& command);

// The customer's program beside the tool that packs forms onto it, and which system the tool
// was built for.
#ifdef _WIN32
inline const std::string kRuntimeFileName = "orderform.exe";
inline constexpr bool kWindowsTool = true;
#else
inline const std::string kRuntimeFileName = "orderform";
inline constexpr bool kWindowsTool = false;
#endif

// The folder that holds this tool's executable.
std::string ToolFolder();

// The whole of a regular file, byte for byte. False for a folder, a missing or unreadable file.
bool ReadWholeFile(const std::string& path, std::string& out);
