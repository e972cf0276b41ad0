// The 20 secret bytes from which an encrypted section draws its private exponent, stirred by
// the low byte of the tick counter on the customer's key presses and control events, and with
// fresh random bytes after every section start.
#pragma once

#include <array>
#include <cstdint>

#include "system_random.h"

class EntropyPool {
  public:
    static constexpr int kSize = 20;
    using Bytes20 = std::array<std::uint8_t, kSize>;

    // Fills the pool from the system's cryptographic random source. A guessable seed such as
    // the time of day would let anyone who sees a report recompute its private exponent.
    // Throws std::runtime_error when the system has no random source to give.
    EntropyPool();
    // A pool with known bytes, for tests; `fresh` is the source that StirFresh draws on.
    explicit EntropyPool(const Bytes20& bytes, RandomBytes fresh = SystemRandomBytes);

    // XORs the byte into the pool at the cursor and moves the cursor on (20 wraps to 1).
    void MixEntropy(std::uint8_t tickLowByte);

    // XORs 20 fresh random bytes into the pool. A section start calls it once it has taken its
    // exponent: two sections of one script run, with no key press between them, would
    // otherwise share their exponent and so their keystream, and the XOR of their cipher
    // texts would give away one card line for the other. Throws what the source throws, with
    // the pool unchanged.
    void StirFresh();

    const Bytes20& Bytes() const { return bytes_; }
    // 1 to 20: the byte the next MixEntropy stirs.
    int Cursor() const { return cursor_; }

  private:
    Bytes20 bytes_{};
    int cursor_ = 1;
    RandomBytes fresh_ = SystemRandomBytes;
};
