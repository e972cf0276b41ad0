// The seller's check without a window: one form full of the mistakes sellers make, each
// reported on its line; the shipped example reported clean; the layout rules on rectangles.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "definition_check.h"
#include "layout_check.h"
#include "script_check.h"

namespace {

// Reads in binary so CR LF line ends reach the checker unchanged; a file that cannot be opened
// yields an empty text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the definition without building any window, checks the scripts of that reading, merges
// both lists and sorts them so the tests can index findings in line order; when out is given, the
// reading itself is handed back for its model and line records.
std::vector<Finding> CheckText(const std::string& text, DefinitionReading* out = nullptr) {
    NullFormBuilder builder;
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = reading.findings;
    for (auto& f : CheckScripts(reading)) findings.push_back(f);
    SortFindings(findings);
    if (out) *out = std::move(reading);
    return findings;
}

// Renders findings one per line as "line error: message" or "line warning: message", used as the
// failure text of the assertions below.
std::string Show(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& f : findings)
        text += std::to_string(f.line) +
                (f.severity == Severity::Error ? " error: " : " warning: ") + f.message + "\n";
    return text;
}

// One finding expected in the seeded fixture; text only has to occur somewhere in the message.
struct Seeded {
    int line;
    Severity severity;
    std::string text;  // part of the message
};

// Lets gtest print a failing parameter by its line and text.
void PrintTo(const Seeded& s, std::ostream* os) {
    *os << "line " << s.line << ": " << s.text;
}

// OF_SOURCE_DIR must expand to a string literal, since it is joined to the path by
// adjacent-literal concatenation; the path then does not depend on the directory the tests run
// from.
const std::string kSeeded = OF_SOURCE_DIR "/tests/fixtures/definitions/seeded_mistakes.form";

class SeededMistakeTest : public testing::TestWithParam<Seeded> {
  protected:
    // The fixture is read and checked once for the whole suite, and every parameter searches the
    // same findings_.
    static void SetUpTestSuite() { findings_ = CheckText(ReadFile(kSeeded)); }
    static std::vector<Finding> findings_;
};
std::vector<Finding> SeededMistakeTest::findings_;

// A parameter passes when any finding has its line and severity and contains its text; findings
// nobody asked for do not fail here, which the count test below covers.
TEST_P(SeededMistakeTest, IsReportedOnItsLine) {
    const Seeded& want = GetParam();
    bool found = false;
    for (const auto& f : findings_)
        found |= f.line == want.line && f.severity == want.severity &&
                 f.message.find(want.text) != std::string::npos;
    EXPECT_TRUE(found) << Show(findings_);
}

// Short names that keep each table row on one line.
constexpr Severity E = Severity::Error, W = Severity::Warning;

INSTANTIATE_TEST_SUITE_P(
    CheckFinds, SeededMistakeTest,
    testing::Values(
        // A blank after the digits stops the customer's reading: the key and the value named.
        Seeded{3, E, "width: '520 ' is not a valid integer value"},
        Seeded{8, E, "exitevent names script 'Bye', which does not exist"},
        Seeded{9, W, "unknown key 'colour'"}, Seeded{14, W, "a label fires no event"},
        Seeded{19, W, "unknown control kind 'buton'"},
        Seeded{22, W, "checkbox record without a 'page' line"},
        Seeded{29, E, "page=3 names no page: the form has 2 pages, numbered 0 to 1"},
        Seeded{32, W, "a second control named 'Title'"},
        Seeded{33, E, "names script 'SendOrder', which does not exist"},
        Seeded{38, E, "unknown command 'asign' (did you mean 'assign'?)"},
        Seeded{39, W, "blank before its quote"}, Seeded{40, E, "SystemClock knows year"},
        Seeded{41, E, "no label 'Nowhere'"}, Seeded{42, E, "'==' is no comparison"},
        Seeded{43, E, "'!=' is no comparison"},
        Seeded{44, W, "comparison kind 'String' compares as numbers"},
        Seeded{45, E, "no control is named 'Nobody'"},
        Seeded{46, E, "a combobox has no property 'caption' to set"},
        Seeded{47, E, "there is 'Size': control names are matched case-sensitively"},
        Seeded{48, E, "RunScript names script 'Missing'"},
        Seeded{49, E, "'vat' reads as a variable with a bad number"},
        Seeded{50, E, "length takes 1 argument, not 2"},
        Seeded{51, W, "'Title' is a label, not a list box"},
        Seeded{53, E, "unknown command 'assign '"},
        Seeded{55, W, "a second script named 'Start' never runs"},
        Seeded{58, W, "script 'Unused' is never run"}));

