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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Finding> CheckText(const std::string& text, DefinitionReading* out = nullptr) {
    NullFormBuilder builder;
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = reading.findings;
    for (auto& f : CheckScripts(reading)) findings.push_back(f);
    SortFindings(findings);
    if (out) *out = std::move(reading);
    return findings;
}

std::string Show(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& f : findings)
        text += std::to_string(f.line) +
                (f.severity == Severity::Error ? " error: " : " warning: ") + f.message + "\n";
    return text;
}

struct Seeded {
    int line;
    Severity severity;
    std::string text;  // part of the message
};

void PrintTo(const Seeded& s, std::ostream* os) {
    *os << "line " << s.line << ": " << s.text;
}

const std::string kSeeded = OF_SOURCE_DIR "/tests/fixtures/definitions/seeded_mistakes.form";

class SeededMistakeTest : public testing::TestWithParam<Seeded> {
  protected:
    static void SetUpTestSuite() { findings_ = CheckText(ReadFile(kSeeded)); }
    static std::vector<Finding> findings_;
};
std::vector<Finding> SeededMistakeTest::findings_;

TEST_P(SeededMistakeTest, IsReportedOnItsLine) {
    const Seeded& want = GetParam();
    bool found = false;
    for (const auto& f : findings_)
        found |= f.line == want.line && f.severity == want.severity &&
                 f.message.find(want.text) != std::string::npos;
    EXPECT_TRUE(found) << Show(findings_);
}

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
        Seeded{29, E, "page: List index out of bounds (3)"},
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

TEST(FormCheck, ReportsNothingElseAndNoWarningTwice) {
    const auto findings = CheckText(ReadFile(kSeeded));
    // 26 seeded mistakes; a failed "page" line is not also a record without one.
    EXPECT_EQ(findings.size(), 26u) << Show(findings);
}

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

TEST(FormCheck, AnEmptyTextIsNoForm) {
    const auto findings = CheckText("");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_NE(findings[0].message.find("holds no order form"), std::string::npos);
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

PlacedControl At(int line, ControlKind kind, const char* name, int page, int left, int top,
                 int width, int height, const char* caption = "") {
    return {line, kind, name, caption, page, left, top, width, height};
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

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
