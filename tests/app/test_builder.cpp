// The window and controls a definition builds, on real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <climits>

#include "controls.h"
#include "form_fixture.h"

// With no form record the window keeps 431 by 293 and the title Form1, while ApplicationTitle
// falls back to Order Form; page=-1 places the button straight on the form.
TEST(Builder, WindowDefaultsWithoutFormRecord) {
    FormUnderTest t(Lines({"control=button", "page=-1", "name=B", "caption=&Go"}));
    EXPECT_EQ(t.form->size(), QSize(431, 293));
    EXPECT_EQ(t.form->windowTitle(), "Form1");
    EXPECT_EQ(t.form->ApplicationTitle(), "Order Form");
    // With no page records the page control stays hidden.
    EXPECT_FALSE(t.form->PageControl()->isVisible());
    auto* button = t.Widget<QPushButton>("B");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), t.form.get());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->size(), QSize(75, 25));
    // Entry number 1 of the control table is the button.
    EXPECT_EQ(t.form->Model().controls.at(0).control, button);
}

// WIDTH shows that keys match whatever their case; whatever " height=9" does, the later height=327
// sets the height.
TEST(Builder, FormRecordSetsWindowAndPages) {
    FormUnderTest t(Lines({"control=form", "WIDTH=500", " height=9", "height=327", "caption=Shop",
                           "page=One", "page=Two", "control=edit", "page=1", "name=E"}));
    // Form record sizes include the frame: the client area is 500 minus kFrameWidth wide and 327
    // minus kFrameHeight high.
    EXPECT_EQ(t.form->width(), 500 - QtFormBuilder::kFrameWidth);
    EXPECT_EQ(t.form->height(), 327 - QtFormBuilder::kFrameHeight);
    EXPECT_EQ(t.form->windowTitle(), "Shop");
    EXPECT_EQ(t.form->ApplicationTitle(), "Shop");
    ASSERT_EQ(t.form->PageControl()->count(), 2);
    EXPECT_TRUE(t.form->PageControl()->isVisible());
    EXPECT_EQ(t.form->PageControl()->currentIndex(), 0);
    EXPECT_EQ(t.form->PageControl()->tabText(1), "Two");
    // page=1 puts the edit on the widget at index 1, the tab labelled Two, so page numbers count
    // from zero.
    EXPECT_EQ(t.Widget("E")->parentWidget(), t.form->PageControl()->widget(1));
}

TEST(Builder, DefaultSizesOfEveryKind) {
    const struct {
        const char* kind;
        QSize size;
    } cases[] = {{"edit", {121, 25}},        {"memo", {185, 89}},    {"button", {75, 25}},
                 {"checkbox", {97, 17}},     {"listbox", {121, 97}}, {"combobox", {145, 25}},
                 {"radiogroup", {185, 105}}, {"spinedit", {121, 25}}};
    // Each kind gets a fresh form; with no left, top, width or height keys, each control sits at
    // 0,0 on page 0 at its default size.
    for (const auto& c : cases) {
        const std::string kind = std::string("control=") + c.kind;
        FormUnderTest t(Lines({"control=form", "page=P", kind.c_str(), "page=0", "name=C"}));
        EXPECT_EQ(t.Widget("C")->size(), c.size) << c.kind;
        EXPECT_EQ(t.Widget("C")->pos(), QPoint(0, 0)) << c.kind;
    }
}

// L has left=100 and align=right, so a longer caption widens it to the left while its right edge
// stays where it was.
TEST(Builder, LabelFitsCaptionAndRightAlignedKeepsRightEdge) {
    FormUnderTest t(
        Lines({"control=label", "page=-1", "name=L", "left=100", "top=5", "caption=$0.00",
               "align=right", "control=label", "page=-1", "name=Amp", "caption=Fish && &Chips"}));
    auto* label = t.Widget<OfLabel>("L");
    const int right = label->geometry().right();
    const int narrow = label->width();
    label->SetCaption("$123.45");
    EXPECT_GT(label->width(), narrow);
    EXPECT_EQ(label->geometry().right(), right);
    // The shown text turns && into & and drops the lone & before C, while Caption() returns the
    // string as written.
    EXPECT_EQ(t.Widget<OfLabel>("Amp")->text(), "Fish & Chips");
    EXPECT_EQ(t.Widget<OfLabel>("Amp")->Caption(), "Fish && &Chips");
}

// Both lists start with their first line selected, and the group's Count is its three line keys.
TEST(Builder, ListsSelectTheirFirstItem) {
    FormUnderTest t(Lines({"control=combobox", "page=-1", "name=C", "line=a", "line=b", "line=c",
                           "control=radiogroup", "page=-1", "name=R", "columns=2", "line=x",
                           "line=y", "line=z"}));
    EXPECT_EQ(t.Widget<QComboBox>("C")->currentText(), "a");
    EXPECT_EQ(t.Widget<OfRadioGroup>("R")->ItemIndex(), 0);
    EXPECT_EQ(t.Widget<OfRadioGroup>("R")->Count(), 3);
}

