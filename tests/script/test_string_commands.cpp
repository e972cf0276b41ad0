// The text commands, case by case on one variable, and where each takes its source text.
#include <gtest/gtest.h>

#include <string>

#include "value_commands_fixture.h"

namespace {

using value_test::CheckLineCase;
using value_test::LineCase;
using value_test::ScriptWorld;

const std::string kInvalid = "Invalid floating point operation";

class StringCommandLine : public ::testing::TestWithParam<LineCase> {};
TEST_P(StringCommandLine, GivesTheTableResult) {
    CheckLineCase(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Assign, StringCommandLine, ::testing::Values(
    LineCase{"old", R"(Assign(v01,"x"))", "x"},
    LineCase{"old", R"(Assign(v01,""))", ""},
    LineCase{"same", R"(Assign(v01,v01))", "same"},
    LineCase{"", R"(Assign(v01, "x"))", R"( "x")"},  // the blank belongs to the argument
    LineCase{"", R"(Assign(v01,"a, b"))", "a, b"},  // the comma is inside quotes
    LineCase{"", R"(Assign(v01,Done))", "Done"},  // a bare word is its own text
    LineCase{"", R"x(Assign(v01,"abc))x", "abc"},  // unclosed: up to the line's end
    LineCase{"", R"(Assign(v01,vat))", "", "'at' is not a valid integer value"}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(AppendPrefix, StringCommandLine, ::testing::Values(
    LineCase{"ab", R"(Append(v01,"cd"))", "abcd"},
    LineCase{"ab", R"(Append(v01,v12))", "ab"},
    LineCase{"ab", R"(Append(v01,v01))", "abab"},
    LineCase{"74.00", R"(Prefix(v01,"$"))", "$74.00"},
    LineCase{"ab", R"(Prefix(v01,v01))", "abab"},
    LineCase{"b", R"(Prefix(v01,"a, "))", "a, b"}));
// clang-format on

// Start below 1 moves to 1 while the count stays; halves round to even.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Copy, StringCommandLine, ::testing::Values(
    LineCase{"abcdef", R"(Copy(v01,"0","3"))", "abc"},
    LineCase{"abcdef", R"(Copy(v01,"-5","3"))", "abc"},
    LineCase{"abcdef", R"(Copy(v01,"7","1"))", ""},
    LineCase{"abcdef", R"(Copy(v01,"6","1"))", "f"},
    LineCase{"abcdef", R"(Copy(v01,"2","100"))", "bcdef"},
    LineCase{"abcdef", R"(Copy(v01,"2","-1"))", ""},
    LineCase{"abcdef", R"(Copy(v01,"2","0"))", ""},
    LineCase{"abcdef", R"(Copy(v01,"1.5","2"))", "bc"},
    LineCase{"abcdef", R"(Copy(v01,"2.5","2"))", "bc"},
    LineCase{"abcdef", R"(Copy(v01,"3.5","1"))", "d"},
    LineCase{"abcdef", R"(Copy(v01,"-0.5","2"))", "ab"},
    LineCase{"abcdef", R"(Copy(v01,"  2  ","1.5"))", "bc"},
    LineCase{"abcdef", R"(Copy(v01,2,3))", ""},  // bare words count as 0
    LineCase{"abcdef", R"(Copy(v01,"-2147483648","2147483647"))", "abcdef"},
    LineCase{"", R"(Copy(v01,"1","1E10"))", "", kInvalid},
    LineCase{"abcdef", R"(Copy(v01,"1E10","1"))", "", kInvalid},
    LineCase{"abcdef", R"(Copy(v01,"1","2147483648"))", "", kInvalid},
    LineCase{"abcdef", R"(Copy(v01,"1",v1x))", "", "'1x' is not a valid integer value"},
    LineCase{"", R"(Copy(v01,"1","3"))", ""}));
// clang-format on

// Positions, lengths and widths count characters, not the bytes of their UTF-8 form; case
// changes keep to A to Z.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Characters, StringCommandLine, ::testing::Values(
    LineCase{"M\u00fcller", R"(Length(v01))", "6"},
    LineCase{"\u20ac\u20ac\u20ac", R"(Length(v01))", "3"},
    LineCase{"a\U0001F600b", R"(Length(v01))", "3"},
    LineCase{"Gr\u00f6\u00dfe", R"(Copy(v01,"1","3"))", "Gr\u00f6"},
    LineCase{"Gr\u00f6\u00dfe", R"(Copy(v01,"3","2"))", "\u00f6\u00df"},
    LineCase{"Gr\u00f6\u00dfe", R"(Copy(v01,"5","9"))", "e"},
    LineCase{"Gr\u00f6\u00dfe", R"(Copy(v01,"6","1"))", ""},
    LineCase{"a\U0001F600b", R"(Copy(v01,"2","1"))", "\U0001F600"},
    LineCase{"Pai Mu Tan Blanch\u00e9   7.20", R"(Copy(v01,"19","10"))", "   7.20"},
    LineCase{"Gr\u00f6\u00dfe", R"(Delete(v01,"3","2"))", "Gre"},
    LineCase{"Gr\u00f6\u00dfe", R"(Delete(v01,"4","9"))", "Gr\u00f6"},
    LineCase{"Gr\u00f6\u00dfe", R"(Delete(v01,"6","1"))", "Gr\u00f6\u00dfe"},
    LineCase{"a\U0001F600b", R"(Delete(v01,"2","1"))", "ab"},
    LineCase{"Gr\u00f6\u00dfe", R"(Position(v01,"e"))", "5"},
    LineCase{"13.00 \u20ac", "Position(v01,\"\u20ac\")", "7"},
    LineCase{"\u00e9", R"(Position(v01,"e"))", "0"},
    LineCase{"Gr\u00f6\u00dfe", R"(PadRight(v01,"10"))", "Gr\u00f6\u00dfe     "},
    LineCase{"Gr\u00f6\u00dfe", R"(PadLeft(v01,"7"))", "  Gr\u00f6\u00dfe"},
    LineCase{"Gr\u00f6\u00dfe", R"(PadLeft(v01,"5"))", "Gr\u00f6\u00dfe"},
    LineCase{"Zo\u00eb \u00c0b", R"(UpperCase(v01))", "ZO\u00eb \u00c0B"},
    LineCase{"Zo\u00eb \u00c0B", R"(LowerCase(v01))", "zo\u00eb \u00c0b"}));
