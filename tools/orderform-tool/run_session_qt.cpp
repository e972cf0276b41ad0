// The Qt window `run` plays a form on: offscreen, its dialogs answered from the seller's flags.
#include <QApplication>
#include <QTabWidget>

#include "form_dump.h"
#include "form_pictures.h"
#include "main_form.h"
#include "qt_application.h"
#include "qt_form_builder.h"
#include "run_answers.h"
#include "run_driver.h"
#include "run_session.h"

namespace {

class QtRunSession : public RunSession {
  public:
    QtRunSession(AnswerQueues& queues, const std::string& folder)
        : app_(StartApplication()), answers_(queues), form_({&answers_, {}, folder}) {
        // When the queues report, they ask here for a location: the form's error location if set,
        // else the running script's current one.
        queues.where = [this] {
            return form_.ErrorLocation() ? form_.ErrorLocation()
                                         : form_.Scripts().CurrentLocation();
        };
        // A port from the seller's flags replaces the mail component's default before any order is
        // sent.
        if (const auto port = queues.SmtpPort())
            form_.EMailForm().SMTP1->SetDefaultPort(static_cast<std::uint16_t>(*port));
        // E-mail order dialogs are never shown; each one the form opens is handed to the queued
        // answers.
        form_.EMailForm().presenter = [this](TEMailForm& dialog) {
            answers_.PresentEmailDialog(dialog);
        };
    }

    void LoadDefinition(const std::string& text) override { form_.LoadDefinition(text); }
    void Show() override {
        QtFormBuilder::CentreOnScreen(&form_);
        form_.show();
        // Runs the events raised by showing, so the start-up handlers finish before the first
        // flag.
        QApplication::processEvents();
    }
    void Apply(const std::string& flag, const std::string& value) override {
        driver_.Apply(flag, value);
    }
    // Closed means no longer visible; the form object itself lives on until the session ends.
    bool Closed() const override { return !form_.isVisible(); }
    bool ExitRequested() const override { return form_.ExitRequested(); }
    const FormModel& Model() override { return form_.Model(); }
    ReportBuffer& Report() override { return form_.Report(); }
    void Dump(std::ostream& out) override { DumpControlPeers(form_.Model(), form_, out); }
    std::vector<std::string> Shots(const std::string& folder, std::string& error) override {
        return SavePageShots(&form_, form_.PageControl(), folder, error);
    }

  private:
    // The toolkit goes last.
    std::unique_ptr<QApplication> app_;
    QueuedAnswers answers_;
    TForm1 form_;
    // Declared after form_, so the driver holds a reference to a form that is already built.
    RunDriver driver_{form_};
};

}  // namespace

std::unique_ptr<RunSession> StartRunSession(AnswerQueues& answers, const std::string& folder) {
    return std::make_unique<QtRunSession>(answers, folder);
}
