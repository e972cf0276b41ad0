#include "sealed_box.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "number_text.h"

std::size_t SealedOverhead() {
    return crypto_box_SEALBYTES;
}

void EnsureSodium() {
    static const int started = sodium_init();
    if (started < 0) throw std::runtime_error("libsodium could not start");
}

bool ReadSealedKey(std::string_view hex, SealedKey& out) {
    std::vector<std::uint8_t> bytes;
    if (!ReadHexBytes(hex, bytes) || bytes.size() != out.size()) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

SealedKey SealedPublicKey(const SealedKey& privateKey) {
    EnsureSodium();
    SealedKey publicKey{};
    crypto_scalarmult_base(publicKey.data(), privateKey.data());
    return publicKey;
}

bool IsUsableSealedKey(const SealedKey& publicKey) {
    std::string hex;
    return SealLine(publicKey, 0, {}, hex);
}

bool SealLine(const SealedKey& publicKey, std::uint32_t index, std::string_view line,
              std::string& hex) {
    EnsureSodium();
    std::vector<std::uint8_t> message(4 + line.size());
    for (int i = 0; i < 4; ++i)
        message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index >> (24 - 8 * i));
    std::copy(line.begin(), line.end(), message.begin() + 4);
    std::vector<std::uint8_t> box(crypto_box_SEALBYTES + message.size());
    const bool sealed =
        crypto_box_seal(box.data(), message.data(), message.size(), publicKey.data()) == 0;
    sodium_memzero(message.data(), message.size());
    if (!sealed) return false;
    hex = UpperHex(box.data(), box.size());
    return true;
}

std::optional<OpenedLine> OpenSealedLine(const SealedKey& publicKey, const SealedKey& privateKey,
                                         std::string_view hex) {
    EnsureSodium();
    std::vector<std::uint8_t> box;
    if (!ReadHexBytes(hex, box) || box.size() < crypto_box_SEALBYTES + 4) return std::nullopt;
    std::vector<std::uint8_t> message(box.size() - crypto_box_SEALBYTES);
    if (crypto_box_seal_open(message.data(), box.data(), box.size(), publicKey.data(),
                             privateKey.data()) != 0)
        return std::nullopt;
    OpenedLine opened;
    for (int i = 0; i < 4; ++i)
        opened.index = opened.index << 8 | message[static_cast<std::size_t>(i)];
    opened.text.assign(message.begin() + 4, message.end());
    sodium_memzero(message.data(), message.size());
    return opened;
}