// clang-format on

// Unlike Copy, a start outside the text removes nothing.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Delete, StringCommandLine, ::testing::Values(
    LineCase{"abcdef", R"(Delete(v01,"0","3"))", "abcdef"},
    LineCase{"abcdef", R"(Delete(v01,"5","10"))", "abcd"},
    LineCase{"abcdef", R"(Delete(v01,"1","2"))", "cdef"},
    LineCase{"abcdef", R"(Delete(v01,"6","1"))", "abcde"},
    LineCase{"abcdef", R"(Delete(v01,"7","1"))", "abcdef"},
    LineCase{"abcdef", R"(Delete(v01,"2","0"))", "abcdef"},
    LineCase{"abcdef", R"(Delete(v01,"2","-3"))", "abcdef"},
    LineCase{"abcdef", R"(Delete(v01,"2.5","1.5"))", "adef"},
    LineCase{"", R"(Delete(v01,"1","1"))", ""},
    LineCase{"abcdef", R"(Delete(v01,"1","-2147483649"))", "", kInvalid}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(LengthPosition, StringCommandLine, ::testing::Values(
    LineCase{"", R"(Length(v01))", "0"},
    LineCase{"a\xe9 c", R"(Length(v01))", "4"},
    LineCase{"12:30", R"(Position(v01,":"))", "3"},
    LineCase{"12:30", R"(Position(v01,"x"))", "0"},
    LineCase{"12:30", R"(Position(v01,""))", "0"},
    LineCase{"", R"(Position(v01,"a"))", "0"},
    LineCase{"abc", R"(Position(v01,"A"))", "0"},
    LineCase{"abcabc", R"(Position(v01,"ca"))", "3"},
    LineCase{"abc", R"(Position(v01,v01))", "1"},
    LineCase{"abc", R"(Position(v01,"abcd"))", "0"}));
