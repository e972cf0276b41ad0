// The program's arguments as UTF-8, and a console that shows UTF-8 output as written.
#pragma once

#include <string>
#include <vector>

// argv without the program's name. On Windows the arguments are read as the system holds them
// (UTF-16) and converted, whatever the code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Sets the console (where there is one) to show the program's UTF-8 output, and the standard
// output and error to pass the program's bytes unchanged.
void UseUtf8Console();
