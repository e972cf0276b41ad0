// run: plays a form headless on the real widgets and prints what the customer would see.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "controls.h"
#include "email_form.h"
#include "main_form.h"
#include "qt_form_builder.h"
#include "scripted_dialogs.h"
#include "text_codec.h"
#include "text_rules.h"
#include "tool_command.h"
#include "unicode_text.h"

namespace {

constexpr const char* kUsage =
    "run DEFINITION [ACTION]...   play a form headless; actions: --set NAME.PROPERTY=VALUE, "
    "--click NAME, --page N, --answer ok|cancel, --close, --report, --save-as PATH, "
    "--print-to FILE.pdf, --email send|cancel, --email-from \"ADDRESS|NAME\", --smtp-server HOST, "
    "--smtp-port N";

struct Action {
    std::string flag;
    std::string value;
};

class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

bool TakesValue(const std::string& flag) {
    return flag == "--set" || flag == "--click" || flag == "--page" || flag == "--answer" ||
           flag == "--save-as" || flag == "--print-to" || flag == "--email" ||
           flag == "--email-from" || flag == "--smtp-port" || flag == "--smtp-server";
}

// The definition from a plain text file, or from a packed program.
std::string LoadDefinitionFile(const std::string& path) {
    const auto packed = ReadDefinition(path);
    if (packed.status == DefinitionReadResult::Status::Ok) return packed.text;
    std::string text;
    if (!ReadWholeFile(path, text)) throw RunError("cannot read definition " + path);
    return text;
}

class Runner {
  public:
    Runner(TForm1& form, ScriptedDialogService& dialogs) : form_(form), dialogs_(dialogs) {}

    void Apply(const Action& action) {
        if (action.flag == "--set")
            Set(action.value);
        else if (action.flag == "--click")
            Click(action.value);
        else if (action.flag == "--page")
            Page(action.value);
        else if (action.flag == "--answer")
            Answer(action.value);
        else if (action.flag == "--save-as")
            dialogs_.saveAs = QString::fromStdString(action.value);
        else if (action.flag == "--print-to")
            dialogs_.printTo = QString::fromStdString(action.value);
        else if (action.flag == "--close")
            Close();
        else if (action.flag == "--email")
            Email(action.value);
        else if (action.flag == "--email-from")
            EmailFrom(action.value);
        else if (action.flag == "--smtp-port")
            SmtpPort(action.value);
        else if (action.flag == "--smtp-server")
            server_ = action.value;
        QApplication::processEvents();
    }

    // Drives each e-mail dialog the form shows, with the answers queued so far.
    void PresentEmailDialog(TEMailForm& dialog) {
        if (from_) {
            const auto bar = from_->find('|');
            dialog.EMFromEMail->setText(ToQt(from_->substr(0, bar)));
            dialog.EMFromName->setText(bar == std::string::npos ? QString()
                                                                : ToQt(from_->substr(bar + 1)));
        }
        // The customer may change the server box; a seller trying a form points it at a test
        // server.
        if (server_) dialog.EMServer->setText(ToQt(*server_));
        auto box = [](const QLineEdit* e) { return "\"" + FromQt(e->text()) + "\""; };
        dialogs_.Log(ToQt("[E-Mail Order Form] from " + box(dialog.EMFromName) + " " +
                          box(dialog.EMFromEMail) + ", to " + box(dialog.EMToName) + " " +
                          box(dialog.EMToEMail) + ", subject " + box(dialog.EMSubject) +
                          ", server " + box(dialog.EMServer)));
        const bool send = !emailAnswers_.empty() && emailAnswers_.front();
        if (!emailAnswers_.empty()) emailAnswers_.pop_front();
        if (send) dialog.Button1->click();
        // Still open, as after the empty-sender box: press Cancel.
        if (dialog.isVisible()) dialog.Button2->click();
    }

  private:
    const tctrl& Control(const std::string& name) {
        for (const auto& entry : form_.Model().controls)
            if (entry.name == name) return entry;
        throw RunError("no control named '" + name + "'");
    }

