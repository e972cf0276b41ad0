// Outside text printed on a terminal: every control character shown as an escape.
#include <gtest/gtest.h>

#include <string>

#include "terminal_safe.h"

namespace {

struct SafeCase {
    const char* name;
    std::string in, out;
};

void PrintTo(const SafeCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalSafeText : public ::testing::TestWithParam<SafeCase> {};

TEST_P(TerminalSafeText, ShowsControlsAsEscapes) {
    EXPECT_EQ(TerminalSafe(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalSafeText,
    ::testing::Values(SafeCase{"PlainAndTabStay", "Card:\t4111 \\x1b", "Card:\t4111 \\x1b"},
                      SafeCase{"Osc52", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
                      SafeCase{"LineBreaksAndNul", std::string("a\r\nb\0c", 6),
                               "a\\x0d\\x0ab\\x00c"},
                      SafeCase{"DeleteAndUnitSeparator", "\x7f\x1f", "\\x7f\\x1f"},
                      SafeCase{"C1Controls",
                               "\xC2\x80\xC2\x9B"
                               "2J\xC2\x9F",
                               "\\u0080\\u009b2J\\u009f"},
                      SafeCase{"LettersAroundC1Stay", "\xC2\xA0\xC3\xBC\xE2\x82\xAC",
                               "\xC2\xA0\xC3\xBC\xE2\x82\xAC"},
                      SafeCase{"CutSequenceAtEnd", "x\xC2", "x\xC2"}),
    [](const ::testing::TestParamInfo<SafeCase>& info) { return std::string(info.param.name); });

}  // namespace
