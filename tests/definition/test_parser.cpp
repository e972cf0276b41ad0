// Reading a form definition: records, keys, value types, the tables it fills and where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "parser.h"
#include "recording_builder.h"

namespace {

using Calls = std::vector<std::string>;

// Lines joined with CR LF, the way definitions are written.
std::string Def(std::initializer_list<std::string> lines) {
    std::string text;
    // Every line gets CR LF, the last one included, so the text always ends with a line break.
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Read in binary so CR LF pairs reach the parser unchanged. A file that cannot be opened records a
// failure and yields an empty text.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(OF_SOURCE_DIR) + "/tests/fixtures/definitions/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh model and builder for each reading, plus the message of the DefinitionError if one
// stopped it.
struct Reading {
    FormModel model;
    RecordingBuilder builder;
    std::optional<std::string> error;  // the stop's text, if the reading stopped
};

// Only DefinitionError is caught, so any other exception escapes and fails the test. Whatever the
// model and builder received before a stop is kept for inspection.
void Read(Reading& r, std::string_view text) {
    try {
        ParseDefinition(text, r.model, r.builder);
    } catch (const DefinitionError& e) {
        r.error = e.what();
    }
}

// Every builder call but the window's, to keep expectations about controls short.
Calls ControlCalls(const Reading& r) {
    Calls out;
    for (const auto& c : r.builder.calls)
        if (c.rfind("create", 0) == 0 || c[0] == '#') out.push_back(c);
    return out;
}

TEST(ParserTest, ReadsTheQuantityExample) {
    Reading r;
    Read(r, Fixture("quantity_total.def"));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.builder.calls,
              (Calls{"width 400", "height 300", "caption [Order]", "page [Items]",
                     "create spinedit on 0 tag 1", "#1 spinedit left=8", "#1 spinedit top=8",
                     "#1 spinedit width=48", "#1 spinedit height=26", "#1 spinedit minvalue=1",
                     "#1 spinedit maxvalue=9", "#1 spinedit value=1", "create label on 0 tag 2",
                     "#2 label left=80", "#2 label top=12", "#2 label caption=[0.00]",
                     "#2 label align=[right]"}));
    ASSERT_EQ(r.model.controls.size(), 2u);
    EXPECT_EQ(r.model.controls[0].kind, ControlKind::SpinEdit);
    EXPECT_EQ(r.model.controls[0].page, 0);
    EXPECT_EQ(r.model.controls[0].name, "Qty");
    EXPECT_EQ(r.model.controls[0].event, "Refresh");
    // The control handle is the builder's tag int, and the first control created gets tag 1.
    EXPECT_EQ(*static_cast<int*>(r.model.controls[0].control), 1);
    EXPECT_EQ(r.model.controls[1].kind, ControlKind::Label);
    EXPECT_EQ(r.model.controls[1].name, "Total");
    EXPECT_EQ(r.model.controls[1].event, "");
    ASSERT_EQ(r.model.scripts.size(), 1u);
    EXPECT_EQ(r.model.scripts[0].name, "Refresh");
    EXPECT_EQ(r.model.scripts[0].lines,
              (Calls{"GetComponent(v01,Qty.value)", "SetComponent(Total.caption,v01)"}));
    EXPECT_EQ(r.model.pageEvent, "Refresh");
    EXPECT_EQ(r.model.startEvent, "");
    EXPECT_EQ(r.model.decimalSeparator, '.');
    EXPECT_TRUE(r.model.ready);
}

TEST(ParserTest, BareLineFeedsAndCarriageReturnsReadTheSame) {
    Reading crlf, lf, cr;
    const std::string text = Fixture("quantity_total.def");
    std::string crOnly = text;
    // Removing every LF turns each CR LF into a lone CR.
    crOnly.erase(std::remove(crOnly.begin(), crOnly.end(), '\n'), crOnly.end());
    Read(crlf, text);
    Read(lf, Fixture("quantity_total_lf.def"));
    Read(cr, crOnly);
    EXPECT_EQ(lf.builder.calls, crlf.builder.calls);
    EXPECT_EQ(cr.builder.calls, crlf.builder.calls);
    EXPECT_EQ(lf.model.scripts[0].lines, crlf.model.scripts[0].lines);
    EXPECT_TRUE(lf.model.ready);
}

TEST(ParserTest, ReadsEveryKindWithItsOwnKeys) {
    Reading r;
    Read(r, Fixture("every_kind.def"));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.builder.calls,
              (Calls{"caption [Every kind]", "width 640", "height 480", "tabwidth 0",
                     "page [Goods]", "page [Payment]",
                     // label
                     "create label on 0 tag 1", "#1 label left=8", "#1 label top=8",
                     "#1 label width=200", "#1 label height=20", "#1 label caption=[Our products]",
                     "#1 label fontname=[DejaVu Sans]", "#1 label fontheight=-14",
                     "#1 label color=128", "#1 label bold=on", "#1 label align=[center]",
                     // edit: a switch compares lower-cased with "true"; text keeps its blanks
                     "create edit on 1 tag 2", "#2 edit readonly=on", "#2 edit text=[ 4111 ]",
                     // memo
                     "create memo on 1 tag 3", "#3 memo scrollbars=[both]", "#3 memo line=[first]",
                     "#3 memo line=[]", "#3 memo line=[third]",
                     // button on the window itself
                     "create button on -1 tag 4", "#4 button caption=[&Send]",
                     // checkbox: "yes" is no "true"
                     "create checkbox on 1 tag 5", "#5 checkbox caption=[I agree]",
                     "#5 checkbox checked=off",
                     // listbox, combobox, radiogroup, spinedit
                     "create listbox on 0 tag 6", "#6 listbox line=[Widget  1  9.95]",
                     "create combobox on 0 tag 7", "#7 combobox line=[Widget 9.95]",
                     "#7 combobox line=[Gadget 19.95]", "create radiogroup on 1 tag 8",
                     "#8 radiogroup caption=[Payment]", "#8 radiogroup columns=2",
                     "#8 radiogroup line=[Card]", "#8 radiogroup line=[Invoice]",
                     "create spinedit on 0 tag 9", "#9 spinedit minvalue=1",
                     "#9 spinedit maxvalue=99", "#9 spinedit value=100"}));
    ASSERT_EQ(r.model.controls.size(), 9u);
    const char* names[] = {"Title", "Card",    "Notes", "Send", "Terms",
                           "Cart",  "Product", "Pay",   "Qty"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(r.model.controls[i].name, names[i]);
        // Kinds are expected to be numbered 1 to 9 in the fixture's order, label first and
        // spinedit last.
        EXPECT_EQ(static_cast<int>(r.model.controls[i].kind), i + 1);
    }
    EXPECT_EQ(r.model.controls[1].event, "CheckCard");
    EXPECT_EQ(r.model.controls[3].page, -1);
    EXPECT_EQ(r.model.startEvent, "Start");
    EXPECT_EQ(r.model.exitEvent, "Bye");
    ASSERT_EQ(r.model.scripts.size(), 2u);
    EXPECT_EQ(r.model.scripts[1].name, "CheckCard");
    EXPECT_EQ(r.model.scripts[1].lines[1], "GoToIf(v01,=,string,\"1\",Done)");
    // With no decimal key the separator stays zero.
    EXPECT_FALSE(r.model.decimalSeparator);
    EXPECT_TRUE(r.model.ready);
}

