#include "command_set.h"

#include <QLineEdit>

#include "component_commands.h"
#include "encryption_commands.h"
#include "main_form.h"
#include "numeric_commands.h"
#include "output_commands.h"
#include "report_commands.h"
#include "string_commands.h"
#include "system_clock.h"
#include "text_codec.h"

void RegisterAllCommands(TForm1& form) {
    CommandTable& table = form.Commands();
    RegisterStringCommands(table);
    RegisterNumericCommands(table, ReadLocalClock);
    RegisterReportCommands(table, form.Report());
    RegisterComponentCommands(table, form.Context());
    RegisterListReportCommands(table, form.Context());
    RegisterOutputCommands(table, form.Context(), form.Dialogs());
    RegisterEncryptionCommands(table, form.Report(), form.Pool());

    table.Register("reporttoemail", [&form](Interpreter& in, const ScriptLine& line) {
        TEMailForm& dialog = form.EMailForm();
        QLineEdit* boxes[] = {dialog.EMToName,   dialog.EMToEMail,   dialog.EMServer,
                              dialog.EMFromName, dialog.EMFromEMail, dialog.EMSubject};
        for (int i = 0; i < 6; ++i) boxes[i]->setText(ToQt(in.ArgumentText(line.Arg(i + 1))));
        // The dialog reads the report's own lines when the customer sends.
        dialog.EMailBodyLines = &form.Report().Lines();
        dialog.ShowModal();
    });
}
