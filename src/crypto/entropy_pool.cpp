/*
 * Keeps 20 secret bytes, seeded from the system random source or given for tests, into which tick
 * bytes from key presses and fresh random bytes are XORed.
 */
#include "entropy_pool.h"

#include <utility>

EntropyPool::EntropyPool() {
    SystemRandomBytes(bytes_.data(), bytes_.size());
}

EntropyPool::EntropyPool(const Bytes20& bytes, RandomBytes fresh)
    : bytes_(bytes), fresh_(std::move(fresh)) {}

void EntropyPool::MixEntropy(std::uint8_t tickLowByte) {
    bytes_[static_cast<std::size_t>(cursor_ - 1)] ^= tickLowByte;
    // The cursor counts from 1, so cursor 20 stirs index 19 and then wraps to 1, which stirs index
    // 0.
    cursor_ = cursor_ == kSize ? 1 : cursor_ + 1;
}

void EntropyPool::StirFresh() {
    Bytes20 fresh{};
    fresh_(fresh.data(), fresh.size());
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] ^= fresh[i];
    fresh.fill(0);
}
