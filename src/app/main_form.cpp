#include "main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QTabWidget>
#include <ctime>
#include <optional>

#include "appearance.h"
#include "command_set.h"
#include "form_events.h"
#include "qt_form_builder.h"
#include "text_codec.h"
#include "window_hints.h"

namespace {

std::uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The user's decimal separator, unless the definition sets one.
char RegionalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point == "," ? ',' : '.';
}

}  // namespace

TForm1::TForm1(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      PageControl1(new QTabWidget(this)),
      interpreter_(model_, commands_, *this) {
    if (!services_.tickCount) services_.tickCount = TickCount;
    // FormCreate: empty variables, a pool from the system's random source, an empty report.
    interpreter_.ClearVariables();
    interpreter_.SetDecimalSeparator(RegionalSeparator());
    report_.Clear();

    setWindowTitle("Form1");
    setWindowFlags(Qt::Window);
    AskForCloseBoxOnly(this);
    setFont(DefaultFormFont());
    setFixedSize(QtFormBuilder::kClientWidth, QtFormBuilder::kClientHeight);

    PageControl1->setGeometry(rect());
    PageControl1->hide();
    PageControl1->setFocusPolicy(Qt::StrongFocus);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    builder_ = std::make_unique<QtFormBuilder>(
        this, PageControl1,
        QtFormBuilder::Hooks{[this](int tag) { ControlEvent(tag); },
                             [this](const QString& caption) { appTitle_ = FromQt(caption); }});

    context_ = std::make_unique<FormContext>(
        FormContext{model_, *this, report_, services_.programFolder, appTitle_});
    RegisterAllCommands(*this);
}

TEMailForm& TForm1::EMailForm() {
    // The e-mail order dialog is made hidden when it is first needed, not at start: the window
    // shows sooner, and a customer who never sends by e-mail never pays for it. It belongs to
    // the main window, so it and its boxes stay above it.
    if (!EMailForm_) {
        EMailForm_ = std::make_unique<TEMailForm>(
            TEMailForm::Hooks{
                services_.dialogs,
                [this](const std::string& message) { ShowApplicationError(message); }},
            this);
    }
    return *EMailForm_;
}

TForm1::~TForm1() {
    if (qApp) qApp->removeEventFilter(this);
    // FormDestroy: the controls go first, while everything their signals reach still exists;
    // focus moving away from a dying control must not start a script.
    destroying_ = true;
    EMailForm_.reset();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool TForm1::FormShow(const std::string& programPath) {
    const ProgramFormReading reading = ReadProgramForm(programPath);
    if (reading.endTitle) {
        services_.dialogs->MessageBox(BoxIcon::Error, reading.endTitle, ToQt(reading.message),
                                      false);
        return false;
    }
    if (!reading.text) {
        ShowApplicationError(reading.message);
        return true;
    }
    LoadDefinition(*reading.text);
    return true;
}

void TForm1::LoadDefinition(const std::string& text) {
    if (const auto failure = ReadFormDefinition(text, model_, *builder_, interpreter_)) {
        ShowApplicationError(*failure);
        return;
    }
    RunEvent(model_.startEvent);
}

void TForm1::MixEntropy() {
    pool_.MixEntropy(static_cast<std::uint8_t>(services_.tickCount() & 0xFF));
}

void TForm1::ControlEvent(int tag) {
    if (destroying_) return;
    MixEntropy();
    if (!model_.ready) return;
    if (const std::string* script = ControlEventScript(model_, tag)) RunEvent(*script);
}

void TForm1::PageControl1Change() {
    RunEvent(model_.pageEvent);
}

bool TForm1::RunEvent(const std::string& name) {
    // Never let the error cross the toolkit (form_events.h).
    return RunEventScript(interpreter_, name, [this](const ScriptError& error) {
        errorLocation_ = error.where;
        ShowApplicationError(error.what());
        errorLocation_.reset();
    });
}

void TForm1::ShowApplicationError(const std::string& message) {
    if (exitRequested_) return;
    services_.dialogs->MessageBox(BoxIcon::Error, ToQt(appTitle_), ToQt(ErrorBoxText(message)),
                                  false);
}

bool TForm1::ShowBox(BoxKind kind, const std::string& text) {
    // A pending exit closes every later box at once with Cancel.
    if (exitRequested_) return false;
    return services_.dialogs->MessageBox(BoxIconFor(kind), BoxTitle(kind), ToQt(text),
                                         kind == BoxKind::Confirm);
}

void TForm1::RequestExit() {
    if (exitRequested_) return;
    exitRequested_ = true;
    // Takes effect once control is back in the event loop, without a close request.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    emit exitRequested();
}

ControlPeer* TForm1::Peer(const tctrl& entry) {
    return builder_->Peer(entry.control);
}

int TForm1::PageCount() const {
    return PageControl1->count();
}

int TForm1::CurrentPage() const {
    return PageControl1->currentIndex();
}

QString TForm1::ApplicationTitle() const {
    return ToQt(appTitle_);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page control fills the client area whatever size the definition gives the window.
    PageControl1->setGeometry(rect());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // Key preview: every key press in the window stirs the pool before its control sees it.
    // Watched from the first show on (no key reaches the window before), so that the many
    // events of building the window do not pass through it.
    qApp->installEventFilter(this);
    // The focus is where the tab order starts (the page tabs, or the first control that takes
    // the focus when the form has no pages); its focus frame shows from the start, as if the
    // customer had tabbed there, so that the first key's target can be seen. Clicking a control
    // hides the frames again, as anywhere on the desktop.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (exitRequested_) {
        event->accept();
        return;
    }
    // FormCloseQuery: the exit script runs; an error in it keeps the window open.
    if (RunEvent(model_.exitEvent))
        event->accept();
    else
        event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // A key event travels up through the parents; count it once, where it arrives.
        if (widget->window() == this && (widget == focus || (!focus && widget == this)))
            MixEntropy();
    }
    return QWidget::eventFilter(watched, event);
}
