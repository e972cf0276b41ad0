#include "sha1.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

void ProcessBlock(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const std::uint8_t* p = block + 4 * t;
        w[t] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               std::uint32_t{p[3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t temp = std::rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

void ShaInit(ShaContext& sha) {
    sha.h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    sha.block.fill(0);
    sha.fill = 0;
    sha.length = 0;
    sha.digest.fill(0);
}

void ShaUpdate(ShaContext& sha, const std::uint8_t* data, std::size_t length) {
    sha.length += length;
    while (length > 0) {
        const std::size_t take = std::min<std::size_t>(length, 64u - sha.fill);
        std::memcpy(sha.block.data() + sha.fill, data, take);
        sha.fill = static_cast<std::uint16_t>(sha.fill + take);
        data += take;
        length -= take;
        if (sha.fill == 64) {
            ProcessBlock(sha.h, sha.block.data());
            sha.fill = 0;
        }
    }
}

void ShaFinal(ShaContext& sha) {
    const std::uint64_t bits = sha.length * 8;
    sha.block[sha.fill++] = 0x80;
    if (sha.fill > 56) {  // no room for the length: it goes into one more block
        std::memset(sha.block.data() + sha.fill, 0, 64u - sha.fill);
        ProcessBlock(sha.h, sha.block.data());
        sha.fill = 0;
    }
    std::memset(sha.block.data() + sha.fill, 0, 56u - sha.fill);
    for (int i = 0; i < 8; ++i) sha.block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    ProcessBlock(sha.h, sha.block.data());
    sha.fill = 0;

    for (int word = 0; word < 5; ++word) {
        const std::uint32_t v = sha.h[static_cast<std::size_t>(4 - word)];
        for (int i = 0; i < 4; ++i)
            sha.digest[static_cast<std::size_t>(4 * word + i)] =
                static_cast<std::uint8_t>(v >> (8 * i));
    }
}
