// Base64 lines of 76 characters.
#include "base64_encoder.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void TBase64::AppendLine(const unsigned char* bytes, std::size_t count,
                         std::vector<std::string>& output) const {
    std::string line((count + 2) / 3 * 4, '=');
    char* out = line.data();
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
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
    if (twiceRem > total || (twiceRem == total && (q & 1) != 0)) ++q;
    return static_cast<int>(q);
}
