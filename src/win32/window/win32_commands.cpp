// The command table of the Windows program: the engine's, the form's, the report outputs with
// the form's dialogs, and ReportToEmail's e-mail order dialog.
#include <winsock2.h>

#include "email_dialog_win32.h"
#include "form_events.h"
#include "report_outputs_win32.h"
#include "win32_main_form.h"

void RegisterWin32Commands(Win32MainForm& form) {
    CommandTable& table = form.Commands();
    RegisterFormCommands(table, form.Context(), form.Pool());
    RegisterWin32OutputCommands(table, form.OutputContext());

    table.Register("reporttoemail", [&form](Interpreter& in, const ScriptLine& line) {
        // The dialog's socket opens the mail part at the first mail; when it cannot be opened,
        // the run ends with the reason.
        EmailDialogWin32* made = nullptr;
        try {
            made = &form.EmailDialog();
        } catch (const std::exception& e) {
            throw ScriptError(e.what());
        }
        EmailDialogWin32& dialog = *made;
        for (int i = 0; i < EmailDialogWin32::kBoxCount; ++i)
            dialog.SetText(static_cast<EmailDialogWin32::Box>(i),
                           std::string(in.ArgumentText(line.Arg(i + 1))));
        // The dialog reads the report's own lines when the customer sends.
        dialog.EMailBodyLines = &form.Report().Lines();
        dialog.ShowModal();
    });
}
