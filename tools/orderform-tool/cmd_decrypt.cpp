// decrypt: prints a report with each encrypted section replaced by its plain lines.
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command_help.h"
#include "report_decryptor.h"
#include "seller_key.h"
#include "terminal_safe.h"
#include "tool_command.h"
#include "unicode_text.h"
#if OF_HAVE_MAIL_READER
#include "mail_reader.h"
#endif

namespace {

bool ReadAll(std::istream& in, std::string& out) {
    // Success is judged by badbit alone, so reaching the end of the input is not a failure.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One report to open: a plain text, or the text of one mail message.
struct Document {
    std::string text;
    std::string title;                  // who sent it and its subject, for a mailbox
    std::vector<std::string> problems;  // what of the mail could not be read
};

// When the mail reader is built in, an mbox gives one document per message and a single message
// gives one document. Anything else, or mail that yields no messages, is decoded as a single plain
// text with no title and no problems.
std::vector<Document> Documents(const std::string& bytes) {
#if OF_HAVE_MAIL_READER
    std::vector<MailMessage> messages;
    if (LooksLikeMbox(bytes))
        messages = ReadMbox(bytes);
    else if (LooksLikeMessage(bytes))
        messages.push_back(ReadMailMessage(bytes));
    if (!messages.empty()) {
        std::vector<Document> documents;
        for (MailMessage& message : messages) {
            std::string title = message.fromName.empty()
                                    ? message.fromAddress
                                    : message.fromName + " <" + message.fromAddress + ">";
            if (!message.subject.empty()) title += ", " + message.subject;
            documents.push_back({std::move(message.text), title, std::move(message.problems)});
        }
        return documents;
    }
#endif
    return {{DecodeTextFile(bytes), {}, {}}};
}

int Decrypt(const std::vector<std::string>& args) {
    std::vector<std::string> keyPaths;
    std::string reportPath;
    bool haveReport = false;
    // --key may repeat and needs a value; at most one report path is taken, with "-" meaning
    // standard input. A trailing "--key" without a value, a second path or any other flag prints
    // the usage.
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
    // Every key is read and parsed before the report; the first unreadable or invalid key ends the
    // run with 1.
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
    // No path at all also reads standard input.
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

    // A saved mail is read as mail first: its text parts, decoded, are the report.
    std::vector<Document> documents = Documents(report);
    int sections = 0;
    bool problems = false;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const Document& document = documents[i];
        // The banner appears only when there are several documents, with a blank line before every
        // banner but the first; the mail title passes through TerminalSafe.
        if (documents.size() > 1) {
            std::cout << (i ? "\n" : "") << "===== message " << i + 1 << " of " << documents.size()
                      << ": " << TerminalSafe(document.title) << " =====\n";
        }
        // The "message N: " prefix lets each stderr line be matched to its banner.
        const std::string where =
            documents.size() > 1 ? "message " + std::to_string(i + 1) + ": " : std::string();
        for (const auto& problem : document.problems)
            std::cerr << "orderform-tool: decrypt: " << where << TerminalSafe(problem) << "\n";
        const DecryptedReport result = DecryptReport(document.text, keys);
        // The bytes are written as they are, and flushed so that the text comes out before the
        // notes and problems written to stderr for this document.
        std::cout.write(result.text.data(), static_cast<std::streamsize>(result.text.size()));
        std::cout.flush();
        for (const auto& note : result.notes)
            std::cerr << "orderform-tool: decrypt: note: " << where << note << "\n";
        // The decryptor's problems are terminal-safe already, and may span lines.
        for (const auto& problem : result.problems)
            std::cerr << "orderform-tool: decrypt: " << where << problem << "\n";
        sections += result.sections;
        // Mail-reading problems and decryption problems both count; notes do not.
        problems = problems || !result.problems.empty() || !document.problems.empty();
    }
    if (sections == 0)
        std::cerr << "orderform-tool: decrypt: the report holds no encrypted section\n";
    // A failed write to standard output gives 1 even when decryption went well.
    if (!std::cout) return 1;
    // Returns 0 only when at least one section was decrypted and no document had a problem.
    return sections > 0 && !problems ? 0 : 1;
}

const bool kRegistered = RegisterToolCommand({"decrypt", Decrypt});

}  // namespace