// clang-format on

// Only the 26 unaccented letters change.
// clang-format off
INSTANTIATE_TEST_SUITE_P(LetterCase, StringCommandLine, ::testing::Values(
    LineCase{"AbZ\xc9@[", R"(LowerCase(v01))", "abz\xc9@["},
    LineCase{"abz\xe9`{", R"(UpperCase(v01))", "ABZ\xe9`{"},
    LineCase{"", R"(UpperCase(v01))", ""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pad, StringCommandLine, ::testing::Values(
    LineCase{"$74.00", R"(PadLeft(v01,"10"))", "    $74.00"},
    LineCase{"ab", R"(PadRight(v01,"4"))", "ab  "},
    LineCase{"abc", R"(PadLeft(v01,"2"))", "abc"},
    LineCase{std::string(70, 'x'), R"(PadRight(v01,"60"))", std::string(70, 'x')},
    LineCase{"ab", R"(PadLeft(v01,"0"))", "ab"},
    LineCase{"ab", R"(PadRight(v01,"-3"))", "ab"},
    LineCase{"ab", R"(PadLeft(v01,10))", "ab"},  // a bare 10 counts as 0
    LineCase{"", R"(PadLeft(v01,"2.5"))", "  "},
    LineCase{"ab", R"(PadRight(v01,"1E10"))", "", kInvalid},
    LineCase{"ab", R"(PadLeft(v01,"2147483647"))", "", "Out of memory"}));
// clang-format on

// Copy, Length and Position read argument 1 by the text rule, so a literal there is the
// source and the result lands in v00.
TEST(StringCommandSource, LiteralSourceWritesV00) {
    ScriptWorld world;
    EXPECT_EQ(world.Run({R"(Length("abc"))"}), "");
    EXPECT_EQ(world.Var(0), "3");
    EXPECT_EQ(world.Run({R"(Position("12:30",":"))"}), "");
    EXPECT_EQ(world.Var(0), "3");
    EXPECT_EQ(world.Run({R"(Copy("abcdef","2","3"))"}), "");
    EXPECT_EQ(world.Var(0), "bcd");
}

// The others work on the target's own value, which is v00 for anything but a variable.
TEST(StringCommandSource, NonVariableTargetWorksOnV00) {
    ScriptWorld world;
    EXPECT_EQ(world.Run({R"(Assign(V05,"ab"))", R"(Append("zz","cd"))", R"(Prefix(x,">"))",
                         R"(UpperCase("q"))", R"(PadRight(v5,"6"))", R"(Delete(V00,"1","1"))"}),
              "");
    EXPECT_EQ(world.Var(0), "ABCD ");
    EXPECT_EQ(world.Var(5), "");
}

// A failing command ends the run that holds it and every run around it; what ran before stays.
TEST(StringCommandErrors, EndTheWholeChain) {
    ScriptWorld world;
    world.AddScript("Inner", {R"(Assign(v02,"inner"))", R"(PadLeft(v01,"3E9"))",
                              R"(Assign(v03,"not reached"))"});
    world.interpreter.SetVariable(1, "keep");
    EXPECT_EQ(world.Run({R"(Assign(v04,"outer"))", "RunScript(Inner)", R"(Assign(v05,"no"))"}),
              kInvalid);
    EXPECT_EQ(world.Var(1), "keep");
    EXPECT_EQ(world.Var(2), "inner");
    EXPECT_EQ(world.Var(3), "");
    EXPECT_EQ(world.Var(4), "outer");
    EXPECT_EQ(world.Var(5), "");
}

}  // namespace
