#include "system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

void SystemRandomBytes(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::getrandom(data, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("No random numbers from the system: ") +
                                     std::strerror(errno));
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}
