/*
 * Queues the seller's answers from command-line flags and hands them out front first as the form
 * opens boxes and dialogs. Take fills the queues while the flags are parsed. Each Answer method
 * pops one answer when one is left, otherwise uses a default (OK for a box, Cancel for the save,
 * print and e-mail dialogs), and prints one line through `print`. Error and warning boxes are
 * counted and followed by their script location when `where` gives one. Unused lists what stayed
 * queued.
 */
#include "answer_queues.h"

#include <stdexcept>

#include "text_rules.h"

namespace {

// The match is exact and case-sensitive: "--answer OK" throws.
bool Choice(const std::string& flag, const std::string& value, const char* yes, const char* no) {
    if (value == yes) return true;
    if (value == no) return false;
    throw std::invalid_argument(flag + " takes " + yes + " or " + no + ", not '" + value + "'");
}

}  // namespace

// Queue flags append one answer each time they appear; --email-from, --smtp-server and --smtp-port
// keep only the last value given.
bool AnswerQueues::Take(const std::string& flag, const std::string& value) {
    if (flag == "--answer")
        boxes_.push_back(Choice(flag, value, "ok", "cancel"));
    else if (flag == "--save-as")
        saveAs_.push_back(value);
    else if (flag == "--print-to")
        printTo_.push_back(value);
    else if (flag == "--email")
        emails_.push_back(Choice(flag, value, "send", "cancel"));
    else if (flag == "--email-from")
        from_ = value;
    else if (flag == "--smtp-server")
        server_ = value;
    else if (flag == "--smtp-port") {
        const auto n = ParseInteger(value);
        // An unparsable value or a port outside 1 to 65535, 0 included, throws before port_ is
        // set.
        if (!n || *n < 1 || *n > 65535)
            throw std::invalid_argument("--smtp-port wants a port number, not '" + value + "'");
        port_ = *n;
    } else
        return false;
    return true;
}

void AnswerQueues::Print(const std::string& line) {
    // With no `print` set, the lines are dropped.
    if (print) print(line);
}

bool AnswerQueues::AnswerBox(BoxIcon icon, const std::string& title, const std::string& text,
                             bool okCancel) {
    bool ok = true;
    // Only an OK/Cancel box takes a queued answer; an OK-only box, or an empty queue, answers OK
    // and leaves the queue as it is.
    if (okCancel && !boxes_.empty()) {
        ok = boxes_.front();
        boxes_.pop_front();
    }
    Print("[" + title + "] " + text + (ok ? " -> OK" : " -> Cancel"));
    const bool fault = icon == BoxIcon::Error || icon == BoxIcon::Warning;
    // Counted whatever the answer was.
    if (fault) ++faultBoxes_;
    if (fault && where) {
        if (const auto at = where())
            Print("  at " + at->script + " line " + std::to_string(at->line) + ": " + at->text);
    }
    return ok;
}

std::optional<std::string> AnswerQueues::AnswerSave(const std::string& proposed) {
    if (saveAs_.empty()) {
        Print("[Save dialog] " + proposed + " -> Cancel (no --save-as left)");
        return std::nullopt;
    }
    std::string chosen = saveAs_.front();
    saveAs_.pop_front();
    // The dialog adds the default extension to a name typed without one.
    const auto slash = chosen.find_last_of("/\\");
    // The dot is sought only after the last slash or backslash: "out/order" and "a.b/order" get
    // ".txt", while "order.csv" stays as it is.
    if (chosen.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        chosen += ".txt";
    Print("[Save dialog] " + proposed + " -> " + chosen);
    return chosen;
}

std::optional<std::string> AnswerQueues::AnswerPrint() {
    if (printTo_.empty()) {
        Print("[Print dialog] -> Cancel (no --print-to left)");
        return std::nullopt;
    }
    std::string path = printTo_.front();
    printTo_.pop_front();
    Print("[Print dialog] -> " + path);
    return path;
}

void AnswerQueues::AnswerOpenUrl(const std::string& url) {
    Print("[Mail program] " + url);
}

void AnswerQueues::AnswerOutputDone(const std::string& description) {
    Print(description);
}

bool AnswerQueues::AnswerEmail(std::array<std::string, kEmailBoxes>& boxes) {
    if (from_) {
        const auto bar = from_->find('|');
        boxes[FromEMail] = from_->substr(0, bar);
        boxes[FromName] = bar == std::string::npos ? std::string() : from_->substr(bar + 1);
    }
    // The customer may change the server box; a seller trying a form points it at a test
    // server.
    if (server_) boxes[Server] = *server_;
    auto box = [&boxes](EmailBox b) { return "\"" + boxes[b] + "\""; };
    // Send only when an answer is queued and it is "send"; an empty queue cancels.
    const bool send = !emails_.empty() && emails_.front();
    const bool answered = !emails_.empty();
    if (answered) emails_.pop_front();
    Print("[E-Mail Order Form] from " + box(FromName) + " " + box(FromEMail) + ", to " +
          box(ToName) + " " + box(ToEMail) + ", subject " + box(Subject) + ", server " +
          box(Server) +
          (send       ? " -> send"
           : answered ? " -> cancel"
                      : " -> cancel (no --email left)"));
    return send;
}

std::vector<std::string> AnswerQueues::Unused() const {
    std::vector<std::string> unused;
    // Grouped by kind (answers, saves, prints, e-mails), not in the order the flags were given.
    for (bool ok : boxes_) unused.push_back(std::string("--answer ") + (ok ? "ok" : "cancel"));
    for (const auto& path : saveAs_) unused.push_back("--save-as " + path);
    for (const auto& path : printTo_) unused.push_back("--print-to " + path);
    for (bool send : emails_)
        unused.push_back(std::string("--email ") + (send ? "send" : "cancel"));
    return unused;
}
