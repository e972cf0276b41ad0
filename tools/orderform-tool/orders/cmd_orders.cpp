// orders: the seller's order book. fetch reads order mail into it, list and show read it,
// done and undo mark orders, export writes a spreadsheet's CSV or JSON.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_help.h"
#include "order_book.h"
#include "order_export.h"
#include "order_fetch.h"
#include "seller_key.h"
#include "terminal_safe.h"
#include "tool_command.h"
#include "unicode_text.h"

namespace {

// Read by AskPassword before it tries the terminal.
constexpr char kPasswordVariable[] = "ORDERFORM_IMAP_PASSWORD";

// Exit 2 marks a usage error; Fail returns 1 for an error while running.
int Usage() {
    std::cerr << CommandUsage("orders");
    return 2;
}

int Fail(const std::string& message) {
    std::cerr << "orderform-tool: orders: " << message << "\n";
    return 1;
}

// Filled once for every action. Each action checks only the options and positionals it uses.
struct Arguments {
    std::string action;
    std::string db;
    std::vector<std::string> keys, positional;
    std::string caFile, csv, json, status;
    std::vector<ExportField> fields;
    bool withCards = false;
};

// The first argument is the action. A value option matches only when a value follows, so a
// trailing "--db" falls through to the final else and fails. Words not starting with '-' are
// positionals, and an empty argument fails.
bool Parse(const std::vector<std::string>& args, Arguments& out) {
    if (args.empty()) return false;
    out.action = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--db" && hasValue) {
            out.db = args[++i];
        } else if (a == "--key" && hasValue) {
            out.keys.push_back(args[++i]);
        } else if (a == "--cacert" && hasValue) {
            out.caFile = args[++i];
        } else if (a == "--csv" && hasValue) {
            out.csv = args[++i];
        } else if (a == "--json" && hasValue) {
            out.json = args[++i];
        } else if (a == "--status" && hasValue) {
            out.status = args[++i];
            if (out.status != "new" && out.status != "done" && out.status != "problem") {
                std::cerr << "orderform-tool: orders: --status is new, done or problem\n";
                return false;
            }
        } else if (a == "--field" && hasValue) {
            // "--field total=^[0-9]+" gives name "total" and regex "^[0-9]+". Both "=x" and
            // "total" are rejected.
            const std::string& field = args[++i];
            const std::size_t equals = field.find('=');
            if (equals == 0 || equals == std::string::npos) {
                std::cerr << "orderform-tool: orders: --field takes NAME=REGEX\n";
                return false;
            }
            out.fields.push_back({field.substr(0, equals), field.substr(equals + 1)});
        } else if (a == "--with-cards") {
            out.withCards = true;
        } else if (!a.empty() && a[0] != '-') {
            out.positional.push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

// Uses DefaultOrderBookPath unless --db was given. The flag is true only for fetch.
std::unique_ptr<OrderBook> OpenBook(const Arguments& args, std::string& error) {
    return OrderBook::Open(args.db.empty() ? DefaultOrderBookPath() : args.db,
                           args.action == "fetch", error);
}

// The terminal's settings while the password prompt hides the typing, put back by a signal.
int gPromptTty = -1;
// Globals, because a signal handler can reach no other state.
termios gPromptSaved{};

// Puts the terminal back, restores the default action and raises the signal again, so the process
// still ends the way that signal normally ends it.
void RestoreAndDie(int signal) {
    if (gPromptTty >= 0) ::tcsetattr(gPromptTty, TCSAFLUSH, &gPromptSaved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The password of an IMAP mailbox: from the environment, else asked on the terminal without
// echo. Never from the command line.
bool AskPassword(const std::string& mailbox, std::string& password, std::string& error) {
    if (const char* given = std::getenv(kPasswordVariable)) {
        password = given;
        return true;
    }
    // The terminal itself is opened, so prompting still works when stdin or stdout is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        error = mailbox + ": no password (set " + kPasswordVariable + " or run in a terminal)";
        return false;
    }
    const std::string prompt = "Password for " + mailbox + ": ";
    if (::write(tty, prompt.data(), prompt.size()) < 0) {
        ::close(tty);
        error = "cannot ask for the password";
        return false;
    }
    termios saved{};
    // tcgetattr fails when the device is not a terminal. Then echo is left untouched and the
    // password is read as typed.
    const bool echoOff = ::tcgetattr(tty, &saved) == 0;
    if (echoOff) {
        // Ctrl+C at the prompt must not leave the terminal without echo.
        gPromptTty = tty;
        gPromptSaved = saved;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, RestoreAndDie);
        termios quiet = saved;
        // Only ECHO is cleared. Canonical input stays on, so the read below still ends at Enter.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    password.clear();
    char c;
    while (::read(tty, &c, 1) == 1 && c != '\n') password += c;
    if (echoOff) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        // The handlers go back to the default, not to any handler installed before the prompt.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
        gPromptTty = -1;
    }
    // With echo off, the user's Enter was not shown, so a newline is written. A failure here is
    // ignored.
    if (::write(tty, "\n", 1) < 0) {
    }
    ::close(tty);
    return true;
}

int Fetch(const Arguments& args) {
    // At least one --key and one mailbox source are needed.
    if (args.keys.empty() || args.positional.empty()) return Usage();
    FetchSettings settings;
    // Every key is read and parsed before the book is opened, so a bad key leaves the book
    // untouched.
    for (const std::string& path : args.keys) {
        std::string text, error;
        if (!ReadWholeFile(path, text)) return Fail("cannot read the key " + path);
        const auto key = ParseSellerKey(text, error);
        if (!key) return Fail(path + " is no seller key: " + error);
        settings.keys.push_back(*key);
    }
    settings.caFile = args.caFile;
    // Passed as a callback: FetchOrders decides whether and when a password is asked for.
    settings.password = AskPassword;
    std::string error;
    const auto book = OpenBook(args, error);
    if (!book) return Fail(error);
    int status = 0;
    // A failing source sets exit status 1 but the remaining sources are still fetched. Its counts
    // are printed either way.
    for (const std::string& source : args.positional) {
        FetchCounts counts;
        error.clear();
        if (!FetchOrders(*book, source, settings, counts, error)) {
            std::cerr << "orderform-tool: orders: " << TerminalSafe(error) << "\n";
            status = 1;
        }
        std::cout << TerminalSafe(source) << ": " << counts.added << " new order"
                  << (counts.added == 1 ? "" : "s");
        if (counts.problems) std::cout << " (" << counts.problems << " with problems)";
        std::cout << ", " << counts.known << " already in the book";
        if (counts.reread) std::cout << " (" << counts.reread << " now read whole)";
        std::cout << ", " << counts.notOrders
                  << " not order" << (counts.notOrders == 1 ? "" : "s") << "\n";
    }
    return status;
}

// The text cut or padded to `width` characters.
std::string Column(const std::string& text, std::size_t width) {
    const std::string safe = TerminalSafe(text);
    const std::size_t count = CharacterCount(safe);
    // When the text is too long, it keeps width-1 characters plus "~". "Widget order" in width 8
    // becomes "Widget ~". Counting happens after TerminalSafe, so the widths match what is
    // printed.
    if (count > width) return safe.substr(0, CharacterOffset(safe, width - 1)) + "~";
    return safe + std::string(width - count, ' ');
}

int List(const Arguments& args) {
    if (!args.positional.empty()) return Usage();
    std::string error;
    const auto book = OpenBook(args, error);
    if (!book) return Fail(error);
    std::vector<Order> orders;
    if (!book->List(args.status, orders, error)) return Fail(error);
    if (orders.empty()) {
        std::cout << "no orders\n";
        return 0;
    }
    // The leading "    #  " is seven wide, matching a number right-aligned to five plus two
    // spaces.
    std::cout << "    #  " << Column("received", 16) << "  " << Column("from", 32) << "  "
              << Column("subject", 24) << "  status\n";
    for (const Order& order : orders) {
        const std::string from = order.fromName.empty()
                                     ? order.fromAddress
                                     : order.fromName + " <" + order.fromAddress + ">";
        std::string number = std::to_string(order.number);
        // Numbers are right-aligned to five places. A longer number shifts the row's columns.
        if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
        // The local time text is cut to its first 16 characters before it is fitted into the
        // column.
        std::cout << number << "  " << Column(LocalTimeText(order.received).substr(0, 16), 16)
                  << "  " << Column(from, 32) << "  " << Column(order.subject, 24) << "  "
                  << OrderStatus(order) << "\n";
    }
    return 0;
}

// Base 10, the whole text must be used, and the value must be at least 1. "12" passes; "12a", "0",
// "-3" and "" fail.
bool ParseNumber(const std::string& text, std::int64_t& number) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 1) return false;
    number = value;
    return true;
}

