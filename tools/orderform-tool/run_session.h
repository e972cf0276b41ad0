// The window `run` plays a form on, whatever toolkit draws it: the Qt window offscreen on Linux,
// the Win32 window hidden on Windows. The same engine and control rules behind both; the command
// (cmd_run.cpp) is written once over this.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "answer_queues.h"
#include "form_model.h"
#include "report_buffer.h"

class RunSession {
  public:
    virtual ~RunSession() = default;

    // Reads the definition, builds the window and runs the start script.
    virtual void LoadDefinition(const std::string& text) = 0;
    // The window is ready for the customer (on Linux: shown offscreen; on Windows: built,
    // never shown).
    virtual void Show() = 0;
    // One of --set, --click, --page, --close with its value; throws RunError.
    virtual void Apply(const std::string& flag, const std::string& value) = 0;
    // The window is gone (--close closed it).
    virtual bool Closed() const = 0;
    virtual bool ExitRequested() const = 0;
    virtual const FormModel& Model() = 0;
    virtual ReportBuffer& Report() = 0;
    // One line a control: kind, name, page, geometry and current value.
    virtual void Dump(std::ostream& out) = 0;
    // One picture a page in `folder`; the files written. `error` says what failed.
    virtual std::vector<std::string> Shots(const std::string& folder, std::string& error) = 0;
};

// The window for a run, its dialogs answered from `answers`; scripts name their files relative
// to `folder`. Throws std::runtime_error when no window can be made.
std::unique_ptr<RunSession> StartRunSession(AnswerQueues& answers, const std::string& folder);
