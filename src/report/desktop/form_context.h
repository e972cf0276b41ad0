// What the commands that reach the window need of it: the control table, the pages, the
// report, the dialogs and the folder scripts name their files in.
#pragma once

#include <string>

#include "dialog_service.h"
#include "form_model.h"
#include "report_buffer.h"

class QTabWidget;

struct FormContext {
    const FormModel& model;
    QTabWidget* pages;
    ReportBuffer& report;
    DialogService& dialogs;
    std::string programFolder;
};

// The first control table entry whose name is exactly `name`, or none.
const tctrl* LookupControl(const FormModel& model, std::string_view name);

// A file name a script gives, taken relative to the program's folder when not absolute.
QString ProgramRelativePath(const FormContext& context, const std::string& name);
