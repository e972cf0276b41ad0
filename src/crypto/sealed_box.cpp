/*
 * Builds, seals, opens and parses the boxes of a sealed section. Each function that calls
 * libsodium first calls EnsureSodium, so callers need no start-up step of their own. Section
 * messages are laid out as a big-endian number, the 16-byte id, a kind byte and the payload; older
 * messages hold only an index and the line.
 */
#include "sealed_box.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "number_text.h"
#include "system_random.h"

namespace {

// Writes the number most significant byte first: 0x01020304 appends the bytes 01 02 03 04.
void PutNumber(std::string& out, std::uint32_t number) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(number >> (24 - 8 * i));
}

std::uint32_t GetNumber(std::string_view bytes) {
    std::uint32_t number = 0;
    for (int i = 0; i < 4; ++i)
        number = number << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return number;
}

}  // namespace

std::size_t SealedOverhead() {
    return crypto_box_SEALBYTES;
}

void EnsureSodium() {
    // A function-local static runs sodium_init only once; its result is kept, so a failed start
    // throws on every later call, not just the first.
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
    // Sealing an empty message is the test: the result says only whether libsodium accepted the
    // key, and the hex is dropped.
    return SealMessage(publicKey, {}, hex);
}

SectionId NewSectionId() {
    SectionId id{};
    SystemRandomBytes(id.data(), id.size());
    return id;
}

bool SealMessage(const SealedKey& publicKey, std::string_view message, std::string& hex) {
    EnsureSodium();
    // The box is the message plus crypto_box_SEALBYTES; a 10-byte message gives 58 bytes, written
    // as 116 hex digits.
    std::vector<std::uint8_t> box(crypto_box_SEALBYTES + message.size());
    if (crypto_box_seal(box.data(), reinterpret_cast<const unsigned char*>(message.data()),
                        message.size(), publicKey.data()) != 0)
        return false;
    hex = UpperHex(box.data(), box.size());
    return true;
}

std::optional<std::string> OpenSealedMessage(const SealedKey& publicKey,
                                             const SealedKey& privateKey, std::string_view hex) {
    EnsureSodium();
    std::vector<std::uint8_t> box;
    // The length check comes before the subtraction below, which would wrap around for a box
    // shorter than the overhead.
    if (!ReadHexBytes(hex, box) || box.size() < crypto_box_SEALBYTES) return std::nullopt;
    std::string message(box.size() - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(message.data()), box.data(),
                             box.size(), publicKey.data(), privateKey.data()) != 0)
        return std::nullopt;
    return message;
}

std::string SectionBoxMessage(const SectionBox& box) {
    std::string message;
    message.reserve(4 + box.id.size() + 1 + box.payload.size());
    PutNumber(message, box.number);
    message.append(box.id.begin(), box.id.end());
    message += static_cast<char>(box.kind);
    message += box.payload;
    return message;
}

std::optional<SectionBox> ReadSectionBox(std::string_view message) {
    SectionBox box;
    if (message.size() < 4 + box.id.size() + 1) return std::nullopt;
    box.number = GetNumber(message);
    // Offsets follow the layout: id at 4 to 19, kind at 20, payload from 21; the kind is not
    // checked here, so unknown values reach the caller.
    std::copy(message.begin() + 4, message.begin() + 4 + 16, box.id.begin());
    box.kind = static_cast<std::uint8_t>(message[20]);
    box.payload.assign(message.substr(21));
    return box;
}

bool SealLine(const SealedKey& publicKey, std::uint32_t index, std::string_view line,
              std::string& hex) {
    std::string message;
    PutNumber(message, index);
    message += line;
    const bool sealed = SealMessage(publicKey, message, hex);
    // The plain message copy is wiped once sealing returns, whether or not it succeeded.
    sodium_memzero(message.data(), message.size());
    return sealed;
}

std::optional<OpenedLine> ReadOlderLine(std::string_view message) {
    if (message.size() < 4) return std::nullopt;
    return OpenedLine{GetNumber(message), std::string(message.substr(4))};
}
