// The Win32 window `run` plays a form on: the customer's window, built and driven but never
// shown, its boxes and dialogs answered from the seller's flags.
// Winsock's header before the system's.
#include "email_dialog_win32.h"
#include "win32_main_form.h"

#include <winspool.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "control_rules.h"
#include "form_dump.h"
#include "form_pictures_win32.h"
#include "run_actions.h"
#include "run_session.h"
#include "utf16.h"

namespace {

// The message boxes and the outputs' dialogs, answered.
class AnsweredDialogs : public Win32Boxes, public DesktopDialogs {
  public:
    explicit AnsweredDialogs(AnswerQueues& queues) : queues_(queues) {}
    // Both box interfaces get the same queued answer; the owner window is ignored.
    bool Show(HWND, BoxIcon icon, const std::string& title, const std::string& text,
              bool okCancel) override {
        return queues_.AnswerBox(icon, title, text, okCancel);
    }
    bool MessageBox(BoxIcon icon, const std::string& title, const std::string& text,
                    bool okCancel) override {
        return queues_.AnswerBox(icon, title, text, okCancel);
    }
    std::optional<std::string> SaveFileName(const std::string& proposed) override {
        return queues_.AnswerSave(proposed);
    }
    // The job goes into the file: on the system's PDF printer as on Linux where there is one,
    // else on the default printer in its driver's format.
    std::optional<PrinterChoice> ChoosePrinter() override {
        const auto path = queues_.AnswerPrint();
        if (!path) return std::nullopt;
        PrinterChoice choice;
        choice.outputFile = *path;
        HANDLE pdf = nullptr;
        // OpenPrinterW takes a writable name, hence the array; opening only proves the PDF printer
        // exists, so it is closed at once.
        wchar_t pdfName[] = L"Microsoft Print to PDF";
        if (OpenPrinterW(pdfName, &pdf, nullptr)) {
            ClosePrinter(pdf);
            choice.printerName = Narrow(pdfName);
            return choice;
        }
        // The size is counted in characters; if there is no default printer either, only the
        // output file is set and the printer name stays empty.
        wchar_t name[256] = L"";
        DWORD size = 256;
        if (GetDefaultPrinterW(name, &size)) choice.printerName = Narrow(name);
        return choice;
    }
    bool OpenUrl(const std::string& url) override {
        queues_.AnswerOpenUrl(url);
        // Reports success whatever the queues do with the address.
        return true;
    }
    void OutputDone(const std::string& description) override {
        queues_.AnswerOutputDone(description);
    }

    // Drives one e-mail order dialog with the next --email answer and the sender settings.
    void PresentEmailDialog(EmailDialogWin32& dialog) {
        // Reads every box in Box enum order, lets the --email answer overwrite them, then writes
        // all of them back; index i must mean the same box in both loops and in kEmailBoxes.
        std::array<std::string, AnswerQueues::kEmailBoxes> boxes;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            boxes[i] = dialog.Text(static_cast<EmailDialogWin32::Box>(i));
        const bool send = queues_.AnswerEmail(boxes);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            dialog.SetText(static_cast<EmailDialogWin32::Box>(i), boxes[i]);
        // Set on each dialog, since each dialog carries its own SMTP component.
        if (const auto port = queues_.SmtpPort())
            dialog.SMTP1->SetDefaultPort(static_cast<std::uint16_t>(*port));
        // Send is pressed only when the answer says so; Cancel then follows whenever the dialog is
        // still open, as after a refused answer or a send stopped by the empty-sender box.
        if (send) dialog.Button1Click();
        // Still open, as after the empty-sender box: press Cancel.
        if (dialog.IsOpen()) dialog.Button2Click();
    }

