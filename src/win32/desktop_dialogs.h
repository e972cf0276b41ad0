// What the report outputs and the e-mail order dialog ask of the person at the screen: message
// boxes, the save-file dialog, the printer dialog, opening a link. Toolkit-free (UTF-8 text), so
// the Win32 window holds the real dialogs (Win32DialogService) and the headless runner and tests
// answer without a person.
#pragma once

#include <optional>
#include <string>

#include "script_host.h"  // BoxIcon

// The printer the customer chose and its settings (the system's DEVMODE bytes, empty for the
// printer's defaults). `outputFile`, when set, sends the job into that file instead.
struct PrinterChoice {
    std::string printerName;
    std::string devMode;
    std::string outputFile;
};

class DesktopDialogs {
  public:
    virtual ~DesktopDialogs() = default;

    // A modal box with OK, or OK and Cancel. True when the answer is OK.
    virtual bool MessageBox(BoxIcon icon, const std::string& title, const std::string& text,
                            bool okCancel) = 0;
    // The save-file dialog with `proposed` filled in; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> SaveFileName(const std::string& proposed) = 0;
    // The printer dialog; nothing when cancelled (or when no printer can be chosen).
    virtual std::optional<PrinterChoice> ChoosePrinter() = 0;
    // Opens a link with the desktop's default program; false when that fails.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Told after a report output has done its work ("[Clipboard] ...").
    virtual void OutputDone(const std::string& description) { (void)description; }
};
