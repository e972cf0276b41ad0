/*
 * Turns a failed read of the system's random source into std::runtime_error carrying that source's
 * own error text.
 */
#include "system_random.h"

#include <stdexcept>
#include <string>

#include "random_source.h"

void SystemRandomBytes(std::uint8_t* data, std::size_t size) {
    std::string error;
    if (!ReadSystemRandom(data, size, error))
        throw std::runtime_error("No random numbers from the system: " + error);
}
