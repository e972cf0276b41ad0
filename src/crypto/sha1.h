// SHA-1 (FIPS 180-1). The finished digest is kept in reverse byte order, the form in which
// the encrypted report section reads it as a number and as a key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct ShaContext {
    std::array<std::uint32_t, 5> h{};
    std::array<std::uint8_t, 64> block{};
    std::uint16_t fill = 0;    // bytes waiting in `block`, 0 to 63 between calls
    std::uint64_t length = 0;  // bytes fed since ShaInit
    // H4, H3, H2, H1, H0, each little-endian: the standard digest with its bytes reversed.
    std::array<std::uint8_t, 20> digest{};
};

void ShaInit(ShaContext& sha);
void ShaUpdate(ShaContext& sha, const std::uint8_t* data, std::size_t length);
void ShaFinal(ShaContext& sha);
