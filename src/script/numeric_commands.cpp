#include "numeric_commands.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "interpreter.h"
#include "script_error.h"
#include "text_rules.h"

namespace {

constexpr Number kMaxWholeExponent = 2147483647.0L;

// Arithmetic on finite inputs only fails by leaving the format's range.
Number Finite(Number x) {
    if (std::isinf(x)) throw ScriptError(kOverflow);
    if (std::isnan(x)) throw ScriptError(kInvalidOperation);
    return x;
}

std::int32_t Whole(Number x) {
    const auto whole = WholeNumber(x);
    if (!whole) throw ScriptError(kInvalidOperation);
    return *whole;
}

// Reads a and b, computes, and writes the general format to the target. Inputs are read
// before the target is touched, so a failure leaves it as it was.
template <typename Op>
void Binary(Interpreter& in, const ScriptLine& line, Op op) {
    const int target = in.TargetIndex(line.Arg(1));
    const Number a = in.ArgumentNumber(line.Arg(1));
    const Number b = in.ArgumentNumber(line.Arg(2));
    in.SetVariable(target, in.General(op(a, b)));
}

template <typename Op>
void Unary(Interpreter& in, const ScriptLine& line, Op op) {
    const int target = in.TargetIndex(line.Arg(1));
    const Number a = in.ArgumentNumber(line.Arg(1));
    in.SetVariable(target, in.General(op(a)));
}

Number Logarithm(Number a, Number (*log)(Number)) {
    if (a == 0) throw ScriptError(kDivisionByZero);
    if (a < 0) throw ScriptError(kInvalidOperation);
    return log(a);
}

void Modulo(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::int64_t a = Whole(in.ArgumentNumber(line.Arg(1)));
    const std::int64_t b = Whole(in.ArgumentNumber(line.Arg(2)));
    if (b == 0) throw ScriptError(kIntegerDivisionByZero);
    // In 64 bits, so the lowest 32-bit value by -1 gives its true remainder 0.
    in.SetVariable(target, FormatInteger(a % b));
}

// Writes t / 10^n with n decimals from the whole number t itself, so no binary fraction can
// creep into the digits.
std::string ScaledText(std::int64_t t, int n, Number p, char separator) {
    if (n < 0 || n > 17) {
        // t × 10^-n is exact where t ÷ p, with p the inexact 0.1, 0.01, ..., is not.
        const Number value =
            n < 0 ? Finite(t * IntPower(10, -static_cast<std::int64_t>(n))) : t / p;
        return FormatFixed(value, n, separator);
    }
    std::string digits = std::to_string(t < 0 ? -t : t);
    const auto decimals = static_cast<std::size_t>(n);
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, separator);
    if (t < 0) digits.insert(0, 1, '-');
    return digits;
}

// Round and Truncate: scale by 10^n, cut to a whole number within 32 bits, scale back.
template <typename Cut>
void ToDecimals(Interpreter& in, const ScriptLine& line, Cut cut) {
    const int target = in.TargetIndex(line.Arg(1));
    const Number a = in.ArgumentNumber(line.Arg(1));
    const int n = Whole(in.ArgumentNumber(line.Arg(2)));
    const Number p = IntPower(10, n);
    const Number t = cut(Finite(a * p));
    if (!(std::fabs(t) <= 2147483647.0L)) throw ScriptError(kInvalidOperation);
    in.SetVariable(target, ScaledText(static_cast<std::int64_t>(t), n, p, in.DecimalSeparator()));
}

// The parts SystemClock reads, by the lower-case word that names each.
constexpr std::pair<std::string_view, int LocalTime::*> kClockParts[] = {
    {"year", &LocalTime::year}, {"month", &LocalTime::month},   {"day", &LocalTime::day},
    {"hour", &LocalTime::hour}, {"minute", &LocalTime::minute}, {"second", &LocalTime::second},
};

void ReadClock(Interpreter& in, const ScriptLine& line, const ClockSource& clock) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::string word = AsciiLower(line.Arg(2));
    for (const auto& [name, part] : kClockParts) {
        if (word != name) continue;
        in.SetVariable(target, FormatInteger(clock().*part));
        return;
    }
    // Any other word leaves the target as it was, silently.
}

