// orderform.exe: the customer's program on Windows. Its order form travels at the end of its
// own file.
//
// With ORDERFORM_EXIT_AFTER_SHOW=1 in the environment the program leaves as soon as its window
// is first shown (after the start script and ShowWindow/UpdateWindow): a message posted then,
// and ExitProcess(0) on reading it, without tearing the window down. The start-up benchmark
// (bench/win32/startup.py) measures that.
#include <cwchar>
#include <filesystem>
#include <stdlib.h>

#include "program_file.h"
#include "runtime_mark.h"
#include "utf8_path.h"
#include "win32_main_form.h"

// What tells the seller's tool that this program takes a form.
OF_DEFINE_RUNTIME_MARK();

namespace {
constexpr UINT kShownMessage = WM_APP + 100;  // a thread message: no window receives it
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The program takes nothing from its command line.
    const std::string self = ProgramFilePath();
    const wchar_t* exitAfterShow = _wgetenv(L"ORDERFORM_EXIT_AFTER_SHOW");
    const bool leaveOnceShown = exitAfterShow && std::wcscmp(exitAfterShow, L"1") == 0;
    SystemBoxes boxes;
    Win32MainForm::Services services;
    services.boxes = &boxes;
    services.programFolder = Utf8Name(Utf8Path(self).parent_path());
    services.quitOnClose = true;
    Win32MainForm form(std::move(services));
    if (!form.FormShow(self)) return 0;
    if (form.ExitRequested() || !form.Window()) return 0;
    form.Show();
    if (leaveOnceShown) PostThreadMessageW(GetCurrentThreadId(), kShownMessage, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kShownMessage && !message.hwnd) ExitProcess(0);
        if (form.PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
