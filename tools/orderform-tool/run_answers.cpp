#include "run_answers.h"

#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <stdexcept>

#include "email_form.h"
#include "text_codec.h"
#include "text_rules.h"

namespace {

bool Choice(const std::string& flag, const std::string& value, const char* yes, const char* no) {
    if (value == yes) return true;
    if (value == no) return false;
    throw std::invalid_argument(flag + " takes " + yes + " or " + no + ", not '" + value + "'");
}

}  // namespace

bool QueuedAnswers::Take(const std::string& flag, const std::string& value) {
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
        if (!n || *n < 1 || *n > 65535)
            throw std::invalid_argument("--smtp-port wants a port number, not '" + value + "'");
        port_ = *n;
    } else
        return false;
    return true;
}

void QueuedAnswers::Print(const std::string& line) {
    if (print) print(line);
}

bool QueuedAnswers::MessageBox(BoxIcon icon, const QString& title, const QString& text,
                               bool okCancel) {
    bool ok = true;
    if (okCancel && !boxes_.empty()) {
        ok = boxes_.front();
        boxes_.pop_front();
    }
    Print(FromQt("[" + title + "] " + text) + (ok ? " -> OK" : " -> Cancel"));
    const bool fault = icon == BoxIcon::Error || icon == BoxIcon::Warning;
    if (fault) ++faultBoxes_;
    if (fault && where) {
        if (const auto at = where())
            Print("  at " + at->script + " line " + std::to_string(at->line) + ": " + at->text);
    }
    return ok;
}

std::optional<QString> QueuedAnswers::SaveFileName(const QString& proposed) {
    if (saveAs_.empty()) {
        Print("[Save dialog] " + FromQt(proposed) + " -> Cancel (no --save-as left)");
        return std::nullopt;
    }
    QString chosen = ToQt(saveAs_.front());
    saveAs_.pop_front();
    // The dialog adds the default extension to a name typed without one.
    if (!chosen.section('/', -1).contains('.')) chosen += ".txt";
    Print("[Save dialog] " + FromQt(proposed) + " -> " + FromQt(chosen));
    return chosen;
}

bool QueuedAnswers::ChoosePrinter(QPrinter& printer) {
    if (printTo_.empty()) {
        Print("[Print dialog] -> Cancel (no --print-to left)");
        return false;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQt(printTo_.front()));
    Print("[Print dialog] -> " + printTo_.front());
    printTo_.pop_front();
    return true;
}

bool QueuedAnswers::OpenUrl(const QUrl& url) {
    Print("[Mail program] " + FromQt(url.toString(QUrl::FullyEncoded)));
    return true;
}

void QueuedAnswers::OutputDone(const QString& description) {
    Print(FromQt(description));
}

void QueuedAnswers::PresentEmailDialog(TEMailForm& dialog) {
    if (from_) {
        const auto bar = from_->find('|');
        dialog.EMFromEMail->setText(ToQt(from_->substr(0, bar)));
        dialog.EMFromName->setText(bar == std::string::npos ? QString()
                                                            : ToQt(from_->substr(bar + 1)));
    }
    // The customer may change the server box; a seller trying a form points it at a test
    // server.
    if (server_) dialog.EMServer->setText(ToQt(*server_));
    auto box = [](const QLineEdit* e) { return "\"" + FromQt(e->text()) + "\""; };
    const bool send = !emails_.empty() && emails_.front();
    const bool answered = !emails_.empty();
    if (answered) emails_.pop_front();
    Print("[E-Mail Order Form] from " + box(dialog.EMFromName) + " " + box(dialog.EMFromEMail) +
          ", to " + box(dialog.EMToName) + " " + box(dialog.EMToEMail) + ", subject " +
          box(dialog.EMSubject) + ", server " + box(dialog.EMServer) +
          (send       ? " -> send"
           : answered ? " -> cancel"
                      : " -> cancel (no --email left)"));
    if (send) dialog.Button1->click();
    // Still open, as after the empty-sender box: press Cancel.
    if (dialog.isVisible()) dialog.Button2->click();
}

std::vector<std::string> QueuedAnswers::Unused() const {
    std::vector<std::string> unused;
    for (bool ok : boxes_) unused.push_back(std::string("--answer ") + (ok ? "ok" : "cancel"));
    for (const auto& path : saveAs_) unused.push_back("--save-as " + path);
    for (const auto& path : printTo_) unused.push_back("--print-to " + path);
    for (bool send : emails_)
        unused.push_back(std::string("--email ") + (send ? "send" : "cancel"));
    return unused;
}
