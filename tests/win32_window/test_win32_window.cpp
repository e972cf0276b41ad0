// The Win32 window a definition builds, its events, its keyboard and its boxes, with real
// common controls driven by messages.
#include <winsock2.h>

#include "window_fixture.h"
// The common controls' messages, once windows.h is in.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>

#include "definition_lines.h"
#include "email_dialog_win32.h"
#include "report_outputs_win32.h"

using Log = std::vector<std::string>;

namespace {

const std::string kShop = Lines({
    "control=form",
    "caption=Shop",
    "pageevent=OnPage",
    "exitevent=OnExit",
    "startevent=OnStart",
    "page=&Articles",
    "page=&Details",
    "control=button",
    "page=0",
    "name=Buy",
    "event=Bought",
    "caption=&Buy",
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
    "control=edit",
    "page=0",
    "name=Name",
    "event=Named",
    "control=spinedit",
    "page=0",
    "name=Qty",
    "event=Counted",
    "minvalue=1",
    "maxvalue=3",
    "value=2",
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
    "name=Named",
    "line=GetComponent(v02,Name.text)",
    "line=Message(v02)",
    "control=script",
    "name=Counted",
    "line=GetComponent(v03,Qty.value)",
    "line=Message(v03)",
    "control=script",
    "name=OnPage",
    "line=PageNumber(v04)",
    "line=Message(v04)",
    "control=script",
    "name=OnExit",
    "line=Assign(v01,\"Leave?\")",
    "line=MessageOkCancel(v01)",
});

// GetClientRect always reports left and top as zero, so right and bottom are the client area's
// width and height.
SIZE ClientSize(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

// Converts a length in 96-DPI design units to the window's pixels; MulDiv rounds to the nearest
// pixel, so at 120 DPI a width of 75 becomes 75 * 120 / 96 = 93.75, giving 94.
int Scaled(HWND window, int value) {
    return MulDiv(value, WindowDpi(window), 96);
}

}  // namespace

// Without a form record the window takes fixed defaults: a 431 by 293 client area, the caption
// Form1, the application title Order Form and a hidden tab control. A control on page -1 is a
// direct child of the window.
TEST(Win32Window, DefaultsWithoutFormRecord) {
    WindowUnderTest t(Lines({"control=button", "page=-1", "name=B", "caption=&Go"}));
    HWND window = t.form->Window();
    const SIZE client = ClientSize(window);
    // Window sizes are compared after scaling, while Bounds below is compared unscaled, because
    // Bounds stays in 96-DPI design units whatever the monitor.
    EXPECT_EQ(client.cx, Scaled(window, 431));
    EXPECT_EQ(client.cy, Scaled(window, 293));
    EXPECT_EQ(WindowText(window), "Form1");
    EXPECT_EQ(t.form->ApplicationTitle(), "Order Form");
    EXPECT_FALSE(IsWindowVisible(t.form->Builder().Tabs()));
    EXPECT_EQ(GetParent(t.Handle("B")), window);
    EXPECT_TRUE(IsWindowVisible(t.Handle("B")));
    const ControlBounds b = t.Control("B")->Bounds();
    EXPECT_EQ(b.width, 75);
    EXPECT_EQ(b.height, 25);
    // No minimise or maximise box, no sizing frame.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // Masks only the three frame bits, so other styles may vary without failing the test.
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
}

// The upper-case WIDTH key is taken like width, and the caption sets both the window text and the
// application title. Two page records give two pages with the first current, so the edit on page 1
// is parented by the second page and stays hidden.
TEST(Win32Window, FormRecordSetsWindowAndPages) {
    WindowUnderTest t(Lines({"control=form", "WIDTH=500", "height=327", "caption=Shop", "page=One",
                             "page=Two", "control=edit", "page=1", "name=E"}));
    HWND window = t.form->Window();
    // The definition's 500 by 327 is the whole window; the client area comes out 8 narrower and 27
    // shorter in design units, and both are then scaled to the monitor's DPI.
    EXPECT_EQ(ClientSize(window).cx, Scaled(window, 500 - 8));
    EXPECT_EQ(ClientSize(window).cy, Scaled(window, 327 - 27));
    EXPECT_EQ(WindowText(window), "Shop");
    EXPECT_EQ(t.form->ApplicationTitle(), "Shop");
    EXPECT_EQ(t.form->PageCount(), 2);
    EXPECT_EQ(t.form->CurrentPage(), 0);
    EXPECT_TRUE(IsWindowVisible(t.form->Builder().Tabs()));
    EXPECT_EQ(GetParent(t.Handle("E")), t.form->Builder().Page(1));
    EXPECT_FALSE(IsWindowVisible(t.Handle("E")));
}

// Each kind is built alone on a page to read its default size in design units. The window's own
// width is checked as well, except for combobox and spinedit, whose window rectangles the test
// leaves unchecked.
TEST(Win32Window, DefaultSizesOfEveryKind) {
    const struct {
        const char* kind;
        int width, height;
    } cases[] = {{"edit", 121, 25},        {"memo", 185, 89},     {"button", 75, 25},
                 {"checkbox", 97, 17},     {"listbox", 121, 97},  {"combobox", 145, 25},
                 {"radiogroup", 185, 105}, {"spinedit", 121, 25}, {"label", 65, 17}};
    for (const auto& c : cases) {
        const std::string kind = std::string("control=") + c.kind;
        // A fresh window per kind, so no other control can change the size being checked.
        WindowUnderTest t(Lines({"control=form", "page=P", kind.c_str(), "page=0", "name=C"}));
        const ControlBounds b = t.Control("C")->Bounds();
        EXPECT_EQ(b.width, c.width) << c.kind;
        EXPECT_EQ(b.height, c.height) << c.kind;
        RECT r;
        GetWindowRect(t.Handle("C"), &r);
        if (std::string(c.kind) != "combobox" && std::string(c.kind) != "spinedit") {
            EXPECT_EQ(r.right - r.left, Scaled(t.form->Window(), c.width)) << c.kind;
        }
    }
}

// A right-aligned label grows to the left as its caption grows; a left-aligned one to the right.
TEST(Win32Window, LabelFitsCaptionAndRightAlignedKeepsRightEdge) {
    // L is right-aligned at left 100 and its caption is changed by Go's script. Amp's caption
    // holds doubled and single ampersands, which must come back from Caption exactly as written.
    WindowUnderTest t(
        Lines({"control=label", "page=-1", "name=L", "left=100", "top=5", "align=right",
               "caption=$0.00", "control=label", "page=-1", "name=Amp", "caption=Fish && &Chips",
               "control=button", "page=-1", "name=Go", "event=Go", "control=script", "name=Go",
               "line=SetComponent(L.caption,\"$123.45\")"}));
    const ControlBounds before = t.Control("L")->Bounds();
    // With the default label width of 65, the right edge is 100 + 65 = 165; that edge must not
    // move when the caption grows.
    EXPECT_EQ(before.left + before.width, 100 + 65);
    // BM_CLICK is handled at once by the button, so Go's script has finished by the time
    // SendMessageW returns.
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);
    const ControlBounds after = t.Control("L")->Bounds();
    EXPECT_GT(after.width, before.width);
    EXPECT_EQ(after.left + after.width, before.left + before.width);
    EXPECT_EQ(t.Control("Amp")->Caption(), "Fish && &Chips");
}

