// Numbers as scripts hold them: 80-bit floating point, read from and written to text.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

static_assert(LDBL_MANT_DIG == 64, "scripts compute in the 80-bit extended format");

using Number = long double;

// Leading blanks, optional sign, digits, optional separator and digits, optional exponent,
// trailing blanks. Anything else, or a value beyond the format's range, reads as 0.
Number ReadNumber(std::string_view text, char separator);

// 15 significant digits, trailing zeros dropped, scientific outside 0.0001 <= |x| < 1E15.
std::string FormatGeneral(Number x, char separator);

// Exactly n decimals for n from 0 to 17; 18 decimals for larger or negative n.
std::string FormatFixed(Number x, int n, char separator);

std::string FormatInteger(std::int64_t i);

// Rounds halves to the even neighbour; empty when the result leaves the signed 32-bit range.
std::optional<std::int32_t> WholeNumber(Number x);
