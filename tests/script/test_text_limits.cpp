// Scripts that grow text without end stop with a run-time error, not by exhausting memory.
#include <gtest/gtest.h>

#include "interpreter.h"
#include "report_commands.h"
#include "string_commands.h"

namespace {

// Every box gets true and an exit request does nothing, so a run ends only when the script does or
// a ScriptError is thrown.
struct SilentHost : ScriptHost {
    bool ShowBox(BoxKind, const std::string&) override { return true; }
    void RequestExit() override {}
};

}  // namespace

// v01 is padded to 1048576 characters once, and the loop then adds that line to the report again
// and again until the report limit throws.
TEST(TextLimits, ReportStopsGrowingAt256MB) {
    FormModel model;
    model.scripts.push_back({"Grow",
                             {"Assign(v01,\"x\")", "PadRight(v01,\"1048576\")", "Label(Again)",
                              "ReportAddLine(v01)", "GoTo(Again)"}});
    CommandTable table;
    ReportBuffer report;
    SilentHost host;
    RegisterStringCommands(table);
    RegisterReportCommands(table, report);
    Interpreter in(model, table, host);
    try {
        in.RunScript("Grow");
        FAIL() << "the report grew without end";
    } catch (const ScriptError& error) {
        EXPECT_STREQ(error.what(), "The report is too large: it may hold at most 256 MB");
    }
    // Each line takes 1048578 bytes, so 255 lines hold 267387390 bytes; a 256th would make
    // 268435968, just past 256 × 1048576 = 268435456.
    EXPECT_EQ(report.Lines().size(), 255u);  // each line is 1 MB and its CR LF
    // Clearing the report frees the space it counted, so the limit does not stay reached.
    report.Clear();
    report.AppendReportLine("after ReportClear the report takes lines again");
    EXPECT_EQ(report.Lines().size(), 1u);
}

// 512 MB is 536870912 bytes: two 200000000-byte variables fit, and a third would total 600000000,
// so the third PadRight throws.
TEST(TextLimits, VariablesTogetherStopAt512MB) {
    FormModel model;
    model.scripts.push_back({"Grow",
                             {"PadRight(v01,\"200000000\")", "PadRight(v02,\"200000000\")",
                              "PadRight(v03,\"200000000\")", "Assign(v04,\"not reached\")"}});
    CommandTable table;
    SilentHost host;
    RegisterStringCommands(table);
    Interpreter in(model, table, host);
    EXPECT_THROW(in.RunScript("Grow"), ScriptError);
    EXPECT_EQ(in.Variable(2).size(), 200000000u);
    EXPECT_EQ(in.Variable(3), "");  // the target keeps its old value
    EXPECT_EQ(in.Variable(4), "");
    // With v01 empty, v02 and v03 together hold 400000000 bytes, which fits again.
    in.SetVariable(1, "");  // freeing text makes room again
    in.SetVariable(3, std::string(200000000, ' '));
    EXPECT_EQ(in.Variable(3).size(), 200000000u);
}
