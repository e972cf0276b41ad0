// Random bytes for keys and exponents, from the system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Fills a buffer with random bytes. Keys and the entropy pool take one of these, so tests
// can pass a seeded generator.
using RandomBytes = std::function<void(std::uint8_t* data, std::size_t size)>;

// The system's source (getrandom on Linux, BCryptGenRandom on Windows). Throws std::runtime_error when it gives nothing.
void SystemRandomBytes(std::uint8_t* data, std::size_t size);
