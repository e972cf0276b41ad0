// The seller's answers (answer_queues.h) behind the Qt window's dialogs.
#pragma once

#include <QString>
#include <optional>

#include "answer_queues.h"
#include "dialog_service.h"

class TEMailForm;

class QueuedAnswers : public DialogService {
  public:
    explicit QueuedAnswers(AnswerQueues& queues) : queues_(queues) {}

    bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                    bool okCancel) override;
    std::optional<QString> SaveFileName(const QString& proposed) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool OpenUrl(const QUrl& url) override;
    void OutputDone(const QString& description) override;

    // Drives one e-mail order dialog with the next --email answer and the sender settings.
    void PresentEmailDialog(TEMailForm& dialog);

  private:
    AnswerQueues& queues_;
};
