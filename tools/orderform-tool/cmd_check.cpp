// check: every problem of a form, with the line it is on, before a customer meets it.
#include <iostream>
#include <string>
#include <vector>

#include "command_help.h"
#include "form_check.h"
#include "form_file.h"
#include "tool_command.h"

namespace {

// Accepts one path not starting with '-' and an optional --strict; a second path or any other flag
// prints the usage and returns 2.
int Check(const std::vector<std::string>& args) {
    std::string path;
    bool strict = false;
    for (const auto& a : args) {
        if (a == "--strict")
            strict = true;
        else if (path.empty() && !a.empty() && a[0] != '-')
            path = a;
        else {
            std::cerr << CommandUsage("check");
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << CommandUsage("check");
        return 2;
    }
    const FormFile form = LoadFormFile(path);
    if (!form.ok) {
        std::cerr << "orderform-tool check: " << form.error << "\n";
        return 1;
    }
    // Held until Check returns, so the check runs with the toolkit started.
    const auto toolkit = StartToolkit();
    const int errors = PrintFindings(path, CheckFormText(form.text), strict, std::cout);
    std::cout.flush();
    // Returns 1 when PrintFindings counts an error or the form cannot be loaded, and 0 otherwise.
    return errors > 0 ? 1 : 0;
}

const bool kRegistered = RegisterToolCommand({"check", Check});

}  // namespace
