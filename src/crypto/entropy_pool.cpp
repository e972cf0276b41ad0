#include "entropy_pool.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

EntropyPool::EntropyPool() {
    std::size_t filled = 0;
    while (filled < bytes_.size()) {
        const ssize_t got = ::getrandom(bytes_.data() + filled, bytes_.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("No random numbers from the system: ") +
                                     std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

EntropyPool::EntropyPool(const Bytes20& bytes) : bytes_(bytes) {}

void EntropyPool::MixEntropy(std::uint8_t tickLowByte) {
    bytes_[static_cast<std::size_t>(cursor_ - 1)] ^= tickLowByte;
    cursor_ = cursor_ == kSize ? 1 : cursor_ + 1;
}