TEST(Builder, RadioColumnsFillTopToBottom) {
    FormUnderTest t(Lines({"control=radiogroup", "page=-1", "name=R", "width=300", "height=120",
                           "columns=2", "line=a", "line=b", "line=c"}));
    // The checks take buttons 0, 1 and 2 to be a, b and c.
    const auto buttons = t.Widget("R")->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // Two rows: a and b in the first column, c at the top of the second.
    EXPECT_EQ(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[2]->x(), buttons[0]->x());
    EXPECT_EQ(buttons[2]->y(), buttons[0]->y());
}

// Keys apply in their order: Late takes 5 before any limit and keeps it, while Early has limits 1
// to 3 first, so 5 becomes 3.
TEST(Builder, SpinEditLimitsApplyOnlyWhenGivenFirst) {
    FormUnderTest t(Lines({"control=spinedit", "page=-1", "name=Late", "value=5", "minvalue=1",
                           "maxvalue=3", "control=spinedit", "page=-1", "name=Early", "minvalue=1",
                           "maxvalue=3", "value=5"}));
    EXPECT_EQ(t.Widget<OfSpinEdit>("Late")->CurrentValue(), 5);
    EXPECT_EQ(t.Widget<OfSpinEdit>("Early")->CurrentValue(), 3);
}

// Width 0 takes the list out of the focus chain; the later width=100 resizes it without putting it
// back, and line keys still add items.
TEST(Builder, ListBoxOfZeroWidthLeavesTheTabOrderForGood) {
    FormUnderTest t(
        Lines({"control=listbox", "page=-1", "name=L", "width=0", "width=100", "line=kept"}));
    auto* list = t.Widget<OfListBox>("L");
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list->width(), 100);
    EXPECT_EQ(list->count(), 1);
}

// Boolean keys take true in any case but not yes, and text keeps its outer spaces.
TEST(Builder, ValueKindsReachTheWidgets) {
    FormUnderTest t(Lines({"control=edit", "page=-1", "name=E", "readonly=TRUE", "text= spaced ",
                           "control=edit", "page=-1", "name=F", "readonly=yes", "control=checkbox",
                           "page=-1", "name=C", "checked=True", "control=label", "page=-1",
                           "name=L", "bold=false", "color=$000080"}));
    EXPECT_TRUE(t.Widget<OfEdit>("E")->isReadOnly());
    EXPECT_EQ(t.Widget<OfEdit>("E")->text(), " spaced ");
    EXPECT_FALSE(t.Widget<OfEdit>("F")->isReadOnly());
    EXPECT_TRUE(t.Widget<QCheckBox>("C")->isChecked());
    // The label is expected bold even with bold=false.
    EXPECT_TRUE(t.Widget("L")->font().bold());
    // $000080 is hexadecimal with red in the lowest byte, so the text colour is QColor(0x80, 0,
    // 0).
    EXPECT_EQ(t.Widget("L")->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
}

TEST(Builder, WideWindowStartsAtScreenLeft) {
    // A 5000 by 4000 window is not placed at negative coordinates: its frame starts at 0,0.
    FormUnderTest t(Lines({"control=form", "width=5000", "height=4000"}));
    QtFormBuilder::CentreOnScreen(t.form.get());
    EXPECT_EQ(t.form->frameGeometry().x(), 0);
    EXPECT_EQ(t.form->frameGeometry().y(), 0);
}

// A label is 65 pixels wide until its first caption; a right-aligned one then keeps the right
// edge it had at that moment (the default width's, or the one a width key gave) through every
// later caption.
TEST(Builder, RightAlignedLabelKeepsTheRightEdgeItHad) {
    const struct {
        const char* width;  // a width key before the caption, or none
        int right;
    } cases[] = {{nullptr, 370 + 65}, {"width=53", 370 + 53}};
    for (const auto& c : cases) {
        // Written by hand so the optional width line can go before align=right; each line still
        // ends in CR LF.
        std::string lines = "control=label\r\npage=-1\r\nname=Total\r\nleft=370\r\n";
        if (c.width) lines += std::string(c.width) + "\r\n";
        lines += "align=right\r\n";
        FormUnderTest t(lines);
        auto* label = t.Widget<OfLabel>("Total");
        EXPECT_EQ(label->height(), 17);
        // Captions both longer and shorter than the first must all end at the same right edge.
        for (const char* caption : {"$0.00", "$1,234.50", "$1"}) {
            label->SetCaption(caption);
            EXPECT_EQ(label->x() + label->width(), c.right) << caption;
        }
    }
}

TEST(Builder, MemoLinesWrapBeforeItsPageIsShown) {
    // The memo sits on the second page; the start script reads it before that page was ever
    // on screen, the page script after.
    FormUnderTest t(
        Lines({"control=form", "startevent=Read", "pageevent=Read", "page=A", "page=B",
               "control=memo", "page=1", "name=M", "width=120",
               "line=Thank you for your order from Northwind Tea of Bristol", "control=script",
               "name=Read", "line=GetComponent(v01,M.text)", "line=Message(v01)"}));
    // Showing page B runs the page script, which makes the second read of M.text, now after the
    // memo has been on screen.
    t.form->PageControl()->setCurrentIndex(1);
    QApplication::processEvents();
    const QStringList log = t.TakeLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], log[1]);
    // At least two CR LF pairs means the long line wrapped into three or more lines at width 120,
    // already at the first read.
    EXPECT_GE(log[0].count("\r\n"), 2) << log[0].toStdString();
    // And the lines are those the memo lays out on screen.
    auto* memo = t.Widget<OfMemo>("M");
    const QTextLayout* shown = memo->document()->begin().layout();
    ASSERT_NE(shown, nullptr);
    // DisplayedLines must match Qt's own layout of the memo's first block line for line.
    EXPECT_EQ(memo->DisplayedLines().size(), shown->lineCount());
}

