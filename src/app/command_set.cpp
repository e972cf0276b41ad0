#include "command_set.h"

#include "component_commands.h"
#include "encryption_commands.h"
#include "main_form.h"
#include "numeric_commands.h"
#include "output_commands.h"
#include "report_commands.h"
#include "string_commands.h"
#include "system_clock.h"

void RegisterAllCommands(TForm1& form) {
    CommandTable& table = form.Commands();
    RegisterStringCommands(table);
    RegisterNumericCommands(table, ReadLocalClock);
    RegisterReportCommands(table, form.Report());
    RegisterComponentCommands(table, form.Context());
    RegisterOutputCommands(table, form.Context());
    RegisterEncryptionCommands(table, form.Report(), form.Pool());
}
