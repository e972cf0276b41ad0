/*
 * Builds the form's Qt window as the definition reader calls in: the window's size and caption,
 * the tab pages, then controls placed on a page or on the window itself. Each control gets a peer,
 * which is kept in a map keyed by the widget's address. That same address is the opaque handle
 * that CreateControl returns and that SetControl and Peer look up. Control events reach
 * hooks_.controlEvent with the tag given at creation. Pages are numbered in the order AddPage adds
 * them, so a page must be added before any control names it.
 */
#include "qt_form_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "appearance.h"
#include "control_rules.h"
#include "control_settings.h"
#include "controls.h"
#include "qt_control_peers.h"
#include "text_codec.h"

namespace {

// Uses the primary screen's geometry, or 1024x768 when no screen is known, so that placement
// always has a size to centre against.
QRect ScreenGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

QtFormBuilder::QtFormBuilder(QWidget* window, QTabWidget* pages, Hooks hooks)
    : window_(window), pages_(pages), hooks_(std::move(hooks)) {}

// The width asked for includes the frame, so the client gets width minus kFrameWidth (never below
// 0). The frame is centred horizontally and the current top is kept: on a 1920-pixel screen a
// width of 800 puts the left edge at 560, and a width wider than the screen gives a negative left.
void QtFormBuilder::SetWindowWidth(int width) {
    window_->setFixedWidth(std::max(width - kFrameWidth, 0));
    window_->move((ScreenGeometry().width() - width) / 2, window_->y());
}

// Mirrors SetWindowWidth vertically: the client loses kFrameHeight, the top is centred and the
// left is kept.
void QtFormBuilder::SetWindowHeight(int height) {
    window_->setFixedHeight(std::max(height - kFrameHeight, 0));
    window_->move(window_->x(), (ScreenGeometry().height() - height) / 2);
}

void QtFormBuilder::SetWindowCaption(const std::string& caption) {
    const QString text = ToQt(caption);
    window_->setWindowTitle(text);
    if (hooks_.caption) hooks_.caption(text);
}

// A positive width fixes every tab at that many pixels through the tab bar's style sheet; zero or
// less clears the sheet.
void QtFormBuilder::SetTabWidth(int width) {
    pages_->tabBar()->setStyleSheet(width > 0 ? QString("QTabBar::tab { width: %1px; }").arg(width)
                                              : QString());
}

void QtFormBuilder::AddPage(const std::string& caption) {
    // Adding a page is no page change: the page script must not run for it.
    const QSignalBlocker blocker(pages_);
    auto* page = new QWidget;
    page->setFont(window_->font());
    pages_->addTab(page, ToQt(caption));
    // The index in pageWidgets_ is the page number that CreateControl takes, so pages are numbered
    // 0, 1, 2 in the order they are added.
    pageWidgets_.push_back(page);
    pages_->show();
}

void* QtFormBuilder::CreateControl(ControlKind kind, int page, int tag) {
    // A negative page puts the control on the window itself; a page number that was never added
    // makes at() throw std::out_of_range.
    QWidget* parent = page < 0 ? window_ : pageWidgets_.at(page);
    // The control's entry number (its tag) travels with its event; the widget itself does not
    // carry it (a property on each of hundreds of widgets cost the start noticeably).
    auto fire = [this, tag] {
        if (hooks_.controlEvent) hooks_.controlEvent(tag);
    };
    QWidget* widget = nullptr;
    // Each kind connects the one signal that counts as its event. The widget is the connection's
    // context, so the connection goes away with the widget.
    switch (kind) {
        case ControlKind::Label:
            widget = new OfLabel(parent);
            break;
        case ControlKind::Edit: {
            auto* edit = new OfEdit(parent);
            QObject::connect(edit, &OfEdit::exited, edit, fire);
            widget = edit;
            break;
        }
        case ControlKind::Memo: {
            auto* memo = new OfMemo(parent);
            QObject::connect(memo, &OfMemo::exited, memo, fire);
            widget = memo;
            break;
        }
        case ControlKind::Button: {
            auto* button = new OfButton(parent);
            // Not auto-default, so the button does not become the default button when it has the
            // focus.
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, button, fire);
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(parent);
            QObject::connect(box, &QCheckBox::toggled, box, fire);
            widget = box;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new OfListBox(parent);
            QFont font = parent->font();
            font.setFamily(MapFontFamily("Courier New"));
            list->setFont(font);
            QObject::connect(list, &OfListBox::customerClicked, list, fire);
            widget = list;
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            QObject::connect(combo, &QComboBox::activated, combo, fire);
            widget = combo;
            break;
        }
        case ControlKind::RadioGroup: {
            auto* group = new OfRadioGroup(parent);
            QObject::connect(group, &OfRadioGroup::selectionChanged, group, fire);
            widget = group;
            break;
        }
        case ControlKind::SpinEdit: {
            auto* spin = new OfSpinEdit(parent);
            QObject::connect(spin, &OfSpinEdit::changed, spin, fire);
            widget = spin;
            break;
        }
    }
    // The control starts at the default bounds for its kind.
    const ControlBounds size = DefaultBounds(kind);
    widget->setGeometry(size.left, size.top, size.width, size.height);
    // The map is keyed by the widget's address, which is also the handle returned below.
    peers_.emplace(widget, MakeQtControlPeer(kind, widget));
    // A label keeps its default size until a caption or font first fits it to its text.
    if (page < 0) widget->raise();
    // Children of a window not yet shown appear with it; showing each now would only cost.
    if (parent->isVisible()) widget->show();
    return widget;
}

void QtFormBuilder::SetControl(void* control, ControlKind kind, ControlKey key,
                               const ControlValue& value) {
    // A handle that this builder did not make has no peer, and the setting is dropped.
    if (ControlPeer* peer = Peer(control)) ApplyControlSetting(*peer, kind, key, value);
}

ControlPeer* QtFormBuilder::Peer(void* control) const {
    const auto found = peers_.find(control);
    return found == peers_.end() ? nullptr : found->second.get();
}

void QtFormBuilder::CentreOnScreen(QWidget* window) {
    const QRect screen = ScreenGeometry();
    const QSize frame = window->frameGeometry().size();
    // A hidden window has no frame yet, so its size is taken as the client size plus the frame
    // constants; a visible window reports its real frame. On a 1920x1080 screen a 1000x700 frame
    // goes to (460, 190).
    const int width = window->isVisible() ? frame.width() : window->width() + kFrameWidth;
    const int height = window->isVisible() ? frame.height() : window->height() + kFrameHeight;
    window->move(std::max((screen.width() - width) / 2, 0),
                 std::max((screen.height() - height) / 2, 0));
}
