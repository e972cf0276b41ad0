// GetComponent, SetComponent and PageNumber, and the two report commands that read and fill a
// list (ReportAddList, ReportToListBox): how scripts reach the form's controls, on any toolkit.
#pragma once

#include "command_table.h"
#include "form_context.h"

// The context must outlive the table.
void RegisterComponentCommands(CommandTable& table, FormContext& context);
void RegisterListReportCommands(CommandTable& table, FormContext& context);