    static int Index(const std::string& text) {
        const auto n = ParseInteger(text);
        if (!n) throw RunError("'" + text + "' is not an index");
        return *n;
    }

    // The item an "itemindex" or "selecteditem" assignment names, checked against the list.
    static int Choice(const std::string& name, const std::string& property,
                      const std::string& value, int count,
                      const std::function<QString(int)>& item) {
        int index = -1;
        if (property == "itemindex") {
            index = Index(value);
        } else if (property == "selecteditem") {
            for (int i = 0; i < count && index < 0; ++i)
                if (item(i) == ToQt(value)) index = i;
        } else {
            throw RunError("control '" + name + "' has no property '" + property + "' to set");
        }
        if (index < 0 || index >= count) throw RunError("'" + name + "' has no item " + value);
        return index;
    }

    void Set(const std::string& assignment) {
        const auto eq = assignment.find('=');
        const auto dot = assignment.find('.');
        if (eq == std::string::npos || dot == std::string::npos || dot > eq)
            throw RunError("--set wants NAME.PROPERTY=VALUE, not '" + assignment + "'");
        const std::string name = assignment.substr(0, dot),
                          property = assignment.substr(dot + 1, eq - dot - 1);
        const std::string value = TextAsUtf8(assignment.substr(eq + 1));  // as typed in a shell
        const tctrl& entry = Control(name);
        QWidget* widget = form_.ControlWidget(entry);
        const QString text = ToQt(value);
        auto wrong = [&] {
            return RunError("control '" + name + "' has no property '" + property + "' to set");
        };
        switch (entry.kind) {
            case ControlKind::Edit:
                if (property != "text") throw wrong();
                static_cast<OfEdit*>(widget)->setText(text);
                emit static_cast<OfEdit*>(widget)->exited();  // the customer leaves the box
                return;
            case ControlKind::Memo:
                if (property != "text") throw wrong();
                static_cast<OfMemo*>(widget)->setPlainText(text);
                emit static_cast<OfMemo*>(widget)->exited();
                return;
            case ControlKind::CheckBox: {
                if (property != "checked") throw wrong();
                auto* box = static_cast<QAbstractButton*>(widget);
                if (box->isChecked() != (value != "0")) box->click();
                return;
            }
            case ControlKind::ComboBox: {
                auto* combo = static_cast<QComboBox*>(widget);
                const int index = Choice(name, property, value, combo->count(),
                                         [&](int i) { return combo->itemText(i); });
                combo->setCurrentIndex(index);
                emit combo->activated(index);  // the customer's pick
                return;
            }
            case ControlKind::ListBox: {
                auto* list = static_cast<OfListBox*>(widget);
                list->setCurrentRow(Choice(name, property, value, list->count(),
                                           [&](int i) { return list->item(i)->text(); }));
                emit list->customerClicked();
                return;
            }
            case ControlKind::RadioGroup: {
                auto* group = static_cast<OfRadioGroup*>(widget);
                group->SetItemIndex(Choice(name, property, value, group->Count(),
                                           [&](int i) { return group->Item(i); }));
                return;
            }
            case ControlKind::SpinEdit: {
                if (property != "value") throw wrong();
                auto* spin = static_cast<OfSpinEdit*>(widget);
                spin->setValue(spin->Limit(Index(value)));
                return;
            }
            default:
                throw wrong();
        }
    }

    void Click(const std::string& name) {
        const tctrl& entry = Control(name);
        auto* button = qobject_cast<QAbstractButton*>(form_.ControlWidget(entry));
        if (!button) throw RunError("control '" + name + "' cannot be clicked");
        button->click();
    }

    void Page(const std::string& number) {
        const int page = Index(number);
        if (page < 0 || page >= form_.PageControl()->count())
            throw RunError("the form has no page " + number);
        form_.PageControl()->setCurrentIndex(page);
    }

