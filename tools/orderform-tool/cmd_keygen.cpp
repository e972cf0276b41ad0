// keygen: makes a seller key for the encrypted report section (sealed, or legacy with --bits)
// and prints its public value.
#include <filesystem>

#include <iostream>
#include <stdexcept>
#include <string>

#include "atomic_file.h"
#include "command_help.h"
#include "key_agreement.h"
#include "seller_key.h"
#include "system_random.h"
#include "tool_command.h"
#include "utf8_path.h"

namespace {

// Writes the key into a new file that only its owner can read, from its first byte; a failure
// leaves no half-written key behind. Without `replace` an existing file is never overwritten:
// losing a key makes its orders unreadable. Temporary files a killed run left (.FILE.tmp-...,
// or FILE.tmp-keygen from an older version) hold a whole key and are removed first.
bool WritePrivateFile(const std::string& path, const std::string& text, bool replace,
                      std::string& error) {
    std::error_code ignored;
    std::filesystem::remove(Utf8Path(path + ".tmp-keygen"), ignored);
    RemoveLeftTemporaries(path);
    AtomicWriteOptions options;
    options.mode = 0600;
    options.keepExisting = !replace;
    if (WriteFileAtomically(path, text, error, options)) return true;
    error = !replace && std::filesystem::exists(Utf8Path(path), ignored)
                ? path + " exists already (give --force to replace it)"
                : "cannot write " + path + ": " + error;
    return false;
}

int Keygen(const std::vector<std::string>& args) {
    int bits = 0;
    std::string out;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--bits" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            bits = v == "512"    ? 512
                   : v == "768"  ? 768
                   : v == "1024" ? 1024
                   : v == "1536" ? 1536
                                 : -1;
        } else if ((args[i] == "--out" || args[i] == "-o") && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--force") {
            force = true;
        } else {
            std::cerr << CommandUsage("keygen");
            return 2;
        }
    }
    if (bits != 0 && !IsGroupSize(bits)) {
        std::cerr << "orderform-tool: keygen: --bits must be 512, 768, 1024 or 1536\n";
        return 2;
    }

    SellerKey key;
    try {
        key = bits == 0 ? MakeSealedSellerKey(SystemRandomBytes)
                        : MakeSellerKey(bits, SystemRandomBytes);
    } catch (const std::exception& e) {
        std::cerr << "orderform-tool: keygen: " << e.what() << "\n";
        return 1;
    }
    if (out.empty()) out = "seller-" + KeyIdentifier(key) + ".key";
    std::string error;
    if (!WritePrivateFile(out, FormatSellerKey(key), force, error)) {
        std::cerr << "orderform-tool: keygen: " << error << "\n";
        return 1;
    }
    if (bits != 0)
        std::cerr << "note: a legacy " << bits
                  << "-bit key has no protection against changed lines and its group is small;"
                     " a sealed key (keygen without --bits) is stronger\n";
    std::cerr << "wrote the "
              << (bits == 0 ? std::string("sealed") : std::to_string(bits) + "-bit legacy")
              << " seller key " << KeyIdentifier(key) << " to " << out
              << " (keep it secret; it is the only way to read the orders)\n"
              << "the public value for ReportEncryptStart:\n";
    std::cout << PublicValueText(key) << "\n";
    return std::cout ? 0 : 1;
}

const bool kRegistered = RegisterToolCommand({"keygen", Keygen});

}  // namespace