// The combobox and radio group start on their first item. The listbox has two width keys, of which
// the later one, 100, wins, and it carries no Tab stop. The radio group's three choices are laid
// out in two columns.
TEST(Win32Window, ListsRadioGroupsAndTabStops) {
    WindowUnderTest t(
        Lines({"control=combobox", "page=-1", "name=C", "line=a", "line=b", "control=radiogroup",
               "page=-1", "name=R", "columns=2", "width=300", "line=x", "line=y", "line=z",
               "control=listbox", "page=-1", "name=L", "width=0", "width=100", "line=kept"}));
    // CB_GETCURSEL returns 0, the first item; -1 would mean nothing is selected.
    EXPECT_EQ(SendMessageW(t.Handle("C"), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(t.Control("R")->ItemIndex(), 0);
    EXPECT_EQ(GetWindowLongPtrW(t.Handle("L"), GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(t.Control("L")->Bounds().width, 100);
    // The radio buttons: one Tab stop, at the selected choice; two columns filled downwards.
    std::vector<HWND> buttons;
    // The radio buttons are found as the windows that follow the group in z-order, up to the
    // listbox's window, so the walk depends on them being created right after the group.
    for (HWND w = GetWindow(t.Handle("R"), GW_HWNDNEXT); w && w != t.Handle("L");
         w = GetWindow(w, GW_HWNDNEXT))
        buttons.push_back(w);
    ASSERT_EQ(buttons.size(), 3u);
    // Collects the indices of the buttons that carry WS_TABSTOP; after each selection exactly one
    // index is expected.
    auto stops = [&] {
        std::vector<int> at;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (GetWindowLongPtrW(buttons[i], GWL_STYLE) & WS_TABSTOP)
                at.push_back(static_cast<int>(i));
        return at;
    };
    EXPECT_EQ(stops(), std::vector<int>{0});
    RECT a, b, c;
    GetWindowRect(buttons[0], &a);
    GetWindowRect(buttons[1], &b);
    GetWindowRect(buttons[2], &c);
    // Three choices in two columns, filled downwards: x and y share the first column, one below
    // the other, and z starts the second column at the top.
    EXPECT_EQ(a.left, b.left);
    EXPECT_LT(a.top, b.top);
    EXPECT_GT(c.left, a.left);
    EXPECT_EQ(c.top, a.top);
    // The customer's click on the third choice selects it and moves the Tab stop there.
    SendMessageW(buttons[2], BM_CLICK, 0, 0);
    EXPECT_EQ(t.Control("R")->ItemIndex(), 2);
    EXPECT_EQ(stops(), std::vector<int>{2});
}

// Each control's windows are made where the whole definition puts them: they must stand exactly
// where laying the control out from its bounds puts them, on a page and on the window itself,
// for a plan that holds and for a label whose caption moves it after the plan.
TEST(Win32Window, ControlsAreMadeWhereTheirLayoutPutsThem) {
    // One control of each kind, on both pages and on the window itself, with explicit bounds. The
    // right-aligned label T has a caption wide enough to move it after the plan is made.
    WindowUnderTest t(Lines(
        {"control=form", "page=P", "page=Q", "control=edit", "page=0", "name=E", "left=11",
         "top=12", "width=90", "control=memo", "page=0", "name=M", "left=20", "top=40",
         "height=50", "control=button", "page=1", "name=B", "left=5", "top=6", "width=80",
         "height=30", "control=checkbox", "page=-1", "name=K", "left=300", "top=7",
         "control=listbox", "page=0", "name=L", "left=200", "top=100", "width=0", "width=90",
         "control=combobox", "page=0", "name=C", "left=30", "top=150", "line=a", "line=b",
         "control=radiogroup", "page=1", "name=R", "left=10", "top=60", "width=250",
         "columns=2", "line=x", "line=y", "line=z", "control=spinedit", "page=-1", "name=S",
         "left=300", "top=40", "width=70", "control=label", "page=0", "name=T", "left=100",
         "top=5", "align=right", "caption=A caption wider than the default"}));
    HWND window = t.form->Window();
    // Lists every descendant window, page children included, as a rectangle in its parent's client
    // coordinates. EnumChildWindows visits them in the same order each time, so two lists compare
    // element by element.
    auto places = [window] {
        std::vector<std::array<LONG, 4>> all;
        EnumChildWindows(
            window,
            [](HWND child, LPARAM list) {
                RECT r;
                GetWindowRect(child, &r);
                // Passing the RECT as two POINTs converts both corners from screen coordinates to
                // the parent's.
                MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
                reinterpret_cast<std::vector<std::array<LONG, 4>>*>(list)->push_back(
                    {r.left, r.top, r.right, r.bottom});
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&all));
        return all;
    };
    const auto made = places();
    // Laid out again from the bounds alone: at another DPI, and back.
    const int dpi = t.form->Builder().Dpi();
    t.form->Builder().Rescale(dpi * 2);
    EXPECT_NE(places(), made);
    t.form->Builder().Rescale(dpi);
    EXPECT_EQ(places(), made);
    // And where the bounds say, in the monitor's pixels.
    RECT edit;
    GetWindowRect(t.Handle("E"), &edit);
    MapWindowPoints(nullptr, GetParent(t.Handle("E")), reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_EQ(edit.left, Scaled(window, 11));
    EXPECT_EQ(edit.right - edit.left, Scaled(window, 90));
    const ControlBounds label = t.Control("T")->Bounds();
    // T keeps its right edge at 100 + 65 even though its wide caption widened it, and its window
    // width is that new width scaled.
    EXPECT_EQ(label.left + label.width, 100 + 65);
    RECT shown;
    GetWindowRect(t.Handle("T"), &shown);
    EXPECT_EQ(shown.right - shown.left, Scaled(window, label.width));
}

// Builds the form directly rather than through the fixture, so the window's visibility can be read
// at the moment the start script's box is logged. visibleAtBox starts true, so a missing box also
// fails the check.
TEST(Win32Window, StartScriptRunsBeforeTheWindowShows) {
    RecordingBoxes boxes;
    Win32MainForm::Services services;
    services.boxes = &boxes;
    services.programFolder = ".";
    Win32MainForm form(std::move(services));
    bool visibleAtBox = true;
    boxes.onLog = [&](const std::string&) { visibleAtBox = IsWindowVisible(form.Window()); };
    form.LoadDefinition(kShop);
    EXPECT_EQ(boxes.log, Log{"[Information] start"});
    EXPECT_FALSE(visibleAtBox);
}

// Buy runs Bought, and Silent has no event, so it logs nothing. Lost names the undefined script
// Nowhere and gets a warning. Wrap starts checked, so the click unticks it and runs Wrapped.
TEST(Win32Window, ControlsRunTheirScripts) {
    WindowUnderTest t(kShop);
    t.TakeLog();
    SendMessageW(t.Handle("Buy"), BM_CLICK, 0, 0);
    SendMessageW(t.Handle("Silent"), BM_CLICK, 0, 0);
    SendMessageW(t.Handle("Lost"), BM_CLICK, 0, 0);
    SendMessageW(t.Handle("Wrap"), BM_CLICK, 0, 0);  // the customer unticks it
    EXPECT_EQ(t.TakeLog(), (Log{"[Information] bought", "[Warning] Script \"Nowhere\" not found.",
                                "[Information] wrapped"}));
    EXPECT_FALSE(t.Control("Wrap")->Checked());
}

// An edit's exit: only when the focus moves to another control of the window.
TEST(Win32Window, EditExitWhenTheFocusMovesToAnotherControl) {
    // Named reads the edit's text and shows it, so the UTF-16 text typed in comes back as UTF-8
    // bytes in the log.
    WindowUnderTest t(kShop);
    SetFocus(t.Handle("Name"));
    SetWindowTextW(t.Handle("Name"), L"Zo\u00eb");
    // Pump lets posted focus and change messages reach the window before the log is read.
    t.Pump();
    t.TakeLog();
    SetFocus(t.Handle("Buy"));
    t.Pump();
    EXPECT_EQ(t.TakeLog(), Log{"[Information] Zo\xC3\xAB"});
    // Focus taken by nobody (another program, say) is no exit.
    SetFocus(t.Handle("Name"));
    t.Pump();
    // Moving the focus to no window at all must raise no exit event.
    SetFocus(nullptr);
    t.Pump();
    EXPECT_EQ(t.TakeLog(), Log{});
}

// The spin edit's arrows step by one within the limits and raise its change; typed text that
// is no number reads as the lower limit; leaving brings a typed value into the limits.
TEST(Win32Window, SpinEditArrowsTypingAndLeaving) {
    // Qty runs from 1 to 3 and starts at 2, so the first Up reaches 3. A second Up at the limit
    // changes nothing and raises nothing.
    WindowUnderTest t(kShop);
    t.TakeLog();
    SetFocus(t.Handle("Qty"));
    t.Pump();
    t.Key(VK_UP);
    EXPECT_EQ(t.TakeLog(), Log{"[Information] 3"});
    t.Key(VK_UP);  // at the upper limit already: nothing changes
    EXPECT_EQ(t.TakeLog(), Log{});
    // The change for a non-number shows up without a pump, reading as the lower limit 1.
    SetWindowTextW(t.Handle("Qty"), L"-");
    EXPECT_EQ(t.TakeLog(), Log{"[Information] 1"});
    SetWindowTextW(t.Handle("Qty"), L"9");
    // Discards whatever typing 9 logged, so the next check sees only what leaving the control
    // raises.
    t.TakeLog();
    SetFocus(t.Handle("Buy"));
    t.Pump();
    // Leaving with 9 typed brings the value to the upper limit 3, both in the change event and in
    // the edit's text.
    EXPECT_EQ(t.TakeLog(), Log{"[Information] 3"});
    EXPECT_EQ(WindowText(t.Handle("Qty")), "3");
}

// Both ways of picking a page, a tab click and an Alt accelerator, must switch the shown page
// before OnPage reports PageNumber.
TEST(Win32Window, PageScriptRunsAfterThePageChanged) {
    WindowUnderTest t(kShop);
    t.TakeLog();
    // The customer's tab click.
    SendMessageW(t.form->Builder().Tabs(), TCM_SETCURFOCUS, 1, 0);
    t.Pump();
    EXPECT_EQ(t.TakeLog(), Log{"[Information] 1"});
    EXPECT_TRUE(IsWindowVisible(t.form->Builder().Page(1)));
    EXPECT_FALSE(IsWindowVisible(t.form->Builder().Page(0)));
    // Alt and a tab's accelerator picks its page the same way.
    PostMessageW(GetFocus(), WM_SYSCHAR, L'a', 1 << 29);
    t.Pump();
    EXPECT_EQ(t.TakeLog(), Log{"[Information] 0"});
    EXPECT_EQ(t.form->CurrentPage(), 0);
}

// The scripted answer false cancels OnExit's OK/Cancel box, yet the window is still destroyed
// afterwards.
TEST(Win32Window, ClosingRunsTheExitScriptWhateverTheAnswer) {
    WindowUnderTest t(kShop);
    t.TakeLog();
    t.boxes.answers = {false};
    SendMessageW(t.form->Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(t.TakeLog(), Log{"[Confirm] Leave?"});
    EXPECT_EQ(t.form->Window(), nullptr);
}

// An error inside the exit script makes Close return false and keeps the window visible. The error
// box is titled with the form's caption.
TEST(Win32Window, AnErrorInTheExitScriptKeepsTheWindowOpen) {
    WindowUnderTest t(Lines({"control=form", "caption=Shop", "exitevent=X", "control=script",
                             "name=X", "line=Assign(vat,\"1\")"}));
    EXPECT_FALSE(t.form->Close());
    EXPECT_TRUE(IsWindowVisible(t.form->Window()));
    EXPECT_EQ(t.TakeLog(), Log{"[Shop] 'at' is not a valid integer value."});
}

// Exit in Q sets the exit request, and the rest of Q still runs, but its Message and
// MessageOkCancel show no box. After the cancelled confirm, v02 holds "0". Once the pump runs, the
// window is gone, and the exit script Bye never ran.
TEST(Win32Window, ExitEndsWithoutExitScriptAndCancelsLaterBoxes) {
    WindowUnderTest t(
        Lines({"control=form", "exitevent=Bye", "control=button", "page=-1", "name=Quit", "event=Q",
               "control=script", "name=Q", "line=Exit", "line=Message(\"x\")",
               "line=Assign(v02,\"Sure?\")", "line=MessageOkCancel(v02)", "control=script",
               "name=Bye", "line=Message(\"bye\")"}));
    t.TakeLog();
    SendMessageW(t.Handle("Quit"), BM_CLICK, 0, 0);
    EXPECT_TRUE(t.form->ExitRequested());
    EXPECT_EQ(t.form->Scripts().Variable(2), "0");
    t.Pump();
    EXPECT_EQ(t.form->Window(), nullptr);
    EXPECT_EQ(t.TakeLog(), Log{});
}

// Setting C.checked from Go's script raises C's event Bad, whose division by zero shows one error
// box titled Shop. The rest of Go's script is then skipped, so v03 stays empty.
TEST(Win32Window, ErrorsShowOnceWithTheTitleAndEndTheChain) {
    WindowUnderTest t(
        Lines({"control=form", "caption=Shop", "control=checkbox", "page=-1", "name=C", "event=Bad",
               "control=button", "page=-1", "name=Go", "event=Go", "control=script", "name=Bad",
               "line=Modulo(v01,\"0\")", "control=script", "name=Go",
               "line=SetComponent(C.checked,\"1\")", "line=Assign(v03,\"not reached\")"}));
    t.TakeLog();
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);
    EXPECT_EQ(t.TakeLog(), Log{"[Shop] Division by zero."});
    EXPECT_EQ(t.form->Scripts().Variable(3), "");
}

// A width that is not an integer stops loading the definition, and the error box appears with the
// caption already read.
TEST(Win32Window, AStopInTheDefinitionShowsTheErrorBox) {
    WindowUnderTest t(Lines({"control=form", "caption=Shop", "control=label", "page=-1",
                             "width=wide", "control=button", "page=-1", "name=B", "event=B"}));
    EXPECT_EQ(t.TakeLog(), Log{"[Shop] 'wide' is not a valid integer value."});
}

// Tab walks the page tabs, the shown page's controls in the definition's order, then the
// window's own; Enter on a focused button presses it; every key-down stirs the pool in turn.
TEST(Win32Window, KeyboardTabOrderEnterAndThePool) {
    // The injected clock returns tick, which each Tab's key-down sets first, so every stir of the
    // pool can be traced to one key press.
    std::uint32_t tick = 0;
    WindowUnderTest t(
        Lines({"control=form", "page=A", "control=edit", "page=0", "name=First", "control=label",
               "page=0", "caption=not a stop", "control=button", "page=0", "name=Press",
               "event=Pressed", "control=edit", "page=-1", "name=Outside", "control=script",
               "name=Pressed", "line=Message(\"pressed\")"}),
        [&] { return tick; });
    // The window starts with the focus on the page tabs.
    EXPECT_EQ(GetFocus(), t.form->Builder().Tabs());
    const auto before = t.form->Pool().Bytes();
    // The label is no stop, and the window's own edit Outside comes after the page's controls,
    // before the walk wraps back to the tabs.
    const std::vector<HWND> expected = {t.Handle("First"), t.Handle("Press"), t.Handle("Outside"),
                                        t.form->Builder().Tabs()};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        tick = static_cast<std::uint32_t>(i + 1);
        t.Key(VK_TAB);
        EXPECT_EQ(GetFocus(), expected[i]) << "after Tab " << i + 1;
    }
    // Each key-down stirs the next byte; leaving an edit is its exit event, which stirs too.
    const auto after = t.form->Pool().Bytes();
    // Tab 1 stirs byte 1 with tick 1. Tab 2 stirs byte 2 with 2, and leaving First stirs byte 3
    // with 2. Tab 3 stirs byte 4 with 3. Tab 4 stirs byte 5 with 4, and leaving Outside stirs byte
    // 6 with 4.
    const std::uint8_t ticks[] = {1, 2, 2, 3, 4, 4};
    for (std::size_t b = 0; b < 6; ++b)
        EXPECT_EQ(after[b], before[b] ^ ticks[b]) << "byte " << b + 1;
    // After those six stirs the pool's cursor reads 7.
    EXPECT_EQ(t.form->Pool().Cursor(), 7);
    t.TakeLog();
    SetFocus(t.Handle("Press"));
    t.Key(VK_RETURN);
    EXPECT_EQ(t.TakeLog(), Log{"[Information] pressed"});
}

// ---- The report outputs and the e-mail order dialog, wired into the window ----

namespace {

// Records each message box as "[title] text" and each proposed file name. SaveFileName returns
// saveAs, whose empty value stands for a cancelled dialog.
struct FakeDialogs : DesktopDialogs {
    std::optional<std::string> saveAs;
    std::vector<std::string> proposed, done, boxes;
    bool MessageBox(BoxIcon, const std::string& title, const std::string& text, bool) override {
        boxes.push_back("[" + title + "] " + text);
        return true;
    }
    std::optional<std::string> SaveFileName(const std::string& name) override {
        proposed.push_back(name);
        return saveAs;
    }
    std::optional<PrinterChoice> ChoosePrinter() override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return true; }
    void OutputDone(const std::string& description) override { done.push_back(description); }
};

// Go's script adds two report lines and then runs the output command passed in, appended as one
// more line= record ended by CR LF.
std::string OutputForm(const std::string& press) {
    return Lines({"control=form", "caption=Tea Shop", "page=A", "control=button", "page=0",
                  "name=Go", "event=Go", "control=script", "name=Go",
                  "line=ReportAddLine(\"Order from Zo\u00eb\")",
                  "line=ReportAddLine(\"1 x Tea\")"}) +
           "line=" + press + "\r\n";
}

}  // namespace

// A click's script sends the report to a file the save dialog names and to the clipboard as
// Unicode text, through the form's dialogs; a cancelled save writes nothing.
TEST(Win32WindowOutputs, FileAndClipboardThroughTheFormsDialogs) {
    FakeDialogs dialogs;
    const std::string path = "win32-window-order.txt";
    // Removes any file left by an earlier run, so the cancelled save cannot pass on a stale file.
    std::remove(path.c_str());
    WindowUnderTest t(OutputForm("ReportToFile(\"order.txt\")"), {}, ".", &dialogs);
    // saveAs is still empty at this click, so the save dialog is cancelled.
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);  // cancelled
    EXPECT_EQ(dialogs.proposed, std::vector<std::string>{"order.txt"});
    FILE* none = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(none, nullptr);
    if (none) std::fclose(none);
    dialogs.saveAs = path;
    // Clears the lines the first click added to the report before the second click adds its own.
    t.form->Report().Clear();
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[256] = {};
    // Reads at most 255 bytes; the report here is far shorter.
    const std::size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::remove(path.c_str());
    const std::string text(buffer, size);
    EXPECT_NE(text.find("Order from Zo\u00eb"), std::string::npos) << text;
    EXPECT_NE(text.find("1 x Tea"), std::string::npos) << text;
    EXPECT_TRUE(t.TakeLog().empty());

    // A second window shares the same dialogs and sends its report to the clipboard.
    WindowUnderTest c(OutputForm("ReportToClipboard"), {}, ".", &dialogs);
    SendMessageW(c.Handle("Go"), BM_CLICK, 0, 0);
    const auto clip = ClipboardUnicodeText(nullptr);
    ASSERT_TRUE(clip.has_value());
    EXPECT_NE(clip->find("Order from Zo\u00eb"), std::string::npos) << *clip;
    EXPECT_TRUE(c.TakeLog().empty());
}

// ReportToEmail opens the e-mail dialog (made once, at its first use) with the script's six
// texts in its boxes and the report's own lines as the body; the presenter answers for the
// customer. A send that cannot reach a server shows the standard error box with the form's title.
TEST(Win32WindowOutputs, ReportToEmailOpensTheDialogWithTheScriptsTexts) {
    // The presenter answers for the customer. It records the six box texts, the body lines and the
    // dialog's address, then presses Cancel, or Send with a 5 timeout when send is set.
    FakeDialogs dialogs;
    std::vector<std::array<std::string, EmailDialogWin32::kBoxCount>> seen;
    std::vector<std::vector<std::string>> bodies;
    std::vector<EmailDialogWin32*> made;
    bool send = false;
    auto presenter = [&](EmailDialogWin32& d) {
        std::array<std::string, EmailDialogWin32::kBoxCount> boxes;
        for (int i = 0; i < EmailDialogWin32::kBoxCount; ++i)
            boxes[i] = d.Text(static_cast<EmailDialogWin32::Box>(i));
        seen.push_back(boxes);
        bodies.push_back(d.EMailBodyLines ? *d.EMailBodyLines : std::vector<std::string>{});
        made.push_back(&d);
        if (send) {
            d.SendTimeOut = 5;
            d.Button1Click();
        } else {
            d.Button2Click();
        }
    };
    WindowUnderTest t(OutputForm("ReportToEmail(\"Shop\",\"orders@shop.example\","
                                 "\"127.0.0.1:1\",\"Zo\u00eb\",\"zoe@example.org\",\"Tea\")"),
                      {}, ".", &dialogs, presenter);
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::array<std::string, EmailDialogWin32::kBoxCount>{
                           "Shop", "orders@shop.example", "127.0.0.1:1", "Zo\u00eb",
                           "zoe@example.org", "Tea"}));
    EXPECT_EQ(bodies[0], (std::vector<std::string>{"Order from Zo\u00eb", "1 x Tea"}));
    EXPECT_TRUE(t.TakeLog().empty()) << "Cancel shows nothing";
    send = true;
    SendMessageW(t.Handle("Go"), BM_CLICK, 0, 0);
    ASSERT_EQ(made.size(), 2u);
    // Both clicks must reach the same dialog object, made at its first use.
    EXPECT_EQ(made[0], made[1]) << "one dialog for the program's life";
    const Log log = t.TakeLog();
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 checks only that the log starts with the form's title, leaving the
    // error's own text free.
    EXPECT_EQ(log[0].rfind("[Tea Shop] ", 0), 0u) << log[0];
}

