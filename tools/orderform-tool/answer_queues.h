// The answers a seller gives `run` for the form's dialogs, whatever toolkit draws them: queued
// before the form is loaded and used in order wherever the form opens a box or dialog, the start
// script included. Every box becomes one line that shows the answer it got. Text is UTF-8.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script_error.h"
#include "script_host.h"  // BoxIcon

class AnswerQueues {
  public:
    // Takes one answer flag and its value; false when `flag` is none of them. Throws
    // std::invalid_argument for a value the flag does not take.
    bool Take(const std::string& flag, const std::string& value);

    // Where the box being shown comes from (a script line), for error and warning boxes.
    std::function<std::optional<ScriptLocation>()> where;
    // Every output line, as it happens.
    std::function<void(const std::string&)> print;

    // A message box: its line, and true for OK.
    bool AnswerBox(BoxIcon icon, const std::string& title, const std::string& text,
                   bool okCancel);
    // The save dialog with `proposed` filled in: the path typed, or nothing for Cancel.
    std::optional<std::string> AnswerSave(const std::string& proposed);
    // The printer dialog: the file the job goes to, or nothing for Cancel.
    std::optional<std::string> AnswerPrint();
    // The default mail program opened with `url` (fully encoded).
    void AnswerOpenUrl(const std::string& url);
    // What an output says once done ("[Clipboard] ...").
    void AnswerOutputDone(const std::string& description);

    // The e-mail order dialog's boxes, in this order.
    enum EmailBox { ToName, ToEMail, Server, FromName, FromEMail, Subject, kEmailBoxes };
    // Fills the sender and server boxes from the flags, prints the dialog's line and says
    // whether to press Send (true) or Cancel.
    bool AnswerEmail(std::array<std::string, kEmailBoxes>& boxes);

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
