// The MIME boundary: 8 decimal digits, each 0 to 8, from a generator seeded by the clock.
#pragma once

#include <string>

std::string MakeBoundary();
// The same from a given seed, for tests that need a fixed boundary.
std::string MakeBoundary(unsigned seed);
