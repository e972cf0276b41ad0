// When a box is left: an edit's or memo's exit script, and a spin edit's clamp, happen only
// when the keyboard focus goes to another control of the window, never for the box's own
// context menu, another window, a message box, the e-mail dialog or the window closing.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "x11_driver.h"

namespace {

using namespace x11;

const std::string kForm = Lines({
    "control=form",
    "caption=Northwind Tea - Order Form",
    "width=520",
    "height=300",
    "page=Details",
    "control=edit",
    "page=0",
    "name=Card",
    "event=LeftCard",
    "left=10",
    "top=10",
    "control=memo",
    "page=0",
    "name=Note",
    "event=LeftNote",
    "left=10",
    "top=45",
    "height=60",
    "control=spinedit",
    "page=0",
    "name=Qty",
    "left=10",
    "top=115",
    "minvalue=1",
    "maxvalue=5",
    "value=1",
    "control=edit",
    "page=0",
    "name=Other",
    "left=10",
    "top=150",
    "control=listbox",
    "page=0",
    "name=Log",
    "left=250",
    "top=10",
    "width=200",
    "height=150",
    "control=script",
    "name=LeftCard",
    "line=SetComponent(Log.add,\"Card\")",
    "control=script",
    "name=LeftNote",
    "line=SetComponent(Log.add,\"Note\")",
    "control=script",
    "name=Mail",
    "line=ReportToEmail(\"Northwind Tea Orders\",\"orders@northwind-tea.example\","
    "\"127.0.0.1\",\"Ann\",\"ann@example.org\",\"Tea order\")",
});

enum class Away { ContextMenu, OtherWindow, MessageBox, EMailDialog, WindowCloses, Tab, Click };

struct FocusCase {
    const char* name;
    const char* box;  // Card (edit), Note (memo) or Qty (spin edit, typed out of its limits)
    Away away;
    bool left;  // whether the box counts as left: exit script run, or the value clamped
};

void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class Focus : public ::testing::TestWithParam<FocusCase> {};

void GoAway(LiveForm& t, Away away) {
    switch (away) {
        case Away::ContextMenu: {
            // Some menus run their own loop: the Escape must come from inside it.
            bool menuShown = false;
            When([] { return QApplication::activePopupWidget() != nullptr; },
                 [&menuShown] {
                     menuShown = true;
                     Key("Escape");
                 });
            Click(QApplication::focusWidget(), 3);
            ASSERT_TRUE(PumpUntil([&menuShown] {
                return menuShown && QApplication::activePopupWidget() == nullptr;
            }));
            return;
        }
        case Away::OtherWindow: {
            QWidget other;
            other.setWindowTitle("Another program");
            other.resize(200, 100);
            other.show();
            ASSERT_TRUE(Activate(&other));
            ASSERT_TRUE(Activate(t.form.get()));
            return;
        }
        case Away::MessageBox:
            Later(100, [] {
                if (WaitForModal()) Key("Return");
            });
            t.form->ShowBox(BoxKind::Information, "Your card will be charged.");
            ASSERT_EQ(t.dialogs.log, QStringList{"Your card will be charged."});
            // The window manager gives the window back its activation once the box is gone.
            ASSERT_TRUE(PumpUntil([&t] { return t.form->isActiveWindow(); }));
            return;
        case Away::EMailDialog:
            Later(100, [&t] {
                if (WaitForModal()) Click(t.form->EMailForm().Button2);
            });
            t.form->Scripts().RunScript("Mail");
            ASSERT_TRUE(PumpUntil([&t] { return !t.form->EMailForm().isVisible(); }));
            ASSERT_TRUE(PumpUntil([&t] { return t.form->isActiveWindow(); }));
            return;
        case Away::WindowCloses:
            Key("alt+F4");
            ASSERT_TRUE(PumpUntil([&t] { return !t.form->isVisible(); }));
            return;
        case Away::Tab:
            Key("Tab");
            return;
        case Away::Click:
            Click(t.Widget("Other"));
            return;
    }
}

TEST_P(Focus, ABoxIsLeftOnlyForAnotherControl) {
    const FocusCase& c = GetParam();
    LiveForm t(kForm);
    QWidget* box = t.Widget(c.box);
    const bool spin = std::string(c.box) == "Qty";
    // Into the box with the mouse, as a customer does; in the spin edit, a value above its
    // limits.
    Click(box, 1, spin ? QPoint(12, box->height() / 2) : QPoint(-1, -1));
    ASSERT_TRUE(PumpUntil(
        [box] { return box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()); }));
    if (spin) {
        Key("ctrl+a");
        Type("9");
        ASSERT_TRUE(
            PumpUntil([box] { return static_cast<QAbstractSpinBox*>(box)->text() == "9"; }));
    } else {
        Type("4111");
    }
    GoAway(t, c.away);
    Settle();
    if (spin) {
        EXPECT_EQ(static_cast<QAbstractSpinBox*>(box)->text(), c.left ? "5" : "9");
    } else {
        EXPECT_EQ(t.Items("Log"), c.left ? QStringList{c.box} : QStringList{});
    }
    if (!c.left && c.away != Away::WindowCloses) {
        EXPECT_TRUE(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()))
            << "the box keeps the focus";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealX, Focus,
    ::testing::Values(FocusCase{"EditContextMenu", "Card", Away::ContextMenu, false},
                      FocusCase{"EditOtherWindow", "Card", Away::OtherWindow, false},
                      FocusCase{"EditMessageBox", "Card", Away::MessageBox, false},
                      FocusCase{"EditEMailDialog", "Card", Away::EMailDialog, false},
                      FocusCase{"EditWindowCloses", "Card", Away::WindowCloses, false},
                      FocusCase{"EditTab", "Card", Away::Tab, true},
                      FocusCase{"EditClickElsewhere", "Card", Away::Click, true},
                      FocusCase{"MemoContextMenu", "Note", Away::ContextMenu, false},
                      FocusCase{"MemoMessageBox", "Note", Away::MessageBox, false},
                      FocusCase{"MemoTab", "Note", Away::Tab, true},
                      FocusCase{"SpinContextMenu", "Qty", Away::ContextMenu, false},
                      FocusCase{"SpinOtherWindow", "Qty", Away::OtherWindow, false},
                      FocusCase{"SpinClickElsewhere", "Qty", Away::Click, true}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

}  // namespace

namespace {

using namespace x11;

// Where the focus is when the window first shows, and that it draws its focus frame: the
// picture of the focused control changes when the window stops showing focus frames.
struct FirstFocusCase {
    const char* name;
    std::vector<const char*> definition;
    const char* focus;  // a control's name, or "" for the page tabs
};

void PrintTo(const FirstFocusCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstFocus : public ::testing::TestWithParam<FirstFocusCase> {};

TEST_P(FirstFocus, TheFocusedControlDrawsItsFrameAtFirstShow) {
    const FirstFocusCase& c = GetParam();
    std::string definition =
        Lines({"control=form", "caption=Northwind Tea - Order Form", "width=400", "height=250"});
    for (const char* line : c.definition) definition += std::string(line) + "\r\n";
    LiveForm t(definition);
    QWidget* expected = *c.focus ? t.Widget(c.focus) : t.form->PageControl()->tabBar();
    ASSERT_NE(expected, nullptr);
    // The focus goes in once the window manager has made the window active.
    PumpUntil([expected] { return QApplication::focusWidget() == expected; });
    ASSERT_EQ(QApplication::focusWidget(), expected)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    const QImage shown = expected->grab().toImage();
    t.form->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage withoutFrame = expected->grab().toImage();
    EXPECT_NE(shown, withoutFrame) << "no focus frame on the focused control";
}

INSTANTIATE_TEST_SUITE_P(
    RealX, FirstFocus,
    ::testing::Values(
        // The page tabs come first in the tab order, whatever the first page holds.
        FirstFocusCase{"PageTabs",
                       {"page=Tea", "page=Payment", "control=label", "page=0", "caption=Tea",
                        "control=edit", "page=0", "name=Qty", "top=30"},
                       ""},
        // Without pages, the first control that takes the focus.
        FirstFocusCase{"FirstButtonWithoutPages",
                       {"control=label", "page=-1", "caption=Tea", "control=button", "page=-1",
                        "name=Add", "caption=Add", "top=30", "control=button", "page=-1",
                        "name=Remove", "caption=Remove", "top=60"},
                       "Add"}),
    [](const ::testing::TestParamInfo<FirstFocusCase>& info) { return info.param.name; });

}  // namespace
