// A dialog service that answers without a person: for tests and the seller's headless runner.
// Every box and every output it is asked for becomes one line of its log.
#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "dialog_service.h"

class ScriptedDialogService : public DialogService {
  public:
    // Answers for the next OK/Cancel boxes, in order; OK once they run out.
    std::deque<bool> answers;
    // The path the next save dialog chooses; without one it is cancelled.
    std::optional<QString> saveAs;
    // The PDF file the next printer dialog prints to; without one it is cancelled.
    std::optional<QString> printTo;
    // Whether opening a link succeeds.
    bool urlOpens = true;

    QStringList log;
    // Called with every new log line as it happens.
    std::function<void(const QString&)> onLog;

    bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                    bool okCancel) override;
    std::optional<QString> SaveFileName(const QString& proposed) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool OpenUrl(const QUrl& url) override;
    void OutputDone(const QString& description) override { Log(description); }

    void Log(const QString& line);
};
