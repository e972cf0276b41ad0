// The number commands case by case on one variable, the clock, the card check, the error
// paths, and the golden scripts under golden/values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "value_commands_fixture.h"

namespace {

using value_test::CheckLineCase;
using value_test::LineCase;
using value_test::ScriptWorld;

// Expected error texts shared by the tables and the fault test; in each table row they fill the
// fourth field, beside v01's starting text, the script line and v01's expected text.
const std::string kInvalid = "Invalid floating point operation";
const std::string kZeroDivide = "Floating point division by zero";
const std::string kOverflow = "Floating point overflow";

// Value-parameterised fixture: each INSTANTIATE_TEST_SUITE_P below feeds it one table of LineCase
// rows, and each row becomes its own test.
class NumericCommandLine : public ::testing::TestWithParam<LineCase> {};
TEST_P(NumericCommandLine, GivesTheTableResult) {
    // All checking lives in CheckLineCase, so a new case needs only a new row in a table.
    CheckLineCase(GetParam());
}

// Results are written with 15 significant digits; text that is no number counts as 0.
// clang-format off
INSTANTIATE_TEST_SUITE_P(IncrementDecrement, NumericCommandLine, ::testing::Values(
    LineCase{"", R"(Increment(v01,"37"))", "37"},
    LineCase{"", R"(Increment(v01,"  37.00  "))", "37"},
    LineCase{"37.00", R"(Increment(v01,"0"))", "37"},
    LineCase{"abc", R"(Increment(v01,"0"))", "0"},
    LineCase{"$37", R"(Increment(v01,"1"))", "1"},
    LineCase{"0.1", R"(Increment(v01,"0.2"))", "0.3"},
    LineCase{"5", R"(Increment(v01,5))", "5"},
    LineCase{"5", R"(Increment(v01,"5"))", "10"},
    LineCase{"-0.5", R"(Increment(v01,"0.5"))", "0"},
    LineCase{"999999999999999", R"(Increment(v01,"0.5"))", "1E15"},
    LineCase{"0.0001", R"(Increment(v01,"0"))", "0.0001"},
    LineCase{"0.000015", R"(Increment(v01,"0"))", "1.5E-5"},
    LineCase{"-1234567.891", R"(Increment(v01,"1E-3"))", "-1234567.89"},
    LineCase{"123456789012344.5", R"(Increment(v01,"0"))", "123456789012345"},  // a half raises
    LineCase{"-123456789012344.5", R"(Increment(v01,"0"))", "-123456789012345"},
    LineCase{"1E4932", R"(Increment(v01,"1E4932"))", "", kOverflow},
    LineCase{"10", R"(Decrement(v01,"2.5"))", "7.5"},
    LineCase{"0", R"(Decrement(v01,"1"))", "-1"},
    LineCase{"-1E4932", R"(Decrement(v01,"1E4932"))", "", kOverflow},
    LineCase{"1", R"(Decrement(v01,vat))", "", "'at' is not a valid integer value"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(MultiplyDivide, NumericCommandLine, ::testing::Values(
    LineCase{"37", R"(Multiply(v01,"2"))", "74"},
    LineCase{"1,5", R"(Multiply(v01,"2"))", "0"},
    LineCase{"1E3000", R"(Multiply(v01,"1E3000"))", "", kOverflow},
    LineCase{"10", R"(Divide(v01,"4"))", "2.5"},
    LineCase{"1", R"(Divide(v01,"3"))", "0.333333333333333"},
    LineCase{"2", R"(Divide(v01,"3"))", "0.666666666666667"},
    LineCase{"-2", R"(Divide(v01,"3"))", "-0.666666666666667"},
    LineCase{"5", R"(Divide(v01,"0"))", "0"},
    LineCase{"5", R"(Divide(v01,v02))", "0"},
    LineCase{"0", R"(Divide(v01,"0"))", "0"},
    LineCase{"1E4000", R"(Divide(v01,"1E-4000"))", "0"},
    LineCase{"1E-4000", R"(Divide(v01,"1E4000"))", "0"}));
// clang-format on

// Operands round halves-to-even to 32-bit whole numbers; the remainder has the dividend's sign.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Modulo, NumericCommandLine, ::testing::Values(
    LineCase{"7", R"(Modulo(v01,"3"))", "1"},
    LineCase{"-7", R"(Modulo(v01,"3"))", "-1"},
    LineCase{"7", R"(Modulo(v01,"-3"))", "1"},
    LineCase{"7.5", R"(Modulo(v01,"2"))", "0"},
    LineCase{"6.5", R"(Modulo(v01,"4"))", "2"},
    LineCase{"2147483647", R"(Modulo(v01,"2"))", "1"},
    LineCase{"-2147483648", R"(Modulo(v01,"-1"))", "0"},
    LineCase{"7", R"(Modulo(v01,"0"))", "", "Division by zero"},
    LineCase{"7", R"(Modulo(v01,"0.5"))", "", "Division by zero"},
    LineCase{"7", R"(Modulo(v01,v02))", "", "Division by zero"},
    LineCase{"1E10", R"(Modulo(v01,"3"))", "", kInvalid},
    LineCase{"7", R"(Modulo(v01,"-2147483649"))", "", kInvalid}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Power, NumericCommandLine, ::testing::Values(
    LineCase{"2", R"(Power(v01,"10"))", "1024"},
    LineCase{"2", R"(Power(v01,"-1"))", "0.5"},
    LineCase{"0", R"(Power(v01,"0"))", "1"},
    LineCase{"abc", R"(Power(v01,"0"))", "1"},
    LineCase{"9", R"(Power(v01,"0.5"))", "3"},
    LineCase{"2", R"(Power(v01,"0.5"))", "1.4142135623731"},
    LineCase{"-2", R"(Power(v01,"3"))", "-8"},
    LineCase{"-2", R"(Power(v01,"-2"))", "0.25"},
    LineCase{"-1", R"(Power(v01,"2147483647"))", "-1"},
    LineCase{"0", R"(Power(v01,"2.5"))", "0"},
    LineCase{"1.1", R"(Power(v01,"2"))", "1.21"},
    LineCase{"0", R"(Power(v01,"-1"))", "", kZeroDivide},
    LineCase{"0", R"(Power(v01,"-0.5"))", "", kZeroDivide},
    LineCase{"-8", R"(Power(v01,"0.5"))", "", kInvalid},
    LineCase{"-1", R"(Power(v01,"2147483648"))", "", kInvalid},
    LineCase{"10", R"(Power(v01,"5000"))", "", kOverflow},
    LineCase{"10", R"(Power(v01,"5000.5"))", "", kOverflow},
    LineCase{"1.0001", R"(Power(v01,"2147483647"))", "", kOverflow}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Logarithms, NumericCommandLine, ::testing::Values(
    LineCase{"1", R"(Ln(v01))", "0"},
    LineCase{"10", R"(Ln(v01))", "2.30258509299405"},
    LineCase{"0", R"(Ln(v01))", "", kZeroDivide},
    LineCase{"", R"(Ln(v01))", "", kZeroDivide},
    LineCase{"-1", R"(Ln(v01))", "", kInvalid},
    LineCase{"1000", R"(Log(v01))", "3"},
    LineCase{"2", R"(Log(v01))", "0.301029995663981"},
    LineCase{"0.001", R"(Log(v01))", "-3"},
    LineCase{"0", R"(Log(v01))", "", kZeroDivide},
    LineCase{"-10", R"(Log(v01))", "", kInvalid}));
// clang-format on

// Round goes halves-to-even on the scaled value; both limit it to 32 bits.
// clang-format off
INSTANTIATE_TEST_SUITE_P(RoundTruncate, NumericCommandLine, ::testing::Values(
    LineCase{"74", R"(Round(v01,"2"))", "74.00"},
    LineCase{"74", R"(Round(v01,2))", "74"},  // a bare 2 counts as 0
    LineCase{"1234.5678", R"(Round(v01,"2"))", "1234.57"},
    LineCase{"0.125", R"(Round(v01,"2"))", "0.12"},
    LineCase{"0.375", R"(Round(v01,"2"))", "0.38"},
    LineCase{"2.5", R"(Round(v01,"0"))", "2"},
    LineCase{"3.5", R"(Round(v01,"0"))", "4"},
    LineCase{"0.05", R"(Round(v01,"2"))", "0.05"},
    LineCase{"-0.05", R"(Round(v01,"2"))", "-0.05"},
    LineCase{"-0.001", R"(Round(v01,"2"))", "0.00"},
    LineCase{"1", R"(Round(v01,"2.5"))", "1.00"},
    LineCase{"3.14159", R"(Round(v01,"17"))", "", kInvalid},
    LineCase{"1E-9", R"(Round(v01,"17"))", "0.00000000100000000"},
    LineCase{"21474836.47", R"(Round(v01,"2"))", "21474836.47"},
    LineCase{"-21474836.47", R"(Round(v01,"2"))", "-21474836.47"},
    LineCase{"1234", R"(Round(v01,"-1"))", "1230.000000000000000000"},
    LineCase{"15", R"(Round(v01,"-1"))", "20.000000000000000000"},
    LineCase{"1E-10", R"(Round(v01,"18"))", "0.000000000100000000"},
    LineCase{"21474836.48", R"(Round(v01,"2"))", "", kInvalid},
    LineCase{"1", R"(Round(v01,"1E10"))", "", kInvalid},
    LineCase{"1", R"(Round(v01,"5000"))", "", kOverflow},
    LineCase{"1", R"(Round(v01,"-5000"))", "", kOverflow},
    LineCase{"1E4932", R"(Round(v01,"1"))", "", kOverflow},
    LineCase{"2.99", R"(Truncate(v01,"1"))", "2.9"},
    LineCase{"-2.99", R"(Truncate(v01,"1"))", "-2.9"},
    LineCase{"74.999", R"(Truncate(v01,"2"))", "74.99"},
    LineCase{"2147483647.9", R"(Truncate(v01,"0"))", "2147483647"},
    LineCase{"2147483648", R"(Truncate(v01,"0"))", "", kInvalid},
    LineCase{"-2147483648", R"(Truncate(v01,"0"))", "", kInvalid}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(SystemClock, NumericCommandLine, ::testing::Values(
    LineCase{"", R"(SystemClock(v01,Year))", "2026"},
    LineCase{"", R"(SystemClock(v01,YEAR))", "2026"},
    LineCase{"", R"(SystemClock(v01,month))", "3"},
    LineCase{"", R"(SystemClock(v01,Day))", "7"},
    LineCase{"", R"(SystemClock(v01,hour))", "9"},
    LineCase{"", R"(SystemClock(v01,minute))", "5"},
    LineCase{"", R"(SystemClock(v01,second))", "2"},
    LineCase{"old", R"(SystemClock(v01,"Year"))", "old"},
    LineCase{"old", R"(SystemClock(v01,yr))", "old"},
    LineCase{"old", R"(SystemClock(v01, year))", "old"},
    LineCase{"old", R"(SystemClock(v01))", "old"}));
// clang-format on

// Published test card numbers: 4111 1111 1111 1111 and 5555 5555 5555 4444 (sixteen digits),
// 4222 2222 2222 2 (thirteen).
// clang-format off
INSTANTIATE_TEST_SUITE_P(CreditCardChecksum, NumericCommandLine, ::testing::Values(
    LineCase{"4111111111111111", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"4111 1111 1111 1111", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"4111-1111-1111-1111", R"(CreditCardChecksum(v01))", "1"},
    LineCase{" 5555-5555 5555--4444 ", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"4222222222222", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"0000000000000", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"00000000000000000000000000", R"(CreditCardChecksum(v01))", "1"},
    LineCase{"4111111111111112", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"4111.1111.1111.1111", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"4111111111111111\t", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"411111111111111a", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"000000000000", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"422222222222 -", R"(CreditCardChecksum(v01))", "0"},
    LineCase{"", R"(CreditCardChecksum(v01))", "0"}));
// clang-format on

// The target rule gives v00 for a literal; the literal is then the card number.
TEST(NumericCommandSource, CardNumberLiteralWritesV00) {
    // A fresh ScriptWorld holds the interpreter, the host that records boxes and the clock value
    // that SystemClock reads.
    ScriptWorld world;
    // Run returns the run-time error text, so an empty string means every line succeeded.
    EXPECT_EQ(world.Run({R"(CreditCardChecksum("4111 1111 1111 1111"))"}), "");
    // A quoted literal is no variable, so the target rule sends the checksum result to variable 0.
    EXPECT_EQ(world.Var(0), "1");
}

TEST(NumericCommandSource, DecimalCommaReadsAndWrites) {
    ScriptWorld world;
    // The separator is set before any value is stored, so both reading and writing of numbers
    // below use the comma.
    world.interpreter.SetDecimalSeparator(',');
    world.interpreter.SetVariable(1, "12,5");
    world.interpreter.SetVariable(2, "12.5");
    // Round works on v03 only after Assign has stored "1234,5678" there, so the order of the four
    // lines matters.
    EXPECT_EQ(world.Run({R"(Increment(v01,"0,25"))", R"(Increment(v02,"1"))",
                         R"(Assign(v03,"1234,5678"))", R"(Round(v03,"2"))"}),
              "");
    EXPECT_EQ(world.Var(1), "12,75");
    // Under ',' the text "12.5" is no number, so it counts as 0 and Increment by 1 gives "1".
    EXPECT_EQ(world.Var(2), "1");
    EXPECT_EQ(world.Var(3), "1234,57");
}

// SystemClock asks the clock each time it runs.
TEST(NumericCommandSource, ClockIsReadAnewEachRun) {
    ScriptWorld world;
    // This first run sees the clock value the fixture starts with.
    EXPECT_EQ(world.Run({"SystemClock(v01,year)"}), "");
    // The fields go year, month, day, hour, minute, second, the same order the golden ";clock"
    // directive reads them in.
    world.now = {2027, 12, 31, 23, 59, 59};
    EXPECT_EQ(world.Run({"SystemClock(v02,year)", "SystemClock(v03,second)"}), "");
    // v01 keeps the year read before the change, while v02 and v03 show the new clock, so the
    // value is taken at run time and not cached.
    EXPECT_EQ(world.Var(1), "2026");
    EXPECT_EQ(world.Var(2), "2027");
    EXPECT_EQ(world.Var(3), "59");
}

TEST(NumericCommandSource, RealClockGivesPlausibleDate) {
    // ReadLocalClock reads the machine's real local time, so only ranges are checked and no exact
    // value.
    const LocalTime now = ReadLocalClock();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.second >= 0 && now.second <= 59);
}

// Each fault ends the run and the runs around it; the target and the lines after keep their
// values, and no box is shown by the engine itself.
class NumericFaultEndsChain : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
};
TEST_P(NumericFaultEndsChain, AtTheFailingLine) {
    // Each parameter pairs a failing line with the error text Run must return for it.
    const auto& [line, message] = GetParam();
    ScriptWorld world;
    // With v01 at -4: Ln and the 0.5 power are invalid on a negative, Round to 9 places scales to
    // -4E9, past 32 bits, and Power 99999 overflows.
    world.interpreter.SetVariable(1, "-4");
    // The inner script changes v02 before the fault, so work done before the failing line must
    // survive it, while the v03 line must never run.
    world.AddScript("Inner", {R"(Assign(v02,"inner"))", line, R"(Assign(v03,"not reached"))"});
    // The outer line after RunScript must be skipped too, which shows the error leaves the inner
    // run and ends the outer one.
    EXPECT_EQ(world.Run({"RunScript(Inner)", R"(Assign(v04,"not reached"))"}), message);
    // The failing command's target keeps its old value; for Log(v02) the target is v02, which
    // stays "inner".
    EXPECT_EQ(world.Var(1), "-4");
    EXPECT_EQ(world.Var(2), "inner");
    EXPECT_EQ(world.Var(3), "");
    EXPECT_EQ(world.Var(4), "");
    // The error is only returned to the caller; the engine itself shows no box for it.
    EXPECT_TRUE(world.host.boxes.empty());
}
// Log(v02) runs on "inner", which is no number and so reads as 0, giving division by zero.
INSTANTIATE_TEST_SUITE_P(
    Faults, NumericFaultEndsChain,
    ::testing::Values(std::pair{std::string(R"(Modulo(v01,"0"))"), std::string("Division by zero")},
                      std::pair{std::string("Ln(v01)"), kInvalid},
                      std::pair{std::string(R"(Power(v01,"0.5"))"), kInvalid},
                      std::pair{std::string(R"(Power(v01,"99999"))"), kOverflow},
                      std::pair{std::string(R"(Round(v01,"9"))"), kInvalid},
                      std::pair{std::string("Log(v02)"), kZeroDivide}));

// Plain decimals take a quick path through reading and writing; it must agree to the last bit
// with the general reader and keep a running total of money amounts exact.
TEST(NumberText, ShortDecimalsReadAsTheGeneralReaderDoes) {
    // The inputs mix short decimals with long integers, a tiny fraction, signs, a leading dot and
    // a trailing dot, covering text both inside and outside the quick path.
    for (const char* text :
         {"0.1", "37.00", "1234567890123456789", "9999999999999999999", "0.0000000000000000001",
          "12345678901234567890", "-37.05", "+.5", "1.", "0.3", "2147483647.99"}) {
        // ReadNumber with '.' as separator is the quick reader under test; strtold serves as the
        // general reader it must match.
        const Number quick = ReadNumber(text, '.');
        const Number general = std::strtold(text, nullptr);
        // Comparing the first 10 bytes needs bit-for-bit equality of the value, which is stricter
        // than ==, since == takes -0 and +0 as equal; any bytes past the tenth are ignored.
        EXPECT_EQ(std::memcmp(&quick, &general, 10), 0) << text;
    }
}

TEST(NumberText, RunningTotalOfCentsStaysExact) {
    ScriptWorld world;
    // Two named scripts add v02 to v01 or take it away, so each step is a full script run through
    // RunNamed.
    world.AddScript("Add", {"Increment(v01,v02)"});
    world.AddScript("Take", {"Decrement(v01,v02)"});
    std::int64_t cents = 0;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed with a fixed multiply-and-add step gives the same amount sequence on every
        // run, so any failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // The amount is in cents, 0 to 999999, that is 0.00 to 9999.99.
        const std::int64_t amount = (seed >> 8) % 1000000;
        char text[32];
        // Formatted as whole units, a point and two digits: amount 12345 gives "123.45", amount 5
        // gives "0.05".
        std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(amount / 100),
                      static_cast<long long>(amount % 100));
        world.interpreter.SetVariable(2, text);
        // Roughly one step in four subtracts, so the total still grows overall.
        const bool take = (seed >> 3) % 4 == 0;
        ASSERT_EQ(world.RunNamed(take ? "Take" : "Add"), "");
        // The exact integer total in cents is the reference the interpreter's result must match.
        cents += take ? -amount : amount;
    }
    // Adding 100 before taking the last two digits keeps a leading zero: cents 12340 gives "123"
    // "." "40", trimmed below to "123.4"; cents 12300 gives "123.00", then "123".
    std::string expected =
        std::to_string(cents / 100) + "." + std::to_string(100 + cents % 100).substr(1);
    while (expected.back() == '0') expected.pop_back();
    // Trimming mirrors how results are written, with no trailing zeros and no bare point, as
    // "37.00" plus 0 gives "37".
    if (expected.back() == '.') expected.pop_back();
    // The formatting above only works for a positive total, since % on a negative value gives a
    // negative remainder.
    ASSERT_GT(cents, 0);
    EXPECT_EQ(world.Var(1), expected);
}

// The error box adds a full stop to these messages.
TEST(NumericCommandErrors, MessagesTakeAFullStopInTheBox) {
    // The engine returns these messages without a full stop; only the box text gains one.
    EXPECT_EQ(ErrorBoxText("Division by zero"), "Division by zero.");
    EXPECT_EQ(ErrorBoxText(kOverflow), kOverflow + ".");
}

// Golden scripts: script lines with their expected results in comment lines beside them.
//   ;= vNN "text"       after the lines above, vNN holds text
//   ;! "message"        the lines above end their chain with this run-time error
//   ;box Kind "text"    the lines above showed this box (all boxes must be expected)
//   ;set vNN "text"     sets a variable before the next lines, as a control would
//   ;clock Y M D h m s  the local clock from here on
//   ;script Name ... ;end   a script that the lines may run by name
// The lines between two groups of expectations run as one script; variables carry on.
class GoldenScript {
  public:
    explicit GoldenScript(std::filesystem::path path) : path_(std::move(path)) {}

    // Lines are taken one by one in file order; expectations run what came before them, and the
    // final CheckRun checks the outcome of the last run.
    void Run() {
        std::ifstream in(path_);
        ASSERT_TRUE(in) << path_;
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            // Dropping a trailing carriage return lets files with Windows line ends compare like
            // the others.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            // Every failure raised while taking this line is tagged with the file name and its
            // line number.
            SCOPED_TRACE(path_.filename().string() + ":" + std::to_string(number));
            Take(text);
        }
        // Script lines with no expectation after them would never run, so they count as a failure.
        EXPECT_TRUE(pending_.empty()) << "lines after the last expectation never checked";
        CheckRun();
    }

  private:
    static std::string Quoted(const std::string& line) {
        // The text runs from the first to the last double quote, so inner quotes survive: ;= v01
        // "a"b" gives a"b.
        const auto first = line.find('"'), last = line.rfind('"');
        // A single quote gives last equal to first, which also fails here and yields an empty
        // string.
        EXPECT_TRUE(first != std::string::npos && last > first) << "no quoted text: " << line;
        return first == std::string::npos || last <= first
                   ? std::string{}
                   : line.substr(first + 1, last - first - 1);
    }
    static int VariableOf(const std::string& line, std::size_t at) {
        // at points at the 'v'; exactly the two characters after it are read, so ";= v07 ..." with
        // at 3 gives 7.
        return std::stoi(line.substr(at + 1, 2));
    }
    static bool Starts(const std::string& line, const char* word) {
        // rfind starting at position 0 can only match at the very start, which makes this a prefix
        // test.
        return line.rfind(word, 0) == 0;
    }

    void Take(const std::string& line) {
        // While inside a ";script" block every line, directives too, is stored for the script
        // until ";end".
        if (inScript_) {
            if (line == ";end") {
                // The lines are moved into the world and the vector cleared, so the next block
                // starts empty.
                world_.AddScript(scriptName_, std::move(scriptLines_));
                scriptLines_.clear();
                inScript_ = false;
            } else {
                scriptLines_.push_back(line);
            }
            return;
        }
        if (Starts(line, ";script ")) {
            inScript_ = true;
            // The name is everything after the eight characters of ";script ", including anything
            // that follows it.
            scriptName_ = line.substr(8);
        } else if (Starts(line, ";= v")) {
            // Each expectation first runs the pending lines; later expectations with nothing new
            // pending check that same run.
            RunPending();
            EXPECT_EQ(world_.Var(VariableOf(line, 3)), Quoted(line)) << line;
        } else if (Starts(line, ";! ")) {
            RunPending();
            // Marking the error as expected keeps CheckRun from reporting it later.
            EXPECT_EQ(lastError_, Quoted(line));
            errorChecked_ = true;
        } else if (Starts(line, ";box ")) {
            RunPending();
            // The kind is the word after ";box " up to the next blank; with no blank, find gives
            // npos and substr takes the rest of the line.
            const std::string kind = line.substr(5, line.find(' ', 5) - 5);
            // Boxes are matched in the order they were shown; ASSERT ends this line's checks when
            // none is left to match.
            ASSERT_LT(boxesChecked_, world_.host.boxes.size()) << "no box shown: " << line;
            const auto& box = world_.host.boxes[boxesChecked_++];
            EXPECT_EQ(BoxTitle(box.kind), kind);
            EXPECT_EQ(box.text, Quoted(line));
        } else if (Starts(line, ";set v")) {
            // Pending lines are not run here, so a ";set" after lines with no expectation takes
            // effect before those lines run.
            CheckRun();
            // Index 5 is the 'v' in ";set v".
            world_.interpreter.SetVariable(VariableOf(line, 5), Quoted(line));
        } else if (Starts(line, ";clock ")) {
            CheckRun();
            std::istringstream fields(line.substr(7));
            LocalTime& t = world_.now;
            fields >> t.year >> t.month >> t.day >> t.hour >> t.minute >> t.second;
        } else if (line.size() > 1 && line[0] == ';' && line[1] != ' ') {
            ADD_FAILURE() << "unknown directive: " << line;
        } else {
            // Ordinary lines gather until the next expectation runs them together as one script.
            pending_.push_back(line);
        }
    }

    // Runs the lines gathered since the last expectations, once.
    void RunPending() {
        // With nothing pending, lastError_ and errorChecked_ stay as they are, so several
        // expectations can check one run.
        if (pending_.empty()) return;
        // The previous run's error and boxes must all have been expected before a new run replaces
        // them.
        CheckRun();
        lastError_ = world_.Run(std::move(pending_));
        pending_.clear();
        // The new error has not been matched by any ";!" yet.
        errorChecked_ = false;
    }

    // The previous run's outcome must have been expected.
    void CheckRun() {
        // An error passes only if a ";!" consumed it, and each box shown must have been matched by
        // a ";box".
        EXPECT_TRUE(lastError_.empty() || errorChecked_) << "unexpected error: " << lastError_;
        EXPECT_EQ(boxesChecked_, world_.host.boxes.size()) << "a box was shown unexpected";
        // Catching up the count reports an unexpected box once, not again at every later check.
        boxesChecked_ = world_.host.boxes.size();
        lastError_.clear();
    }

    std::filesystem::path path_;
    ScriptWorld world_;
    // Script lines gathered since the last expectation, not yet run.
    std::vector<std::string> pending_;
    std::string lastError_;
    bool errorChecked_ = false;
    // Index in world_.host.boxes of the next box still to be matched.
    std::size_t boxesChecked_ = 0;
    // Together with scriptName_ and scriptLines_, this holds the state of a ";script" block being
    // read.
    bool inScript_ = false;
    std::string scriptName_;
    std::vector<std::string> scriptLines_;
};

TEST(ValueCommandGolden, EveryScriptGivesItsExpectedResults) {
    const std::filesystem::path folder =
        std::filesystem::path(OF_SOURCE_DIR) / "tests/script/golden/values";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".script") continue;
        ++files;
        // Each file gets its own GoldenScript and so a fresh ScriptWorld; variables, scripts and
        // clock never carry from one file to the next.
        GoldenScript(entry.path()).Run();
    }
    // Without this, an empty or wrongly placed folder would let the test pass without checking
    // anything.
    EXPECT_GT(files, 0);
}

}  // namespace
