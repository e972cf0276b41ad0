// The answers a seller gives `run` for the form's dialogs: queued before the form is loaded and
// used in order wherever the form opens a box or dialog, the start script included. Every
// box becomes one line that shows the answer it got.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog_service.h"
#include "script_error.h"

class TEMailForm;

class QueuedAnswers : public DialogService {
  public:
    // Takes one answer flag and its value; false when `flag` is none of them. Throws
    // std::invalid_argument for a value the flag does not take.
    bool Take(const std::string& flag, const std::string& value);

    // Where the box being shown comes from (a script line), for error and warning boxes.
    std::function<std::optional<ScriptLocation>()> where;
    // Every output line, as it happens.
    std::function<void(const std::string&)> print;

    bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                    bool okCancel) override;
    std::optional<QString> SaveFileName(const QString& proposed) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool OpenUrl(const QUrl& url) override;
    void OutputDone(const QString& description) override;

    // Drives one e-mail order dialog with the next --email answer and the sender settings.
    void PresentEmailDialog(TEMailForm& dialog);
    std::optional<int> SmtpPort() const { return port_; }

    // Error and warning boxes: a script fault (a run-time error, an unknown command, a
    // missing script, the loop guard) or a failed send.
    int FaultBoxes() const { return faultBoxes_; }
    // "--answer cancel" for every answer no dialog asked for.
    std::vector<std::string> Unused() const;

  private:
    void Print(const std::string& line);

    std::deque<bool> boxes_;
    std::deque<std::string> saveAs_;
    std::deque<std::string> printTo_;
    std::deque<bool> emails_;
    std::optional<std::string> from_;
    std::optional<std::string> server_;
    std::optional<int> port_;
    int faultBoxes_ = 0;
};
