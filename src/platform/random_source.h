// The system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Fills the buffer whole, or returns false with the system's reason in `error`.
bool ReadSystemRandom(std::uint8_t* data, std::size_t size, std::string& error);
