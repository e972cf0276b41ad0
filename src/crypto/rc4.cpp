/*
 * RC4 key schedule and keystream over a CipherState. CipherInit must run once on the key before
 * CipherByte draws bytes, and each draw changes the state.
 */
#include "rc4.h"

#include <algorithm>
#include <utility>

void CipherInit(CipherState& cipher, int keyLength) {
    // Out-of-range lengths are pulled into range: 0 becomes 1 and 25 becomes 20.
    const int length = std::clamp(keyLength, 1, static_cast<int>(cipher.key.size()));
    for (int i = 0; i < 256; ++i)
        cipher.s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        auto& si = cipher.s[static_cast<std::size_t>(i)];
        // The indices are uint8_t, so every sum wraps mod 256 as the algorithm needs.
        j = static_cast<std::uint8_t>(j + si + cipher.key[static_cast<std::size_t>(i % length)]);
        std::swap(si, cipher.s[j]);
    }
    cipher.i = 0;
    cipher.j = 0;
}

std::uint8_t CipherByte(CipherState& cipher) {
    cipher.i = static_cast<std::uint8_t>(cipher.i + 1);
    cipher.j = static_cast<std::uint8_t>(cipher.j + cipher.s[cipher.i]);
    std::swap(cipher.s[cipher.i], cipher.s[cipher.j]);
    return cipher.s[static_cast<std::uint8_t>(cipher.s[cipher.i] + cipher.s[cipher.j])];
}
