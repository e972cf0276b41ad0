// The report's outputs on Qt: printer, clipboard, file and the desktop's mail program (the list
// box output is the form's own, component_commands.h).
#pragma once

#include <QUrl>
#include <string>

#include "command_table.h"
#include "dialog_service.h"
#include "form_context.h"

// The context and the dialogs must outlive the table.
void RegisterOutputCommands(CommandTable& table, FormContext& context, DialogService& dialogs);

// "mailto:" link with the subject and body percent-encoded, so "&", "#", "%" and line breaks
// reach the mail program intact.
QUrl MailtoLink(const std::string& address, const std::string& subject, const std::string& body);