TEST(ParserTest, KeysAreLowerCasedButNeverTrimmed) {
    Reading r;
    Read(r, Def({"CONTROL=Form", "WIDTH=638", " width=1", "width =2", "Height= 480",
                 "Caption=  Spaced  Out ", "PageEvent=Refresh Me", "page= Tab ", "control=Script",
                 "Name=Check", "LINE=GoToIf(v01,=,string,\"\",Done)", "line= indented",
                 "line=", "Line=x=y"}));
    ASSERT_FALSE(r.error) << *r.error;
    // " width=1" and "width =2" have the keys " width" and "width ", which match nothing, so only
    // one width call appears. "Height= 480" still gives 480: integer values may start with a
    // blank, though a trailing blank stops the reading.
    EXPECT_EQ(r.builder.calls,
              (Calls{"width 638", "height 480", "caption [  Spaced  Out ]", "page [ Tab ]"}));
    EXPECT_EQ(r.model.pageEvent, "Refresh Me");
    ASSERT_EQ(r.model.scripts.size(), 1u);
    EXPECT_EQ(r.model.scripts[0].lines,
              (Calls{"GoToIf(v01,=,string,\"\",Done)", " indented", "", "x=y"}));
}

TEST(ParserTest, RecordKindMustMatchExactlyAfterLowerCasing) {
    Reading r;
    Read(r, Def({"control=form", "page=P", "Control=Label", "page=0", "name=A",
                 // A blank after the kind: an ignored record, page included.
                 "control=label ", "page=0", "name=B", "control= edit", "page=0", "control=picture",
                 "page=99", "width=oops", "control=EDIT", "page=0", "name=C"}));
    // "control=label ", "control= edit" and "control=picture" each start a record that is ignored
    // as a whole. That is why "width=oops" in the picture record is never converted and causes no
    // stop.
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.model.controls.size(), 2u);
    EXPECT_EQ(r.model.controls[0].name, "A");
    EXPECT_EQ(r.model.controls[1].name, "C");
    EXPECT_EQ(r.model.controls[1].kind, ControlKind::Edit);
}

