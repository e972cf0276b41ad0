// The interpreter: argument rules, variables, labels and jumps, the loop guard, nested runs,
// unknown commands and run-time errors that end the whole chain.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "command_table.h"
#include "form_model.h"
#include "interpreter.h"
#include "numeric_commands.h"
#include "script_error.h"
#include "script_host.h"
#include "string_commands.h"

namespace {

using Lines = std::vector<std::string>;

// Boxes and exit requests in the order the scripts caused them.
class TranscriptHost : public ScriptHost {
  public:
    // Confirms are always answered yes, and every box is logged as title, colon and text.
    bool ShowBox(BoxKind kind, const std::string& text) override {
        transcript.push_back(std::string(BoxTitle(kind)) + ": " + text);
        return true;
    }
    // Only logs the request, so a script that asks to exit goes on to its next line.
    void RequestExit() override { transcript.push_back("exit"); }

    Lines transcript;
};

// A form model with scripts, the real string and numeric commands, and a recording host.
class InterpreterTest : public testing::Test {
  protected:
    // The numeric commands read the time from the fixed clock given here, so any result that
    // depends on it is the same on every run; reserving kMaxScripts slots keeps Add from
    // reallocating the script list up to that count.
    InterpreterTest() {
        model.scripts.reserve(FormModel::kMaxScripts);
        RegisterStringCommands(table);
        RegisterNumericCommands(table, [] { return LocalTime{2026, 12, 13, 1, 2, 3}; });
    }

    void Add(std::string name, Lines lines) {
        model.scripts.push_back({std::move(name), std::move(lines)});
    }

    // Runs a script as an event would: gives the text of the error that ended the chain.
    std::string Run(const std::string& name) {
        try {
            interpreter.RunScript(name);
        } catch (const ScriptError& error) {
            return error.what();
        }
        return {};
    }

    const std::string& Var(int index) const { return interpreter.Variable(index); }

    FormModel model;
    CommandTable table;
    TranscriptHost host;
    Interpreter interpreter{model, table, host};
};

// --- The argument rules -------------------------------------------------------------------

struct RuleCase {
    // The alternative used matches what each rule returns: int for TargetIndex, std::string for
    // ArgumentText's string_view, Number for ArgumentNumber.
    std::string arg;
    std::variant<int, std::string, Number> result;  // expected value
    std::string error = {};                         // or the run-time error
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << "[" << c.arg << "]";
}

class ArgumentRuleTest : public InterpreterTest, public testing::WithParamInterface<RuleCase> {
  protected:
    // v02 has blanks around its number and v99 holds quote marks, so the tables can show a number
    // read through blanks and quotes kept in a variable's text.
    void SetUp() override {
        interpreter.SetVariable(1, "hello");
        interpreter.SetVariable(2, " 37.00 ");
        interpreter.SetVariable(3, "abc");
        interpreter.SetVariable(99, "\"quoted\"");
    }

