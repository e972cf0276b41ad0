// TForm1, the order form's main window: start-up, the event routing to scripts, the entropy
// pool's stirring, and the standard error box.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command_table.h"
#include "dialog_service.h"
#include "email_form.h"
#include "entropy_pool.h"
#include "form_context.h"
#include "form_model.h"
#include "interpreter.h"
#include "report_buffer.h"
#include "script_host.h"

class QTabWidget;
class QtFormBuilder;

class TForm1 : public QWidget, public ScriptHost, public FormWindow {
    Q_OBJECT
  public:
    struct Services {
        DialogService* dialogs = nullptr;
        // Milliseconds since the system started; only its low byte stirs the pool.
        std::function<std::uint32_t()> tickCount;
        // The folder relative to which scripts name their files.
        std::string programFolder;
    };

    explicit TForm1(Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Reads the definition from a packed program file, builds the window and runs the start
    // script. False when the program must end (no file or no definition in it).
    bool FormShow(const std::string& programPath);
    // The same from definition text at hand (the seller's runner).
    void LoadDefinition(const std::string& text);

    // Called by every control's event.
    void ControlEvent(int tag);
    void PageControl1Change();
    void MixEntropy();

    // The standard error box: error icon, the application title, the full-stop rule.
    void ShowApplicationError(const std::string& message);

    // While the error box of a script's run-time error is up: the line that raised it.
    const std::optional<ScriptLocation>& ErrorLocation() const { return errorLocation_; }

    // ScriptHost
    bool ShowBox(BoxKind kind, const std::string& text) override;
    void RequestExit() override;
    bool ExitRequested() const { return exitRequested_; }

    // FormWindow
    ControlPeer* Peer(const tctrl& entry) override;
    int PageCount() const override;
    int CurrentPage() const override;

    QString ApplicationTitle() const;
    QTabWidget* PageControl() const { return PageControl1; }
    FormModel& Model() { return model_; }
    Interpreter& Scripts() { return interpreter_; }
    CommandTable& Commands() { return commands_; }
    ReportBuffer& Report() { return report_; }
    EntropyPool& Pool() { return pool_; }
    DialogService& Dialogs() { return *services_.dialogs; }
    const std::string& ProgramFolder() const { return services_.programFolder; }
    FormContext& Context() { return *context_; }
    TEMailForm& EMailForm();  // made at its first use

    // A control's widget by its table entry.
    QWidget* ControlWidget(const tctrl& entry) const {
        return static_cast<QWidget*>(entry.control);
    }

  signals:
    void exitRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Runs a script for an event. Errors end the chain and show the error box; when the event
    // was raised by a command inside a running script, the error goes back to that command.
    bool RunEvent(const std::string& name);

    Services services_;
    QTabWidget* PageControl1;
    std::unique_ptr<QtFormBuilder> builder_;
    std::string appTitle_ = "Order Form";
    FormModel model_;
    CommandTable commands_;
    ReportBuffer report_;
    EntropyPool pool_;
    Interpreter interpreter_;
    std::unique_ptr<FormContext> context_;
    std::unique_ptr<TEMailForm> EMailForm_;
    bool exitRequested_ = false;
    bool destroying_ = false;
    bool shown_ = false;
    std::optional<ScriptLocation> errorLocation_;
};
