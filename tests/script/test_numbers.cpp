// Numbers as scripts hold them: reading text with the decimal separator, and the three ways of
// writing a number back.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "numbers.h"

namespace {

// One table row: the text to read, the decimal separator passed with it, and the exact value
// expected. A value of 0 stands both for a literal zero and for any text that is rejected.
struct ReadCase {
    std::string text;
    char separator;
    Number value;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name failing rows.
// The brackets make leading and trailing spaces visible.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << "[" << c.text << "] with '" << c.separator << "'";
}

class ReadNumberTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumberTest, ReadsOrGivesZero) {
    // The comparison is exact, so expected values are written with the L suffix. For example,
    // 0.01L is the extended value nearest to 0.01, while a plain 0.01 widened from double is a
    // different number.
    EXPECT_EQ(ReadNumber(GetParam().text, GetParam().separator), GetParam().value);
}

// Accepted forms allow only space characters around the number, one optional sign, leading zeros,
// and an e or E exponent with an optional sign. Tabs, carriage returns, grouping commas, the wrong
// separator, hex, inf and nan all read as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumberTest,
    testing::Values(ReadCase{"37", '.', 37}, ReadCase{"  37.00  ", '.', 37},
                    ReadCase{"  12.5  ", '.', 12.5L}, ReadCase{"-3.25", '.', -3.25L},
                    ReadCase{"+7", '.', 7}, ReadCase{"007", '.', 7}, ReadCase{"1E3", '.', 1000},
                    ReadCase{"2.5e+2", '.', 250}, ReadCase{"1e-2", '.', 0.01L},
                    ReadCase{"12,5", ',', 12.5L}, ReadCase{" -0,25 ", ',', -0.25L},
                    ReadCase{"1,5E1", ',', 15},
                    ReadCase{"123456789012345678", '.', 123456789012345678.0L},
                    // Anything else reads as 0, silently.
                    ReadCase{"", '.', 0}, ReadCase{"   ", '.', 0}, ReadCase{"abc", '.', 0},
                    ReadCase{"12.5x", '.', 0}, ReadCase{"$37", '.', 0}, ReadCase{"$0.00", '.', 0},
                    ReadCase{"1,000", '.', 0}, ReadCase{"12.5", ',', 0}, ReadCase{"1.2.3", '.', 0},
                    ReadCase{"- 5", '.', 0}, ReadCase{"5 5", '.', 0}, ReadCase{"--5", '.', 0},
                    ReadCase{"+-5", '.', 0}, ReadCase{"-", '.', 0}, ReadCase{".", '.', 0},
                    ReadCase{"\t5", '.', 0}, ReadCase{"5\t", '.', 0}, ReadCase{"5\r", '.', 0},
                    ReadCase{"1e", '.', 0}, ReadCase{"1e+", '.', 0}, ReadCase{"e5", '.', 0},
                    ReadCase{"1e5.5", '.', 0}, ReadCase{"0x10", '.', 0}, ReadCase{"inf", '.', 0},
                    ReadCase{"nan", '.', 0}, ReadCase{"1d5", '.', 0},
                    // Beyond the 80-bit range.
                    ReadCase{"1e5000", '.', 0}, ReadCase{"-1e5000", '.', 0}));

