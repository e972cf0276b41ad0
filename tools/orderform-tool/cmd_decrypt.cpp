// decrypt: prints a report with each encrypted section replaced by its plain lines.
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command_help.h"
#include "report_decryptor.h"
#include "seller_key.h"
#include "tool_command.h"
#include "unicode_text.h"

namespace {

bool ReadAll(std::istream& in, std::string& out) {
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Decrypt(const std::vector<std::string>& args) {
    std::vector<std::string> keyPaths;
    std::string reportPath;
    bool haveReport = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size()) {
            keyPaths.push_back(args[++i]);
        } else if (!haveReport && (args[i] == "-" || (!args[i].empty() && args[i][0] != '-'))) {
            reportPath = args[i];
            haveReport = true;
        } else {
            std::cerr << CommandUsage("decrypt");
            return 2;
        }
    }
    if (keyPaths.empty()) {
        std::cerr << CommandUsage("decrypt");
        return 2;
    }

    std::vector<SellerKey> keys;
    for (const std::string& keyPath : keyPaths) {
        std::string keyText, error;
        if (!ReadWholeFile(keyPath, keyText)) {
            std::cerr << "orderform-tool: decrypt: cannot read the key " << keyPath << "\n";
            return 1;
        }
        const auto key = ParseSellerKey(keyText, error);
        if (!key) {
            std::cerr << "orderform-tool: decrypt: " << keyPath << " is no seller key: " << error
                      << "\n";
            return 1;
        }
        keys.push_back(*key);
    }
    std::string report;
    if (reportPath.empty() || reportPath == "-") {
        if (!ReadAll(std::cin, report)) {
            std::cerr << "orderform-tool: decrypt: cannot read standard input\n";
            return 1;
        }
    } else {
        if (!ReadWholeFile(reportPath, report)) {
            std::cerr << "orderform-tool: decrypt: cannot read " << reportPath << "\n";
            return 1;
        }
    }

    const DecryptedReport result = DecryptReport(DecodeTextFile(report), keys);
    std::cout.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
    std::cout.flush();
    for (const auto& note : result.notes)
        std::cerr << "orderform-tool: decrypt: note: " << note << "\n";
    for (const auto& problem : result.problems)
        std::cerr << "orderform-tool: decrypt: " << problem << "\n";
    if (result.sections == 0)
        std::cerr << "orderform-tool: decrypt: the report holds no encrypted section\n";
    if (!std::cout) return 1;
    return result.sections > 0 && result.problems.empty() ? 0 : 1;
}

const bool kRegistered = RegisterToolCommand({"decrypt", Decrypt});

}  // namespace
