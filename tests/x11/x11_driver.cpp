#include "x11_driver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include "qt_form_builder.h"

namespace x11 {

void Xdo(const QStringList& args) {
    QProcess xdo;
    xdo.start("xdotool", args);
    xdo.waitForFinished(10000);
}

// The events xdotool sent are queued for the program once it has finished; give a loaded
// machine time to deliver them.
constexpr int kSettleMs = 300;

void Key(const QString& keys) {
    Xdo({"key", "--delay", "40", keys});
    Pump(kSettleMs);
}

void Type(const QString& text) {
    Xdo({"type", "--delay", "30", text});
    Pump(kSettleMs);
}

void Click(const QWidget* widget, int button, QPoint at) {
    if (at.x() < 0) at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    // No --sync: it waits for the pointer to move, forever when it is there already.
    Xdo({"mousemove", QString::number(global.x()), QString::number(global.y()), "sleep", "0.1",
         "click", QString::number(button)});
    Pump(kSettleMs);
}

bool Activate(QWidget* window) {
    PumpUntil([window] { return window->isVisible(); });
    // A window that has only just been mapped may miss the first request.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xdo({"windowactivate", "--sync", QString::number(window->winId())});
        if (PumpUntil([window] { return window->isActiveWindow(); }, 3000)) return true;
    }
    return false;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

void Later(int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, qApp, std::move(fn));
}

void When(std::function<bool()> ready, std::function<void()> fn, int ms) {
    Later(50, [ready = std::move(ready), fn = std::move(fn), ms]() mutable {
        if (ready())
            fn();
        else if (ms > 0)
            When(std::move(ready), std::move(fn), ms - 50);
    });
}

QWidget* WaitForModal(int ms) {
    PumpUntil(
        [] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal->isActiveWindow();
        },
        ms);
    return QApplication::activeModalWidget();
}

BoxAnswerer::BoxAnswerer(std::function<void(QWidget*)> onBox)
    : timer_(std::make_unique<QTimer>()), onBox_(std::move(onBox)) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (busy_ || !qobject_cast<QMessageBox*>(modal) || !modal->isVisible()) return;
        busy_ = true;
        // A box with no window of the program shown yet may wait to be made active.
        if (!modal->isActiveWindow()) Activate(modal);
        if (onBox_) onBox_(modal);
        Key("Return");
        busy_ = false;
    });
    timer_->start(150);
}

BoxAnswerer::~BoxAnswerer() = default;

QString Property(const QWidget* window, const char* name) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), name});
    xprop.waitForFinished(5000);
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // "NAME(TYPE) = value", "NAME(TYPE): value" (windows), or "NAME:  not found."
    if (out.endsWith("not found.")) return {};
    const qsizetype eq = out.indexOf(" = ");
    if (eq >= 0) return out.mid(eq + 3);
    const qsizetype colon = out.indexOf("): ");
    return colon < 0 ? QString() : out.mid(colon + 3);
}

QList<quint32> MotifHints(const QWidget* window) {
    QList<quint32> fields;
    for (const QString& field : Property(window, "_MOTIF_WM_HINTS").split(", "))
        fields << field.trimmed().toUInt(nullptr, 16);
    return fields;
}

LiveForm::LiveForm(const std::string& definition, bool show) {
    form = std::make_unique<TForm1>(TForm1::Services{&dialogs, {}, "."});
    dialogs.SetParent(form.get());
    form->LoadDefinition(definition);
    if (show) Show();
}

void LiveForm::Show() {
    QtFormBuilder::CentreOnScreen(form.get());
    form->show();
    ASSERT_TRUE(Activate(form.get()));
    Pump(100);
}

LiveForm::~LiveForm() {
    // Gone without a close request, as at the end of a run.
    form.reset();
    Pump(50);
}

QStringList LiveForm::Items(const std::string& listName) const {
    QStringList items;
    auto* list = Widget<QListWidget>(listName);
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

}  // namespace x11
