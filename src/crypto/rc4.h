// RC4 (ARCFOUR) as published, keyed from the first L bytes of a 20-byte key buffer, with no
// keystream discarded: one keystream covers all the lines of an encrypted section.
#pragma once

#include <array>
#include <cstdint>

struct CipherState {
    std::array<std::uint8_t, 256> s{};
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::array<std::uint8_t, 20> key{};
};

// Key schedule over key[0 .. keyLength - 1]; keyLength is 1 to 20 (clamped into that range).
void CipherInit(CipherState& cipher, int keyLength);
// The next keystream byte.
std::uint8_t CipherByte(CipherState& cipher);