// These cases check that reading keeps every bit of the extended format rather than passing
// through a double.
TEST(ReadNumberTest, ReadsInTheExtendedFormat) {
    EXPECT_EQ(ReadNumber("0.1", '.'), 0.1L);
    // 0.1 is not exact in binary, so the double nearest 0.1, widened, differs from the extended
    // value nearest 0.1. This line proves the reader does not round to double first.
    EXPECT_NE(ReadNumber("0.1", '.'), static_cast<Number>(0.1));
    // 1 + 2^-63: one unit in the last place of the 64-bit significand, lost in a double.
    EXPECT_EQ(ReadNumber("1.00000000000000000010842021724855044340074528008699", '.'),
              1.0L + std::ldexp(1.0L, -63));
    // 1e4000 is far above the largest double, yet within the extended exponent range, so it must
    // come back finite and equal to the literal.
    EXPECT_EQ(ReadNumber("1e4000", '.'), 1e4000L);
    // A long run of digits is read whole, not cut at some buffer's end.
    EXPECT_EQ(ReadNumber(std::string(300, '0') + "42." + std::string(300, '0') + "1", '.'), 42);
    // 10^30 needs more significand bits than 64, so the expected value is the compiler's own
    // rounding of the literal 1e30L. The thirty digits must round the same way.
    EXPECT_EQ(ReadNumber("1" + std::string(30, '0'), '.'), 1e30L);
}

// One row: an extended value and the exact text FormatGeneral must give for it with '.' as
// separator.
struct FormatCase {
    Number value;
    std::string text;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatGeneralTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatGeneralTest, Writes15SignificantDigits) {
    EXPECT_EQ(FormatGeneral(GetParam().value, '.'), GetParam().text);
}

// Trailing zeros are trimmed, so 37.0 gives "37". The exponent is a capital E with no plus sign
// and no padding. In 0.1L + 0.2L the binary error sits past the 15th digit, so it prints "0.3".
// 999999999999999.5 rounds up to 10^15, so it moves to scientific as "1E15".
INSTANTIATE_TEST_SUITE_P(
    Table, FormatGeneralTest,
    testing::Values(
        FormatCase{74, "74"}, FormatCase{0, "0"}, FormatCase{-0.0L, "0"}, FormatCase{10, "10"},
        FormatCase{-2.5L, "-2.5"}, FormatCase{0.1L + 0.2L, "0.3"},
        FormatCase{1.0L / 3, "0.333333333333333"}, FormatCase{2.0L / 3, "0.666666666666667"},
        FormatCase{-2.0L / 3, "-0.666666666666667"}, FormatCase{1234567.125L, "1234567.125"},
        FormatCase{37.0L, "37"}, FormatCase{100000000000000.0L, "100000000000000"},
        FormatCase{999999999999999.0L, "999999999999999"},
        // A dropped half raises the last kept digit, in magnitude (no halves to even).
        FormatCase{100000000000000.5L, "100000000000001"},
        FormatCase{100000000000002.5L, "100000000000003"},
        FormatCase{-100000000000000.5L, "-100000000000001"},
        FormatCase{100000000000000.4990234375L, "100000000000000"},
        FormatCase{0.1234567890123449L, "0.123456789012345"},
        // Scientific from 10^15 up and below 0.0001, judged after the rounding.
        FormatCase{1e15L, "1E15"}, FormatCase{999999999999999.5L, "1E15"},
        FormatCase{-1e15L, "-1E15"}, FormatCase{1234567890123456.0L, "1.23456789012346E15"},
        FormatCase{123456789012345678.0L, "1.23456789012346E17"}, FormatCase{1e100L, "1E100"},
        FormatCase{0.0001L, "0.0001"}, FormatCase{0.00012345L, "0.00012345"},
        FormatCase{0.000099999999999999999L, "0.0001"}, FormatCase{0.00001L, "1E-5"},
        FormatCase{1.5e-5L, "1.5E-5"}, FormatCase{-1.5e-300L, "-1.5E-300"},
        FormatCase{1e4000L, "1E4000"}, FormatCase{LDBL_MAX, "1.18973149535723E4932"},
        FormatCase{1.0L / 7 * 1e-10L, "1.42857142857143E-11"}));

// Only the decimal point is replaced. A whole mantissa such as 1E20 has no point, so the separator
// never appears.
TEST(FormatGeneralTest, UsesTheDecimalSeparator) {
    EXPECT_EQ(FormatGeneral(12.5L, ','), "12,5");
    EXPECT_EQ(FormatGeneral(1.5e-5L, ','), "1,5E-5");
    EXPECT_EQ(FormatGeneral(0.0001L, ','), "0,0001");
    EXPECT_EQ(FormatGeneral(1e20L, ','), "1E20");
}

