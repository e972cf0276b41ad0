// Cutting a script line into its command word and up to six raw arguments.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "script_line.h"

namespace {

struct SplitCase {
    std::string line;
    std::string command;
    std::vector<std::string> args;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "[" << c.line << "]";
}

class SplitScriptLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitScriptLineTest, GivesTheWordAndRawArguments) {
    const ScriptLine cut = SplitScriptLine(GetParam().line);
    EXPECT_EQ(cut.command, GetParam().command);
    std::vector<std::string> args;
    for (int i = 1; i <= cut.argCount; ++i) args.emplace_back(cut.Arg(i));
    EXPECT_EQ(args, GetParam().args);
    // Slots the line does not fill are empty.
    for (int i = cut.argCount + 1; i <= ScriptLine::kMaxArguments; ++i)
        EXPECT_TRUE(cut.Arg(i).empty()) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitScriptLineTest,
    testing::Values(
        // Words without parentheses, and empty parentheses: no arguments.
        SplitCase{"ReportClear", "reportclear", {}}, SplitCase{"ReportClear()", "reportclear", {}},
        SplitCase{"EXIT", "exit", {}}, SplitCase{"", "", {}}, SplitCase{"Exit ", "exit ", {}},
        // Comments: only a ";" in the first column.
        SplitCase{"; Assign(v01,\"x\")", ";", {}}, SplitCase{";", ";", {}},
        SplitCase{" ; note", " ; note", {}}, SplitCase{" ;x(a)", " ;x", {"a"}},
        // Nothing is trimmed, and only A to Z change case.
        SplitCase{"Assign (v01,\"x\")", "assign ", {"v01", "\"x\""}},
        SplitCase{"Assign(v01, \"x\")", "assign", {"v01", " \"x\""}},
        SplitCase{"GoTo( Done)", "goto", {" Done"}},
        SplitCase{"MiXeD(Keeps,CASE)", "mixed", {"Keeps", "CASE"}},
        SplitCase{"\xC4nderung(x)", "\xC4nderung", {"x"}},
        SplitCase{
            "GoToIf(v01,=,string,\"\",Done)", "gotoif", {"v01", "=", "string", "\"\"", "Done"}},
        // Quotes protect commas and parentheses while an odd number has been seen.
        SplitCase{"Prefix(v03,\"a, b\")", "prefix", {"v03", "\"a, b\""}},
        SplitCase{"Message(\"(x), y\")", "message", {"\"(x), y\""}},
        SplitCase{"Message(\"abc)", "message", {"\"abc)"}},
        SplitCase{"Assign(v01,\"a\"\"b,c\",d)", "assign", {"v01", "\"a\"\"b,c\"", "d"}},
        SplitCase{"Assign(v01,\"a\"b,c)", "assign", {"v01", "\"a\"b", "c"}},
        SplitCase{"Assign(v01,x\"y,z\")", "assign", {"v01", "x\"y,z\""}},
        // Empty arguments between commas still count.
        SplitCase{"Copy(,)", "copy", {"", ""}},
        SplitCase{"Copy(v01,,\"3\")", "copy", {"v01", "", "\"3\""}},
        SplitCase{"Copy( )", "copy", {" "}},
        // The first "(" opens the arguments; the first ")" outside quotes closes them.
        SplitCase{"Say\"(x)", "say\"", {"x"}}, SplitCase{"F((a),b)", "f", {"(a"}},
        SplitCase{"F(a)(b)", "f", {"a"}}, SplitCase{"F(a) trailing, \"junk", "f", {"a"}},
        // A missing ")" runs to the line's end.
        SplitCase{"Append(v01,\"x\"", "append", {"v01", "\"x\""}}, SplitCase{"F(", "f", {}},
        SplitCase{"F(a,", "f", {"a", ""}},
        // Six slots: a seventh argument and beyond are dropped.
        SplitCase{"F(1,2,3,4,5,6)", "f", {"1", "2", "3", "4", "5", "6"}},
        SplitCase{"F(1,2,3,4,5,6,7,8)", "f", {"1", "2", "3", "4", "5", "6"}},
        SplitCase{"F(1,2,3,4,5,\"6,7\",8)", "f", {"1", "2", "3", "4", "5", "\"6,7\""}}));

TEST(SplitScriptLineTest, ArgumentsAreViewsIntoTheLine) {
    const std::string line = "Assign(v01,\"some text\")";
    const ScriptLine cut = SplitScriptLine(line);
    EXPECT_EQ(cut.Arg(2).data(), line.data() + 11);
}

}  // namespace
