// orderform.exe: the customer's program on Windows. Its order form travels at the end of its
// own file.
#include <filesystem>

#include "program_file.h"
#include "runtime_mark.h"
#include "utf8_path.h"
#include "win32_main_form.h"

// What tells the seller's tool that this program takes a form.
OF_DEFINE_RUNTIME_MARK();

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The program takes nothing from its command line.
    const std::string self = ProgramFilePath();
    SystemBoxes boxes;
    Win32MainForm form({&boxes, {}, Utf8Name(Utf8Path(self).parent_path()), true});
    if (!form.FormShow(self)) return 0;
    if (form.ExitRequested() || !form.Window()) return 0;
    form.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
