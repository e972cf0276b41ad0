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
        // The dialog's socket opens the mail part, at the first mail; when it cannot be
        // opened, the run ends with the reason.
        TEMailForm* made = nullptr;
        try {
            made = &form.EMailForm();
        } catch (const std::exception& e) {
            throw ScriptError(e.what());
        }
        TEMailForm& dialog = *made;
        QLineEdit* boxes[] = {dialog.EMToName,   dialog.EMToEMail,   dialog.EMServer,
                              dialog.EMFromName, dialog.EMFromEMail, dialog.EMSubject};
        for (int i = 0; i < 6; ++i) boxes[i]->setText(ToQt(in.ArgumentText(line.Arg(i + 1))));
        // The dialog reads the report's own lines when the customer sends.
        dialog.EMailBodyLines = &form.Report().Lines();
        dialog.ShowModal();
    });
}
