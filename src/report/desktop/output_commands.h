// The report's outputs: list box, printer, clipboard, file and the desktop's mail program,
// and ReportAddList, which reads a list into the report.
#pragma once

#include <QUrl>
#include <string>

#include "command_table.h"
#include "form_context.h"

// The context must outlive the table.
void RegisterOutputCommands(CommandTable& table, FormContext& context);

// "mailto:" link with the subject and body percent-encoded, so "&", "#", "%" and line breaks
// reach the mail program intact.
QUrl MailtoLink(const std::string& address, const std::string& subject, const std::string& body);
