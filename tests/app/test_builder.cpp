// The window and controls a definition builds, on real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "controls.h"
#include "form_fixture.h"

TEST(Builder, WindowDefaultsWithoutFormRecord) {
    FormUnderTest t(Lines({"control=button", "page=-1", "name=B", "caption=&Go"}));
    EXPECT_EQ(t.form->size(), QSize(431, 293));
    EXPECT_EQ(t.form->windowTitle(), "Form1");
    EXPECT_EQ(t.form->ApplicationTitle(), "Order Form");
    EXPECT_FALSE(t.form->PageControl()->isVisible());
    auto* button = t.Widget<QPushButton>("B");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), t.form.get());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->size(), QSize(75, 25));
    EXPECT_EQ(button->property("Tag").toInt(), 1);
}

TEST(Builder, FormRecordSetsWindowAndPages) {
    FormUnderTest t(Lines({"control=form", "WIDTH=500", " height=9", "height=327", "caption=Shop",
                           "page=One", "page=Two", "control=edit", "page=1", "name=E"}));
    EXPECT_EQ(t.form->width(), 500 - QtFormBuilder::kFrameWidth);
    EXPECT_EQ(t.form->height(), 327 - QtFormBuilder::kFrameHeight);
    EXPECT_EQ(t.form->windowTitle(), "Shop");
    EXPECT_EQ(t.form->ApplicationTitle(), "Shop");
    ASSERT_EQ(t.form->PageControl()->count(), 2);
    EXPECT_TRUE(t.form->PageControl()->isVisible());
    EXPECT_EQ(t.form->PageControl()->currentIndex(), 0);
    EXPECT_EQ(t.form->PageControl()->tabText(1), "Two");
    EXPECT_EQ(t.Widget("E")->parentWidget(), t.form->PageControl()->widget(1));
}

TEST(Builder, DefaultSizesOfEveryKind) {
    const struct {
        const char* kind;
        QSize size;
    } cases[] = {{"edit", {121, 25}},        {"memo", {185, 89}},    {"button", {75, 25}},
                 {"checkbox", {97, 17}},     {"listbox", {121, 97}}, {"combobox", {145, 25}},
                 {"radiogroup", {185, 105}}, {"spinedit", {121, 25}}};
    for (const auto& c : cases) {
        const std::string kind = std::string("control=") + c.kind;
        FormUnderTest t(Lines({"control=form", "page=P", kind.c_str(), "page=0", "name=C"}));
        EXPECT_EQ(t.Widget("C")->size(), c.size) << c.kind;
        EXPECT_EQ(t.Widget("C")->pos(), QPoint(0, 0)) << c.kind;
    }
}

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
    EXPECT_EQ(t.Widget<OfLabel>("Amp")->text(), "Fish & Chips");
    EXPECT_EQ(t.Widget<OfLabel>("Amp")->Caption(), "Fish && &Chips");
}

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
    const auto buttons = t.Widget("R")->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // Two rows: a and b in the first column, c at the top of the second.
    EXPECT_EQ(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[2]->x(), buttons[0]->x());
    EXPECT_EQ(buttons[2]->y(), buttons[0]->y());
}

TEST(Builder, SpinEditLimitsApplyOnlyWhenGivenFirst) {
    FormUnderTest t(Lines({"control=spinedit", "page=-1", "name=Late", "value=5", "minvalue=1",
                           "maxvalue=3", "control=spinedit", "page=-1", "name=Early", "minvalue=1",
                           "maxvalue=3", "value=5"}));
    EXPECT_EQ(t.Widget<OfSpinEdit>("Late")->CurrentValue(), 5);
    EXPECT_EQ(t.Widget<OfSpinEdit>("Early")->CurrentValue(), 3);
}

TEST(Builder, ListBoxOfZeroWidthLeavesTheTabOrderForGood) {
    FormUnderTest t(
        Lines({"control=listbox", "page=-1", "name=L", "width=0", "width=100", "line=kept"}));
    auto* list = t.Widget<OfListBox>("L");
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list->width(), 100);
    EXPECT_EQ(list->count(), 1);
}

TEST(Builder, ValueKindsReachTheWidgets) {
    FormUnderTest t(Lines({"control=edit", "page=-1", "name=E", "readonly=TRUE", "text= spaced ",
                           "control=edit", "page=-1", "name=F", "readonly=yes", "control=checkbox",
                           "page=-1", "name=C", "checked=True", "control=label", "page=-1",
                           "name=L", "bold=false", "color=$000080"}));
    EXPECT_TRUE(t.Widget<OfEdit>("E")->isReadOnly());
    EXPECT_EQ(t.Widget<OfEdit>("E")->text(), " spaced ");
    EXPECT_FALSE(t.Widget<OfEdit>("F")->isReadOnly());
    EXPECT_TRUE(t.Widget<QCheckBox>("C")->isChecked());
    EXPECT_TRUE(t.Widget("L")->font().bold());
    EXPECT_EQ(t.Widget("L")->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
}

TEST(Builder, WideWindowStartsAtScreenLeft) {
    FormUnderTest t(Lines({"control=form", "width=5000", "height=4000"}));
    QtFormBuilder::CentreOnScreen(t.form.get());
    EXPECT_EQ(t.form->frameGeometry().x(), 0);
    EXPECT_EQ(t.form->frameGeometry().y(), 0);
}