// The 26 entries of the seeded table name 26 different lines, so with each of them found, a count
// of exactly 26 leaves room for no other finding and for no finding reported twice.
TEST(FormCheck, ReportsNothingElseAndNoWarningTwice) {
    const auto findings = CheckText(ReadFile(kSeeded));
    // 26 seeded mistakes; a failed "page" line is not also a record without one.
    EXPECT_EQ(findings.size(), 26u) << Show(findings);
}

// Besides giving no findings, the reading of the example must leave the model ready, which the
// next test shows errors prevent.
TEST(FormCheck, TheShippedExampleChecksClean) {
    DefinitionReading reading;
    const auto findings = CheckText(ReadFile(OF_SOURCE_DIR "/examples/shop.form"), &reading);
    EXPECT_TRUE(findings.empty()) << Show(findings);
    EXPECT_TRUE(reading.model.ready);
}

TEST(FormCheck, ReadsOnPastAStopButLeavesTheFormNotReady) {
    DefinitionReading reading;
    const auto findings = CheckText(
        "control=form\r\nwidth=1 \r\nheight=x\r\npage=P\r\ncontrol=edit\r\npage=0\r\n"
        "name=A\r\n",
        &reading);
    ASSERT_EQ(findings.size(), 2u) << Show(findings);
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_EQ(findings[1].line, 3);
    EXPECT_EQ(reading.model.controls.size(), 1u);
    EXPECT_EQ(reading.controlLines, std::vector<int>{6});
    EXPECT_FALSE(reading.model.ready);
}

// The form record comes after the script and names S as its start event, so S gets no never-run
// warning and the three findings are the script lines'. The blank-led ' ; note' gets the
// first-column hint, 'Incremnt' gets 'increment', 'Xy' gets none; each word is shown in lower
// case.
TEST(FormCheck, UnknownCommandsGetAHintOnlyWhenOneFits) {
    const auto findings = CheckText(
        "control=script\nname=S\nline= ; note\nline=Incremnt(v01,\"1\")\nline=Xy(v01)\n"
        "control=form\nstartevent=S\n");
    ASSERT_EQ(findings.size(), 3u) << Show(findings);
    EXPECT_EQ(findings[0].message,
              "unknown command ' ; note' (a comment's ';' must stand in the first column)");
    EXPECT_EQ(findings[1].message, "unknown command 'incremnt' (did you mean 'increment'?)");
    EXPECT_EQ(findings[2].message, "unknown command 'xy'");
}

// An empty text gives exactly one finding, an error, rather than nothing.
TEST(FormCheck, AnEmptyTextIsNoForm) {
    const auto findings = CheckText("");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_NE(findings[0].message.find("holds no order form"), std::string::npos);
}

// --- One mistake a form: the line it is on and what the seller reads ------------------------

struct Mistake {
    // Also the test's name, through the name generator at the end of the table; when line is 0 the
    // severity and message are not looked at.
    const char* name;
    std::string text;  // a whole definition
    int line;          // 0: the form checks clean
    Severity severity;
    std::string message;  // part of the one finding
};

void PrintTo(const Mistake& m, std::ostream* os) {
    *os << m.name;
}