TEST(ParserTest, LinesWithoutEqualsAndKeysBeforeTheFirstRecordAreIgnored) {
    Reading r;
    Read(r,
         Def({"width=100", "caption=Early", "page=Early", "control=script", "name=S",
              "no equals here", "", "line=kept", "control=form", "garbage line", "caption=Late"}));
    ASSERT_FALSE(r.error) << *r.error;
    // Keys before the first record, lines without '=' and empty lines all pass without effect.
    EXPECT_EQ(r.builder.calls, (Calls{"caption [Late]"}));
    EXPECT_EQ(r.model.scripts[0].lines, (Calls{"kept"}));
}

TEST(ParserTest, NulByteEndsTheText) {
    Reading r;
    // The explicit length lets the string hold the NUL and the text after it.
    const std::string text("control=form\r\ncaption=A\r\n\0caption=B\r\n", 36);
    Read(r, text);
    EXPECT_EQ(r.builder.calls, (Calls{"caption [A]"}));
    EXPECT_TRUE(r.model.ready);
}

TEST(ParserTest, EmptyTextIsAnEmptyReadyForm) {
    Reading r;
    Read(r, "");
    EXPECT_TRUE(r.builder.calls.empty());
    EXPECT_TRUE(r.model.controls.empty());
    // An empty text still counts as a completed reading.
    EXPECT_TRUE(r.model.ready);
}

TEST(ParserTest, ControlComesIntoBeingAtItsPageLine) {
    Reading r;
    Read(r, Def({"control=form", "page=P0", "page=P1",
                 // Keys before any control exists have nothing to act on.
                 "control=label", "name=Nobody", "caption=lost", "page=1", "name=First",
                 // A key before a record's page line changes the control made last.
                 "control=edit", "name=Renamed", "event=E", "left=5", "page=0", "name=Second",
                 // A record without a page line creates nothing.
                 "control=button", "caption=Nothing", "width=7",
                 // A second page line makes a second control of the same kind.
                 "control=checkbox", "page=0", "name=Third", "page=1", "name=Fourth",
                 "caption=Mine", "name=Fourth again"}));
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.model.controls.size(), 4u);
    EXPECT_EQ(r.model.controls[0].name, "Renamed");
    EXPECT_EQ(r.model.controls[0].event, "E");
    EXPECT_EQ(r.model.controls[1].name, "Second");
    EXPECT_EQ(r.model.controls[2].name, "Third");
    EXPECT_EQ(r.model.controls[3].name, "Fourth again");
    EXPECT_EQ(r.model.controls[3].page, 1);
    EXPECT_EQ(r.model.controls[3].kind, ControlKind::CheckBox);
    EXPECT_EQ(ControlCalls(r),
              (Calls{"create label on 1 tag 1", "#1 label left=5", "create edit on 0 tag 2",
                     // The button record's keys act on the edit: the builder is told the
                     // control's own kind and copes with a key that kind lacks.
                     "#2 edit caption=[Nothing]", "#2 edit width=7", "create checkbox on 0 tag 3",
                     "create checkbox on 1 tag 4", "#4 checkbox caption=[Mine]"}));
}

