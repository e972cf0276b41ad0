#include "encrypted_section.h"

#include <string>

#include "key_agreement.h"
#include "number_text.h"
#include "script_error.h"
#include "sha1.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Reads the seller's value from its end in groups of eight digits, limb 0 last. A group that
// is no hexadecimal number is refused with the text of the integer conversion that reads it.
NumberBuffer ReadSellerValue(std::string_view hex) {
    NumberBuffer y{};
    const std::size_t groups = hex.size() / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::string_view group = hex.substr(hex.size() - 8 * (g + 1), 8);
        Limb limb = 0;
        for (char c : group) {
            const int d = HexDigitValue(c);
            if (d < 0)
                throw ScriptError("'$" + std::string(group) + "' is not a valid integer value");
            limb = (limb << 4) | static_cast<Limb>(d);
        }
        if (g < y.size()) y[g] = limb;
    }
    return y;
}

}  // namespace

int SectionKeyLength(int bits) {
    switch (bits) {
        case 512:
            return 7;
        case 768:
            return 10;
        case 1024:
            return 16;
        case 1536:
            return 20;
        default:
            return 0;
    }
}

void EncryptedSection::Start(std::string_view sellerValue) {
    if (report_.Encrypting()) return;  // a second start neither writes nor re-keys

    const NumberBuffer y = ReadSellerValue(sellerValue);
    const int bits = sellerValue.size() <= 384 ? static_cast<int>(4 * sellerValue.size()) : 0;
    if (!IsGroupSize(bits))
        throw ScriptError("The seller's public value has " + std::to_string(sellerValue.size()) +
                          " hexadecimal digits; it needs 128, 192, 256 or 384");
    if (!IsUsablePublicValue(y, bits))
        throw ScriptError("The seller's public value is no valid key for the " +
                          std::to_string(bits) + "-bit group");

    // The private exponent: SHA-1 of the pool, read as a big-endian number. The digest is kept
    // reversed, so its bytes in order are the number's little-endian bytes.
    ShaContext sha;
    ShaInit(sha);
    ShaUpdate(sha, pool_.Bytes().data(), pool_.Bytes().size());
    ShaFinal(sha);
    NumberBuffer x{};
    for (std::size_t i = 0; i < sha.digest.size(); ++i)
        x[i / 4] |= Limb{sha.digest[i]} << (8 * (i % 4));

    NumberBuffer publicValue;
    SectionKey key;
    if (!ComputePublicValue(x, publicValue, bits) || !ComputeSharedKey(key, x, y, bits)) return;

    cipher_.key = key;
    CipherInit(cipher_, SectionKeyLength(bits));

    std::string identifier(sellerValue.substr(0, 8));
    for (char& c : identifier)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    report_.AppendPlainLine("-----Start Encrypt " + identifier + " -----");
    const std::string digits = WriteHexNumber(publicValue, bits / 4);
    for (std::size_t at = 0; at < digits.size(); at += 64)
        report_.AppendPlainLine(digits.substr(at, 64));
    report_.SetEncrypting(true, this);
}

void EncryptedSection::Stop() {
    if (!report_.Encrypting()) return;
    report_.AppendPlainLine(kStopMarker);
    report_.SetEncrypting(false, nullptr);
}

void EncryptedSection::WriteEncryptedLine(std::string_view line) {
    std::string hex;
    hex.reserve(2 * line.size());
    for (const char c : line) {
        const auto b =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ CipherByte(cipher_));
        hex += kHexDigits[b >> 4];
        hex += kHexDigits[b & 0xF];
    }
    // The first half and the second half of the digits; for an odd length the middle byte's
    // two digits fall on different lines.
    report_.AppendPlainLine(std::string_view(hex).substr(0, line.size()));
    report_.AppendPlainLine(std::string_view(hex).substr(line.size()));
}