// A form whose start script's first line is definition line 7.
std::string StartScript(const std::string& lines) {
    // startevent=S names S as the start script, so no case gets an extra warning that S is never
    // run.
    return "control=form\npage=One\npage=Two\nstartevent=S\ncontrol=script\nname=S\n" + lines;
}

// A control record on page 0 of a one-page form, its first key on line 5.
std::string OneControl(const std::string& kind, const std::string& keys) {
    // page=0 comes right after control=, so every key given applies to this record and not to the
    // control before it.
    return "control=form\npage=One\ncontrol=" + kind + "\npage=0\n" + keys;
}

// 64 characters that are all hexadecimal digits: the length and alphabet the public-value cases
// expect.
const std::string kKey64(64, 'A');

class MistakeTest : public testing::TestWithParam<Mistake> {};

TEST_P(MistakeTest, IsTheOneFindingOnItsLine) {
    const Mistake& m = GetParam();
    const auto findings = CheckText(m.text);
    if (m.line == 0) {
        EXPECT_TRUE(findings.empty()) << Show(findings);
        return;
    }
    ASSERT_EQ(findings.size(), 1u) << Show(findings);
    EXPECT_EQ(findings[0].line, m.line) << Show(findings);
    EXPECT_EQ(findings[0].severity, m.severity) << Show(findings);
    EXPECT_NE(findings[0].message.find(m.message), std::string::npos) << Show(findings);
}

