// The order form's main window on Win32: start-up, the event routing to scripts, the entropy
// pool's stirring, the keyboard, and the standard error box. The same engine as on Linux
// (interpreter, command table, the form's control rules); only the windows differ.
#pragma once

// Winsock before windows.h (through win32_boxes.h): the e-mail dialog's mail component needs it.
#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command_table.h"
#include "desktop_dialogs.h"
#include "entropy_pool.h"
#include "form_context.h"
#include "form_model.h"
#include "interpreter.h"
#include "report_buffer.h"
#include "script_host.h"
#include "win32_boxes.h"
#include "win32_form_builder.h"

class EmailDialogWin32;
class Win32DialogService;
struct Win32OutputContext;

class Win32MainForm : public ScriptHost, public FormWindow {
  public:
    struct Services {
        Win32Boxes* boxes = nullptr;
        // Milliseconds since the system started; only its low byte stirs the pool.
        std::function<std::uint32_t()> tickCount;
        // The folder relative to which scripts name their files.
        std::string programFolder;
        // The customer's program ends its message loop when the window goes; tests do not.
        bool quitOnClose = false;
        // The save, printer and link dialogs and the outputs' boxes. Null: the form makes its
        // own Win32DialogService, owned by its window.
        DesktopDialogs* dialogs = nullptr;
        // Handed to the e-mail dialog when it is made: the headless runner fills the boxes and
        // presses Send instead of a person.
        std::function<void(EmailDialogWin32&)> emailPresenter;
        // The window is built and its scripts run, but it is never shown (the headless runner).
        bool hidden = false;
    };

    explicit Win32MainForm(Services services);
    ~Win32MainForm() override;
    Win32MainForm(const Win32MainForm&) = delete;
    Win32MainForm& operator=(const Win32MainForm&) = delete;

    HWND Window() const { return window_; }

    // Reads the definition from a packed program file, builds the window and runs the start
    // script. False when the program must end (no file or no definition in it).
    bool FormShow(const std::string& programPath);
    // The same from definition text at hand.
    void LoadDefinition(const std::string& text);
    // Centres the window on the screen and shows it.
    void Show();

    void ControlEvent(int tag);
    void PageControl1Change();
    void MixEntropy();
    // The customer picks a page (a tab click or Ctrl+Tab): shown first, then its script.
    void SelectPage(int page);
    // The close request (the close box, Alt+F4): the exit script, then the window goes unless
    // that script failed. True when the window went.
    bool Close();

    // The window is gone (closed, or ended by the "exit" command); a hidden one only says so.
    bool Ended() const { return ended_ || !window_; }

    // The standard error box: error icon, the application title, the full-stop rule.
    void ShowApplicationError(const std::string& message);

    // Keys before their control sees them: the pool's stirring, Tab order, Ctrl+Tab, Enter on
    // buttons and the dialog manager. True when the message was handled.
    bool PreTranslate(MSG& message);

    // ScriptHost
    bool ShowBox(BoxKind kind, const std::string& text) override;
    void RequestExit() override;
    bool ExitRequested() const { return exitRequested_; }
    // Where the failure the error box shows now happened (a script line), while it shows.
    const std::optional<ScriptLocation>& ErrorLocation() const { return errorLocation_; }

    // FormWindow
    ControlPeer* Peer(const tctrl& entry) override;
    int PageCount() const override { return builder_->PageCount(); }
    int CurrentPage() const override { return builder_->CurrentPage(); }

    const std::string& ApplicationTitle() const { return appTitle_; }
    FormModel& Model() { return model_; }
    Interpreter& Scripts() { return interpreter_; }
    CommandTable& Commands() { return commands_; }
    ReportBuffer& Report() { return report_; }
    EntropyPool& Pool() { return pool_; }
    Win32FormBuilder& Builder() { return *builder_; }
    FormContext& Context() { return *context_; }
    DesktopDialogs& Dialogs() { return *dialogs_; }
    Win32OutputContext& OutputContext() { return *outputContext_; }
    // The e-mail order dialog, made at its first use.
    EmailDialogWin32& EmailDialog();

    LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // Runs a script for an event. Errors end the chain and show the error box; when the event
    // was raised by a command inside a running script, the error goes back to that command.
    bool RunEvent(const std::string& name);
    bool MoveFocus(bool backwards);
    void End();

    Services services_;
    HWND window_ = nullptr;
    std::unique_ptr<Win32FormBuilder> builder_;
    std::string appTitle_ = "Order Form";
    FormModel model_;
    CommandTable commands_;
    ReportBuffer report_;
    EntropyPool pool_;
    Interpreter interpreter_;
    std::unique_ptr<FormContext> context_;
    std::unique_ptr<Win32DialogService> ownDialogs_;
    DesktopDialogs* dialogs_ = nullptr;
    std::unique_ptr<Win32OutputContext> outputContext_;
    std::unique_ptr<EmailDialogWin32> emailDialog_;
    bool exitRequested_ = false;
    bool destroying_ = false;
    bool ended_ = false;
    std::optional<ScriptLocation> errorLocation_;
};

// The commands of the Windows program: the engine's, the form's, and the report outputs.
void RegisterWin32Commands(Win32MainForm& form);
