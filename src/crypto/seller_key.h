// The seller's key, kept as a small text file of key=value lines:
// - sealed (kind=sealed, private, public): an X25519 key pair, 64 hexadecimal digits each;
// - legacy (bits, private, public): a private exponent and its public value 2^a mod p for one
//   group, hexadecimal, most significant digit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "multiprecision.h"
#include "sealed_box.h"
#include "system_random.h"

enum class SellerKeyKind { skLegacy, skSealed };

struct SellerKey {
    SellerKeyKind kind = SellerKeyKind::skLegacy;
    int bits = 0;  // legacy keys: the group size
    NumberBuffer privateExponent{};
    NumberBuffer publicValue{};
    SealedKey sealedPrivate{};  // sealed keys
    SealedKey sealedPublic{};
};

// A fresh legacy key for a group size (IsGroupSize): the exponent uniform in
// [2, (p - 1) / 2 - 1].
SellerKey MakeSellerKey(int bits, const RandomBytes& random);

// A fresh sealed key.
SellerKey MakeSealedSellerKey(const RandomBytes& random);

// The key file's text.
std::string FormatSellerKey(const SellerKey& key);

// Reads a key file's text. Blank lines and lines starting with "#" are skipped. Returns no
// key, with the reason in `error`, when a field is missing, repeated or malformed, or when
// the public value does not belong to the private one.
std::optional<SellerKey> ParseSellerKey(std::string_view text, std::string& error);

// The public value as the form's script takes it: 64 upper-case digits for a sealed key,
// bits / 4 for a legacy one.
std::string PublicValueText(const SellerKey& key);

// The first 8 digits of the public value: the identifier in a section's start marker.
std::string KeyIdentifier(const SellerKey& key);