// The clean cases mark what the checker leaves alone: a bare 0 counts as 0 anyway, a text
// comparison takes a bare word as its text, TRUE in capitals switches readonly on, a spin value
// that later limits hold is kept, and one Alt key on different pages is no clash. A three-digit
// reference is no variable in every role: as a result it writes v00, as text it is read as itself,
// as a number it counts as 0.
INSTANTIATE_TEST_SUITE_P(
    CheckFinds, MistakeTest,
    testing::Values(
        // Where a number is read, only a quoted number or a variable is one.
        Mistake{"BareNumber", StartScript("line=Round(v05,2)\n"), 7, W,
                "argument 2 is 2 without quotes, which counts as 0: write \"2\""},
        Mistake{"BareZeroMeansZero", StartScript("line=Round(v05,0)\n"), 0, W, ""},
        Mistake{"BareWordAsNumber", StartScript("line=Increment(v01,Qty)\n"), 7, W,
                "argument 2 'Qty' is a bare word, which counts as 0"},
        Mistake{"BareNumberInANumberComparison",
                StartScript("line=GoToIf(v01,>,number,5,L)\nline=Label(L)\n"), 7, W,
                "argument 4 is 5 without quotes"},
        Mistake{"BareWordInATextComparison",
                StartScript("line=GoToIf(v01,=,string,abc,L)\nline=Label(L)\n"), 0, W, ""},
        Mistake{"BareItemNumber",
                "control=form\npage=P\nstartevent=S\ncontrol=listbox\npage=0\nname=Box\n"
                "control=script\nname=S\nline=SetComponent(Box.itemindex,2)\n",
                9, W, "argument 2 is 2 without quotes"},
        // The seller's public value is taken as written.
        Mistake{"ShortPublicValue",
                StartScript("line=ReportEncryptStart(" + std::string(63, 'a') + ")\n"), 7, E,
                "the seller's public value has 63 hexadecimal digits; it needs 64"},
        Mistake{"QuotedPublicValue", StartScript("line=ReportEncryptStart(\"" + kKey64 + "\")\n"),
                7, E,
                "holds '\"', which is no hexadecimal digit (the value is taken as written: "
                "leave out the quotes)"},
        Mistake{"NoHexPublicValue",
                StartScript("line=ReportEncryptStart(" + kKey64.substr(1) + "G)\n"), 7, E,
                "holds 'G', which is no hexadecimal digit"},
        Mistake{"GoodPublicValue", StartScript("line=ReportEncryptStart(" + kKey64 + ")\n"), 0, E,
                ""},
        Mistake{"UnclosedQuote", StartScript("line=Assign(v11,\"total)\n"), 7, W,
                "a quote is never closed"},
        Mistake{"NoClosingParenthesis", StartScript("line=Multiply(v05,v02\n"), 7, W,
                "no closing ')'"},
        // A result that is no variable goes to v00.
        Mistake{"OneDigitVariable", StartScript("line=Assign(v1,\"5\")\n"), 7, W,
                "argument 1 'v1' is no variable: the command writes its result to v00 (variables "
                "are v00 to v99, with two digits)"},
        Mistake{"ControlNameAsResult", StartScript("line=Assign(Total,\"5\")\n"), 7, W,
                "argument 1 'Total' is no variable: the command writes its result to v00"},
        Mistake{"QuotedVariable", StartScript("line=Assign(\"v04\",\"x\")\n"), 7, W,
                "(a variable is written without quotes)"},
        Mistake{"UpperCaseVariable", StartScript("line=Length(V05)\n"), 7, W,
                "(variables are written with a lower-case v)"},
        Mistake{"ThreeDigitResult", StartScript("line=Increment(v100,\"1\")\n"), 7, W,
                "'v100' is no variable: the command writes its result to v00"},
        Mistake{"ThreeDigitText", StartScript("line=Assign(v05,v100)\n"), 7, W,
                "argument 2 'v100' is no variable: it is read as that text itself"},
        Mistake{"ThreeDigitNumber", StartScript("line=Increment(v05,v005)\n"), 7, W,
                "argument 2 'v005' is no variable: as a bare word it counts as 0"},
        // Keys written before the record's page line change the control before it.
        Mistake{"NameBeforePage",
                "control=form\npage=One\ncontrol=edit\npage=0\nname=Size\ncontrol=combobox\n"
                "name=Product\npage=0\n",
                7, W,
                "'name=Product' comes before this record's 'page' line (line 8): it changes the "
                "edit created before it (line 4); write 'page' first"},
        // Switches and choices the reader does not know.
        Mistake{"CheckedOne", OneControl("checkbox", "checked=1\n"), 5, W,
                "'checked=1' switches checked off: only true switches it on"},
        Mistake{"ReadOnlyYes", OneControl("edit", "readonly=yes\n"), 5, W,
                "'readonly=yes' switches readonly off"},
        Mistake{"ReadOnlyTrueInCapitals", OneControl("memo", "readonly=TRUE\n"), 0, W, ""},
        Mistake{"BoldYes", OneControl("label", "caption=x\nbold=yes\n"), 6, W,
                "'bold=yes' makes the label bold, as any value of 'bold' does: write bold=true"},
        Mistake{"BoldFalse", OneControl("label", "caption=x\nbold=false\n"), 6, W,
                "leave the line out for normal text"},
        Mistake{"AlignMisspelt", OneControl("label", "align=rigth\n"), 5, W,
                "'align=rigth' is no alignment (right, center or left): the label stays "
                "left-aligned (did you mean 'right'?)"},
        Mistake{"ScrollBarsMisspelt", OneControl("memo", "scrollbars=vertcal\n"), 5, W,
                "the memo gets no scroll bars (did you mean 'vertical'?)"},
        Mistake{"DecimalPoint", "control=form\ndecimal=.\npage=P\n", 2, W,
                "'decimal=.' changes nothing"},
        // Spin edit limits.
        Mistake{"CrossedLimits", OneControl("spinedit", "minvalue=10\nmaxvalue=5\nvalue=7\n"), 6, W,
                "the limits are crossed: minvalue 10 is above maxvalue 5"},
        Mistake{"ValueBeforeLimits", OneControl("spinedit", "value=5\nminvalue=1\nmaxvalue=3\n"), 5,
                W,
                "'value=5' comes before the limits 1 to 3 (line 7), which do not hold it: the "
                "spin edit shows 5"},
        Mistake{"ValueBeforeLimitsThatHoldIt",
                OneControl("spinedit", "value=2\nminvalue=1\nmaxvalue=3\n"), 0, W, ""},
        Mistake{"ValueAfterLimits", OneControl("spinedit", "minvalue=1\nmaxvalue=3\nvalue=5\n"), 0,
                W, ""},
        // A page that is not there, in the seller's words.
        Mistake{"PageOutOfRange", "control=form\npage=A\npage=B\ncontrol=edit\npage=4\n", 5, E,
                "page=4 names no page: the form has 2 pages, numbered 0 to 1"},
        // One Alt key for two controls the customer can reach at the same time.
        Mistake{"TabAndButtonShareAKey",
                "control=form\npage=&Send\ncontrol=button\npage=0\ncaption=&Save\n", 5, W,
                "Alt+S belongs to button '&Save' and to the tab '&Send' (line 2) alike"},
        Mistake{"TwoButtonsOnOnePage",
                "control=form\npage=P\ncontrol=button\npage=0\ncaption=&Add\ncontrol=checkbox\n"
                "page=0\ntop=40\ncaption=g&ift &wrap\ncontrol=button\npage=0\ntop=80\n"
                "caption=&apply\n",
                13, W, "Alt+A belongs to button '&apply' and to button '&Add' (line 5)"},
        Mistake{"SameKeyOnDifferentPages",
                "control=form\npage=One\npage=Two\ncontrol=button\npage=0\ncaption=&Add\n"
                "control=button\npage=1\ncaption=&Agree\ncontrol=button\npage=1\ntop=40\n"
                "caption=Fish && &Chips\n",
                0, W, ""}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

TEST(FormCheck, ARightAlignedLabelSetAfterItsCaptionIsMeasured) {
    DefinitionReading reading;
    const auto findings =
        CheckText(OneControl("label",
                             "left=370\nwidth=53\ncaption=$0.00\nalign=right\nbold=true\n"
                             "control=label\npage=0\nleft=10\nwidth=50\nalign=right\ncaption=ok\n"
                             "control=label\npage=0\ncaption=x\nalign=right\nleft=200\n"),
                  &reading);
    EXPECT_TRUE(findings.empty()) << Show(findings);
    // Only the first keeps an edge its caption gave it; the third was placed after the align.
    ASSERT_EQ(reading.lateRightAligns.size(), 1u);
    const LateRightAlign& late = reading.lateRightAligns[0];
    EXPECT_EQ(late.control, 0u);
    EXPECT_EQ(late.alignLine, 8);
    EXPECT_EQ(late.captionLine, 7);
    EXPECT_EQ(late.writtenRight, 423);

    // As the toolkit measured it: 370 + the caption's width.
    std::vector<PlacedControl> placed = {
        {5, ControlKind::Label, "Total", "$0.00", 0, 370, 280, 36, 15}};
    // The placed rectangle is left 370, width 36, so it ends at 406, not 423, and the check
    // reports on the align line, quoting both edges.
    const auto measured = CheckLateRightAligns(reading.lateRightAligns, placed);
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].line, 8);
    EXPECT_EQ(measured[0].message,
              "align=right comes after the text was set (line 7): label 'Total' keeps the right "
              "edge that text gave it, at 406, not at left+width (423), and a new caption grows "
              "to the left from there; write align=right before caption");
    // 387+36 ends at the written 423, so nothing is reported.
    placed[0].left = 423 - 36;
    EXPECT_TRUE(CheckLateRightAligns(reading.lateRightAligns, placed).empty());
}

