// What the commands that reach the window need of it: the control table, the pages, the
// report, the dialogs, the folder scripts name their files in and the application title.
#pragma once

#include <QString>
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
    // The window's caption as the definition set it, or "Order Form" (names the print job).
    const QString& applicationTitle;
};

// The first control table entry whose name is exactly `name`, or none.
const tctrl* LookupControl(const FormModel& model, std::string_view name);

// A file name a script gives, taken relative to the program's folder when not absolute.
QString ProgramRelativePath(const FormContext& context, const std::string& name);
