#include "number_text.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ReadHexNumber(std::string_view hex, NumberBuffer& out) {
    out.fill(0);
    if (hex.empty() || hex.size() > 8u * kNumberLimbs) return false;
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const int d =
            HexDigitValue(hex[hex.size() - 1 - k]);  // k counts from the least significant digit
        if (d < 0) {
            out.fill(0);
            return false;
        }
        out[k / 8] |= static_cast<Limb>(d) << (4 * (k % 8));
    }
    return true;
}

std::string WriteHexNumber(const NumberBuffer& x, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int k = 0; k < digits && k < 8 * kNumberLimbs; ++k)
        text[static_cast<std::size_t>(digits - 1 - k)] =
            kDigits[(x[static_cast<std::size_t>(k / 8)] >> (4 * (k % 8))) & 0xF];
    return text;
}
