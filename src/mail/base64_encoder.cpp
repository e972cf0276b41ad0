// Base64 lines of 76 characters.
#include "base64_encoder.h"

#include <array>
#include <cstring>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two alphabet characters for every 12-bit value, so a 3-byte group takes two lookups.
const std::array<char, 8192>& PairTable() {
    // Built once on first use; entry 2v holds the character for v's high six bits and 2v+1 the low
    // six, so v = 65 gives "BB".
    static const std::array<char, 8192> table = [] {
        std::array<char, 8192> t{};
        for (unsigned v = 0; v < 4096; ++v) {
            t[2 * v] = kAlphabet[v >> 6];
            t[2 * v + 1] = kAlphabet[v & 63];
        }
        return t;
    }();
    return table;
}

}  // namespace

void TBase64::AppendLine(const unsigned char* bytes, std::size_t count,
                         std::vector<std::string>& output) const {
    const std::array<char, 8192>& pairs = PairTable();
    // Sized and filled with '=' up front, so a short last group leaves its padding in place; 57
    // bytes give 76 characters, 1 byte gives 4.
    std::string line((count + 2) / 3 * 4, '=');
    char* out = line.data();
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3, out += 4) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        // The upper 12 bits of the 24-bit group, then the lower 12, each as two characters.
        std::memcpy(out, &pairs[2 * (v >> 12)], 2);
        std::memcpy(out + 2, &pairs[2 * (v & 4095)], 2);
    }
    // One leftover byte writes two characters, two write three.
    if (count - i == 1) {
        const unsigned v = bytes[i] << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
    } else if (count - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
    }
    output.push_back(std::move(line));
}

int TBase64::PercentOf(std::uint64_t done, std::uint64_t total) const {
    const std::uint64_t scaled = done * 100;
    std::uint64_t q = scaled / total;
    const std::uint64_t twiceRem = (scaled % total) * 2;
    // A remainder of exactly half rounds to the even quotient: done 3, total 200 gives 300/200 = 1
    // remainder 100, so 2.
    if (twiceRem > total || (twiceRem == total && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
}