    // Checks either outcome: a returned value must match the case and the case must expect no
    // error; a ScriptError must carry exactly the expected text. A case that expects an error but
    // gets a value fails the first expectation.
    template <typename F>
    void Check(F rule) {
        const RuleCase& c = GetParam();
        try {
            const auto value = rule(c.arg);
            EXPECT_TRUE(c.error.empty()) << "no error, but expected " << c.error;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string_view>)
                EXPECT_EQ(value, std::get<std::string>(c.result));
            else
                EXPECT_EQ(value, std::get<T>(c.result));
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
};

class TargetRuleTest : public ArgumentRuleTest {};
TEST_P(TargetRuleTest, GivesTheVariableWritten) {
    Check([this](std::string_view a) { return interpreter.TargetIndex(a); });
}

const std::string kBadAt = "'at' is not a valid integer value";

// In this table only a lower-case v followed by exactly two characters is taken as a reference,
// and those two are then read as an integer from 0 to 99: 'at' and '1x' raise the integer error,
// '-1' the range error. The other shapes, such as 'v5', 'v005', blanks or quotes, silently write
// v00.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetRuleTest,
    testing::Values(RuleCase{"v01", 1}, RuleCase{"v00", 0}, RuleCase{"v99", 99},
                    RuleCase{"v10", 10},
                    // Anything but a variable reference writes v00.
                    RuleCase{"V05", 0}, RuleCase{"v5", 0}, RuleCase{"v005", 0},
                    RuleCase{"\"v01\"", 0}, RuleCase{"", 0}, RuleCase{"Done", 0},
                    RuleCase{" v01", 0}, RuleCase{"v01 ", 0}, RuleCase{"vat", 0, kBadAt},
                    RuleCase{"v1x", 0, "'1x' is not a valid integer value"},
                    RuleCase{"v-1", 0, "Variable v-1 does not exist (v00 to v99)"}));

class TextRuleTest : public ArgumentRuleTest {};
TEST_P(TextRuleTest, GivesTheText) {
    Check([this](std::string_view a) { return interpreter.ArgumentText(a); });
}

// A leading quote drops the first and the last character, whatever the last is: "a loses its a and
// gives the empty text, "a"b keeps a". A variable's text keeps its quotes, and the other shapes
// here, blanks and capitals included, are their own text.
INSTANTIATE_TEST_SUITE_P(
    Table, TextRuleTest,
    testing::Values(RuleCase{"\"abc\"", "abc"}, RuleCase{"\"\"", ""}, RuleCase{"\"", ""},
                    RuleCase{"\"a", ""}, RuleCase{"\"a, b\"", "a, b"},
                    // The last character goes, whatever it is.
                    RuleCase{"\"abc)", "abc"}, RuleCase{"\"a\"b", "a\""}, RuleCase{"v01", "hello"},
                    RuleCase{"v04", ""}, RuleCase{"v99", "\"quoted\""},
                    // Bare words are their own text.
                    RuleCase{"Done", "Done"}, RuleCase{"V01", "V01"}, RuleCase{"5", "5"},
                    RuleCase{" \"x\"", " \"x\""}, RuleCase{"", ""}, RuleCase{"vat", "", kBadAt}));

class NumberRuleTest : public ArgumentRuleTest {};
TEST_P(NumberRuleTest, GivesTheNumber) {
    Check([this](std::string_view a) { return interpreter.ArgumentNumber(a); });
}

// A quoted text or a variable's text is read as a number with surrounding blanks ignored, " 12.5 "
// giving 12.5 and " 37.00 " giving 37; text that is no number gives 0 without an error, and in
// this table only the malformed reference raises one.
INSTANTIATE_TEST_SUITE_P(Table, NumberRuleTest,
                         testing::Values(RuleCase{"\"5\"", Number{5}},
                                         RuleCase{"\" 12.5 \"", Number{12.5L}},
                                         RuleCase{"\"abc\"", Number{0}},
                                         RuleCase{"\"\"", Number{0}}, RuleCase{"v02", Number{37}},
                                         RuleCase{"v03", Number{0}}, RuleCase{"v04", Number{0}},
                                         // A bare word is never read as a number.
                                         RuleCase{"5", Number{0}}, RuleCase{"12.5", Number{0}},
                                         RuleCase{"", Number{0}}, RuleCase{"V02", Number{0}},
                                         RuleCase{"vat", Number{0}, kBadAt}));

// With ',' set, "12.5" is no number and reads as 0, and both General and Fixed write a comma; the
// script adds 1,25 to 1,25 and stores 2,5.
TEST_F(InterpreterTest, CommaSeparatorReadsAndWritesNumbers) {
    interpreter.SetDecimalSeparator(',');
    EXPECT_EQ(interpreter.ArgumentNumber("\"12,5\""), 12.5L);
    EXPECT_EQ(interpreter.ArgumentNumber("\"12.5\""), 0);
    EXPECT_EQ(interpreter.General(2.5L), "2,5");
    EXPECT_EQ(interpreter.Fixed(74, 2), "74,00");

    Add("Sum", {R"(Assign(v01,"1,25"))", R"(Increment(v01,"1,25"))"});
    EXPECT_EQ(Run("Sum"), "");
    EXPECT_EQ(Var(1), "2,5");
}

// Variables live in the interpreter rather than in a run, so First's v05 is still there when
// Second appends to it; ClearVariables empties all kVariables of them.
TEST_F(InterpreterTest, VariablesAreSharedByEveryRunUntilOverwritten) {
    Add("First", {R"(Assign(v05,"kept"))", R"(Assign(v06,"one"))"});
    Add("Second", {R"(Append(v05,"!"))", R"(Assign(v06,"two"))"});
    EXPECT_EQ(Run("First"), "");
    EXPECT_EQ(Run("Second"), "");
    EXPECT_EQ(Var(5), "kept!");
    EXPECT_EQ(Var(6), "two");
    // V05 is a bare word: it writes v00.
    Add("Upper", {R"(Assign(V05,"x"))"});
    EXPECT_EQ(Run("Upper"), "");
    EXPECT_EQ(Var(0), "x");
    EXPECT_EQ(Var(5), "kept!");

    interpreter.ClearVariables();
    for (int i = 0; i < Interpreter::kVariables; ++i) EXPECT_EQ(Var(i), "") << i;
}

// --- Control flow, as scripts ---------------------------------------------------------------

struct Script {
    std::string name;
    Lines lines;
};

struct FlowCase {
    std::string title;
    std::vector<Script> scripts;  // the first one runs; v01 collects a trace
    std::string trace;
    // An empty transcript, the default, means the run must show no box at all.
    Lines transcript = {};
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.title;
}

class FlowTest : public InterpreterTest, public testing::WithParamInterface<FlowCase> {};

// Scripts are added in table order, which decides which of two with one name is found; the first
// one in the case is the one run, and it must end without an error.
TEST_P(FlowTest, RunsAsWritten) {
    for (const auto& s : GetParam().scripts) Add(s.name, s.lines);
    EXPECT_EQ(Run(GetParam().scripts[0].name), "");
    EXPECT_EQ(Var(1), GetParam().trace);
    EXPECT_EQ(host.transcript, GetParam().transcript);
}

// When the label is found, GoTo passes over the 'skipped ' append and the trace is "end"; when
// not, GoTo does nothing and the trace is "skipped end".
Script JumpTo(const std::string& target) {
    return {"Main",
            {"GoTo(" + target + ")", R"(Append(v01,"skipped "))", "Label(Done)",
             R"(Append(v01,"end"))"}};
}

// Label names match without regard to case, blanks counted. With duplicates the first wins:
// GoTo(X) lands on Label(X), appends 1, passes label(x) and appends 2. The backward loop jumps at
// v02 1 and 2, giving three dots. Label(A,B,C) defines A, so the GoToIf to a jumps once while v01
// is "a", then finds "aa" unequal.
INSTANTIATE_TEST_SUITE_P(
    Labels, FlowTest,
    testing::Values(FlowCase{"lower", {JumpTo("done")}, "end"},
                    FlowCase{"upper", {JumpTo("DONE")}, "end"},
                    FlowCase{"same", {JumpTo("Done")}, "end"},
                    FlowCase{"blank is part of the name", {JumpTo(" Done")}, "skipped end"},
                    FlowCase{"no such label", {JumpTo("Elsewhere")}, "skipped end"},
                    FlowCase{"a variable is not resolved", {JumpTo("v02")}, "skipped end"},
                    FlowCase{"duplicates land on the first",
                             {{"Main",
                               {"GoTo(X)", R"(Append(v01,"0"))", "Label(X)", R"(Append(v01,"1"))",
                                "label(x)", R"(Append(v01,"2"))"}}},
                             "12"},
                    FlowCase{"backward loop",
                             {{"Main",
                               {"Label(Top)", R"(Append(v01,"."))", R"(Increment(v02,"1"))",
                                R"(GoToIf(v02,<,number,"3",Top))"}}},
                             "..."},
                    FlowCase{"label lines and extra label arguments do nothing",
                             {{"Main",
                               {"Label(A,B,C)", R"(Append(v01,"a"))", "Label",
                                R"(GoToIf(v01,=,string,"a",a))"}}},
                             "aa"},
                    FlowCase{"labels of another script are not seen",
                             {{"Main", {"RunScript(Sub)", "GoTo(Inner)", R"(Append(v01,"x"))"}},
                              {"Sub", {"Label(Inner)"}}},
                             "x"}));

// The command word is lower-cased and kept with any blanks before the parenthesis, so 'Assign ('
// shows 'assign ' and a line of three blanks is unknown, while an empty line and a line starting
// with ';' are skipped. Each Exit line asks the host once and the run goes on.
INSTANTIATE_TEST_SUITE_P(
    Lines, FlowTest,
    testing::Values(
        FlowCase{"comments and empty lines do nothing",
                 {{"Main", {R"(; Append(v01,"no"))", "", ";", R"(Append(v01,"yes"))"}}},
                 "yes"},
        FlowCase{"command words in any case",
                 {{"Main",
                   {R"(APPEND(v01,"a"))", R"(append(v01,"b"))", "gOtO(end)", R"(Append(v01,"c"))",
                    "LABEL(END)"}}},
                 "ab"},
        FlowCase{"unknown commands show the word and go on",
                 {{"Main",
                   {R"(Assign (v01,"x"))", R"( ;note)", "FooBar(1,2)", "Exit2",
                    R"(Append(v01,"after"))", "   "}}},
                 "after",
                 {"Error: Unknown command: assign ", "Error: Unknown command:  ;note",
                  "Error: Unknown command: foobar", "Error: Unknown command: exit2",
                  "Error: Unknown command:    "}},
        FlowCase{
            "exit asks once per line and the run goes on",
            {{"Main", {"Exit", R"(Append(v01,"a"))", "exit()", "EXIT(now)", R"(Append(v01,"b"))"}}},
            "ab",
            {"exit", "exit", "exit"}}));

// The script name is taken as written: RunScript(v02) runs the script called v02, and the quoted
// name keeps its quotes and is not found. An empty name runs nothing though an unnamed script
// exists. The self-run nests four levels: the fourth finds v02 at 4, jumps to Out and appends, and
// each level it returns to appends at Out too, giving four dots.
INSTANTIATE_TEST_SUITE_P(
    Runs, FlowTest,
    testing::Values(
        FlowCase{"nested run returns to the next line",
                 {{"Main", {R"(Append(v01,"a"))", "RunScript(Sub)", R"(Append(v01,"c"))"}},
                  {"Sub", {R"(Append(v01,"b"))"}}},
                 "abc"},
        FlowCase{"names are case-sensitive",
                 {{"Main", {"RunScript(sub)", R"(Append(v01,"on"))"}},
                  {"Sub", {R"(Append(v01,"wrong"))"}}},
                 "on",
                 {"Warning: Script \"sub\" not found."}},
        FlowCase{"the name is raw: no variable, no quotes taken off",
                 {{"Main", {R"(Assign(v02,"Sub"))", "RunScript(v02)", R"(RunScript("Sub"))"}},
                  {"Sub", {R"(Append(v01,"sub"))"}},
                  {"v02", {R"(Append(v01,"v02"))"}}},
                 "v02",
                 {"Warning: Script \"\"Sub\"\" not found."}},
        FlowCase{"an empty name runs nothing and shows nothing",
                 {{"Main", {"RunScript()", "RunScript", R"(Append(v01,"a"))"}},
                  {"", {R"(Append(v01,"unnamed"))"}}},
                 "a"},
        FlowCase{"the first of two scripts with one name runs",
                 {{"Main", {"RunScript(Twin)"}},
                  {"Twin", {R"(Append(v01,"first"))"}},
                  {"Twin", {R"(Append(v01,"second"))"}}},
                 "first"},
        FlowCase{"a script may run itself",
                 {{"Main",
                   {R"(Increment(v02,"1"))", R"(GoToIf(v02,>,number,"3",Out))", "RunScript(Main)",
                    "Label(Out)", R"(Append(v01,"."))"}}},
                 "...."}));

// --- GoToIf ---------------------------------------------------------------------------------

struct CompareCase {
    std::string left;  // v01 holds it
    std::string line;  // jumps to L when the comparison holds
    bool jumps;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << "v01=[" << c.left << "] " << c.line;
}

class GoToIfTest : public InterpreterTest, public testing::WithParamInterface<CompareCase> {};

// v09 stays empty exactly when the GoToIf jumped over the assignment; no case, unknown operators
// included, may show a box.
TEST_P(GoToIfTest, JumpsWhenTheComparisonHolds) {
    interpreter.SetVariable(1, GetParam().left);
    Add("Main", {GetParam().line, R"(Assign(v09,"fell through"))", "Label(L)"});
    EXPECT_EQ(Run("Main"), "");
    EXPECT_EQ(Var(9), GetParam().jumps ? "" : "fell through");
    EXPECT_TRUE(host.transcript.empty());
}

// Number comparisons read both sides as numbers, so 4.0 equals 4 and the empty v01 and v00 both
// count as 0. In these cases any kind other than the exact lower-case word string compares as
// numbers, so abc and xyz, both 0, are equal and the jump is taken.
INSTANTIATE_TEST_SUITE_P(
    Numbers, GoToIfTest,
    testing::Values(CompareCase{"4.0", R"(GoToIf(v01,<>,number,"4",L))", false},
                    CompareCase{"4.0", R"(GoToIf(v01,=,number,"4",L))", true},
                    CompareCase{"", "GoToIf(v01,>=,number,v00,L)", true},
                    CompareCase{"10", R"(GoToIf(v01,>,number,"9",L))", true},
                    CompareCase{"3", R"(GoToIf(v01,=,number,"5",L))", false},
                    CompareCase{"3", R"(GoToIf(v01,<>,number,"5",L))", true},
                    CompareCase{"3", R"(GoToIf(v01,>,number,"5",L))", false},
                    CompareCase{"3", R"(GoToIf(v01,>=,number,"5",L))", false},
                    CompareCase{"3", R"(GoToIf(v01,<,number,"5",L))", true},
                    CompareCase{"3", R"(GoToIf(v01,<=,number,"5",L))", true},
                    CompareCase{"5", R"(GoToIf(v01,>=,number,"5",L))", true},
                    CompareCase{"5", R"(GoToIf(v01,<=,number,"5.0",L))", true},
                    CompareCase{"5", R"(GoToIf(v01,<,number,"5",L))", false},
                    CompareCase{"-1", R"(GoToIf(v01,<,number,"-0.5",L))", true},
                    CompareCase{"", R"(GoToIf("0.3",=,number," 0.30 ",L))", true},
                    // Bare words count as 0; text that is no number counts as 0.
                    CompareCase{"5", "GoToIf(v01,=,number,5,L)", false},
                    CompareCase{"0", "GoToIf(v01,=,number,abc,L)", true},
                    CompareCase{"abc", R"(GoToIf(v01,=,number,"xyz",L))", true},
                    // Only the exact word "string" compares text.
                    CompareCase{"abc", R"(GoToIf(v01,=,String,"xyz",L))", true},
                    CompareCase{"abc", R"(GoToIf(v01,=,,"xyz",L))", true},
                    CompareCase{"abc", R"(GoToIf(v01,=, string,"xyz",L))", true},
                    CompareCase{"abc", R"(GoToIf(v01,=,"string","xyz",L))", true}));

// Text comparisons go byte by byte and case-sensitively: "10" is below "9" since '1' comes before
// '9', "B" is below "a", a prefix sorts before the longer text and a trailing blank makes two
// texts differ.
INSTANTIATE_TEST_SUITE_P(
    Text, GoToIfTest,
    testing::Values(CompareCase{"4.0", R"(GoToIf(v01,<>,string,"4",L))", true},
                    CompareCase{"B", R"(GoToIf(v01,>,string,"a",L))", false},
                    CompareCase{"B", R"(GoToIf(v01,<,string,"a",L))", true},
                    CompareCase{"10", R"(GoToIf(v01,>,string,"9",L))", false},
                    CompareCase{"abc", R"(GoToIf(v01,=,string,"abc",L))", true},
                    CompareCase{"abc", R"(GoToIf(v01,=,string,"ABC",L))", false},
                    CompareCase{"abc", R"(GoToIf(v01,<>,string,"ABC",L))", true},
                    CompareCase{"abc", "GoToIf(v01,=,string,abc,L)", true},
                    CompareCase{"ab", R"(GoToIf(v01,<,string,"abc",L))", true},
                    CompareCase{"abc", R"(GoToIf(v01,>,string,"ab",L))", true},
                    CompareCase{"", R"(GoToIf(v01,<,string,"a",L))", true},
                    CompareCase{"", R"(GoToIf(v01,=,string,"",L))", true},
                    CompareCase{"a ", R"(GoToIf(v01,=,string,"a",L))", false},
                    // Bytes compare as unsigned codes: e acute (E9) sorts after z.
                    CompareCase{"\xE9", R"(GoToIf(v01,>,string,"z",L))", true},
                    CompareCase{"\xE9", R"(GoToIf(v01,<,string,"z",L))", false},
                    CompareCase{"a\x80", R"(GoToIf(v01,>=,string,"a\x7F",L))", true},
                    CompareCase{"x", R"(GoToIf("b",>,string,"a",L))", true},
                    CompareCase{"same", "GoToIf(v01,=,string,v01,L)", true}));

// An operator that is not exactly one of =, <>, <, <=, >, >=, with no blanks or quotes, makes no
// jump and shows nothing.
INSTANTIATE_TEST_SUITE_P(UnknownOperators, GoToIfTest,
                         testing::Values(CompareCase{"5", R"(GoToIf(v01,=>,number,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01,==,number,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01, =,number,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01,= ,string,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01,"=",number,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01,,number,"1",L))", false},
                                         CompareCase{"1", R"(GoToIf(v01,!=,number,"2",L))",
                                                     false}));

TEST_F(InterpreterTest, GoToIfReadsBothOperandsBeforeTheOperator) {
    Add("Left", {R"(GoToIf(vat,??,number,"1",L))", "Label(L)"});
    Add("Right", {R"(GoToIf(v01,??,string,v1x,L))", "Label(L)"});
    EXPECT_EQ(Run("Left"), kBadAt);
    EXPECT_EQ(Run("Right"), "'1x' is not a valid integer value");
}

// --- The label table and the loop guard -------------------------------------------------------

TEST_F(InterpreterTest, OnlyTheFirst100LabelsAreFound) {
    // L101 is the 101st label, past the 100 the table keeps, so GoTo(L101) finds nothing and falls
    // through to append "a"; L100 is found, skipping "b", and the run ends with "c".
    Lines lines = {"GoTo(L101)", R"(Append(v01,"a"))", "GoTo(L100)", R"(Append(v01,"b"))"};
    for (int i = 1; i <= 101; ++i) lines.push_back("Label(L" + std::to_string(i) + ")");
    lines.push_back(R"(Append(v01,"c"))");
    Add("Many", lines);
    EXPECT_EQ(Run("Many"), "");
    EXPECT_EQ(Var(1), "ac");
    EXPECT_TRUE(host.transcript.empty());
}

TEST_F(InterpreterTest, OneThousandJumpsToALabelRunNormally) {
    // The GoToIf jumps at v02 1 through 1000, a thousand jumps to Top, and falls through at 1001.
    Add("Loop", {"Label(Top)", R"(Increment(v02,"1"))", R"(GoToIf(v02,<=,number,"1000",Top))",
                 R"(Append(v01,"after"))"});
    EXPECT_EQ(Run("Loop"), "");
    EXPECT_EQ(Var(2), "1001");
    EXPECT_EQ(Var(1), "after");
    EXPECT_TRUE(host.transcript.empty());
}

TEST_F(InterpreterTest, The1001stJumpIsRefusedWithAWarningAndTheRunGoesOn) {
    // The thousand jumps at v02 1 to 1000 are allowed; at 1001 the 1001st is refused with a
    // warning and the run goes on to "after". The later GoTo(top) names the same label, case
    // aside, and is refused as well.
    Add("Loop", {"Label(Top)", R"(Increment(v02,"1"))", R"(GoToIf(v02,<=,number,"5000",Top))",
                 R"(Append(v01,"after"))", "GoTo(top)", R"(Append(v01," again"))"});
    EXPECT_EQ(Run("Loop"), "");
    EXPECT_EQ(Var(2), "1001");
    EXPECT_EQ(Var(1), "after again");
    // Every later jump to the label in this run is refused too, each with the warning.
    EXPECT_EQ(host.transcript, (Lines{"Warning: Infinite loop timeout in script \"Loop\".",
                                      "Warning: Infinite loop timeout in script \"Loop\"."}));
}

TEST_F(InterpreterTest, ForwardJumpsCountAndFailedComparisonsDoNot) {
    // Each pass jumps forward to Skip and back to Top; a false GoToIf to Top on every pass
    // looks up nothing, or Top would reach its limit at the 501st pass.
    Add("Passes",
        {"Label(Top)", R"(Increment(v02,"1"))", R"(GoToIf(v02,<,number,"0",Top))", "GoTo(Skip)",
         R"(Append(v01,"x"))", "Label(Skip)", R"(GoToIf(v02,<,number,"2000",Top))"});
    // On pass 1001 the GoTo is the 1001st jump to Skip and is refused, so "x" is appended once,
    // and the GoToIf after it is the 1001st to Top: two warnings, one per label.
    EXPECT_EQ(Run("Passes"), "");
    EXPECT_EQ(Var(2), "1001");
    EXPECT_EQ(Var(1), "x");
    EXPECT_EQ(host.transcript, (Lines{"Warning: Infinite loop timeout in script \"Passes\".",
                                      "Warning: Infinite loop timeout in script \"Passes\"."}));
}

TEST_F(InterpreterTest, JumpCountersBelongToOneRun) {
    Add("Loop", {R"(Assign(v02,"0"))", "Label(Top)", R"(Increment(v02,"1"))",
                 R"(GoToIf(v02,<,number,"1000",Top))"});
    // Runs one after another and runs nested in a loop of the same label name.
    Add("Outer", {"Label(Top)", "RunScript(Loop)", R"(Increment(v03,"1"))",
                  R"(GoToIf(v03,<,number,"3",Top))"});
    // Each run of Loop makes 999 jumps; two runs in a row make 1998 and Outer's three nested runs
    // 2997 jumps to a label called Top, yet no warning appears, so each run counts its own.
    EXPECT_EQ(Run("Loop"), "");
    EXPECT_EQ(Run("Loop"), "");
    EXPECT_EQ(Run("Outer"), "");
    EXPECT_EQ(Var(3), "3");
    EXPECT_TRUE(host.transcript.empty());
}

// --- Run-time errors and nesting ------------------------------------------------------------

TEST_F(InterpreterTest, RunTimeErrorEndsTheWholeChain) {
    // The error in Inner ends Middle and Main as well, leaves the depth at 0 and shows no box: the
    // ScriptError reaches Run's caller instead.
    Add("Main", {R"(Append(v01,"a"))", "RunScript(Middle)", R"(Append(v01,"never"))"});
    Add("Middle", {"RunScript(Inner)", R"(Append(v01,"never"))"});
    Add("Inner", {R"(Append(v01,"b"))", "Append(v01,vat)", R"(Append(v01,"never"))"});
    EXPECT_EQ(Run("Main"), kBadAt);
    EXPECT_EQ(Var(1), "ab");
    EXPECT_EQ(interpreter.Depth(), 0);
    EXPECT_TRUE(host.transcript.empty());

    // The next event runs normally.
    Add("Next", {R"(Append(v01,"c"))"});
    EXPECT_EQ(Run("Next"), "");
    EXPECT_EQ(Var(1), "abc");
}

// The seller's runner prints where an error came from: the innermost line, also after a
// parked error is raised again by the command that caused the nested run.
TEST_F(InterpreterTest, ErrorsKnowTheLineThatRaisedThem) {
    Add("Main", {"; first", "RunScript(Inner)"});
    Add("Inner", {R"(Assign(v01,"x"))", "", R"(Modulo(v01,"0"))"});
    try {
        interpreter.RunScript("Main");
        FAIL() << "no error";
    } catch (const ScriptError& error) {
        ASSERT_TRUE(error.where.has_value());
        EXPECT_EQ(error.where->script, "Inner");
        EXPECT_EQ(error.where->line, 3);
        EXPECT_EQ(error.where->text, R"(Modulo(v01,"0"))");
    }
    EXPECT_FALSE(interpreter.CurrentLocation().has_value());

    // Boxes shown by the interpreter itself come while the line is current.
    struct WhereHost : TranscriptHost {
        Interpreter* in = nullptr;
        bool ShowBox(BoxKind kind, const std::string& text) override {
            const auto at = in->CurrentLocation();
            transcript.push_back(
                text + " @ " +
                (at ? at->script + ":" + std::to_string(at->line) : std::string("-")));
            return TranscriptHost::ShowBox(kind, text);
        }
    } where;
    Interpreter local{model, table, where};
    where.in = &local;
    Add("Typo", {"; x", "Asign(v01,1)"});
    local.RunScript("Typo");
    EXPECT_EQ(where.transcript.front(), "Unknown command: asign @ Typo:2");
}

TEST_F(InterpreterTest, VariableOutsideTheTableIsARunTimeError) {
    // The range error comes before any write: neither v01 nor v00 changes and the second line
    // never runs.
    Add("Main", {R"(Assign(v-1,"x"))", R"(Assign(v01,"never"))"});
    EXPECT_EQ(Run("Main"), "Variable v-1 does not exist (v00 to v99)");
    EXPECT_EQ(Var(1), "");
    EXPECT_EQ(Var(0), "");
}

TEST_F(InterpreterTest, EndlessSelfRunStopsWithAnErrorAtTheDepthLimit) {
    // Each level increments v01 before running Self again, so v01 ends at kMaxDepth: that many
    // levels ran, and the next RunScript raised the error naming the script. The depth returns to
    // 0 after the error.
    Add("Self", {R"(Increment(v01,"1"))", "RunScript(Self)", R"(Append(v02,"never"))"});
    const std::string error = Run("Self");
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    EXPECT_NE(error.find("\"Self\""), std::string::npos) << error;
    EXPECT_EQ(Var(1), std::to_string(Interpreter::kMaxDepth));
    EXPECT_EQ(Var(2), "");
    EXPECT_EQ(interpreter.Depth(), 0);

    // Through another script as well.
    Add("Ping", {"RunScript(Pong)"});
    Add("Pong", {"RunScript(Ping)"});
    EXPECT_NE(Run("Ping").find("nested too deeply"), std::string::npos);
}

TEST_F(InterpreterTest, RunsNestUpToTheDepthLimit) {
    const std::string limit = std::to_string(Interpreter::kMaxDepth);
    // Down stops nesting once v01 reaches the limit, so exactly kMaxDepth levels run, each adding
    // 1 to v02 on its way out: kMaxDepth nested runs are allowed.
    Add("Down", {R"(Increment(v01,"1"))", "GoToIf(v01,>=,number,\"" + limit + "\",Stop)",
                 "RunScript(Down)", "Label(Stop)", R"(Increment(v02,"1"))"});
    EXPECT_EQ(Run("Down"), "");
    EXPECT_EQ(Var(1), limit);
    EXPECT_EQ(Var(2), limit);
}

TEST_F(InterpreterTest, ParkedErrorIsRaisedOnceAndTheFirstWins) {
    // While an EventWait lives the interpreter awaits an event. Of two parked errors only the
    // first is kept; raising it clears it, so the last call throws nothing.
    Interpreter::EventWait wait(interpreter);
    EXPECT_TRUE(interpreter.AwaitingEvent());
    wait.RaiseParkedError();  // nothing parked: nothing happens
    interpreter.ParkError(ScriptError("first"));
    interpreter.ParkError(ScriptError("second"));
    try {
        wait.RaiseParkedError();
        ADD_FAILURE() << "no error raised";
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_NO_THROW(wait.RaiseParkedError());
}

TEST_F(InterpreterTest, AWaitEndsWithItsWriteAndLeavesNothingParked) {
    {
        // A wait built with false turns the awaiting off for its own scope, and the outer wait's
        // state comes back when it ends; ending the outer wait drops an error still parked, so the
        // next wait finds none.
        Interpreter::EventWait write(interpreter);
        {
            // The event's own run waits for nothing until it writes in its turn.
            Interpreter::EventWait run(interpreter, false);
            EXPECT_FALSE(interpreter.AwaitingEvent());
        }
        EXPECT_TRUE(interpreter.AwaitingEvent());
        // A write that failed itself: the error parked for it must not outlive it.
        interpreter.ParkError(ScriptError("stale"));
    }
    EXPECT_FALSE(interpreter.AwaitingEvent());
    Interpreter::EventWait next(interpreter);
    EXPECT_NO_THROW(next.RaiseParkedError());
}

// --- The command table ----------------------------------------------------------------------

TEST_F(InterpreterTest, RegisteredWordsAreCommandsAndOthersAreUnknown) {
    Lines seen;
    // The word is registered in lower case and a line's command word is lower-cased before lookup,
    // so Beep and BEEP both reach it; BEEP has no arguments, so argCount is 0 and Arg(1) gives the
    // empty text, while v01 is resolved to "one". Find takes the word as given: "BEEP" is not
    // found.
    table.Register("beep", [&seen](Interpreter& in, const ScriptLine& line) {
        seen.push_back(std::string(in.ArgumentText(line.Arg(1))) + "/" +
                       std::to_string(line.argCount));
    });
    Add("Main", {R"(Beep("a"))", "BEEP", R"(beep(v01,2,3))", "Boop"});
    interpreter.SetVariable(1, "one");
    EXPECT_EQ(Run("Main"), "");
    EXPECT_EQ(seen, (Lines{"a/1", "/0", "one/3"}));
    EXPECT_EQ(host.transcript, (Lines{"Error: Unknown command: boop"}));

    // A later registration of the same word replaces the earlier one.
    table.Register("beep", [&seen](Interpreter&, const ScriptLine&) { seen.push_back("new"); });
    Add("Again", {"Beep"});
    EXPECT_EQ(Run("Again"), "");
    EXPECT_EQ(seen.back(), "new");
    EXPECT_EQ(table.Find("BEEP"), nullptr);
    EXPECT_NE(table.Find("beep"), nullptr);
}

TEST(FindScriptTest, FirstExactMatch) {
    FormModel model;
    model.scripts = {{"Total", {}}, {"total", {}}, {"Total", {}}, {"", {}}};
    // Lookup is by exact bytes and gives the first index: the second "Total" at index 2 is never
    // returned, and other case or a trailing blank finds nothing.
    EXPECT_EQ(FindScript(model, "Total"), 0u);
    EXPECT_EQ(FindScript(model, "total"), 1u);
    EXPECT_EQ(FindScript(model, "TOTAL"), std::nullopt);
    EXPECT_EQ(FindScript(model, "Total "), std::nullopt);
}

TEST(ErrorBoxTextTest, AddsAFullStopAfterCharactersAboveIt) {
    // A full stop is added when the last byte, read unsigned, is above '.': 'o', '/' and E9 get
    // one, while ')', '"' and '.' itself do not, nor does the empty text.
    EXPECT_EQ(ErrorBoxText("Division by zero"), "Division by zero.");
    EXPECT_EQ(ErrorBoxText("'at' is not a valid integer value"),
              "'at' is not a valid integer value.");
    EXPECT_EQ(ErrorBoxText("List index out of bounds (5)"), "List index out of bounds (5)");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("Script \"x\""), "Script \"x\"");
    EXPECT_EQ(ErrorBoxText("path/"), "path/.");
    EXPECT_EQ(ErrorBoxText("caf\xE9"), "caf\xE9.");  // compared as an unsigned code
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
