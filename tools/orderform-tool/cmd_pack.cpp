// pack: appends a definition to a copy of the customer's program; unpack: shows it again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "code_signing.h"
#include "command_help.h"
#include "container.h"
#include "form_check.h"
#include "form_file.h"
#include "portable_format.h"
#include "random_source.h"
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

// The Windows customer's program for `pack --windows`: beside this tool, else in the Windows
// build of the source tree this tool was built in (build-windows/ beside its build folder).
// Empty when neither is there; `looked` then names the places.
std::string FindWindowsRuntime(std::string& looked) {
    const std::string name = "orderform.exe";
    const std::string places[] = {ToolFolder() + "/" + name,
                                  ToolFolder() + "/../build-windows/" + name};
    for (const std::string& path : places) {
        const std::string place = Utf8Name(Utf8Path(path).lexically_normal());
        std::error_code ec;
        if (fs::is_regular_file(Utf8Path(place), ec)) return place;
        looked += (looked.empty() ? "" : " and ") + place;
    }
    return {};
}

std::int64_t Size(const std::string& bytes) {
    return static_cast<std::int64_t>(bytes.size());
}

ReadAtFunction ReadFromMemory(const std::string& bytes) {
    return [&bytes](std::int64_t offset, char* buffer, std::size_t count) {
        if (offset < 0 || offset > Size(bytes) || count > bytes.size() - offset) return false;
        bytes.copy(buffer, count, static_cast<std::size_t>(offset));
        return true;
    };
}

// A runtime that is signed itself would carry its table between the program and the form, where
// no reader looks and no signature covers it: the table is taken off (and its directory entry
// cleared) before the form is appended. Sign the packed file instead.
bool DropSignature(std::string& program) {
    const WindowsProgramReading windows =
        ReadWindowsProgram(Size(program), ReadFromMemory(program));
    if (windows.tableOffset < 0) return false;
    program.resize(static_cast<std::size_t>(windows.tableOffset));
    program.replace(static_cast<std::size_t>(windows.tableEntryOffset), 8, 8, '\0');
    return true;
}

// A name beside `output` for the files signing goes through, not taken by anyone.
std::string SigningName(const std::string& output, const char* what) {
    std::uint8_t random[6];
    std::string reason, suffix;
    if (!ReadSystemRandom(random, sizeof random, reason)) return {};
    for (const std::uint8_t byte : random) suffix += "abcdefghijklmnopqrstuvwxyz234567"[byte & 31];
    return TemporaryPrefix(output) + what + "-" + suffix;
}

// Signs the packed program and puts it under the output's name only when that worked: the
// unsigned copy and the signed one live beside the output under temporary names, and whatever
// fails leaves neither behind nor an unsigned file under the output's name.
bool WriteSigned(const std::string& output, const std::vector<std::string_view>& pieces,
                 const AtomicWriteOptions& options, const CodeSigning& signing,
                 const std::string& definition) {
    const std::string unsignedCopy = SigningName(output, "unsigned");
    const std::string signedCopy = SigningName(output, "signed");
    std::string reason;
    AtomicWriteOptions privately;
    privately.mode = 0600u;
    privately.keepExisting = true;
    if (unsignedCopy.empty() || signedCopy.empty() ||
        !WriteFileAtomically(unsignedCopy, pieces, reason, privately)) {
        std::cerr << "orderform-tool: cannot write beside " << output << ": "
                  << (reason.empty() ? "no random name" : reason) << "\n";
        return false;
    }
    std::string signedBytes;
    const bool signedOk = SignWindowsProgram(signing, unsignedCopy, signedCopy, reason) &&
                          ReadWholeFile(signedCopy, signedBytes);
    std::error_code ignored;
    fs::remove(Utf8Path(unsignedCopy), ignored);
    fs::remove(Utf8Path(signedCopy), ignored);
    if (!signedOk) {
        std::cerr << "orderform-tool pack: not signed, nothing written to " << output << ": "
                  << (reason.empty() ? "cannot read the signed file" : reason) << "\n";
        return false;
    }
    // Whatever the signing tool made, the customer's program must still find the form in it.
    const DefinitionReadResult check =
        ReadDefinitionFrom(Size(signedBytes), ReadFromMemory(signedBytes));
    if (check.status != DefinitionReadResult::Status::Ok || check.text != definition) {
        std::cerr << "orderform-tool pack: the signed file does not carry the form where the "
                     "customer's program reads it; nothing written to "
                  << output << "\n";
        return false;
    }
    if (!WriteFileAtomically(output, signedBytes, reason, options)) {
        std::cerr << "orderform-tool: cannot write " << output << ": " << reason << "\n";
        return false;
    }
    return true;
}

