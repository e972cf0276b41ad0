// The four safe primes of the key agreement (generator 2), as little-endian 32-bit limbs.
#pragma once

#include <cstdint>

namespace group_primes {
extern const std::uint32_t kPrime512[16];
extern const std::uint32_t kPrime768[24];
extern const std::uint32_t kPrime1024[32];
extern const std::uint32_t kPrime1536[48];
}  // namespace group_primes