TEST(ParserTest, KeysOfOtherKindsAreIgnored) {
    Reading r;
    Read(r, Def({"control=form",
                 "page=P",
                 "tabwidth=10",
                 "fontname=x",
                 "control=edit",
                 "page=0",
                 "caption=edit has none",
                 "line=nor this",
                 "checked=true",
                 "control=memo",
                 "page=0",
                 "text=memo has none",
                 "caption=x",
                 "control=button",
                 "page=0",
                 "fontname=Arial",
                 "bold=",
                 "value=3",
                 "control=spinedit",
                 "page=0",
                 "caption=x",
                 "line=y",
                 "control=script",
                 "page=0",
                 "left=1",
                 "event=x",
                 "name=S",
                 "control=label",
                 "page=0",
                 "text=x",
                 "readonly=true",
                 "columns=2"}));
    // A key the current kind does not take is skipped before its value is converted, so "bold=" on
    // a button or "checked=true" on an edit causes no stop.
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(ControlCalls(r),
              (Calls{"create edit on 0 tag 1", "create memo on 0 tag 2", "create button on 0 tag 3",
                     "create spinedit on 0 tag 4", "create label on 0 tag 5"}));
    EXPECT_EQ(r.model.controls.size(), 5u);
    EXPECT_EQ(r.model.scripts[0].name, "S");
}

TEST(ParserTest, ValueTypesConvertAsTheKeyAsks) {
    Reading r;
    Read(r, Def({"control=form",        "page=P",           "control=label", "page=0",
                 "color=$80000008",     "color=$000080",    "color=255",     "bold=",
                 "bold=false",          "align=RIGHT",      "align= center", "fontheight=+12",
                 "control=edit",        "page=0",           "readonly=True", "readonly=true ",
                 "readonly=1",          "readonly=yes",     "control=memo",  "page=0",
                 "scrollbars=Vertical", "control=checkbox", "page=0",        "checked=TRUE"}));
    ASSERT_FALSE(r.error) << *r.error;
    // "$" marks hex read as 32 bits, so $80000008 wraps to -2147483640 and $000080 is 128.
    // Switches differ: bold is on even for "" and "false", while readonly and checked are on only
    // for a value that is exactly "true" after lower-casing; "true " with its blank is off. Align
    // is lower-cased but keeps its blank.
    EXPECT_EQ(ControlCalls(r),
              (Calls{"create label on 0 tag 1", "#1 label color=-2147483640", "#1 label color=128",
                     "#1 label color=255", "#1 label bold=on", "#1 label bold=on",
                     "#1 label align=[right]", "#1 label align=[ center]", "#1 label fontheight=12",
                     "create edit on 0 tag 2", "#2 edit readonly=on", "#2 edit readonly=off",
                     "#2 edit readonly=off", "#2 edit readonly=off", "create memo on 0 tag 3",
                     "#3 memo scrollbars=[vertical]", "create checkbox on 0 tag 4",
                     "#4 checkbox checked=on"}));
}

TEST(ParserTest, ScriptNamesAndDecimalSeparator) {
    Reading r;
    r.model.startEvent = "left over from before";
    r.model.exitEvent = "left over";
    Read(r, Def({"control=form", "pageevent=First", "pageevent=Second", "decimal=1", "decimal=2",
                 "decimal= 0", "decimal=", "control=form", "startevent=Go"}));
    ASSERT_FALSE(r.error) << *r.error;
    // Reading clears the event names left from before; only those the text sets come back, and a
    // later key replaces an earlier one.
    EXPECT_EQ(r.model.startEvent, "Go");
    EXPECT_EQ(r.model.exitEvent, "");
    EXPECT_EQ(r.model.pageEvent, "Second");
    // decimal=1 sets a comma, and the values after it in this text leave the comma in place.
    EXPECT_EQ(r.model.decimalSeparator, ',');

    Reading point;
    Read(point, Def({"control=form", "decimal=1", "decimal=0"}));
    // decimal=0 after decimal=1 sets the point again.
    EXPECT_EQ(point.model.decimalSeparator, '.');
}