void CardChecksum(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const bool passes = CardNumberPasses(in.ArgumentText(line.Arg(1)));
    in.SetVariable(target, passes ? "1" : "0");
}

}  // namespace

Number IntPower(Number base, std::int64_t exponent) {
    std::uint64_t bits =
        exponent < 0 ? static_cast<std::uint64_t>(-exponent) : static_cast<std::uint64_t>(exponent);
    Number product = 1;
    Number square = base;
    while (bits != 0) {
        if (bits & 1) product = Finite(product * square);
        bits >>= 1;
        if (bits != 0) square = Finite(square * square);
    }
    if (exponent >= 0) return product;
    if (product == 0) {
        // 0 to a negative power divides by zero; a tiny base whose power vanished has a
        // reciprocal beyond the format.
        throw ScriptError(base == 0 ? kDivisionByZero : kOverflow);
    }
    return 1 / product;
}

Number Power(Number base, Number exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= kMaxWholeExponent)
        return IntPower(base, static_cast<std::int64_t>(exponent));
    if (base == 0) throw ScriptError(kDivisionByZero);
    if (base < 0) throw ScriptError(kInvalidOperation);
    return Finite(std::exp(exponent * std::log(base)));
}

bool IsClockPart(std::string_view lowered) {
    for (const auto& clockPart : kClockParts)
        if (clockPart.first == lowered) return true;
    return false;
}

bool CardNumberPasses(std::string_view text) {
    // Doubled digits count as the digit sum of 2 × d.
    static constexpr int kDoubled[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
    int digits = 0, sum = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c == ' ' || c == '-') continue;
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        sum = (sum + (digits % 2 == 1 ? kDoubled[d] : d)) % 10;
        ++digits;
    }
    return digits >= 13 && sum == 0;
}

void RegisterNumericCommands(CommandTable& table, ClockSource clock) {
    if (!clock) clock = ReadLocalClock;
    table.Register("increment", [](Interpreter& in, const ScriptLine& line) {
        Binary(in, line, [](Number a, Number b) { return Finite(a + b); });
    });
    table.Register("decrement", [](Interpreter& in, const ScriptLine& line) {
        Binary(in, line, [](Number a, Number b) { return Finite(a - b); });
    });
    table.Register("multiply", [](Interpreter& in, const ScriptLine& line) {
        Binary(in, line, [](Number a, Number b) { return Finite(a * b); });
    });
    table.Register("divide", [](Interpreter& in, const ScriptLine& line) {
        // A failed division is no error here: the target becomes 0.
        Binary(in, line, [](Number a, Number b) -> Number {
            if (b == 0) return 0;
            const Number q = a / b;
            return std::isfinite(q) ? q : 0;
        });
    });
    table.Register("modulo", Modulo);
    table.Register("power", [](Interpreter& in, const ScriptLine& line) {
        Binary(in, line, [](Number a, Number b) { return Power(a, b); });
    });
    table.Register("ln", [](Interpreter& in, const ScriptLine& line) {
        Unary(in, line,
              [](Number a) { return Logarithm(a, [](Number x) { return std::log(x); }); });
    });
    table.Register("log", [](Interpreter& in, const ScriptLine& line) {
        Unary(in, line,
              [](Number a) { return Logarithm(a, [](Number x) { return std::log10(x); }); });
    });
    table.Register("round", [](Interpreter& in, const ScriptLine& line) {
        ToDecimals(in, line, [](Number s) { return std::nearbyint(s); });
    });
    table.Register("truncate", [](Interpreter& in, const ScriptLine& line) {
        ToDecimals(in, line, [](Number s) { return std::trunc(s); });
    });
    table.Register("systemclock",
                   [clock = std::move(clock)](Interpreter& in, const ScriptLine& line) {
                       ReadClock(in, line, clock);
                   });
    table.Register("creditcardchecksum", CardChecksum);
}
