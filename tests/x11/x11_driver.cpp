#include "x11_driver.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "qt_form_builder.h"

namespace x11 {

void Xdo(const QStringList& args) {
    QProcess xdo;
    xdo.start("xdotool", args);
    xdo.waitForFinished(10000);
}

namespace {

// A property on a window of the test's own, changed after the input: the X server sends a
// client its events in order, so once the change is seen, every event the input caused to
// reach the program has arrived before it.
class Barrier : public QAbstractNativeEventFilter {
  public:
    Barrier() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_) return;
        const xcb_screen_t* screen =
            xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        static constexpr char kName[] = "_ORDERFORM_TEST_BARRIER";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(kName), kName), nullptr);
        if (reply) atom_ = reply->atom;
        std::free(reply);
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }

    bool Usable() const { return atom_ != XCB_ATOM_NONE; }

    // Sends the marker and turns the event loop until it has come back.
    bool Pass(int ms) {
        const std::uint32_t mark = ++sent_;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom_,
                            XCB_ATOM_INTEGER, 32, 1, &mark);
        xcb_flush(connection_);
        return PumpUntil([this, mark] { return seen_ >= mark; }, ms);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window != window_ || change->atom != atom_) return false;
        ++seen_;
        return true;
    }

  private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
    std::uint32_t sent_ = 0, seen_ = 0;
};

}  // namespace

void Settle() {
    static Barrier* barrier = new Barrier;  // lives as long as the connection
    if (!barrier->Usable() || !barrier->Pass(10000)) {
        ADD_FAILURE() << "the X server did not answer";
        return;
    }
    // What those events set going (focus changes, scripts, posted events) runs now.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

void Key(const QString& keys) {
    Xdo({"key", "--delay", "40", keys});
    Settle();
}

void Type(const QString& text) {
    Xdo({"type", "--delay", "30", text});
    Settle();
}

void Click(const QWidget* widget, int button, QPoint at) {
    if (at.x() < 0) at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    // No --sync: it waits for the pointer to move, forever when it is there already. The
    // program sees the pointer arrive before the button goes down.
    Xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
    Settle();
    Xdo({"click", QString::number(button)});
    Settle();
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
    Settle();
}

LiveForm::~LiveForm() {
    // Gone without a close request, as at the end of a run.
    form.reset();
    Settle();
}

QStringList LiveForm::Items(const std::string& listName) const {
    QStringList items;
    auto* list = Widget<QListWidget>(listName);
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

}  // namespace x11
