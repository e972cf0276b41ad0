// What the commands that reach the window need of it, whatever toolkit draws it: the control
// table, each control's peer, the pages, the report, the folder scripts name their files in and
// the application title.
#pragma once

#include <string>
#include <string_view>

#include "control_peer.h"
#include "form_model.h"
#include "report_buffer.h"

class FormWindow {
  public:
    virtual ~FormWindow() = default;
    // The peer of a control of the table; never null for an entry the builder made.
    virtual ControlPeer* Peer(const tctrl& entry) = 0;
    virtual int PageCount() const = 0;
    // The page shown, or -1 for none.
    virtual int CurrentPage() const = 0;
};

struct FormContext {
    const FormModel& model;
    FormWindow& window;
    ReportBuffer& report;
    std::string programFolder;
    // The window's caption as the definition set it, or "Order Form".
    const std::string& applicationTitle;
};

// The first control table entry whose name is exactly `name`, or none.
const tctrl* LookupControl(const FormModel& model, std::string_view name);

// A file name a script gives, taken relative to the program's folder when not absolute (UTF-8).
std::string ProgramRelativePath(const FormContext& context, const std::string& name);
