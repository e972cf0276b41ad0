// The command table of the Windows program. The report outputs that need the printer, the
// clipboard, the save dialog, the shell or the e-mail dialog come in their own units; until then
// they say plainly that this program does not have them yet.
#include "form_events.h"
#include "win32_main_form.h"

namespace {

void NotYet(CommandTable& table, const char* command, const std::string& what) {
    table.Register(command, [what](Interpreter&, const ScriptLine&) {
        throw ScriptError(what + " is not yet available in the Windows program");
    });
}

}  // namespace

void RegisterWin32Commands(Win32MainForm& form) {
    CommandTable& table = form.Commands();
    RegisterFormCommands(table, form.Context(), form.Pool());
    NotYet(table, "reporttoprinter", "Printing the order");
    NotYet(table, "reporttoclipboard", "Copying the order to the clipboard");
    NotYet(table, "reporttofile", "Saving the order to a file");
    NotYet(table, "defaultemailprogram", "Opening the e-mail program");
    NotYet(table, "reporttoemail", "Sending the order by e-mail");
}
