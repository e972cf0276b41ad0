// The lines of a sealed report section: libsodium's sealed boxes (X25519 with a fresh key
// pair for every box, XSalsa20-Poly1305), each holding the line's index in its section as
// 4 bytes big-endian followed by the line's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using SealedKey = std::array<std::uint8_t, 32>;

// The bytes a box adds to its message: the sender's public key and the authenticator.
std::size_t SealedOverhead();

// Starts libsodium once. Throws std::runtime_error when it cannot start.
void EnsureSodium();

// Exactly 64 hexadecimal digits (either case) into a key.
bool ReadSealedKey(std::string_view hex, SealedKey& out);

// The public key of a private key.
SealedKey SealedPublicKey(const SealedKey& privateKey);

// True when boxes can be sealed for the key: a point of small order gives a shared secret
// that anyone can compute, and libsodium refuses it.
bool IsUsableSealedKey(const SealedKey& publicKey);

// The box for one line, as upper-case hexadecimal. False for a key IsUsableSealedKey refuses.
bool SealLine(const SealedKey& publicKey, std::uint32_t index, std::string_view line,
              std::string& hex);

struct OpenedLine {
    std::uint32_t index = 0;
    std::string text;
};

// Opens one box given as hexadecimal (either case). No line when the text is no hexadecimal,
// the box was changed, or it was sealed for another key.
std::optional<OpenedLine> OpenSealedLine(const SealedKey& publicKey, const SealedKey& privateKey,
                                         std::string_view hex);