TEST(ParserTest, FormNameKeyNamesTheControlMadeLast) {
    Reading r;
    Read(r, Def({"control=form", "name=nobody yet", "page=P", "control=label", "page=0",
                 "name=Label", "control=form", "name=Renamed by the form"}));
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.model.controls.size(), 1u);
    // A name key in a form record renames the control made last. The one before any control
    // existed had nothing to act on.
    EXPECT_EQ(r.model.controls[0].name, "Renamed by the form");
}

TEST(ParserTest, ScriptTableKeepsNamesAndLinesAsWritten) {
    Reading r;
    Read(r, Def({"control=script", "line=before the name", "name=Total", "control=script",
                 "control=script", "name= total", "name=Total", "line=a", "line=a"}));
    ASSERT_FALSE(r.error) << *r.error;
    // Each "control=script" line starts a new script, even one that never gets a name; lines
    // before its name still belong to it.
    ASSERT_EQ(r.model.scripts.size(), 3u);
    EXPECT_EQ(r.model.scripts[0].name, "Total");
    EXPECT_EQ(r.model.scripts[0].lines, (Calls{"before the name"}));
    EXPECT_EQ(r.model.scripts[1].name, "");
    EXPECT_TRUE(r.model.scripts[1].lines.empty());
    EXPECT_EQ(r.model.scripts[2].name, "Total");
    // A later name key replaces " total", names may repeat, and duplicate lines are kept.
    EXPECT_EQ(r.model.scripts[2].lines, (Calls{"a", "a"}));
}

// A failing line stops the reading: what was built stays, nothing after it is read, and the
// ready flag stays off.
struct StopCase {
    // Inserted right after the label record, so the keys it names act on that label unless the
    // line starts a new record.
    std::string line;   // put into a form with three pages and one label
    std::string error;  // the text of the stop
};

// Lets gtest show the failing line in the test's parameter name.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << "[" << c.line << "]";
}

class ParserStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(ParserStopTest, StopsAtTheLineWithItsText) {
    Reading r;
    Read(r, Def({"control=form", "caption=Shop", "page=A", "page=B", "page=C", "control=label",
                 "page=0", "name=Before", GetParam().line, "caption=after the stop", "control=edit",
                 "page=0", "control=script", "name=Never"}));
    ASSERT_TRUE(r.error) << GetParam().line;
    EXPECT_EQ(*r.error, GetParam().error);
    EXPECT_FALSE(r.model.ready);
    ASSERT_EQ(r.model.controls.size(), 1u);
    EXPECT_EQ(r.model.controls[0].name, "Before");
    EXPECT_TRUE(r.model.scripts.empty());
    // The label's creation is the last builder call. So the failing line reached no SetControl and
    // nothing after it ran.
    EXPECT_EQ(r.builder.calls.back(), "create label on 0 tag 1");
}

