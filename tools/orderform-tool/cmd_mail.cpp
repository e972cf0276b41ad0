// mail: sends one message with the program's own SMTP client, exactly as the order dialog does,
// so a seller can check that orders reach the mail server before handing out a form.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_help.h"
#include "tool_command.h"
#include "tool_toolkit.h"
#include "unicode_text.h"
#include "xsmtp.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

// One line a line; a CR before the line feed belongs to the line end. The text is UTF-8 or
// Windows-1252, as every text file the tool reads.
std::vector<std::string> ReadLines(std::istream& in) {
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::istringstream text(DecodeTextFile(bytes));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "ADDRESS|NAME" as the order dialog hands it on: the name ends in a blank, which separates it
// from the address in the header.
std::string AsDialogAddress(const std::string& argument) {
    const std::string text = TextAsUtf8(argument);
    if (text.find('|') == std::string::npos || text.back() == ' ') return text;
    return text + " ";
}

bool ParseNumber(const std::string& text, long min, long max, long& out) {
    try {
        std::size_t used = 0;
        out = std::stol(text, &used);
        return used == text.size() && out >= min && out <= max;
    } catch (...) {
        return false;
    }
}

int Usage() {
    std::cerr << CommandUsage("mail");
    return 2;
}

int Mail(const std::vector<std::string>& args) {
    // The waits run in the toolkit's event loop.
    const auto toolkit = StartToolkit();

    // The socket comes from the mail part, opened here.
    std::unique_ptr<TXSMTP> client;
    try {
        client = std::make_unique<TXSMTP>();
    } catch (const std::exception& e) {
        std::cerr << "orderform-tool: " << e.what() << "\n";
        return 1;
    }
    TXSMTP& smtp = *client;
    smtp.TimeOut = 90;  // as the order dialog
    std::string bodyFile;
    bool haveServer = false, haveFrom = false, haveTo = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        long number = 0;
        if (a == "--server" && hasValue)
            smtp.Server = args[++i], haveServer = true;
        else if (a == "--from" && hasValue)
            smtp.From = AsDialogAddress(args[++i]), haveFrom = true;
        else if (a == "--to" && hasValue)
            smtp.Recipient = AsDialogAddress(args[++i]), haveTo = true;
        else if (a == "--cc" && hasValue)
            smtp.CC.push_back(TextAsUtf8(args[++i]));
        else if (a == "--bcc" && hasValue)
            smtp.BCC.push_back(TextAsUtf8(args[++i]));
        else if (a == "--subject" && hasValue)
            smtp.Subject = TextAsUtf8(args[++i]);
        else if (a == "--attach" && hasValue)
            smtp.Attachments.push_back(args[++i]);
        else if (a == "--uuencode")
            smtp.SetEncoding(etUU);
        else if (a == "--iso-8859-1")
            smtp.SetCharSet(csISO8859);
        else if (a == "--port" && hasValue && ParseNumber(args[++i], 1, 65535, number))
            smtp.SetDefaultPort(static_cast<std::uint16_t>(number));
        else if (a == "--timeout" && hasValue && ParseNumber(args[++i], -1, 86400, number))
            smtp.TimeOut = static_cast<int>(number);
        else if (bodyFile.empty() && !a.empty() && (a[0] != '-' || a == "-"))
            bodyFile = a;
        else
            return Usage();
    }
    if (!haveServer || !haveFrom || !haveTo) return Usage();
    // --iso-8859-1 given before --uuencode would otherwise be dropped without a word.
    if (smtp.Encoding() == etUU && smtp.CharSet() == csUSASCII) {
        for (const std::string& a : args)
            if (a == "--iso-8859-1") {
                std::cerr << "orderform-tool: --iso-8859-1 does not go with --uuencode\n";
                return 2;
            }
    }

    if (bodyFile.empty() || bodyFile == "-") {
        smtp.Body = ReadLines(std::cin);
    } else {
        std::string text;
        if (!ReadWholeFile(bodyFile, text)) {
            std::cerr << "orderform-tool: cannot read " << bodyFile << "\n";
            return 1;
        }
        std::istringstream in(text);
        smtp.Body = ReadLines(in);
    }

    smtp.OnLog = [](const std::string& entry) { std::cout << entry << std::endl; };
    smtp.onInformation = [](const std::string& text) { std::cout << text << std::endl; };

    // Ctrl+C cancels the send as the dialog's Cancel button does, at the wait's next tick.
    interrupted = 0;
    smtp.CancelRequested = [] { return interrupted != 0; };
    const auto previous = std::signal(SIGINT, OnInterrupt);

    int status = 0;
    try {
        smtp.SendMail();
    } catch (const std::exception& e) {
        std::cerr << "orderform-tool: " << e.what() << "\n";
        status = 1;
    }
    std::signal(SIGINT, previous);
    return status;
}

const bool registered = RegisterToolCommand({"mail", Mail});

}  // namespace
