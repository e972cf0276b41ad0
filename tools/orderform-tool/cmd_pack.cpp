// pack: appends a definition to a copy of the customer's program; unpack: shows it again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "command_help.h"
#include "container.h"
#include "form_check.h"
#include "form_file.h"
#include "portable_format.h"
#include "runtime_mark.h"
#include "tool_command.h"
#include "utf8_path.h"

namespace fs = std::filesystem;

namespace {

// A form that cannot load, or no form at all, is not shipped to customers unless the seller
// insists. Warnings are shown and do not stop it.
bool Shippable(const std::string& path, const std::string& definition, bool force) {
    if (definition.empty()) {
        std::cerr << "orderform-tool pack: " << path
                  << " is empty: there is no form to pack (pack anyway with --force)\n";
        if (!force) return false;
    }
    const auto toolkit = StartToolkit();
    const auto findings = CheckFormText(definition);
    const int errors = findings.empty() ? 0 : PrintFindings(path, findings, false, std::cerr);
    if (errors > 0 && !force) {
        std::cerr << "orderform-tool pack: not packed: fix the errors above, or pack anyway "
                     "with --force\n";
        return false;
    }
    return true;
}

// Only a regular file is read: a folder opens like a file here but fails (and throws) on
// the first read.
int Pack(const std::vector<std::string>& args) {
    std::string definitionPath, output, runtime;
    bool force = false, portable = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--force")
            force = true;
        else if (args[i] == "--portable")
            portable = true;
        else if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--runtime" && i + 1 < args.size())
            runtime = args[++i];
        else if (definitionPath.empty() && !args[i].empty() && args[i][0] != '-')
            definitionPath = args[i];
        else {
            std::cerr << CommandUsage("pack");
            return 2;
        }
    }
    if (definitionPath.empty()) {
        std::cerr << CommandUsage("pack");
        return 2;
    }
    // The portable runtime carries the program and the libraries it loads; the form is
    // appended to it in the same way.
    if (portable && kWindowsTool) {
        std::cerr << "orderform-tool: the portable runtime is a Linux program; pack it with the "
                     "Linux tool, or name it with --runtime\n";
        if (runtime.empty()) return 1;
    }
    if (runtime.empty())
        runtime = ToolFolder() + (portable ? "/orderform-portable" : "/" + kRuntimeFileName);
    // The packed program is named like the runtime it was made from ("shop.exe" on Windows).
    if (output.empty())
        output = Utf8Name(Utf8Path(definitionPath).stem()) + Utf8Name(Utf8Path(runtime).extension());
    // "pack shop" would otherwise write the packed program over the seller's own text.
    std::error_code same;
    if (fs::equivalent(Utf8Path(output), Utf8Path(definitionPath), same) ||
        fs::equivalent(Utf8Path(output), Utf8Path(runtime), same)) {
        std::cerr << "orderform-tool: " << output
                  << " is the definition or the runtime itself; name another output with -o\n";
        return 1;
    }

    // A packed program given as the form would ship the whole program as form text.
    if (LoadPackedForm(definitionPath).ok) {
        std::cerr << "orderform-tool pack: " << definitionPath
                  << " is already a packed order form program, not a form's text; "
                     "`orderform-tool unpack "
                  << definitionPath << "` prints the form it carries\n";
        return 1;
    }
    std::string definition, program;
    if (!ReadWholeFile(definitionPath, definition)) {
        std::cerr << "orderform-tool: cannot read definition " << definitionPath << "\n";
        return 1;
    }
    if (definition.size() > 0x7FFFFFFFu) {
        std::cerr << "orderform-tool: definition is too large\n";
        return 1;
    }
    if (!Shippable(definitionPath, definition, force)) return 1;
    if (!ReadWholeFile(runtime, program)) {
        std::cerr << "orderform-tool: cannot read the runtime " << runtime
                  << " (give its path with --runtime)\n";
        return 1;
    }
    const auto carried = portable::FindTrailer(program);
    if (!carried && !CarriesRuntimeMark(program)) {
        std::cerr << "orderform-tool pack: " << runtime
                  << " is not the customer's order-form program (orderform or "
                     "orderform-portable, built beside this tool); name one with --runtime\n";
        return 1;
    }
    if (portable && !carried) {
        std::cerr << "orderform-tool: " << runtime << " is not a portable runtime\n";
        return 1;
    }
    // A runtime that already carries a form would stack a second one behind the first.
    if (ReadDefinition(runtime).status != DefinitionReadResult::Status::MarkerFailure) {
        std::cerr << "orderform-tool: " << runtime << " already carries a definition\n";
        return 1;
    }

    // Written whole or not at all: a full disk or a kill leaves no half-written program, and
    // an older packed file of that name stays as it was.
    AtomicWriteOptions options;
    std::error_code unknown;
    const fs::file_status status = fs::status(Utf8Path(runtime), unknown);
    options.mode = unknown ? 0755u : static_cast<unsigned>(status.permissions() & fs::perms::mask);
    const std::string trailer = DefinitionTrailer(static_cast<std::uint32_t>(definition.size()));
    std::string reason;
    if (!WriteFileAtomically(output, {program, definition, trailer}, reason, options)) {
        std::cerr << "orderform-tool: cannot write " << output << ": " << reason << "\n";
        return 1;
    }
    std::cout << "packed " << definitionPath << " (" << definition.size() << " bytes) into "
              << output << "\n";
    if (portable)
        std::cout << "portable: runs on Linux with the C library " << carried->glibcFloor
                  << " (and libstdc++ GLIBCXX_" << carried->glibcxxFloor << ") or newer\n";
    return 0;
}

int Unpack(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::cerr << CommandUsage("unpack");
        return 2;
    }
    const FormFile result = LoadPackedForm(args[0]);
    if (!result.ok) {
        std::cerr << "orderform-tool unpack: " << result.error << "\n";
        return 1;
    }
    std::cout.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
    return std::cout ? 0 : 1;
}

const bool kRegistered =
    RegisterToolCommand({"pack", Pack}) && RegisterToolCommand({"unpack", Unpack});

}  // namespace
