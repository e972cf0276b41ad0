// uuencode lines: the length character, then 60 characters for a full chunk, else 4n/3 + 1.
#include "uu_encoder.h"

namespace {
char UUChar(unsigned value) {
    return value == 0 ? '`' : static_cast<char>(32 + value);
}
}  // namespace

void TUUCode::AppendLine(const unsigned char* bytes, std::size_t count,
                         std::vector<std::string>& output) const {
    const std::size_t chars = count == 45 ? 60 : 4 * count / 3 + 1;
    std::string line;
    line.reserve(1 + chars);
    line.push_back(UUChar(static_cast<unsigned>(count)));
    // The chunk reads as zeros past its data, so fill bits come out as grave accents.
    auto byteAt = [&](std::size_t i) -> unsigned { return i < count ? bytes[i] : 0u; };
    for (std::size_t g = 0; g < chars; ++g) {
        const std::size_t bit = g * 6;
        const std::size_t byte = bit / 8;
        const unsigned pair = (byteAt(byte) << 8) | byteAt(byte + 1);
        const unsigned shift = 10 - static_cast<unsigned>(bit % 8);
        line.push_back(UUChar((pair >> shift) & 63));
    }
    output.push_back(std::move(line));
}
