// The boxes of a sealed report section: libsodium's sealed boxes (X25519 with a fresh key pair
// for every box, XSalsa20-Poly1305), written as hexadecimal, one report line each.
//
// A section box holds its number in the section (4 bytes big-endian, from 0), the section's id
// (16 random bytes, the same in every box of one section), a kind byte and its payload: box 0
// holds the order text above the section, the line boxes one report line each, the last box
// the number of line boxes. Boxes of the older format hold only a line's index (4 bytes
// big-endian) and the line; they are still read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using SealedKey = std::array<std::uint8_t, 32>;
using SectionId = std::array<std::uint8_t, 16>;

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

// A fresh random section id.
SectionId NewSectionId();

// Seals the message as upper-case hexadecimal. False for a key IsUsableSealedKey refuses.
bool SealMessage(const SealedKey& publicKey, std::string_view message, std::string& hex);

// Opens a box given as hexadecimal (either case). No message when the text is no hexadecimal,
// the box was changed, or it was sealed for another key.
std::optional<std::string> OpenSealedMessage(const SealedKey& publicKey,
                                             const SealedKey& privateKey, std::string_view hex);

enum class SectionBoxKind : std::uint8_t { sbLine = 0, sbOrder = 1, sbEnd = 2 };

struct SectionBox {
    std::uint32_t number = 0;
    SectionId id{};
    std::uint8_t kind = 0;  // a SectionBoxKind; other values are kept to be reported
    std::string payload;
};

// The message of a section box, and the box read back from a message (none when it is too
// short to hold number, id and kind).
std::string SectionBoxMessage(const SectionBox& box);
std::optional<SectionBox> ReadSectionBox(std::string_view message);

// The older format's box for one line. Kept so that tests can make the sections older
// programs sent.
bool SealLine(const SealedKey& publicKey, std::uint32_t index, std::string_view line,
              std::string& hex);

struct OpenedLine {
    std::uint32_t index = 0;
    std::string text;
};

// An older format's message read back: none when it is shorter than its index.
std::optional<OpenedLine> ReadOlderLine(std::string_view message);
