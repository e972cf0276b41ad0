// Multiprecision numbers as hexadecimal text, most significant digit first.
#pragma once

#include <string>
#include <string_view>

#include "multiprecision.h"

// Reads up to 384 hexadecimal digits (either case) into a cleared buffer. False, with the
// buffer cleared, for an empty text, a longer one or any other character.
bool ReadHexNumber(std::string_view hex, NumberBuffer& out);

// The low `digits` hexadecimal digits of x, upper case, padded with leading zeros.
std::string WriteHexNumber(const NumberBuffer& x, int digits);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