TEST(FormatGeneralTest, ReadsBackToTheSameText) {
    // What a script writes and reads again must not drift: each text is its own fixed point.
    for (Number x : {1.0L / 3, 2.0L / 3, 0.1L + 0.2L, 123.456L, 1e-7L / 3, 9.87654321e20L}) {
        // The first writing is the reference that the re-read value is checked against.
        const std::string once = FormatGeneral(x, '.');
        // Reading the 15-digit text and writing it again must give the same 15 digits. Otherwise a
        // script that saves and reloads a value would change it each time.
        EXPECT_EQ(FormatGeneral(ReadNumber(once, '.'), '.'), once);
    }
}

// One row: value, count of decimals asked for, and expected text with '.' as separator.
struct FixedCase {
    Number value;
    int decimals;
    std::string text;
};

void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatFixedTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, WritesTheDecimalsAsked) {
    EXPECT_EQ(FormatFixed(GetParam().value, GetParam().decimals, '.'), GetParam().text);
}

// Counts of 0 to 17 are honoured as given, while 18 or more and any negative count give 18. The
// lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int. Negative
// zero loses its sign, and 1e20 is written in full, never in scientific form.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatFixedTest,
    testing::Values(
        FixedCase{74, 2, "74.00"}, FixedCase{1234.57L, 2, "1234.57"}, FixedCase{0.05L, 2, "0.05"},
        FixedCase{0.5L, 1, "0.5"}, FixedCase{-2.9L, 1, "-2.9"}, FixedCase{-0.05L, 2, "-0.05"},
        FixedCase{5, 0, "5"}, FixedCase{-5, 0, "-5"}, FixedCase{0, 0, "0"},
        FixedCase{0, 3, "0.000"}, FixedCase{-0.0L, 2, "0.00"},
        FixedCase{21474836.47L, 2, "21474836.47"}, FixedCase{1, 17, "1.00000000000000000"},
        // 18 decimals for 18 or more and for a negative count.
        FixedCase{1, 18, "1.000000000000000000"}, FixedCase{1, 100, "1.000000000000000000"},
        FixedCase{1230, -1, "1230.000000000000000000"},
        FixedCase{-1230, -2147483647 - 1, "-1230.000000000000000000"},
        FixedCase{1e20L, 0, "100000000000000000000"}));

TEST(FormatFixedTest, UsesTheDecimalSeparator) {
    EXPECT_EQ(FormatFixed(74, 2, ','), "74,00");
    EXPECT_EQ(FormatFixed(-0.05L, 3, ','), "-0,050");
    // The largest value still writes in full.
    EXPECT_EQ(FormatFixed(LDBL_MAX, 0, '.').size(), 4933u);
    // 1 sign character, 4933 integer digits, 1 separator, and 18 decimals because a count of -1
    // means 18.
    EXPECT_EQ(FormatFixed(-LDBL_MAX, -1, '.').size(), 1u + 4933u + 1u + 18u);
}

TEST(FormatIntegerTest, WritesPlainDigits) {
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(FormatInteger(42), "42");
    EXPECT_EQ(FormatInteger(-7), "-7");
    EXPECT_EQ(FormatInteger(2147483647), "2147483647");
    EXPECT_EQ(FormatInteger(-2147483648LL), "-2147483648");
}