// Each line is made terminal-safe on its own and gets the indent.
void PrintLines(const std::string& text, const std::string& indent) {
    for (const std::string& line : SplitLines(text))
        std::cout << indent << TerminalSafe(line) << "\n";
}

int Show(const Arguments& args) {
    std::int64_t number = 0;
    if (args.positional.size() != 1 || !ParseNumber(args.positional[0], number)) return Usage();
    std::string error;
    const auto book = OpenBook(args, error);
    if (!book) return Fail(error);
    Order order;
    if (!book->Get(number, order, error)) return Fail(error);
    // Without a name, the address shows as "<address>" directly after the label.
    std::cout << "Order:    " << order.number << "\n"
              << "Status:   " << OrderStatus(order) << "\n"
              << "Received: " << LocalTimeText(order.received) << "\n"
              << "From:     " << TerminalSafe(order.fromName)
              << (order.fromName.empty() ? "<" : " <") << TerminalSafe(order.fromAddress) << ">\n"
              << "Subject:  " << TerminalSafe(order.subject) << "\n"
              << "Source:   " << TerminalSafe(order.source) << "\n\n";
    PrintLines(order.lines, "");
    if (!order.problems.empty()) {
        std::cout << "\nProblems:\n";
        for (const auto& problem : order.problems) PrintLines(problem, "  ");
    }
    if (!order.notes.empty()) {
        std::cout << "\nNotes:\n";
        for (const auto& note : order.notes) PrintLines(note, "  ");
    }
    return 0;
}

