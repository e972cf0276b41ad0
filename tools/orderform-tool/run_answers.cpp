/*
 * Answers the form's dialogs from `queues_` instead of from a person at the screen. Each method
 * converts the Qt text to std::string, asks the matching AnswerQueues method, and converts the
 * answer back. A print is redirected to a PDF file, and the e-mail dialog is filled in and pressed
 * through its own buttons.
 */
#include "run_answers.h"

#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

#include "email_form.h"
#include "text_codec.h"

bool QueuedAnswers::MessageBox(BoxIcon icon, const QString& title, const QString& text,
                               bool okCancel) {
    return queues_.AnswerBox(icon, FromQt(title), FromQt(text), okCancel);
}

std::optional<QString> QueuedAnswers::SaveFileName(const QString& proposed) {
    const auto chosen = queues_.AnswerSave(FromQt(proposed));
    // No queued file name means the save dialog counts as cancelled.
    if (!chosen) return std::nullopt;
    return ToQt(*chosen);
}

bool QueuedAnswers::ChoosePrinter(QPrinter& printer) {
    const auto path = queues_.AnswerPrint();
    if (!path) return false;
    // The printer writes a PDF into the queued path, so nothing reaches a real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQt(*path));
    return true;
}

bool QueuedAnswers::OpenUrl(const QUrl& url) {
    queues_.AnswerOpenUrl(FromQt(url.toString(QUrl::FullyEncoded)));
    // The URL is only recorded, in its fully encoded form, and the open is always reported as a
    // success.
    return true;
}

void QueuedAnswers::OutputDone(const QString& description) {
    queues_.AnswerOutputDone(FromQt(description));
}

void QueuedAnswers::PresentEmailDialog(TEMailForm& dialog) {
    QLineEdit* const edits[AnswerQueues::kEmailBoxes] = {
        dialog.EMToName,   dialog.EMToEMail,    dialog.EMServer,
        dialog.EMFromName, dialog.EMFromEMail, dialog.EMSubject};
    std::array<std::string, AnswerQueues::kEmailBoxes> boxes;
    // The queue sees the boxes as the form filled them and may change them in place.
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = FromQt(edits[i]->text());
    const bool send = queues_.AnswerEmail(boxes);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QString text = ToQt(boxes[i]);
        // Only changed boxes are written back, so an unchanged box is left as it was.
        if (edits[i]->text() != text) edits[i]->setText(text);
    }
    // Button1 sends the mail; Button2 is pressed below if the dialog is still showing.
    if (send) dialog.Button1->click();
    // Still open, as after the empty-sender box: press Cancel.
    if (dialog.isVisible()) dialog.Button2->click();
}
