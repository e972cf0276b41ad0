// Drives the private X server as a person would (xdotool for keys, the mouse and window
// activation) and reads what the window manager was asked for and allows (xprop), while the
// test's event loop keeps the program's windows alive.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "definition_lines.h"
#include "dialog_service.h"
#include "main_form.h"

namespace x11 {

// Runs xdotool and waits for it; the events it sends are handled once the event loop turns.
void Xdo(const QStringList& args);
void Key(const QString& keys);  // xdotool key names: "Tab", "shift+Tab", "Return"
void Type(const QString& text);
// A mouse click (button 1 left, 3 right) at a point of the widget, its centre by default.
void Click(const QWidget* widget, int button = 1, QPoint at = QPoint(-1, -1));
// Asks the window manager to make the window active and waits until the program knows it.
bool Activate(QWidget* window);

// Waits until the program has handled every event that what was done before caused at the X
// server (keys, clicks, windows shown): a round trip, no fixed wait.
void Settle();
// Turns the event loop until `done` holds or `ms` have passed; whether it holds.
bool PumpUntil(const std::function<bool()>& done, int ms = 8000);
void Pump(int ms);
// Runs `fn` once, after `ms`, inside whatever event loop is turning then (a box's, say).
void Later(int ms, std::function<void()> fn);
// Runs `fn` once `ready` holds, checking every 50 ms without blocking whatever loop turns then
// (a menu's, a box's); gives up after `ms`.
void When(std::function<bool()> ready, std::function<void()> fn, int ms = 8000);
// Waits for a modal window (a box, a dialog) to be shown and active; it, or nothing.
QWidget* WaitForModal(int ms = 8000);

// Answers every message box that becomes active with Enter, also inside the loops of boxes
// and dialogs, first telling `onBox` about it.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(std::function<void(QWidget* box)> onBox = {});
    ~BoxAnswerer();

  private:
    std::unique_ptr<QTimer> timer_;
    std::function<void(QWidget*)> onBox_;
    bool busy_ = false;
};

// A window property as xprop prints it after the "=", or empty when it is not set.
QString Property(const QWidget* window, const char* name);
// The 32-bit fields of _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
QList<quint32> MotifHints(const QWidget* window);

// The real message boxes, each also written to a log.
class LoggedDialogs : public QtDialogService {
  public:
    QStringList log;
    bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                    bool okCancel) override {
        log << text;
        return QtDialogService::MessageBox(icon, title, text, okCancel);
    }
};

// The customer's main window on the private X server: built, centred, shown and active.
struct LiveForm {
    LoggedDialogs dialogs;
    std::unique_ptr<TForm1> form;

    explicit LiveForm(const std::string& definition, bool show = true);
    ~LiveForm();
    void Show();

    template <typename T = QWidget>
    T* Widget(const std::string& name) const {
        for (const auto& entry : form->Model().controls)
            if (entry.name == name) return static_cast<T*>(entry.control);
        return nullptr;
    }
    // The items of a list box, the scripts' log.
    QStringList Items(const std::string& listName) const;
};

}  // namespace x11