// WholeNumber rounds to the nearest integer, with ties going to the even one, and answers nullopt
// when the result would not fit a signed 32-bit integer or the input is NaN or infinite.
TEST(WholeNumberTest, RoundsHalvesToEvenWithin32Bits) {
    EXPECT_EQ(WholeNumber(2.5L), 2);
    EXPECT_EQ(WholeNumber(3.5L), 4);
    EXPECT_EQ(WholeNumber(-2.5L), -2);
    EXPECT_EQ(WholeNumber(7.5L), 8);
    EXPECT_EQ(WholeNumber(2.4999L), 2);
    EXPECT_EQ(WholeNumber(2147483647.0L), 2147483647);
    EXPECT_EQ(WholeNumber(2147483647.4L), 2147483647);
    EXPECT_EQ(WholeNumber(-2147483648.0L), -2147483647 - 1);
    // 2147483647.5 ties and rounds to the even 2147483648, one past the 32-bit maximum, so it is
    // rejected. 2147483647.4 rounds down and fits.
    EXPECT_EQ(WholeNumber(2147483647.5L), std::nullopt);
    EXPECT_EQ(WholeNumber(-2147483649.0L), std::nullopt);
    EXPECT_EQ(WholeNumber(1e20L), std::nullopt);
    EXPECT_EQ(WholeNumber(std::numeric_limits<Number>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(WholeNumber(std::numeric_limits<Number>::infinity()), std::nullopt);
}

// Python's decimal module as an independent judge: the exact value of each 80-bit number,
// rounded to 15 significant digits with halves away from zero, must be FormatGeneral's text,
// and each decimal text must read as the 80-bit number nearest to it.
constexpr const char kOracle[] = R"py(
import sys
from decimal import Decimal, getcontext, ROUND_HALF_UP
getcontext().prec = 6000
getcontext().Emax = 999999
getcontext().Emin = -999999
bad = 0
def exact(sign, mantissa, exponent):
    v = Decimal(int(mantissa)) * (Decimal(2) ** int(exponent))
    return -v if sign == '-' else v
def general(v):
    if v == 0:
        return '0'
    adj = v.copy_abs().adjusted()
    q = v.copy_abs().scaleb(-adj).quantize(Decimal('1.00000000000000'), rounding=ROUND_HALF_UP)
    if q >= 10:
        q, adj = q / 10, adj + 1
    digits = str(q).replace('.', '').rstrip('0') or '0'
    if -4 <= adj < 15:
        if adj < 0:
            text = '0.' + '0' * (-adj - 1) + digits
        else:
            whole = adj + 1
            text = digits[:whole] + '0' * max(0, whole - len(digits))
            if len(digits) > whole:
                text += '.' + digits[whole:]
    else:
        text = digits[0] + ('.' + digits[1:] if len(digits) > 1 else '') + 'E' + str(adj)
    return ('-' if v < 0 else '') + text
for line in open(sys.argv[1]):
    kind, rest = line.split(' ', 1)
    if kind == 'G':
        sign, mantissa, exponent, got = rest.split()
        want = general(exact(sign, mantissa, exponent))
        ok = want == got
    else:
        text, sign, mantissa, exponent = rest.split()
        v = exact(sign, mantissa, exponent)
        half_ulp = Decimal(2) ** (int(exponent) - 1)
        ok = abs(Decimal(text) - v) <= half_ulp
        want = 'nearest to ' + text
    if not ok:
        bad += 1
        if bad <= 5:
            print(line.strip(), '| want', want)
print('mismatches', bad)
)py";

// Sign, 64-bit significand and power of two of x, so the judge sees its exact value.
[[maybe_unused]] std::string ExactParts(Number x) {
    int exponent = 0;
    // frexp splits |x| into a fraction in [0.5, 1) times 2^exponent. For zero, both parts are 0.
    const Number fraction = std::frexp(std::fabs(x), &exponent);
    // Shifting the fraction left by 64 bits turns the extended format's 64-bit significand into an
    // integer exactly. For x = 1 this gives fraction 0.5 and exponent 1, so mantissa 2^63 and
    // power -63. The fraction is below 1, so the result stays below 2^64.
    const auto mantissa = static_cast<unsigned long long>(std::ldexp(fraction, 64));
    // signbit is used rather than x < 0 so that -0 is still marked "-".
    return std::string(std::signbit(x) ? "-" : "+") + " " + std::to_string(mantissa) + " " +
           std::to_string(exponent - 64);
}

TEST(NumberOracleTest, AgreesWithPythonDecimal) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python judge runs on Linux only";
#else
    // The judge is called by this fixed path. Without it the test is skipped rather than failed.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    // The process id in the name keeps parallel runs of the suite from writing to the same file.
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("of-numbers-" + std::to_string(getpid()));
    {
        // The inner scope closes the stream, flushing every line before Python opens the file.
        std::ofstream out(input);
        // A fixed seed gives the same 20000 cases on every run, so a mismatch can be reproduced.
        std::mt19937_64 random(20261213);
        for (int i = 0; i < 20000; ++i) {
            Number x = 0;
            switch (i % 4) {
                // random() % 100000 / 100 gives amounts from 0.00 to 999.99. Here i is a multiple
                // of 4, and 4 and 3 share no factor, so i % 3 still cycles through sum, difference
                // and share.
                case 0: {  // sums, differences and shares of money amounts
                    const Number a = static_cast<Number>(random() % 100000) / 100;
                    const Number b = static_cast<Number>(random() % 100000) / 100;
                    x = i % 3 == 0 ? a + b : (i % 3 == 1 ? a - b : a * b / 7);
                    break;
                }
                case 1:  // any significand, in and around plain notation
                    // Setting bit 63 makes a full 64-bit significand in [2^63, 2^64). Scaling by
                    // 2^-153 to 2^-34 spreads magnitudes from about 2^-90 to just under 2^30.
                    x = std::ldexp(static_cast<Number>(random() | (1ULL << 63)),
                                   static_cast<int>(random() % 120) - 153);
                    break;
                case 2: {  // 16-digit decimals, where the 15-digit rounding meets halves
                    // Up to 16 decimal digits, divided by ten 0 to 19 times. Each division rounds,
                    // so many values land next to a 15-digit half.
                    x = static_cast<Number>(random() % 10000000000000000ULL);
                    for (int k = static_cast<int>(random() % 20); k > 0; --k) x /= 10;
                    break;
                }
                default:  // the whole exponent range
                    x = std::ldexp(static_cast<Number>(random() | (1ULL << 63)),
                                   static_cast<int>(random() % 8000) - 4063);
            }
            // Half of each family is negated, so the sign handling of both writing and reading is
            // checked.
            if (random() % 2) x = -x;
            // The line format is kind, sign, mantissa, power of two, then the written text. The
            // judge splits it in that order.
            out << "G " << ExactParts(x) << " " << FormatGeneral(x, '.') << "\n";

            // Decimal texts: short ones as scripts write them, and long ones.
            std::string text = std::to_string(random() % 10000000);
            if (i % 2) text += "." + std::to_string(random() % 1000000000000ULL);
            // Every fifth text gets an exponent from -40 to 39.
            if (i % 5 == 0) text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
            // The judge accepts the read value if it lies within 2^(power-1) of the exact decimal,
            // which is half a unit in the last significand place.
            out << "R " << text << " " << ExactParts(ReadNumber(text, '.')) << "\n";
        }
    }
    const std::filesystem::path judge = input.string() + ".py";
    std::ofstream(judge) << kOracle;
    const std::string command = "/usr/bin/python3 " + judge.string() + " " + input.string();
    std::string report;
    // If popen fails, the report stays empty and the expectation below fails, printing that empty
    // report.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) report += buffer;
        pclose(pipe);
    }
    // Both files are removed before the verdict, so they do not stay behind after a failing run.
    std::filesystem::remove(input);
    std::filesystem::remove(judge);
    // The judge ends with the mismatch count. Only a count of zero passes, and the report then
    // carries up to five offending lines with the wanted text.
    EXPECT_NE(report.find("mismatches 0\n"), std::string::npos) << report;
#endif
}

}  // namespace
