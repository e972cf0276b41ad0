// How the seller sees a check's findings, on both systems.
#include <string>

#include "form_check.h"

int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out) {
    int errors = 0, warnings = 0;
    for (const auto& f : findings) {
        const bool error = f.severity == Severity::Error;
        (error ? errors : warnings)++;
        out << file;
        if (f.line > 0) out << ":" << f.line;
        out << ": " << (error ? "error" : "warning") << ": " << f.message << "\n";
    }
    auto count = [](int n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    // Without the window's measurements the summary must not promise a clean layout.
    const char* scope =
        LayoutChecked() ? "" : " (layout not checked: no desktop to build the window on)";
    if (errors == 0 && warnings == 0)
        out << file << ": no problems found" << scope << "\n";
    else
        out << file << ": " << count(errors, "error") << ", " << count(warnings, "warning") << scope
            << "\n";
    return strict ? errors + warnings : errors;
}
