#include "encrypted_section.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "key_agreement.h"
#include "number_text.h"
#include "script_error.h"
#include "sha1.h"

namespace {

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

std::string KeyIdentifierOf(std::string_view sellerValue) {
    std::string identifier(sellerValue.substr(0, 8));
    for (char& c : identifier)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return identifier;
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

    // Every group of eight digits is read first, so a stray character is reported the same
    // way whatever the value's length.
    const NumberBuffer y = ReadSellerValue(sellerValue);
    const int bits = sellerValue.size() <= 384 ? static_cast<int>(4 * sellerValue.size()) : 0;
    if (sellerValue.size() != kSealedKeyDigits && !IsGroupSize(bits))
        throw ScriptError("The seller's public value has " + std::to_string(sellerValue.size()) +
                          " hexadecimal digits; it needs 64, 128, 192, 256 or 384");
    // The libraries' failures (no random source, no memory) end the run like any run-time
    // error; nothing has been appended by then.
    try {
        if (sellerValue.size() == kSealedKeyDigits)
            StartSealed(sellerValue);
        else
            StartLegacy(sellerValue, y, bits);
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& e) {
        throw ScriptError(e.what());
    }
}

void EncryptedSection::StartLegacy(std::string_view sellerValue, const NumberBuffer& y, int bits) {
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
    OPENSSL_cleanse(sha.digest.data(), sha.digest.size());
    pool_.StirFresh();  // the next section gets an exponent of its own

    NumberBuffer publicValue;
    SectionKey key;
    const bool computed =
        ComputePublicValue(x, publicValue, bits) && ComputeSharedKey(key, x, y, bits);
    OPENSSL_cleanse(x.data(), sizeof x);
    if (!computed) throw ScriptError("The key agreement failed");

    cipher_.key = key;
    OPENSSL_cleanse(key.data(), key.size());
    CipherInit(cipher_, SectionKeyLength(bits));
    sealed_ = false;

    report_.AppendPlainLine(kStartMarkerPrefix + KeyIdentifierOf(sellerValue) + kStartMarkerSuffix);
    const std::string digits = WriteHexNumber(publicValue, bits / 4);
    for (std::size_t at = 0; at < digits.size(); at += 64)
        report_.AppendPlainLine(digits.substr(at, 64));
    report_.SetEncrypting(true, this);
}

void EncryptedSection::StartSealed(std::string_view sellerValue) {
    SealedKey key{};
    if (!ReadSealedKey(sellerValue, key) || !IsUsableSealedKey(key))
        throw ScriptError("The seller's public value is no valid sealed key");
    // Box 0 binds the section to the order it was started under: the lines above it, as they
    // stand now, each with the line break the report goes out with.
    std::string order;
    for (const std::string& line : report_.Lines()) {
        order += line;
        order += "\r\n";
    }
    sellerKey_ = key;
    sectionId_ = NewSectionId();
    nextIndex_ = 0;
    sealed_ = true;
    std::string box;
    if (!SealMessage(sellerKey_, SectionBoxMessage({0, sectionId_, 1, order}), box))
        throw ScriptError("The order could not be sealed for the seller's key");
    report_.AppendPlainLine(kSealedStartPrefix + KeyIdentifierOf(sellerValue) + kStartMarkerSuffix);
    report_.AppendPlainLine(box);
    nextIndex_ = 1;
    report_.SetEncrypting(true, this);
}

void EncryptedSection::AppendBox(SectionBoxKind kind, std::string_view payload) {
    SectionBox box{nextIndex_, sectionId_, static_cast<std::uint8_t>(kind), std::string(payload)};
    std::string message = SectionBoxMessage(box), hex;
    const bool sealed = SealMessage(sellerKey_, message, hex);
    OPENSSL_cleanse(message.data(), message.size());
    OPENSSL_cleanse(box.payload.data(), box.payload.size());
    if (!sealed) throw ScriptError("The line could not be sealed for the seller's key");
    report_.AppendPlainLine(hex);
    ++nextIndex_;
}

void EncryptedSection::Stop() {
    if (!report_.Encrypting()) return;
    // The end box says how many line boxes there are, so lines cut from the end show.
    if (sealed_) AppendBox(SectionBoxKind::sbEnd, std::to_string(nextIndex_ - 1));
    report_.AppendPlainLine(sealed_ ? kSealedStopMarker : kStopMarker);
    report_.SetEncrypting(false, nullptr);
}

void EncryptedSection::WriteEncryptedLine(std::string_view line) {
    if (sealed_) {
        AppendBox(SectionBoxKind::sbLine, line);
        return;
    }
    std::string bytes(line);
    for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ CipherByte(cipher_));
    const std::string hex =
        UpperHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The first half and the second half of the digits; for an odd length the middle byte's
    // two digits fall on different lines.
    report_.AppendPlainLine(std::string_view(hex).substr(0, line.size()));
    report_.AppendPlainLine(std::string_view(hex).substr(line.size()));
}
