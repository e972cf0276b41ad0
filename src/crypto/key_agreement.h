// Diffie-Hellman over the four fixed safe-prime groups (generator 2): the group table, the
// customer's public value and the section key derived from the shared secret.
#pragma once

#include <array>
#include <cstdint>

#include "multiprecision.h"

using SectionKey = std::array<std::uint8_t, 20>;

// 512, 768, 1024 or 1536: the only sizes with a prime.
bool IsGroupSize(int bits);

// Clears `modulus`, then fills it with the group's prime. False (modulus left zero) for any
// other size.
bool SelectModulus(int bits, NumberBuffer& modulus);

// True when 2 <= y <= p - 2: 0, 1 and p - 1 would give a shared secret anyone can guess, and a
// value at or above p is no member of the group.
bool IsUsablePublicValue(const NumberBuffer& y, int bits);

// out = 2^x mod p. False, with nothing computed, for a size that is not a group's.
[[nodiscard]] bool ComputePublicValue(const NumberBuffer& x, NumberBuffer& out, int bits);

// s = y^x mod p; key = SHA-1 over s written as bits / 8 bytes, least significant byte first,
// in reverse byte order (the digest's last byte first). False, with nothing computed, for a
// size that is not a group's.
[[nodiscard]] bool ComputeSharedKey(SectionKey& key, const NumberBuffer& x, const NumberBuffer& y,
                                    int bits);
