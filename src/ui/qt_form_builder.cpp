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
#include "controls.h"
#include "text_codec.h"

namespace {

QSize DefaultSize(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return {65, 17};
        case ControlKind::Edit:
            return {121, 25};
        case ControlKind::Memo:
            return {185, 89};
        case ControlKind::Button:
            return {75, 25};
        case ControlKind::CheckBox:
            return {97, 17};
        case ControlKind::ListBox:
            return {121, 97};
        case ControlKind::ComboBox:
            return {145, 25};
        case ControlKind::RadioGroup:
            return {185, 105};
        case ControlKind::SpinEdit:
            return {121, 25};
    }
    return {};
}

QRect ScreenGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

QtFormBuilder::QtFormBuilder(QWidget* window, QTabWidget* pages, Hooks hooks)
    : window_(window), pages_(pages), hooks_(std::move(hooks)) {}

void QtFormBuilder::SetWindowWidth(int width) {
    window_->setFixedWidth(std::max(width - kFrameWidth, 0));
    window_->move((ScreenGeometry().width() - width) / 2, window_->y());
}

void QtFormBuilder::SetWindowHeight(int height) {
    window_->setFixedHeight(std::max(height - kFrameHeight, 0));
    window_->move(window_->x(), (ScreenGeometry().height() - height) / 2);
}

void QtFormBuilder::SetWindowCaption(const std::string& caption) {
    const QString text = ToQt(caption);
    window_->setWindowTitle(text);
    if (hooks_.caption) hooks_.caption(text);
}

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
    pageWidgets_.push_back(page);
    pages_->show();
}

void* QtFormBuilder::CreateControl(ControlKind kind, int page, int tag) {
    QWidget* parent = page < 0 ? window_ : pageWidgets_.at(page);
    // The control's entry number (its tag) travels with its event; the widget itself does not
    // carry it (a property on each of hundreds of widgets cost the start noticeably).
    auto fire = [this, tag] {
        if (hooks_.controlEvent) hooks_.controlEvent(tag);
    };
    QWidget* widget = nullptr;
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
    widget->setGeometry(QRect(QPoint(0, 0), DefaultSize(kind)));
    // A label keeps its default size until a caption or font first fits it to its text.
    if (page < 0) widget->raise();
    // Children of a window not yet shown appear with it; showing each now would only cost.
    if (parent->isVisible()) widget->show();
    return widget;
}

void QtFormBuilder::SetControl(void* control, ControlKind kind, ControlKey key,
                               const ControlValue& value) {
    auto* widget = static_cast<QWidget*>(control);
    const QString text = ToQt(value.text);
    const int n = value.number;
    switch (key) {
        case ControlKey::Left:
            widget->move(n, widget->y());
            return;
        case ControlKey::Top:
            widget->move(widget->x(), n);
            return;
        case ControlKey::Width:
        case ControlKey::Height: {
            const int width = key == ControlKey::Width ? n : widget->width();
            const int height = key == ControlKey::Height ? n : widget->height();
            if (kind == ControlKind::ListBox)
                static_cast<OfListBox*>(widget)->SetSize(width, height);
            else
                widget->resize(width, height);
            return;
        }
        default:
            break;
    }

    switch (kind) {
        case ControlKind::Label: {
            auto* label = static_cast<OfLabel*>(widget);
            QFont font = label->font();
            if (key == ControlKey::Caption) label->SetCaption(text);
            if (key == ControlKey::FontName) font.setFamily(MapFontFamily(text));
            if (key == ControlKey::FontHeight) ApplyFontHeight(font, n);
            if (key == ControlKey::Bold) font.setBold(true);
            if (key == ControlKey::FontName || key == ControlKey::FontHeight ||
                key == ControlKey::Bold)
                label->SetLabelFont(font);
            if (key == ControlKey::Color) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, MapColour(n));
                label->setPalette(palette);
            }
            if (key == ControlKey::Align) {
                if (value.text == "right")
                    label->SetAlignRight(true);
                else if (value.text == "center")
                    label->SetAlignCenter();
            }
            return;
        }
        case ControlKind::Edit: {
            auto* edit = static_cast<OfEdit*>(widget);
            if (key == ControlKey::Text) edit->setText(text);
            if (key == ControlKey::ReadOnly) edit->setReadOnly(value.flag);
            return;
        }
        case ControlKind::Memo: {
            auto* memo = static_cast<OfMemo*>(widget);
            if (key == ControlKey::Line) memo->appendPlainText(text);
            if (key == ControlKey::ReadOnly) memo->setReadOnly(value.flag);
            if (key == ControlKey::ScrollBars) {
                const bool h = value.text == "horizontal" || value.text == "both";
                const bool v = value.text == "vertical" || value.text == "both";
                memo->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
                memo->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAlwaysOff);
            }
            return;
        }
        case ControlKind::Button:
            if (key == ControlKey::Caption) static_cast<QPushButton*>(widget)->setText(text);
            return;
        case ControlKind::CheckBox: {
            auto* box = static_cast<QCheckBox*>(widget);
            if (key == ControlKey::Caption) box->setText(text);
            if (key == ControlKey::Checked) box->setChecked(value.flag);
            return;
        }
        case ControlKind::ListBox:
            if (key == ControlKey::Line) static_cast<OfListBox*>(widget)->addItem(text);
            return;
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(widget);
            if (key == ControlKey::Line) {
                combo->addItem(text);
                combo->setCurrentIndex(0);
            }
            return;
        }
        case ControlKind::RadioGroup: {
            auto* group = static_cast<OfRadioGroup*>(widget);
            if (key == ControlKey::Caption) group->setTitle(text);
            if (key == ControlKey::Columns) group->SetColumns(n);
            if (key == ControlKey::Line) {
                group->AddItem(text);
                group->SetItemIndex(0);
            }
            return;
        }
        case ControlKind::SpinEdit: {
            auto* spin = static_cast<OfSpinEdit*>(widget);
            if (key == ControlKey::Value) spin->SetLimitedValue(n);
            if (key == ControlKey::MinValue) spin->SetMinValue(n);
            if (key == ControlKey::MaxValue) spin->SetMaxValue(n);
            return;
        }
    }
}

void QtFormBuilder::CentreOnScreen(QWidget* window) {
    const QRect screen = ScreenGeometry();
    const QSize frame = window->frameGeometry().size();
    const int width = window->isVisible() ? frame.width() : window->width() + kFrameWidth;
    const int height = window->isVisible() ? frame.height() : window->height() + kFrameHeight;
    window->move(std::max((screen.width() - width) / 2, 0),
                 std::max((screen.height() - height) / 2, 0));
}
