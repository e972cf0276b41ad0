/*
 * Turns each seller's flag into what a customer would do on the Qt form. Apply sends the flag to
 * Set, Click, Page or Close, then runs pending Qt events so the handlers those actions start
 * finish before the next flag. Set finds the named control's model entry and its widget, checks
 * that the property fits the control's kind and that the control is not read-only, changes the
 * value, then emits the signal the form listens to. Bad input is thrown, never applied in part.
 */
#include "run_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

#include "controls.h"
#include "main_form.h"
#include "text_codec.h"


// A flag matching none of the branches changes nothing and only processes events.
void RunDriver::Apply(const std::string& flag, const std::string& value) {
    if (flag == "--set")
        Set(value);
    else if (flag == "--click")
        Click(value);
    else if (flag == "--page")
        Page(value);
    else if (flag == "--close")
        Close();
    // Flushes queued events so the slots reached by the clicks and signals above have run before
    // the caller checks Closed or applies the next flag.
    QApplication::processEvents();
}

void RunDriver::Set(const std::string& assignment) {
    const Assignment set = ParseAssignment(assignment);
    const std::string &name = set.name, &property = set.property, &value = set.value;
    // The entry's kind, not a runtime check, decides which widget class each case below casts to.
    const tctrl& entry = NamedControl(form_.Model(), name);
    QWidget* widget = form_.ControlWidget(entry);
    const QString text = ToQt(value);
    auto wrong = [&] { return NoSuchProperty(name, property); };
    auto readOnly = [&] { return ReadOnlyControl(name); };
    switch (entry.kind) {
        case ControlKind::Edit:
            if (property != "text") throw wrong();
            // A read-only box throws before any text changes, so no exited signal fires.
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
            // click() rather than setChecked, so the form's clicked handler runs; any value but
            // "0" means checked, e.g. "1" on an unchecked box clicks once and on a checked box
            // does nothing.
            if (box->isChecked() != (value != "0")) box->click();
            return;
        }
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(widget);
            const int index = ChosenItem(set, combo->count(),
                                         [&](int i) { return FromQt(combo->itemText(i)); });
            combo->setCurrentIndex(index);
            // setCurrentIndex does not raise activated, which is the signal a user's choice
            // raises, so it is emitted by hand.
            emit combo->activated(index);  // the customer's pick
            return;
        }
        case ControlKind::ListBox: {
            auto* list = static_cast<OfListBox*>(widget);
            list->setCurrentRow(ChosenItem(set, list->count(),
                                           [&](int i) { return FromQt(list->item(i)->text()); }));
            emit list->customerClicked();
            return;
        }
        case ControlKind::RadioGroup: {
            auto* group = static_cast<OfRadioGroup*>(widget);
            group->SetItemIndex(ChosenItem(set, group->Count(),
                                           [&](int i) { return FromQt(group->Item(i)); }));
            return;
        }
        case ControlKind::SpinEdit: {
            if (property != "value") throw wrong();
            auto* spin = static_cast<OfSpinEdit*>(widget);
            // The parsed number passes through the spin edit's Limit before it is set; the label
            // names the flag in any parse error.
            spin->setValue(spin->Limit(WholeNumber(value, "--set " + name + ".value", "a whole number")));
            return;
        }
        default:
            throw wrong();
    }
}

void RunDriver::Click(const std::string& name) {
    const tctrl& entry = NamedControl(form_.Model(), name);
    // qobject_cast accepts any QAbstractButton, and click() emits the same signals a mouse press
    // does.
    auto* button = qobject_cast<QAbstractButton*>(form_.ControlWidget(entry));
    if (!button) throw RunError("control '" + name + "' cannot be clicked");
    button->click();
}

void RunDriver::Page(const std::string& number) {
    // Pages count from 0: with three tabs, 0 to 2 pass and 3 throws.
    const int page = WholeNumber(number, "--page", "a page number counted from 0");
    if (page < 0 || page >= form_.PageControl()->count())
        throw RunError("the form has no page " + number);
    form_.PageControl()->setCurrentIndex(page);
}

void RunDriver::Close() {
    form_.close();
    // The form's close handling can refuse, leaving it visible; the seller then gets a note
    // through OutputDone instead of an error.
    if (form_.isVisible()) form_.Dialogs().OutputDone("[Close] the window stays open");
}
