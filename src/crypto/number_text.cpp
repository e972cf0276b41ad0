/*
 * Converts between hexadecimal text and limb buffers or byte strings. Numbers are read from their
 * last digit up, so the first digit of a text is the most significant.
 */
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
        // Digit k fills bits 4 * (k % 8) of limb k / 8: for "1F2", k = 0 puts 2 in bits 0 to 3 and
        // k = 2 puts 1 in bits 8 to 11, so limb 0 becomes 0x1F2.
        out[k / 8] |= static_cast<Limb>(d) << (4 * (k % 8));
    }
    return true;
}

std::string WriteHexNumber(const NumberBuffer& x, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    // Digits past the buffer's 384 stay '0', so a wider field is padded with zeros on the left.
    for (int k = 0; k < digits && k < 8 * kNumberLimbs; ++k)
        text[static_cast<std::size_t>(digits - 1 - k)] =
            kDigits[(x[static_cast<std::size_t>(k / 8)] >> (4 * (k % 8))) & 0xF];
    return text;
}

std::string UpperHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(2 * size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0xF];
    }
    return text;
}

bool ReadHexBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
        // On a bad pair the function returns false and the bytes read before that pair stay in
        // out; an empty text gives true and no bytes.
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}