// --- Layout, on rectangles ----------------------------------------------------------------

struct LayoutCase {
    const char* name;
    std::vector<PlacedControl> controls;
    std::vector<std::string> want;  // parts of the messages, in order; none: clean
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the caption last so captionless controls can leave it out; the braces fill PlacedControl
// in its own order: line, kind, name, caption, page, then the rectangle.
PlacedControl At(int line, ControlKind kind, const char* name, int page, int left, int top,
                 int width, int height, const char* caption = "") {
    return {line, kind, name, caption, page, left, top, width, height};
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// Both pages get the same bounds and the window its own; the right edge 423 and bottom edge 260
// that the messages quote come from the page bounds. Findings are matched to want in order, each
// by containment.
TEST_P(LayoutTest, FindsWhatTheCustomerCannotSee) {
    const auto findings =
        CheckLayout(GetParam().controls, {{423, 260, 4, 29}, {423, 260, 4, 29}}, {431, 293});
    ASSERT_EQ(findings.size(), GetParam().want.size()) << Show(findings);
    for (std::size_t i = 0; i < findings.size(); ++i)
        EXPECT_NE(findings[i].message.find(GetParam().want[i]), std::string::npos)
            << Show(findings);
}

constexpr ControlKind kLabel = ControlKind::Label, kEdit = ControlKind::Edit,
                      kButton = ControlKind::Button;

// Worked numbers: the long label starts at 10 and the edit at 60, leaving 50 pixels for 168; Send
// ends at 250+25=275, below 260; Town ends at 400+121=521, past 423. B starts at 33 inside A's 10
// to 35 and C at 108 inside A's 10 to 110, two pixels that count as no overlap; a zero-sized list
// box is skipped; a page -1 control is checked against a page's controls and, at 475 by 305,
// against the window's 431 by 293.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutTest,
    testing::Values(
        LayoutCase{
            "SideBySide",
            {At(1, kLabel, "", 0, 10, 10, 40, 15, "Name"), At(2, kEdit, "Name", 0, 60, 8, 120, 25)},
            {}},
        LayoutCase{"LabelRunsUnderTheEditToItsRight",
                   {At(1, kLabel, "", 0, 10, 10, 168, 15, "Your name, please"),
                    At(2, kEdit, "Name", 0, 60, 8, 120, 25)},
                   {"label \"Your name, please\" is cut off by edit 'Name' (line 2): its text "
                    "needs 168 pixels, 50 are free"}},
        LayoutCase{"EditCoversALabel",
                   {At(1, kLabel, "", 0, 20, 10, 40, 15, "Hidden"),
                    At(2, kEdit, "Name", 0, 10, 8, 120, 25)},
                   {"edit 'Name' covers label \"Hidden\" (line 1)"}},
        LayoutCase{"PastTheBottomEdge",
                   {At(1, kButton, "Send", 1, 10, 250, 75, 25)},
                   {"button 'Send' does not fit on page 1: its bottom edge at 275 is past the "
                    "bottom edge at 260"}},
        LayoutCase{"PastTheRightEdge",
                   {At(1, kEdit, "Town", 0, 400, 10, 121, 25)},
                   {"its right edge at 521 is past the right edge at 423"}},
        LayoutCase{"FramesThatShareTwoPixelsAreNoOverlap",
                   {At(1, kEdit, "A", 0, 10, 10, 100, 25), At(2, kEdit, "B", 0, 10, 33, 100, 25),
                    At(3, kButton, "C", 0, 108, 10, 75, 25)},
                   {}},
        LayoutCase{"DifferentPagesNeverOverlap",
                   {At(1, kEdit, "A", 0, 10, 10, 100, 25), At(2, kEdit, "B", 1, 10, 10, 100, 25)},
                   {}},
        LayoutCase{"AHiddenListBoxIsNoControlToSee",
                   {At(1, ControlKind::ListBox, "Store", 0, 10, 10, 0, 0),
                    At(2, kEdit, "B", 0, 10, 10, 100, 25)},
                   {}},
        LayoutCase{"TheWindowsOwnControlCoversAPage",
                   {At(1, kLabel, "Total", 1, 380, 240, 40, 15, "$0.00"),
                    At(2, kButton, "Help", -1, 340, 260, 75, 25)},
                   {"button 'Help' covers label 'Total' (line 1)"}},
        LayoutCase{"OnTheWindowItself",
                   {At(1, kButton, "Help", -1, 400, 280, 75, 25)},
                   {"does not fit on the window"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
