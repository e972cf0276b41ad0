// The report buffer and the commands that fill it and ask the customer.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "interpreter.h"
#include "report_commands.h"
#include "string_commands.h"

namespace {

// Records every box as its title, a colon and the text, and feeds the queued answers to Confirm
// boxes only, oldest first; any other box, and a Confirm once the queue is empty, answers true.
struct FakeHost : ScriptHost {
    std::vector<std::string> boxes;
    std::deque<bool> answers;
    bool ShowBox(BoxKind kind, const std::string& text) override {
        boxes.push_back(std::string(BoxTitle(kind)) + ": " + text);
        if (kind != BoxKind::Confirm || answers.empty()) return true;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void RequestExit() override {}
};

struct Engine {
    FormModel model;
    CommandTable table;
    FakeHost host;
    ReportBuffer report;
    // Members are built in declaration order, so model, table and host exist before in is
    // constructed from them.
    Interpreter in{model, table, host};

    explicit Engine(std::vector<std::string> lines) {
        RegisterReportCommands(table, report);
        RegisterStringCommands(table);
        model.scripts.push_back({"S", std::move(lines)});
    }
    void Run() { in.RunScript("S"); }
};

}  // namespace

// Each CR LF pair ends a line, so v01 gives "a", "b" and an empty line after its last pair, while
// v02's lone LF and lone CR stay inside one line; Text then ends every one of the six lines with
// CR LF.
TEST(ReportAddLine, SplitsAtCrLfOnly) {
    Engine e(
        {"ReportAddLine(\"\")", "ReportAddLine(v01)", "ReportAddLine(v02)", "ReportAddLine()"});
    e.in.SetVariable(1, "a\r\nb\r\n");
    e.in.SetVariable(2, "lone\nfeed\rreturn");
    e.Run();
    EXPECT_EQ(e.report.Lines(),
              (std::vector<std::string>{"", "a", "b", "", "lone\nfeed\rreturn", ""}));
    EXPECT_EQ(e.report.Text(), "\r\na\r\nb\r\n\r\nlone\nfeed\rreturn\r\n\r\n");
}

TEST(ReportClear, EmptiesTheReport) {
    Engine e({"ReportAddLine(\"x\")", "ReportClear", "ReportAddLine(\"y\")", "ReportClear()"});
    e.Run();
    EXPECT_TRUE(e.report.Lines().empty());
    EXPECT_EQ(e.report.Text(), "");
}

// The Information box takes no answer, so the three queued answers go to the three Confirm boxes
// in order: true writes "1" to v05, then false is written as "0" to v00 and to v06.
TEST(Messages, BoxesAndAnswers) {
    Engine e({"Message(v01)", "Assign(v05,\"Proceed?\")", "MessageOkCancel(v05)",
              "MessageOkCancel(\"Again?\")", "MessageOkCancel(v06)"});
    e.host.answers = {true, false, false};
    e.Run();
    EXPECT_EQ(e.host.boxes, (std::vector<std::string>{"Information: ", "Confirm: Proceed?",
                                                      "Confirm: Again?", "Confirm: "}));
    EXPECT_EQ(e.in.Variable(5), "1");
    EXPECT_EQ(e.in.Variable(0), "0");  // a quoted question answers into v00
    EXPECT_EQ(e.in.Variable(6), "0");
}
