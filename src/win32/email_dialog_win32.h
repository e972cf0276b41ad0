// The e-mail order dialog on Windows: the customer checks the sender boxes and sends the report
// to the seller's mail server with the program's own SMTP client over Winsock. A modal dialog
// from an in-memory template in the system's dialog font, so it follows the monitor's DPI; the
// send's waits run the thread's message loop, so the dialog stays live and Cancel gets through.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_dialogs.h"
#include "order_mail.h"
#include "xsmtp.h"

class EmailDialogWin32 {
  public:
    // The six boxes, in the order ReportToEmail fills them.
    enum Box { EMToName, EMToEMail, EMServer, EMFromName, EMFromEMail, EMSubject, kBoxCount };

    struct Hooks {
        DesktopDialogs* dialogs = nullptr;
        // The application's standard error box, for a send that failed.
        std::function<void(const std::string& message)> showError;
    };

    // `owner` is the main window the dialog belongs to (may be null).
    EmailDialogWin32(Hooks hooks, HWND owner);
    ~EmailDialogWin32();
    EmailDialogWin32(const EmailDialogWin32&) = delete;
    EmailDialogWin32& operator=(const EmailDialogWin32&) = delete;

    // A box's text (UTF-8): its control's while the dialog is open, else what it last held.
    void SetText(Box box, const std::string& text);
    std::string Text(Box box) const;
    std::string StatusBarText() const;

    // The lines the next send takes as the message body; the report buffer's own list.
    const std::vector<std::string>* EMailBodyLines = nullptr;
    std::unique_ptr<TXSMTP> SMTP1;
    // Seconds each wait of a send may take.
    int SendTimeOut = 90;

    // Shows the dialog modally and returns once it has closed. With a presenter set (the
    // seller's headless runner, tests), the dialog is made hidden and the presenter drives it
    // instead of a person.
    void ShowModal();
    std::function<void(EmailDialogWin32&)> presenter;

    // What "Send it" and "Cancel" do when pressed.
    void Button1Click();
    void Button2Click();
    // True while the dialog is shown (or, with a presenter, made).
    bool IsOpen() const { return window_ != nullptr; }
    bool Sending() const { return sending_; }
    HWND Window() const { return window_; }

    // Control identifiers, for tests that drive the real dialog with messages.
    static constexpr int kSendId = IDOK;  // the default button: Enter presses it
    static constexpr int kCancelId = 1002;  // not IDCANCEL: Escape is bound to nothing
    static constexpr int kStatusId = 1003;
    static constexpr int kFirstBoxId = 1010;  // + Box

  private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    INT_PTR Handle(UINT message, WPARAM w, LPARAM l);
    void Opened(HWND window);
    void FitBoxesToText();
    void Close();
    void SetStatus(const std::string& text);

    Hooks hooks_;
    HWND owner_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool sending_ = false;
    std::array<std::string, kBoxCount> texts_;
    HFONT boldFont_ = nullptr;
};
