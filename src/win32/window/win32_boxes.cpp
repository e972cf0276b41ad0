#include "win32_boxes.h"

#include "utf16.h"

bool SystemBoxes::Show(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
                       bool okCancel) {
    UINT flags = okCancel ? MB_OKCANCEL : MB_OK;
    switch (icon) {
        case BoxIcon::Information:
            flags |= MB_ICONINFORMATION;
            break;
        case BoxIcon::Question:
            flags |= MB_ICONQUESTION;
            break;
        case BoxIcon::Warning:
            flags |= MB_ICONWARNING;
            break;
        case BoxIcon::Error:
            flags |= MB_ICONERROR;
            break;
    }
    // Owned by the window, if it is on screen: it stays above it and the window takes no input
    // meanwhile. Boxes of the start script come before the window shows.
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    return MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(),
                       flags | (owner ? 0 : MB_TASKMODAL)) == IDOK;
}