// Only a regular file is read: a folder opens like a file here but fails (and throws) on
// the first read.
int Pack(const std::vector<std::string>& args) {
    std::string definitionPath, output, runtime;
    bool force = false, portable = false, windows = false, sign = false;
    CodeSigning signing;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--force")
            force = true;
        else if (args[i] == "--portable")
            portable = true;
        else if (args[i] == "--windows")
            windows = true;
        else if (args[i] == "--sign" && i + 2 < args.size()) {
            sign = true;
            signing.certificate = args[++i];
            signing.key = args[++i];
        } else if (args[i] == "--pass-file" && i + 1 < args.size())
            signing.passwordFile = args[++i];
        else if (args[i] == "--timestamp" && i + 1 < args.size())
            signing.timestampUrl = args[++i];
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
    if (windows && portable) {
        std::cerr << "orderform-tool pack: --windows and --portable exclude each other: the "
                     "portable file is a Linux program, orderform.exe is the Windows one\n";
        return 2;
    }
    // The portable runtime carries the program and the libraries it loads; the form is
    // appended to it in the same way.
    if (portable && kWindowsTool) {
        std::cerr << "orderform-tool: the portable runtime is a Linux program; pack it with the "
                     "Linux tool, or name it with --runtime\n";
        if (runtime.empty()) return 1;
    }
    if ((!signing.passwordFile.empty() || !signing.timestampUrl.empty()) && !sign) {
        std::cerr << "orderform-tool pack: --pass-file and --timestamp go with --sign CERT KEY\n";
        return 2;
    }
    // The Windows tool makes Windows files unless told otherwise.
    if (kWindowsTool && !portable && runtime.empty()) windows = true;
    if (sign && KeyIsEncrypted(signing.key) && signing.passwordFile.empty()) {
        std::cerr << "orderform-tool pack: the key " << signing.key
                  << " is stored under a password: give the password in a file only you can "
                     "read with --pass-file FILE\n";
        return 1;
    }
    if (runtime.empty() && windows) {
        std::string looked;
        runtime = FindWindowsRuntime(looked);
        if (runtime.empty()) {
            std::cerr << "orderform-tool pack: no orderform.exe (the Windows customer's program) "
                         "found: looked for "
                      << looked
                      << "; build it with scripts/build-windows.sh, or name it with --runtime\n";
            return 1;
        }
    }
    if (runtime.empty())
        runtime = ToolFolder() + (portable ? "/orderform-portable" : "/" + kRuntimeFileName);
    // The packed program is named like the runtime it was made from ("shop.exe" on Windows).
    if (output.empty())
        output =
            Utf8Name(Utf8Path(definitionPath).stem()) + Utf8Name(Utf8Path(runtime).extension());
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
    const WindowsProgramReading windowsProgram =
        ReadWindowsProgram(Size(program), ReadFromMemory(program));
    if ((windows || sign) && !windowsProgram.windows) {
        std::cerr << "orderform-tool pack: " << runtime << " is not a Windows program: "
                  << (windows ? "--windows packs orderform.exe, the Windows customer's program "
                                "(name it with --runtime)"
                              : "only Windows programs are signed; pack with --windows")
                  << "\n";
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
    const bool unsignedRuntime = DropSignature(program);
    const std::string trailer = DefinitionTrailer(static_cast<std::uint32_t>(definition.size()));
    std::string reason;
    if (sign) {
        if (!WriteSigned(output, {program, definition, trailer}, options, signing, definition))
            return 1;
    } else if (!WriteFileAtomically(output, {program, definition, trailer}, reason, options)) {
        std::cerr << "orderform-tool: cannot write " << output << ": " << reason << "\n";
        return 1;
    }
    std::cout << "packed " << definitionPath << " (" << definition.size() << " bytes) into "
              << output << "\n";
    if (unsignedRuntime)
        std::cout << "the signature of " << runtime << " does not cover the form and was left out"
                  << (sign ? "" : ": sign the packed file with --sign CERT KEY") << "\n";
    if (sign) std::cout << "signed " << output << " with " << signing.certificate << "\n";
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
