#include "command_set.h"

#include <QLineEdit>

#include "form_events.h"
#include "main_form.h"
#include "output_commands.h"
#include "text_codec.h"

void RegisterAllCommands(TForm1& form) {
    CommandTable& table = form.Commands();
    RegisterFormCommands(table, form.Context(), form.Pool());
    RegisterOutputCommands(table, form.Context(), form.Dialogs());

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
