// Numbers and byte strings as hexadecimal text, most significant digit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "multiprecision.h"

// Reads up to 384 hexadecimal digits (either case) into a cleared buffer. False, with the
// buffer cleared, for an empty text, a longer one or any other character.
bool ReadHexNumber(std::string_view hex, NumberBuffer& out);

// The low `digits` hexadecimal digits of x, upper case, padded with leading zeros.
std::string WriteHexNumber(const NumberBuffer& x, int digits);

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);

// Two upper-case hexadecimal digits per byte.
std::string UpperHex(const std::uint8_t* data, std::size_t size);

// Reads pairs of hexadecimal digits (either case). False for an odd count or another character.
bool ReadHexBytes(std::string_view hex, std::vector<std::uint8_t>& out);
