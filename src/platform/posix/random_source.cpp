/*
 * Fills the buffer from getrandom, looping over partial reads and retrying calls that a signal
 * interrupted.
 */
#include "random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

bool ReadSystemRandom(std::uint8_t* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t got = ::getrandom(data, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}
