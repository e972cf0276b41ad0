// The MIME boundary.
#include "mime_boundary.h"

#include <chrono>
#include <random>

std::string MakeBoundary(unsigned seed) {
    std::minstd_rand generator(seed);
    std::uniform_int_distribution<int> digit(0, 8);
    std::string boundary(8, '0');
    for (char& c : boundary) c = static_cast<char>('0' + digit(generator));
    return boundary;
}

// The clock count is cut to unsigned, so two calls within the same clock tick get the same
// boundary.
std::string MakeBoundary() {
    return MakeBoundary(
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
}