    void Answer(const std::string& answer) {
        if (answer == "ok")
            dialogs_.answers.push_back(true);
        else if (answer == "cancel")
            dialogs_.answers.push_back(false);
        else
            throw RunError("--answer takes ok or cancel, not '" + answer + "'");
    }

    void Email(const std::string& answer) {
        if (answer == "send")
            emailAnswers_.push_back(true);
        else if (answer == "cancel")
            emailAnswers_.push_back(false);
        else
            throw RunError("--email takes send or cancel, not '" + answer + "'");
    }

    void EmailFrom(const std::string& from) { from_ = from; }

    void SmtpPort(const std::string& port) {
        const auto n = ParseInteger(port);
        if (!n || *n < 1 || *n > 65535)
            throw RunError("--smtp-port wants a port number, not '" + port + "'");
        form_.EMailForm().SMTP1->SetDefaultPort(static_cast<std::uint16_t>(*n));
    }

    void Close() {
        form_.close();
        if (form_.isVisible()) dialogs_.Log("[Close] the window stays open");
    }

    TForm1& form_;
    ScriptedDialogService& dialogs_;
    std::deque<bool> emailAnswers_;
    std::optional<std::string> from_;
    std::optional<std::string> server_;
};

int Run(const std::vector<std::string>& args) {
    std::string definitionPath;
    std::vector<Action> actions;
    bool printReport = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--report") {
            printReport = true;
        } else if (a == "--close") {
            actions.push_back({a, ""});
        } else if (TakesValue(a)) {
            if (i + 1 >= args.size()) {
                std::cerr << "orderform-tool run: " << a << " needs a value\n";
                return 2;
            }
            actions.push_back({a, args[++i]});
        } else if (definitionPath.empty() && !a.empty() && a[0] != '-') {
            definitionPath = a;
        } else {
            std::cerr << "orderform-tool run: unknown argument '" << a
                      << "'\nusage: orderform-tool " << kUsage << "\n";
            return 2;
        }
    }
    if (definitionPath.empty()) {
        std::cerr << "usage: orderform-tool " << kUsage << "\n";
        return 2;
    }

    std::string definition;
    try {
        definition = LoadDefinitionFile(definitionPath);
    } catch (const RunError& e) {
        std::cerr << "orderform-tool run: " << e.what() << "\n";
        return 1;
    }

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The toolkit's own chatter (runtime folders, the offscreen platform's limits) is no
    // concern of the seller's; real failures still get through.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << "\n";
    });
    int argc = 1;
    char name[] = "orderform-tool";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    ScriptedDialogService dialogs;
    dialogs.onLog = [](const QString& line) {
        const std::string bytes = FromQt(line);
        std::cout << bytes << "\n" << std::flush;
    };
    const std::string folder =
        std::filesystem::absolute(std::filesystem::path(definitionPath)).parent_path().string();
    TForm1 form({&dialogs, {}, folder});

    Runner runner(form, dialogs);
    form.EMailForm().presenter = [&runner](TEMailForm& dialog) {
        runner.PresentEmailDialog(dialog);
    };
    form.LoadDefinition(definition);
    int status = 0;
    if (!form.ExitRequested()) {
        QtFormBuilder::CentreOnScreen(&form);
        form.show();
        QApplication::processEvents();
        for (const auto& action : actions) {
            if (form.ExitRequested()) break;
            try {
                runner.Apply(action);
            } catch (const RunError& e) {
                std::cerr << "orderform-tool run: " << e.what() << "\n";
                status = 1;
                break;
            }
        }
    }
    if (form.ExitRequested()) std::cout << "[Exit] the form ended the program\n";
    if (printReport) {
        std::cout << "--- report (" << form.Report().Lines().size() << " lines) ---\n";
        for (const auto& line : form.Report().Lines()) std::cout << line << "\n";
    }
    std::cout.flush();
    return status;
}

const bool kRegistered = RegisterToolCommand({"run", kUsage, Run});

}  // namespace
