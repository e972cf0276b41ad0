// The small text rules of the definition: integers as definitions write them, and line cutting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text_rules.h"

namespace {

struct IntegerCase {
    std::string text;
    std::optional<int> value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << "[" << c.text << "]";
}

class ParseIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, ReadsOrRefuses) {
    EXPECT_EQ(ParseInteger(GetParam().text), GetParam().value) << "[" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntegerTest,
    testing::Values(
        IntegerCase{"638", 638}, IntegerCase{" 638", 638}, IntegerCase{"   -12", -12},
        IntegerCase{"+7", 7}, IntegerCase{"0", 0}, IntegerCase{"007", 7},
        IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", -2147483647 - 1},
        IntegerCase{"00000000000000000000042", 42},
        // Hexadecimal: 1 to 8 digits, either case, read as a 32-bit pattern.
        IntegerCase{"$000080", 0x80}, IntegerCase{"$1e0", 480}, IntegerCase{"$FF", 255},
        IntegerCase{"$80000008", static_cast<int>(0x80000008u)}, IntegerCase{"$FFFFFFFF", -1},
        IntegerCase{" $10", 16},
        // Refused: nothing may follow the digits, and nothing else may precede them.
        IntegerCase{"638 ", std::nullopt}, IntegerCase{"", std::nullopt},
        IntegerCase{" ", std::nullopt}, IntegerCase{"-", std::nullopt},
        IntegerCase{"+", std::nullopt}, IntegerCase{"--1", std::nullopt},
        IntegerCase{"- 1", std::nullopt}, IntegerCase{"\t1", std::nullopt},
        IntegerCase{"1.0", std::nullopt}, IntegerCase{"1e3", std::nullopt},
        IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
        IntegerCase{"99999999999999999999", std::nullopt}, IntegerCase{"#000080", std::nullopt},
        IntegerCase{"0x80", std::nullopt}, IntegerCase{"$", std::nullopt},
        IntegerCase{"$123456789", std::nullopt}, IntegerCase{"$12G", std::nullopt},
        IntegerCase{"-$1", std::nullopt}, IntegerCase{"$ 1", std::nullopt},
        IntegerCase{"$1 ", std::nullopt}, IntegerCase{"abc", std::nullopt}));

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class SplitLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, CutsAtEveryKindOfLineEnd) {
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinesTest,
    testing::Values(LinesCase{"", {}}, LinesCase{"a", {"a"}}, LinesCase{"a\r\nb", {"a", "b"}},
                    LinesCase{"a\nb", {"a", "b"}}, LinesCase{"a\rb", {"a", "b"}},
                    // A final break adds no empty line; one more break does.
                    LinesCase{"a\r\n", {"a"}}, LinesCase{"a\r\n\r\n", {"a", ""}},
                    LinesCase{"\r\n", {""}},
                    // LF CR is two breaks with an empty line between them.
                    LinesCase{"a\n\rb", {"a", "", "b"}}, LinesCase{"a\r\rb", {"a", "", "b"}},
                    LinesCase{"a\r\r\nb", {"a", "", "b"}}, LinesCase{"a\n\nb", {"a", "", "b"}},
                    // Blanks and other control bytes belong to the line.
                    LinesCase{" a \t\r\n b", {" a \t", " b"}}));

TEST(AsciiCaseTest, ChangesOnlyTheLettersAToZ) {
    EXPECT_EQ(AsciiLower("Control=LABEL [Z]@\xC4\xE4"), "control=label [z]@\xC4\xE4");
    EXPECT_EQ(AsciiUpper("abc{z}`\xE4"), "ABC{Z}`\xE4");
}

}  // namespace