// The headless runner's window: built, its scripts run, never shown; a script's new value for a
// spin edit on the shown page raises its change as in a shown window, one on another page not.
TEST(Win32Window, HiddenWindowRunsItsScriptsAsIfShown) {
    // With hidden set, Show leaves the window invisible, yet the scripts still run. Here, on the
    // shown page, raises Changed; There, on page 1, does not, so only one changed box follows
    // start.
    RecordingBoxes boxes;
    Win32MainForm::Services services;
    services.boxes = &boxes;
    services.hidden = true;
    Win32MainForm form(std::move(services));
    form.LoadDefinition(Lines({"control=form",
                               "startevent=Start",
                               "page=A",
                               "page=B",
                               "control=spinedit",
                               "page=0",
                               "name=Here",
                               "event=Changed",
                               "control=spinedit",
                               "page=1",
                               "name=There",
                               "event=Changed",
                               "control=button",
                               "page=0",
                               "name=Go",
                               "event=Go",
                               "control=script",
                               "name=Start",
                               "line=Message(\"start\")",
                               "control=script",
                               "name=Changed",
                               "line=Message(\"changed\")",
                               "control=script",
                               "name=Go",
                               "line=SetComponent(Here.value,\"7\")",
                               "line=SetComponent(There.value,\"8\")"}));
    form.Show();
    EXPECT_FALSE(IsWindowVisible(form.Window()));
    HWND go = nullptr;
    // The button's window is found through the model's control entries, since a hidden form built
    // this way has no fixture to look it up by name.
    for (const auto& entry : form.Model().controls)
        if (entry.name == "Go") go = static_cast<HWND>(entry.control);
    ASSERT_NE(go, nullptr);
    SendMessageW(go, BM_CLICK, 0, 0);
    EXPECT_EQ(boxes.log, (Log{"[Information] start", "[Information] changed"}));
    EXPECT_FALSE(IsWindowVisible(form.Window()));
}
