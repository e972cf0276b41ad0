// The full name of the running program's own file (UTF-8): the customer's program reads its
// form from the end of it, the seller's tool finds the runtime beside it.
#pragma once

#include <string>

// Empty when the system cannot say.
std::string ProgramFilePath();
