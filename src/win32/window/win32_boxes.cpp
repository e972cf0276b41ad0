/*
 * SystemBoxes::Show passes each box request, arguments unchanged, to ShowSystemBox and returns its
 * answer.
 */
#include "win32_boxes.h"

#include "report_outputs_win32.h"

bool SystemBoxes::Show(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
                       bool okCancel) {
    return ShowSystemBox(owner, icon, title, text, okCancel);
}