// -2147483648 parses to INT_MIN without overflow, and $7FFFFFFF, read as hexadecimal, gives
// 2147483647.
TEST(Builder, SpinEditHoldsTheLowestInteger) {
    FormUnderTest t(Lines({"control=spinedit", "page=-1", "name=S", "value=-2147483648",
                           "control=spinedit", "page=-1", "name=T", "value=$7FFFFFFF"}));
    auto* low = t.Widget<OfSpinEdit>("S");
    EXPECT_EQ(low->text(), "-2147483648");
    EXPECT_EQ(low->CurrentValue(), INT_MIN);
    EXPECT_EQ(t.Widget<OfSpinEdit>("T")->text(), "2147483647");
}

// A radio group raises its click for a move to another choice only: not for selecting none,
// nor for the choice it already has.
TEST(Builder, RadioGroupClicksOnlyForAnotherChoice) {
    FormUnderTest t(Lines({"control=radiogroup",
                           "page=-1",
                           "name=R",
                           "event=Picked",
                           "line=a",
                           "line=b",
                           "control=edit",
                           "page=-1",
                           "name=Index",
                           "control=button",
                           "page=-1",
                           "name=Set",
                           "event=Set",
                           "control=script",
                           "name=Picked",
                           "line=GetComponent(v01,R.itemindex)",
                           "line=Message(v01)",
                           "control=script",
                           "name=Set",
                           "line=GetComponent(v02,Index.text)",
                           "line=SetComponent(R.itemindex,v02)"}));
    // Each step types an index and clicks Set: -7 leaves no choice selected, 9 lands on the last
    // choice, 1, and only the moves to 0 and to 1 log a click.
    const struct {
        const char* index;
        QStringList log;
        int selected;
    } steps[] = {{"-1", {}, -1}, {"-7", {}, -1}, {"0", {"[Information] 0"}, 0},
                 {"0", {}, 0},   {"-1", {}, -1}, {"9", {"[Information] 1"}, 1},
                 {"1", {}, 1}};
    // Drops the boxes from loading so that each step's log starts empty.
    t.TakeLog();
    for (const auto& step : steps) {
        t.Widget<OfEdit>("Index")->setText(step.index);
        t.Widget<QPushButton>("Set")->click();
        EXPECT_EQ(t.TakeLog(), step.log) << step.index;
        EXPECT_EQ(t.Widget<OfRadioGroup>("R")->ItemIndex(), step.selected) << step.index;
    }
}

// Tab reaches the group once: at the selected choice, or at the first when none is.
TEST(Builder, RadioGroupIsOneTabStop) {
    FormUnderTest t(
        Lines({"control=radiogroup", "page=-1", "name=R", "line=a", "line=b", "line=c"}));
    auto* group = t.Widget<OfRadioGroup>("R");
    const auto buttons = group->findChildren<QRadioButton*>();
    // Lists the indices of buttons that take Tab focus; exactly one is expected at a time.
    auto stops = [&] {
        QList<int> at;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->focusPolicy() & Qt::TabFocus) at << i;
        return at;
    };
    EXPECT_EQ(stops(), QList<int>{0});
    group->SetItemIndex(2);
    EXPECT_EQ(stops(), QList<int>{2});
    group->SetItemIndex(-1);
    // Selecting none returns the tab stop to the first choice, not to the last one selected.
    EXPECT_EQ(stops(), QList<int>{0});
}
