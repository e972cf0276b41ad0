// Parts of the customer's program that only some orders use (sending by mail, printing) are
// built as small shared modules and carried inside the program file itself. A module is opened
// when its part is first used, so the libraries it needs (Qt Network, Qt Print Support and
// theirs) are neither mapped nor relocated at start; and since it travels in the program file,
// a packed program always has the module that matches it.
#pragma once

#include <string>

// One carried module: its bytes inside the program, and what the customer reads when it
// cannot be opened ("the mail part").
struct EmbeddedModule {
    const char* name;  // shown in the process's memory map
    const char* part;
    const unsigned char* begin;
    const unsigned char* end;
};

// The address of `function` in `module`, which is opened on the first call (once per
// process, from any thread). Throws std::runtime_error with a message for the customer when
// the module cannot be opened or lacks the function.
void* EmbeddedModuleFunction(const EmbeddedModule& module, const char* function);

// Declares the bytes of a module embedded with of_embed_module() in CMake.
#define OF_EMBEDDED_MODULE_BYTES(symbol)             \
    extern "C" const unsigned char symbol##_start[]; \
    extern "C" const unsigned char symbol##_end[]
