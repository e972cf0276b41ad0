// The text commands of the scripts: set, join, cut, measure, search, change case and pad.
#pragma once

#include "command_table.h"

// assign, append, prefix, copy, delete, length, position, lowercase, uppercase, padleft,
// padright.
void RegisterStringCommands(CommandTable& table);