  private:
    AnswerQueues& queues_;
};

// Runs what the window posted to itself (a left box's event, the end of an "exit").
void Pump() {
    MSG message;
    // Never blocks: it returns once the queue is empty, so messages posted later wait for the next
    // Pump.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Win32RunSession : public RunSession {
  public:
    // dialogs_ serves the form as its box handler and as its desktop dialogs and also presents the
    // e-mail dialog; members are built in declaration order, so dialogs_ exists before form_ takes
    // its address.
    Win32RunSession(AnswerQueues& queues, const std::string& folder)
        : queues_(queues),
          dialogs_(queues),
          form_({&dialogs_, {}, folder, false, &dialogs_,
                 [this](EmailDialogWin32& dialog) { dialogs_.PresentEmailDialog(dialog); },
                 true}) {
        // Windows need a desktop (under Wine: a display).
        if (!form_.Window())
            throw std::runtime_error(
                "cannot make the form's window: no desktop (under Wine: set DISPLAY)");
        // As on Qt: the form's error location when set, else the running script's current one.
        queues.where = [this] { return form_.ErrorLocation() ? form_.ErrorLocation()
                                                             : form_.Scripts().CurrentLocation(); };
    }

    void LoadDefinition(const std::string& text) override {
        form_.LoadDefinition(text);
        // Runs what the start script posted, so it has finished before Show and the first flag.
        Pump();
    }
    void Show() override {
        // As on screen for the controls (a spin edit raises its event once shown), never shown.
        if (form_.Window()) form_.Show();
    }
    void Apply(const std::string& flag, const std::string& value) override {
        if (flag == "--set")
            Set(value);
        else if (flag == "--click")
            Click(value);
        else if (flag == "--page")
            Page(value);
        else if (flag == "--close")
            Close();
        // Posted events from the action, such as a left box's event or the end of an exit, run
        // before the next flag or the Closed check.
        Pump();
    }
    // The window is never visible, so closing is judged by the form having ended, not by
    // visibility.
    bool Closed() const override { return form_.Ended(); }
    bool ExitRequested() const override { return form_.ExitRequested(); }
    const FormModel& Model() override { return form_.Model(); }
    ReportBuffer& Report() override { return form_.Report(); }
    void Dump(std::ostream& out) override { DumpControlPeers(form_.Model(), form_, out); }
    std::vector<std::string> Shots(const std::string& folder, std::string& error) override {
        return SavePageShots(form_.Window(), form_.Builder(), folder, error);
    }

  private:
    Win32Control& Control(const tctrl& entry) { return *form_.Builder().Control(entry.control); }

    void Set(const std::string& text) {
        const Assignment set = ParseAssignment(text);
        const tctrl& entry = NamedControl(form_.Model(), set.name);
        Win32Control& control = Control(entry);
        // The read-only style bit is read for every kind, but only Edit and Memo act on it.
        const bool readOnly = (GetWindowLongPtrW(control.Handle(), GWL_STYLE) & ES_READONLY) != 0;
        auto item = [&control](int i) { return control.Item(i); };
        switch (entry.kind) {
            case ControlKind::Edit:
            case ControlKind::Memo:
                if (set.property != "text") throw NoSuchProperty(set.name, set.property);
                if (readOnly) throw ReadOnlyControl(set.name);
                control.SetText(set.value);
                // SetText raises no event of its own, so the form's handler for the control's tag
                // is called directly.
                form_.ControlEvent(control.Tag());  // the customer leaves the box
                return;
            case ControlKind::CheckBox:
                if (set.property != "checked") throw NoSuchProperty(set.name, set.property);
                // Flips only when the state differs from the one wanted; any value but "0" means
                // checked.
                if (control.Checked() != (set.value != "0")) control.SetChecked(!control.Checked());
                return;
            case ControlKind::ComboBox:
            case ControlKind::ListBox:
                // Combo and list boxes share one path: ChosenItem picks a row from the item texts,
                // then the tag's event runs as the pick.
                control.SetItemIndex(ChosenItem(set, control.Count(), item));
                form_.ControlEvent(control.Tag());  // the customer's pick
                return;
            case ControlKind::RadioGroup:
                // A radio group's choice is set without calling the form's control event.
                control.SetItemIndex(ChosenItem(set, control.Count(), item));
                return;
            case ControlKind::SpinEdit:
                if (set.property != "value") throw NoSuchProperty(set.name, set.property);
                // SpinLimit bounds the parsed number with the control's own minimum and maximum.
                control.SetValue(SpinLimit(
                    WholeNumber(set.value, "--set " + set.name + ".value", "a whole number"),
                    control.MinValue(), control.MaxValue()));
                return;
            default:
                throw NoSuchProperty(set.name, set.property);
        }
    }

    void Click(const std::string& name) {
        const tctrl& entry = NamedControl(form_.Model(), name);
        Win32Control& control = Control(entry);
        // A button is clicked by calling the form's event for its tag; a check box just flips its
        // state; any other kind throws.
        if (entry.kind == ControlKind::Button)
            form_.ControlEvent(control.Tag());
        else if (entry.kind == ControlKind::CheckBox)
            control.SetChecked(!control.Checked());
        else
            throw RunError("control '" + name + "' cannot be clicked");
    }

    void Page(const std::string& number) {
        const int page = WholeNumber(number, "--page", "a page number counted from 0");
        // Pages count from 0, so PageCount itself is already out of range.
        if (page < 0 || page >= form_.PageCount()) throw RunError("the form has no page " + number);
        form_.SelectPage(page);
    }

    void Close() {
        form_.Close();
        // If the form does not end, the note goes straight to the queues, as there is no dialog
        // service in between here.
        if (!form_.Ended()) queues_.AnswerOutputDone("[Close] the window stays open");
    }

    AnswerQueues& queues_;
    AnsweredDialogs dialogs_;
    Win32MainForm form_;
};

}  // namespace

std::unique_ptr<RunSession> StartRunSession(AnswerQueues& answers, const std::string& folder) {
    return std::make_unique<Win32RunSession>(answers, folder);
}
