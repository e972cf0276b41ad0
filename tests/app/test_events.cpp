// Event routing: control events, page changes, closing, Exit and the entropy pool.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "controls.h"
#include "form_fixture.h"

namespace {

// Wrap's checked=true fires its event while loading; Silent has no event, and Lost names a script
// that does not exist.
const std::string kShop = Lines({
    "control=form",
    "caption=Shop",
    "pageevent=OnPage",
    "exitevent=OnExit",
    "startevent=OnStart",
    "page=A",
    "page=B",
    "control=button",
    "page=0",
    "name=Buy",
    "event=Bought",
    "control=button",
    "page=0",
    "name=Silent",
    "control=button",
    "page=0",
    "name=Lost",
    "event=Nowhere",
    "control=checkbox",
    "page=0",
    "name=Wrap",
    "event=Wrapped",
    "checked=true",
    "control=script",
    "name=OnStart",
    "line=Message(\"start\")",
    "control=script",
    "name=Bought",
    "line=Message(\"bought\")",
    "control=script",
    "name=Wrapped",
    "line=Message(\"wrapped\")",
    "control=script",
    "name=OnPage",
    "line=Message(\"page\")",
    "control=script",
    "name=OnExit",
    "line=Assign(v01,\"Leave?\")",
    "line=MessageOkCancel(v01)",
});

}  // namespace

// The form is built directly so onLog can sample isVisible as each box is logged; the only box is
// start, not wrapped, and the window was still hidden.
TEST(Events, StartScriptRunsBeforeTheWindowShows) {
    ScriptedDialogService dialogs;
    TForm1 form({&dialogs, {}, "."});
    bool visibleAtBox = true;
    dialogs.onLog = [&](const QString&) { visibleAtBox = form.isVisible(); };
    form.LoadDefinition(kShop);
    ASSERT_EQ(dialogs.log, QStringList{"[Information] start"});
    EXPECT_FALSE(visibleAtBox);
}

// Clicks and a setChecked call from code each run a script or warn, in order; the start script's
// box from loading is discarded first.
TEST(Events, ControlsRunTheirScripts) {
    FormUnderTest t(kShop);
    t.TakeLog();
    t.Widget<QPushButton>("Buy")->click();
    t.Widget<QPushButton>("Silent")->click();
    // Silent logs nothing, and each click on Lost repeats the not-found warning.
    t.Widget<QPushButton>("Lost")->click();
    t.Widget<QPushButton>("Lost")->click();
    t.Widget<QCheckBox>("Wrap")->setChecked(false);  // a program's change fires too
    EXPECT_EQ(t.TakeLog(),
              (QStringList{"[Information] bought", "[Warning] Script \"Nowhere\" not found.",
                           "[Warning] Script \"Nowhere\" not found.", "[Information] wrapped"}));
}

TEST(Events, PageScriptRunsAfterThePageChanged) {
    FormUnderTest t(Lines({"control=form", "pageevent=P", "page=A", "page=B", "control=script",
                           "name=P", "line=PageNumber(v01)", "line=Message(v01)"}));
    t.TakeLog();
    t.form->PageControl()->setCurrentIndex(1);
    EXPECT_EQ(t.TakeLog(), QStringList{"[Information] 1"});
}

TEST(Events, ClosingRunsTheExitScriptWhateverTheAnswer) {
    FormUnderTest t(kShop);
    t.TakeLog();
    // false answers the OK/Cancel box with Cancel, yet close still succeeds and the window hides.
    t.dialogs.answers = {false};
    EXPECT_TRUE(t.form->close());
    EXPECT_EQ(t.TakeLog(), QStringList{"[Confirm] Leave?"});
    EXPECT_FALSE(t.form->isVisible());
}

TEST(Events, AnErrorInTheExitScriptKeepsTheWindowOpen) {
    // vat is rejected because 'at', the part after the v, is not an integer; the box is titled
    // with the caption, Shop.
    FormUnderTest t(Lines({"control=form", "caption=Shop", "exitevent=X", "control=script",
                           "name=X", "line=Assign(vat,\"1\")"}));
    // An error in the exit script makes close return false and leaves the window shown.
    EXPECT_FALSE(t.form->close());
    EXPECT_TRUE(t.form->isVisible());
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] 'at' is not a valid integer value."});
}

TEST(Events, ExitEndsWithoutExitScriptAndCancelsLaterBoxes) {
    // After Exit the script runs on with its boxes cancelled: Message("x") shows nothing and
    // MessageOkCancel stores 0 in v02 without asking, and the later close skips Bye.
    FormUnderTest t(
        Lines({"control=form", "exitevent=Bye", "control=button", "page=-1", "name=Quit", "event=Q",
               "control=script", "name=Q", "line=Exit", "line=Message(\"x\")",
               "line=Assign(v02,\"Sure?\")", "line=MessageOkCancel(v02)", "control=script",
               "name=Bye", "line=Message(\"bye\")"}));
    t.TakeLog();
    t.Widget<QPushButton>("Quit")->click();
    EXPECT_TRUE(t.form->ExitRequested());
    EXPECT_EQ(t.form->Scripts().Variable(2), "0");
    t.form->close();
    EXPECT_TRUE(t.TakeLog().isEmpty());
}

TEST(Events, RunTimeErrorEndsTheWholeChain) {
    // Inner's division by zero also ends Outer, so "after" never shows.
    FormUnderTest t(
        Lines({"control=form", "caption=Shop", "control=button", "page=-1", "name=B", "event=Outer",
               "control=script", "name=Outer", "line=RunScript(Inner)", "line=Message(\"after\")",
               "control=script", "name=Inner", "line=Modulo(v01,\"0\")"}));
    t.TakeLog();
    t.Widget<QPushButton>("B")->click();
    // The error box, titled with the caption Shop, is the only box.
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] Division by zero."});
}