// All numbers are checked before the book is opened, so a typo is a usage error that touches
// nothing.
int Mark(const Arguments& args, bool done) {
    if (args.positional.empty()) return Usage();
    std::vector<std::int64_t> numbers;
    for (const std::string& text : args.positional) {
        std::int64_t number = 0;
        if (!ParseNumber(text, number)) return Usage();
        numbers.push_back(number);
    }
    std::string error;
    const auto book = OpenBook(args, error);
    if (!book) return Fail(error);
    // All or none: a mistyped number changes nothing.
    if (!book->Begin(error)) return Fail(error);
    for (std::int64_t number : numbers)
        if (!book->SetDone(number, done, error)) {
            book->Rollback();
            return Fail(error + "; nothing was marked");
        }
    // A failed commit is rolled back as well, so a partial mark cannot stay.
    if (!book->Commit(error)) {
        book->Rollback();
        return Fail(error);
    }
    return 0;
}

int Export(const Arguments& args) {
    // Exactly one of --csv and --json must be given. Both or neither is a usage error.
    if (!args.positional.empty() || args.csv.empty() == args.json.empty()) return Usage();
    std::string error;
    // The field patterns are checked before the book is opened.
    if (!CheckExportFields(args.fields, error)) return Fail(error);
    const auto book = OpenBook(args, error);
    if (!book) return Fail(error);
    std::vector<Order> orders;
    if (!book->List(args.status, orders, error)) return Fail(error);
    const ExportSettings settings{args.fields, args.withCards};
    const std::string& path = args.csv.empty() ? args.json : args.csv;
    const std::string bytes =
        args.csv.empty() ? OrdersAsJson(orders, settings) : OrdersAsCsv(orders, settings);
    AtomicWriteOptions options;
    if (args.withCards) options.mode = 0600;  // card lines: for the seller's eyes only
    // The file is written in one go through WriteFileAtomically, and the error is reported with
    // the path.
    if (!WriteFileAtomically(path, bytes, error, options))
        return Fail("cannot write " + path + ": " + error);
    std::cout << orders.size() << " order" << (orders.size() == 1 ? "" : "s") << " written to "
              << TerminalSafe(path) << "\n";
    return 0;
}

// Unknown actions fall through to the usage message.
int Orders(const std::vector<std::string>& argv) {
    Arguments args;
    if (!Parse(argv, args)) return Usage();
    if (args.action == "fetch") return Fetch(args);
    if (args.action == "list") return List(args);
    if (args.action == "show") return Show(args);
    if (args.action == "done") return Mark(args, true);
    if (args.action == "undo") return Mark(args, false);
    if (args.action == "export") return Export(args);
    return Usage();
}

// Registered during static initialization, like "help" in main.
const bool kRegistered = RegisterToolCommand({"orders", Orders});

}  // namespace