// With pages A, B and C, only indices 0 to 2 exist, so page=3 fails. "$10" is read as 16.
// $FFFFFFFF wraps to -1 before the tab-width range check. 2147483648 is one past the largest
// 32-bit int. A trailing blank makes "638 " invalid. Entries with CR LF put two lines in one case,
// so their second key is read under a form record.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserStopTest,
    testing::Values(
        StopCase{"width=638 ", "'638 ' is not a valid integer value"},
        StopCase{"left=", "'' is not a valid integer value"},
        StopCase{"top=12px", "'12px' is not a valid integer value"},
        StopCase{"height=1.5", "'1.5' is not a valid integer value"},
        StopCase{"color=#000080", "'#000080' is not a valid integer value"},
        StopCase{"fontheight=2147483648", "'2147483648' is not a valid integer value"},
        StopCase{"page=x", "'x' is not a valid integer value"},
        StopCase{"page=5", "List index out of bounds (5)"},
        StopCase{"page=3", "List index out of bounds (3)"},
        StopCase{"page=$10", "List index out of bounds (16)"},
        StopCase{"control=form\r\ntabwidth=", "'' is not a valid integer value"},
        StopCase{"control=form\r\nwidth=wide", "'wide' is not a valid integer value"},
        StopCase{"control=form\r\ntabwidth=-1", "Tab width -1 is out of range (0 to 32767)"},
        StopCase{"control=form\r\ntabwidth=32768", "Tab width 32768 is out of range (0 to 32767)"},
        StopCase{"control=form\r\ntabwidth=$FFFFFFFF",
                 "Tab width -1 is out of range (0 to 32767)"}));

TEST(ParserTest, PagesCountOnlyWhenAddedBeforeTheControl) {
    Reading r;
    Read(r, Def({"control=label", "page=0", "control=form", "page=Late"}));
    ASSERT_TRUE(r.error);
    // No page had been added when the label's page line came, so index 0 is already out of range;
    // "page=Late" is never read.
    EXPECT_EQ(*r.error, "List index out of bounds (0)");
    EXPECT_TRUE(r.builder.calls.empty());

    // A negative page needs no page at all; the last page added is the highest usable.
    Reading ok;
    Read(ok, Def({"control=edit", "page=-1", "page=-2147483648", "control=form", "page=A", "page=B",
                  "control=edit", "page=1"}));
    ASSERT_FALSE(ok.error) << *ok.error;
    // Negative pages, down to the smallest 32-bit int, need no page to exist. With pages A and B,
    // index 1 is the highest usable.
    EXPECT_EQ(ControlCalls(ok),
              (Calls{"create edit on -1 tag 1", "create edit on -2147483648 tag 2",
                     "create edit on 1 tag 3"}));
}

TEST(ParserTest, TabWidthLimitsAreAccepted) {
    Reading r;
    Read(r, Def({"control=form", "tabwidth=0", "tabwidth=32767", "tabwidth= $7FFF"}));
    ASSERT_FALSE(r.error) << *r.error;
    // Both limits are inside the range, and " $7FFF" is hex 7FFF, which is 32767.
    EXPECT_EQ(r.builder.calls, (Calls{"tabwidth 0", "tabwidth 32767", "tabwidth 32767"}));
}

TEST(ParserTest, ScriptNamesReadBeforeAStopAreKept) {
    Reading r;
    Read(r,
         Def({"control=form", "pageevent=Pages", "exitevent=Bye", "width=x", "startevent=Never"}));
    ASSERT_TRUE(r.error);
    // Event names read before the failing "width=x" are kept; the startevent after it is never
    // read.
    EXPECT_EQ(r.model.pageEvent, "Pages");
    EXPECT_EQ(r.model.exitEvent, "Bye");
    EXPECT_EQ(r.model.startEvent, "");
    EXPECT_FALSE(r.model.ready);
}

// Each edit sits on page 0 with the name E<i>. The trailing script shows whether reading went on
// past the controls.
std::string ManyControls(int count) {
    std::string text = "control=form\r\npage=P\r\n";
    for (int i = 1; i <= count; ++i)
        text += "control=edit\r\npage=0\r\nname=E" + std::to_string(i) + "\r\n";
    return text + "control=script\r\nname=After\r\n";
}

// The trailing form caption shows whether reading went on past the scripts.
std::string ManyScripts(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "control=script\r\nname=S" + std::to_string(i) + "\r\n";
    return text + "control=form\r\ncaption=After\r\n";
}

