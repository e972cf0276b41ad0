// Script commands that fill and empty the report and talk to the customer.
#pragma once

#include "command_table.h"
#include "report_buffer.h"

// reportaddline, reportclear, message, messageokcancel.
void RegisterReportCommands(CommandTable& table, ReportBuffer& report);
