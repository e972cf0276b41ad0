#include "run_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <functional>

#include "controls.h"
#include "main_form.h"
#include "text_codec.h"
#include "text_rules.h"
#include "unicode_text.h"

namespace {

// A whole number the seller typed after `option`; `wanted` says what it stands for.
int Whole(const std::string& text, const std::string& option, const std::string& wanted) {
    const auto n = ParseInteger(text);
    if (!n) throw RunError(option + " wants " + wanted + ", not '" + text + "'");
    return *n;
}

// The item an "itemindex" or "selecteditem" assignment names, checked against the list.
int Choice(const std::string& name, const std::string& property, const std::string& value,
           int count, const std::function<QString(int)>& item) {
    int index = -1;
    if (property == "itemindex") {
        index = Whole(value, "--set " + name + ".itemindex", "an item number counted from 0");
    } else if (property == "selecteditem") {
        for (int i = 0; i < count && index < 0; ++i)
            if (item(i) == ToQt(value)) index = i;
    } else {
        throw RunError("control '" + name + "' has no property '" + property + "' to set");
    }
    if (index < 0 || index >= count) throw RunError("'" + name + "' has no item " + value);
    return index;
}

}  // namespace

void RunDriver::Apply(const std::string& flag, const std::string& value) {
    if (flag == "--set")
        Set(value);
    else if (flag == "--click")
        Click(value);
    else if (flag == "--page")
        Page(value);
    else if (flag == "--close")
        Close();
    QApplication::processEvents();
}

const tctrl& RunDriver::Control(const std::string& name) {
    for (const auto& entry : form_.Model().controls)
        if (entry.name == name) return entry;
    throw RunError("no control named '" + name + "'");
}

void RunDriver::Set(const std::string& assignment) {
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
    // A script may write a read-only box; the customer cannot type into it.
    auto readOnly = [&] {
        return RunError("control '" + name + "' is read-only: a customer cannot type into it");
    };
    switch (entry.kind) {
        case ControlKind::Edit:
            if (property != "text") throw wrong();
            if (static_cast<OfEdit*>(widget)->isReadOnly()) throw readOnly();
            static_cast<OfEdit*>(widget)->setText(text);
            emit static_cast<OfEdit*>(widget)->exited();  // the customer leaves the box
            return;
        case ControlKind::Memo:
            if (property != "text") throw wrong();
            if (static_cast<OfMemo*>(widget)->isReadOnly()) throw readOnly();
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
            spin->setValue(spin->Limit(Whole(value, "--set " + name + ".value", "a whole number")));
            return;
        }
        default:
            throw wrong();
    }
}

void RunDriver::Click(const std::string& name) {
    const tctrl& entry = Control(name);
    auto* button = qobject_cast<QAbstractButton*>(form_.ControlWidget(entry));
    if (!button) throw RunError("control '" + name + "' cannot be clicked");
    button->click();
}

void RunDriver::Page(const std::string& number) {
    const int page = Whole(number, "--page", "a page number counted from 0");
    if (page < 0 || page >= form_.PageControl()->count())
        throw RunError("the form has no page " + number);
    form_.PageControl()->setCurrentIndex(page);
}

void RunDriver::Close() {
    form_.close();
    if (form_.isVisible()) form_.Dialogs().OutputDone("[Close] the window stays open");
}
