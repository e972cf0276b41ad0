/*
 * Answers every dialog from public fields set beforehand. Boxes, cancellations, link openings and
 * finished outputs are logged through Log, which also passes each line to onLog.
 */
#include "scripted_dialogs.h"

#include <QPrinter>

void ScriptedDialogService::Log(const QString& line) {
    log << line;
    if (onLog) onLog(line);
}

bool ScriptedDialogService::MessageBox(BoxIcon, const QString& title, const QString& text,
                                       bool okCancel) {
    Log("[" + title + "] " + text);
    // OK-only boxes return true without taking an answer, so queued answers go only to OK/Cancel
    // boxes.
    if (!okCancel) return true;
    if (answers.empty()) return true;
    const bool ok = answers.front();
    answers.pop_front();
    return ok;
}

std::optional<QString> ScriptedDialogService::SaveFileName(const QString& proposed) {
    if (!saveAs) {
        Log("[Save dialog] " + proposed + " (cancelled)");
        return std::nullopt;
    }
    QString chosen = *saveAs;
    // Each answer serves one dialog; the next dialog is cancelled unless the field is set again.
    saveAs.reset();
    // The dialog adds the default extension to a name typed without one.
    if (!chosen.section('/', -1).contains('.')) chosen += ".txt";
    return chosen;
}

bool ScriptedDialogService::ChoosePrinter(QPrinter& printer) {
    if (!printTo) {
        Log("[Print dialog] (cancelled)");
        return false;
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*printTo);
    printTo.reset();
    return true;
}

bool ScriptedDialogService::OpenUrl(const QUrl& url) {
    Log("[Mail program] " + url.toString(QUrl::FullyEncoded) + (urlOpens ? "" : " (failed)"));
    return urlOpens;
}