TEST(Events, KeyPressesStirThePoolInTurn) {
    std::uint32_t tick = 0;
    FormUnderTest t(Lines({"control=edit", "page=-1", "name=E"}), [&] { return tick; });
    auto* edit = t.Widget("E");
    edit->setFocus();
    QApplication::setActiveWindow(t.form.get());
    QApplication::processEvents();
    // The pool is sampled only after focus and activation, so the expected XORs come from the 25
    // presses alone.
    const auto before = t.form->Pool().Bytes();
    // Tick n stirs byte n: 25 key presses reach bytes 1 to 20, then 1 to 5 again.
    for (int i = 1; i <= 25; ++i) {
        // Each press XORs i into its byte: press 22, at tick 0x1616, XORs 22 into byte 2, which
        // press 2 already changed with 2.
        tick = 0x100u * static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(i);
        QTest::keyClick(edit, Qt::Key_A);
    }
    const auto after = t.form->Pool().Bytes();
    for (int b = 0; b < 20; ++b) {
        std::uint8_t expected =
            before[static_cast<std::size_t>(b)] ^ static_cast<std::uint8_t>(b + 1);
        if (b < 5) expected ^= static_cast<std::uint8_t>(b + 21);
        EXPECT_EQ(after[static_cast<std::size_t>(b)], expected) << "byte " << b + 1;
    }
    // Starting at byte 1, 25 stirs wrap once after byte 20 and end at byte 5, leaving the cursor
    // on 6.
    EXPECT_EQ(t.form->Pool().Cursor(), 6);
}

TEST(Events, ControlEventsStirThePoolEvenBeforeReady) {
    std::uint32_t tick = 7;
    // The check box fires while the definition is read: it stirs, but no script runs.
    FormUnderTest t(Lines({"control=checkbox", "page=-1", "name=C", "event=S", "checked=true",
                           "control=script", "name=S", "line=Message(\"ran\")"}),
                    [&] { return tick; });
    EXPECT_TRUE(t.TakeLog().isEmpty());
    // Cursor 2 means one stir, from checked=true during loading, and S did not run.
    EXPECT_EQ(t.form->Pool().Cursor(), 2);
}

// An event that no command waits for (here the customer's, while a script's box is open) shows
// its error at once; the running script goes on, and no later SetComponent throws it.
TEST(Events, AnUnwaitedErrorShowsAtOnceAndIsNeverHeld) {
    // The two scripts share v10: Total sets 74 and then shows ask, and Bad, run inside that box,
    // sets it to 0.
    FormUnderTest t(Lines({"control=form",
                           "caption=Shop",
                           "control=button",
                           "page=-1",
                           "name=Total",
                           "event=Total",
                           "control=button",
                           "page=-1",
                           "name=Bad",
                           "event=Bad",
                           "control=label",
                           "page=-1",
                           "name=Sum",
                           "control=script",
                           "name=Total",
                           "line=Assign(v10,\"74\")",
                           "line=Message(\"ask\")",
                           "line=SetComponent(Sum.caption,v10)",
                           "line=Message(v10)",
                           "control=script",
                           "name=Bad",
                           "line=Assign(v10,\"0\")",
                           "line=Modulo(v10,\"0\")"}));
    t.TakeLog();
    bool fired = false;
    // The hook clicks Bad once, from inside Total's "ask" box; fired keeps it from clicking again.
    t.dialogs.onLog = [&](const QString& line) {
        if (line != "[Information] ask" || fired) return;
        fired = true;
        t.Widget<QPushButton>("Bad")->click();
    };
    t.Widget<QPushButton>("Total")->click();
    // The nested run changed v10 (it shares the variables), but its error belongs to nobody.
    EXPECT_EQ(t.TakeLog(),
              (QStringList{"[Information] ask", "[Shop] Division by zero.", "[Information] 0"}));
    // SetComponent wrote v10 after Bad had set it to 0, so the caption is 0, not 74, and the write
    // threw nothing.
    EXPECT_EQ(t.Widget<OfLabel>("Sum")->Caption(), "0");
}

// The error of an event that a write raised still ends the writing script's chain.
TEST(Events, TheWriteThatRaisedAnEventTakesItsError) {
    // Setting Wrap.checked from Go fires Bad, whose division by zero ends Go before "after".
    FormUnderTest t(
        Lines({"control=form", "caption=Shop", "control=checkbox", "page=-1", "name=Wrap",
               "event=Bad", "control=button", "page=-1", "name=Go", "event=Go", "control=script",
               "name=Go", "line=SetComponent(Wrap.checked,\"1\")", "line=Message(\"after\")",
               "control=script", "name=Bad", "line=Modulo(v01,\"0\")"}));
    t.TakeLog();
    t.Widget<QPushButton>("Go")->click();
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] Division by zero."});
}

// A "decimal" line takes effect as it is read, also when the reading stops later on.
TEST(Events, DecimalBeforeAStopHolds) {
    // decimal=1 and script P were both read before width=wide stopped loading; the comma then
    // serves as the decimal mark, so 12,5 plus 1 gives 13,5.
    FormUnderTest t(
        Lines({"control=form", "caption=Shop", "decimal=1", "pageevent=P", "page=A", "page=B",
               "control=script", "name=P", "line=Assign(v01,\"12,5\")", "line=Increment(v01,\"1\")",
               "line=Message(v01)", "control=label", "page=0", "width=wide"}));
    // The stop shows one box, titled with the caption already read.
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] 'wide' is not a valid integer value."});
    t.form->PageControl()->setCurrentIndex(1);
    EXPECT_EQ(t.TakeLog(), QStringList{"[Information] 13,5"});
}