TEST(ParserTest, HoldsAtMost256ControlsAnd100Scripts) {
    Reading full;
    // 99 scripts from ManyScripts plus "After" from ManyControls make exactly 100.
    Read(full, ManyControls(256) + ManyScripts(99));
    ASSERT_FALSE(full.error) << *full.error;
    EXPECT_EQ(full.model.controls.size(), 256u);
    EXPECT_EQ(full.model.scripts.size(), 100u);
    // Tags count from 1, so the 256th control has tag 256.
    EXPECT_EQ(*static_cast<int*>(full.model.controls.back().control), 256);

    Reading controls;
    Read(controls, ManyControls(257));
    ASSERT_TRUE(controls.error);
    EXPECT_EQ(*controls.error, "Too many controls: a form holds at most 256 controls");
    // The 257th control's page line stops the reading; the first 256 stay and the "After" script
    // is never read.
    EXPECT_EQ(controls.model.controls.size(), 256u);
    EXPECT_EQ(controls.model.controls.back().name, "E256");
    EXPECT_TRUE(controls.model.scripts.empty());
    EXPECT_FALSE(controls.model.ready);

    Reading scripts;
    Read(scripts, ManyScripts(101));
    ASSERT_TRUE(scripts.error);
    EXPECT_EQ(*scripts.error, "Too many scripts: a form holds at most 100 scripts");
    EXPECT_EQ(scripts.model.scripts.size(), 100u);
    EXPECT_EQ(scripts.model.scripts.back().name, "S100");
    // The 101st script stops the reading before the form record, so the builder is never called.
    EXPECT_TRUE(scripts.builder.calls.empty());
    EXPECT_FALSE(scripts.model.ready);
}

TEST(ParserTest, ReadingAgainStartsFromEmptyTables) {
    Reading r;
    Read(r, Fixture("every_kind.def"));
    RecordingBuilder second;
    ParseDefinition(Def({"control=script", "name=Only"}), r.model, second);
    // Reading into the same model again empties its control and script tables and event names
    // first.
    EXPECT_TRUE(r.model.controls.empty());
    ASSERT_EQ(r.model.scripts.size(), 1u);
    EXPECT_EQ(r.model.startEvent, "");
    EXPECT_TRUE(r.model.ready);
}

}  // namespace

namespace {

// Definitions stitched from the language's own words and some bad values: every reading ends
// either normally or with a DefinitionError, and the tables never pass their limits.
TEST(ParserTest, ArbitraryDefinitionsEndCleanly) {
    // Includes "Control" to exercise lower-casing, " page" and "" as keys that never match, and
    // values such as "=", "$FFFFFFFF" and "2147483648" that stop or wrap.
    const char* const keys[] = {"control", "page", "name",  "event",    "left",  "width",
                                "caption", "line", "value", "tabwidth", "color", "Control",
                                "decimal", "bold", "",      " page"};
    const char* const values[] = {"form", "label", "edit",       "script",    "spinedit",
                                  "0",    "-1",    "1",          "$FFFFFFFF", "x",
                                  "",     "=",     "2147483648", "radiogroup"};
    // "\n\r" mixes break styles, and "" joins the next line onto this one.
    const char* const ends[] = {"\r\n", "\n", "\r", "\n\r", ""};
    std::uint32_t seed = 12345;
    // A fixed seed makes the 2000 texts the same on every run. Shifting out the low 8 bits drops
    // the generator's short-period low bits before the modulus.
    auto next = [&seed](std::size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t lines = next(60);
        for (std::size_t i = 0; i < lines; ++i) {
            text += keys[next(std::size(keys))];
            // One line in eight has no '=', which the parser ignores.
            if (next(8) != 0) text += "=";
            text += values[next(std::size(values))];
            text += ends[next(std::size(ends))];
            // About one line in fifty is followed by a NUL, which ends the text there.
            if (next(50) == 0) text.push_back('\0');
        }
        Reading r;
        // Read catches DefinitionError, so only some other exception can fail this check.
        EXPECT_NO_THROW(Read(r, text)) << testing::PrintToString(text);
        EXPECT_LE(r.model.controls.size(), 256u);
        EXPECT_LE(r.model.scripts.size(), 100u);
        // ready must be set exactly when no DefinitionError stopped the reading.
        EXPECT_EQ(r.model.ready, !r.error);
    }
}

}  // namespace
