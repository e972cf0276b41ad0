// The number commands of the scripts: arithmetic in the 80-bit format, rounding to decimals,
// the local clock and the card number's check digit.
#pragma once

#include "command_table.h"
#include "numbers.h"
#include "system_clock.h"

// increment, decrement, multiply, divide, modulo, power, ln, log, round, truncate,
// systemclock, creditcardchecksum. SystemClock asks `clock` each time it runs.
void RegisterNumericCommands(CommandTable& table, ClockSource clock);

// The floating-point faults as scripts see them: each throws ScriptError with its message.
inline constexpr const char kDivisionByZero[] = "Floating point division by zero";
inline constexpr const char kOverflow[] = "Floating point overflow";
inline constexpr const char kIntegerDivisionByZero[] = "Division by zero";

// Base raised to a whole exponent by squaring and multiplying; a negative exponent gives the
// reciprocal of the product. Throws on overflow of the product and on a zero base.
Number IntPower(Number base, std::int64_t exponent);

// Base raised to any exponent: whole exponents by IntPower, others as exp(b ln a).
Number Power(Number base, Number exponent);

// Whether SystemClock reads the part this lower-case word names ("year" ... "second").
bool IsClockPart(std::string_view lowered);

// The Luhn check on a card number written with digits, blanks and hyphens, 13 digits or more.
bool CardNumberPasses(std::string_view text);
