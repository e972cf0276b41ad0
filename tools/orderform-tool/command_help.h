// The help of each command: its options, one line each, and an example.
#pragma once

#include <string>

// Empty when the command has no help text.
std::string CommandHelp(const std::string& command);

// One line on what the command is for; empty when there is none.
std::string CommandSummary(const std::string& command);

// The help's first line, "usage: orderform-tool COMMAND ...", with its line end: what a
// command prints when its arguments are wrong.
std::string CommandUsage(const std::string& command);
